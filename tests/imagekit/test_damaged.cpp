// Damaged pictures that decoders used to open with filler, and layouts that
// used to be refused although they are valid. Each case is refused with the
// codec's own message, or opens whole.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/imagekit/TestMetafiles.h"
#include "tests/imagekit/TestPictures.h"

namespace {

std::vector<BYTE> Encoded(const CxImage& img, int type, DWORD option = 0) {
  CxImage copy = img;
  if (option) copy.SetCodecOption(option, type);
  std::vector<BYTE> out;
  EXPECT_TRUE(copy.Encode(out, type)) << copy.GetLastError();
  return out;
}

// Decodes exactly these bytes; the result's error text is empty on success.
std::string Refusal(const std::vector<BYTE>& bytes, int type) {
  CxImage img;
  if (img.Decode(const_cast<BYTE*>(bytes.data()), bytes.size(), type)) return {};
  EXPECT_FALSE(img.IsValid());
  return img.GetLastError().empty() ? std::string("(no message)") : img.GetLastError();
}

// A tiled TIFF written by libtiff itself, tile by tile, uncompressed.
std::vector<BYTE> TiledTiff(const CxImage& src, int tile, bool grey) {
  char path[] = "/tmp/pelmont-tiled-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  TIFF* t = TIFFFdOpen(fd, path, "w");
  const int w = int(src.GetWidth()), h = int(src.GetHeight()), spp = grey ? 1 : 3;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
  TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
  std::vector<BYTE> buf(size_t(tile) * tile * spp);
  for (int ty = 0; ty < h; ty += tile)
    for (int tx = 0; tx < w; tx += tile) {
      std::fill(buf.begin(), buf.end(), 0);
      for (int y = ty; y < std::min(h, ty + tile); ++y)
        for (int x = tx; x < std::min(w, tx + tile); ++x) {
          const RGBQUAD c = src.GetPixelColor(x, h - 1 - y, false);
          BYTE* p = &buf[(size_t(y - ty) * tile + (x - tx)) * spp];
          if (grey) {
            p[0] = c.rgbGreen;
          } else {
            p[0] = c.rgbRed;
            p[1] = c.rgbGreen;
            p[2] = c.rgbBlue;
          }
        }
      EXPECT_GT(TIFFWriteTile(t, buf.data(), uint32_t(tx), uint32_t(ty), 0, 0), 0);
    }
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

}  // namespace

TEST(Damaged, TiledTiffWithAnyTileSizeOpensWhole) {
  // 16 x 16 tiles of 3 bytes (768) or 1 byte (256) a pixel: not multiples of 1024.
  struct Case {
    int tile;
    bool grey;
  } cases[] = {{16, false}, {16, true}, {32, false}, {48, true}};
  const CxImage src = testpics::Gradient(70, 37);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tile) + (c.grey ? " grey" : " colour"));
    const std::vector<BYTE> bytes = TiledTiff(src, c.tile, c.grey);
    CxImage img;
    ASSERT_TRUE(img.Decode(const_cast<BYTE*>(bytes.data()), bytes.size(), CXIMAGE_TYPE_TIF)) << img.GetLastError();
    ASSERT_EQ(img.GetWidth(), 70u);
    ASSERT_EQ(img.GetHeight(), 37u);
    for (long y : {0L, 17L, 36L})
      for (long x : {0L, 15L, 16L, 69L}) {
        const RGBQUAD a = src.GetPixelColor(x, y, false), b = img.GetPixelColor(x, y, false);
        EXPECT_EQ(b.rgbGreen, a.rgbGreen) << x << "," << y;
        if (!c.grey) {
          EXPECT_EQ(b.rgbRed, a.rgbRed) << x << "," << y;
        }
      }
  }
}

// A GIF of 4 x 2 pixels with a 4-colour table; the image data follows.
std::vector<BYTE> SmallGif(const std::vector<BYTE>& lzw) {
  std::vector<BYTE> v = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0x81, 0, 0};  // global table of 4
  for (BYTE c : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}) v.push_back(c);
  for (BYTE c : {0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0}) v.push_back(c);  // image descriptor, no local table
  v.push_back(2);                                                  // minimum code size
  v.push_back(BYTE(lzw.size()));
  v.insert(v.end(), lzw.begin(), lzw.end());
  v.push_back(0);
  v.push_back(0x3B);
  return v;
}

// Packs 3-bit LZW codes, least significant bit first.
std::vector<BYTE> Codes3(std::initializer_list<int> codes) {
  std::vector<BYTE> out;
  unsigned acc = 0, bits = 0;
  for (int c : codes) {
    acc |= unsigned(c) << bits;
    bits += 3;
    while (bits >= 8) {
      out.push_back(BYTE(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) out.push_back(BYTE(acc));
  return out;
}

TEST(Damaged, GifWithBrokenPixelDataIsRefusedWithTheCodecsMessage) {
  // Clear (4), eight pixels, end (5): the control that must open.
  const std::vector<BYTE> good = SmallGif(Codes3({4, 1, 2, 3, 0, 1, 2, 3, 0, 5}));
  ASSERT_EQ(Refusal(good, CXIMAGE_TYPE_GIF), "");
  const std::vector<BYTE> pal = Encoded(testpics::Indexed(40, 30, 8), CXIMAGE_TYPE_GIF);
  struct Case {
    const char* name;
    std::vector<BYTE> data;
  } cases[] = {
      // Code 7 is not defined yet (the next free code is 6).
      {"undefined code", SmallGif(Codes3({4, 1, 7, 7, 7, 7, 7, 7, 5}))},
      // End code after three of eight pixels.
      {"early end code", SmallGif(Codes3({4, 1, 2, 3, 5}))},
      // The file stops in the middle of the image data.
      {"cut in the data", std::vector<BYTE>(pal.begin(), pal.end() - long(pal.size() / 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = Refusal(c.data, CXIMAGE_TYPE_GIF);
    EXPECT_EQ(why.rfind("GIF: ", 0), 0u) << why;
    // The same refusal when the type is detected.
    EXPECT_EQ(Refusal(c.data, CXIMAGE_TYPE_UNKNOWN), why);
  }
}

TEST(Damaged, JpegThatEndsEarlyIsRefused) {
  const CxImage src = testpics::Smooth(96, 64);
  for (DWORD option : {DWORD(0), DWORD(CXIMAGE_JPEG_PROGRESSIVE)}) {
    SCOPED_TRACE(option ? "progressive" : "baseline");
    const std::vector<BYTE> whole = Encoded(src, CXIMAGE_TYPE_JPG, option);
    ASSERT_EQ(Refusal(whole, CXIMAGE_TYPE_JPG), "");
    // The first start-of-scan marker and the end of its header.
    size_t sos = 0;
    for (size_t i = 2; i + 3 < whole.size(); ++i)
      if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
        sos = i + 2 + ((size_t(whole[i + 2]) << 8) | whole[i + 3]);
        break;
      }
    ASSERT_GT(sos, 0u);
    const size_t cuts[] = {sos, sos + 10, (sos + whole.size()) / 2, whole.size() - 40};
    for (size_t cut : cuts) {
      SCOPED_TRACE(cut);
      const std::vector<BYTE> part(whole.begin(), whole.begin() + long(cut));
      const std::string why = Refusal(part, CXIMAGE_TYPE_JPG);
      EXPECT_EQ(why.rfind("JPEG: ", 0), 0u) << why;
      EXPECT_NE(why.find("incomplete"), std::string::npos) << why;
    }
  }
}

TEST(Damaged, MetafileHeadersThatPromiseMoreThanTheFileHoldsAreRefused) {
  const std::vector<BYTE> good = testmeta::MakeWmf();
  ASSERT_EQ(Refusal(good, CXIMAGE_TYPE_WMF), "");
  // The standard header starts after the 22-byte placeable header.
  auto patched = [&](size_t at, std::initializer_list<BYTE> bytes) {
    std::vector<BYTE> v = good;
    for (BYTE b : bytes) v[at++] = b;
    return v;
  };
  std::vector<BYTE> bare(good.begin() + 22, good.end());  // without the placeable header
  std::vector<BYTE> tiny(bare.begin(), bare.begin() + 20);
  tiny[12] = tiny[13] = tiny[14] = 0xFF;  // largest record: about 16 million words
  std::vector<BYTE> noEnd = good;
  noEnd.resize(noEnd.size() - 6);
  const std::vector<BYTE> cases[] = {
      tiny,
      patched(22 + 6, {0xFF, 0xFF, 0xFF, 0x7F}),   // total size
      patched(22 + 12, {0xFF, 0xFF, 0xFF, 0x7F}),  // largest record
      patched(22 + 18, {0xFF, 0xFF, 0, 0}),        // the first record runs past the end
      patched(22 + 18, {1, 0, 0, 0}),              // a record shorter than its own header
      patched(22 + 2, {10, 0}),                    // header size
      patched(10, {0, 0}),                         // no units per inch
      noEnd,
  };
  for (const std::vector<BYTE>& c : cases) {
    SCOPED_TRACE(&c - cases);
    const std::string why = Refusal(c, CXIMAGE_TYPE_WMF);
    EXPECT_EQ(why.rfind("WMF: ", 0), 0u) << why;
  }
}

TEST(Damaged, MetafileBitmapsThatClaimMoreThanTheirRecordHoldsAreRefused) {
  using testmeta::MakeDib;
  using testmeta::MakeWmfWithDib;
  // A 4 x 2 picture at 24 bits: rows of 12 bytes.
  const std::vector<BYTE> good = MakeWmfWithDib(MakeDib(4, 2, 24, 0, 24));
  ASSERT_EQ(Refusal(good, CXIMAGE_TYPE_WMF), "");
  // A palette of 16-bit indices takes 2 bytes an entry: 256 of them and the
  // rows fit where 256 colours would not.
  EXPECT_EQ(Refusal(MakeWmfWithDib(MakeDib(4, 2, 8, 256, 512 + 8), 1), CXIMAGE_TYPE_WMF).find("bitmap"),
            std::string::npos);
  struct Case {
    const char* label;
    std::vector<BYTE> wmf;
  };
  const Case cases[] = {
      {"100000 x 100000 pixels in 300 bytes", MakeWmfWithDib(MakeDib(100000, 100000, 24, 0, 300))},
      {"colour count 0x320034AF at 24 bits", MakeWmfWithDib(MakeDib(4, 2, 24, 0x320034AF, 24))},
      {"colour count 0x320034AF at 8 bits", MakeWmfWithDib(MakeDib(4, 2, 8, 0x320034AF, 1024 + 8))},
      {"256 colours of 4 bytes in the room of indices", MakeWmfWithDib(MakeDib(4, 2, 8, 256, 512 + 8))},
      {"rows cut short by two bytes", MakeWmfWithDib(MakeDib(4, 2, 24, 0, 22))},
      {"behind an end record of five words", [] {
         // The metafile reader reads on after an end record that is not 3 words long.
         std::vector<BYTE> rec;
         testmeta::PutRecord(rec, 0x020B, {0, 0});
         testmeta::PutRecord(rec, 0x0000, {2, 200});
         const std::vector<BYTE> dib = MakeDib(100000, 100000, 24, 0, 300);
         testmeta::PutRecord(rec, 0x0F43, {0x0020, 0x00CC, 0, 0, 0, 0, 0, 100, 200, 0, 0}, dib);
         testmeta::PutRecord(rec, 0x0000, {});
         return testmeta::WrapWmf(rec);
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string why = Refusal(c.wmf, CXIMAGE_TYPE_WMF);
    EXPECT_EQ(why.rfind("WMF: a bitmap in the metafile is damaged", 0), 0u) << why;
  }
}

TEST(Damaged, TgaThatCannotHoldItsPixelsIsRefusedBeforeAllocating) {
  // 65535 x 65535 pixels promised, RLE and raw, by a few bytes of data.
  for (BYTE type : {BYTE(2), BYTE(10)}) {
    std::vector<BYTE> tga = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0};
    for (int i = 0; i < 40; ++i) tga.push_back(0xFF);
    const std::string why = Refusal(tga, CXIMAGE_TYPE_TGA);
    EXPECT_NE(why.find("too short"), std::string::npos) << why;
  }
  // A small RLE picture whose packets cover it exactly still opens.
  std::vector<BYTE> ok = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 1, 0, 24, 0};
  for (int packet = 0; packet < 2; ++packet)
    for (BYTE b : {BYTE(0xE3), BYTE(10), BYTE(20), BYTE(30)}) ok.push_back(b);  // 100 pixels each
  EXPECT_EQ(Refusal(ok, CXIMAGE_TYPE_TGA), "");
}

TEST(Damaged, PcxThatCannotHoldItsPixelsIsRefusedBeforeAllocating) {
  // 9510 x 9510 pixels at 8 bits promised by a header and a few hundred bytes,
  // raw and RLE (runs of 63 repeated bytes, the most a byte pair gives).
  for (BYTE encoding : {BYTE(0), BYTE(1)}) {
    SCOPED_TRACE(int(encoding));
    std::vector<BYTE> pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = encoding;
    pcx[3] = 8;
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0x25;
    pcx[65] = 1;
    pcx[66] = 0x26;
    pcx[67] = 0x25;
    for (int i = 0; i < 150; ++i) pcx.insert(pcx.end(), {0xFF, 0x11});
    EXPECT_EQ(Refusal(pcx, CXIMAGE_TYPE_PCX), "PCX: the data is too short for the picture size");
  }
  // Pictures our writer makes, whose RLE data is as short as it gets, still open.
  CxImage flat;
  flat.Create(300, 40, 24);
  EXPECT_EQ(Refusal(Encoded(flat, CXIMAGE_TYPE_PCX), CXIMAGE_TYPE_PCX), "");
  EXPECT_EQ(Refusal(Encoded(testpics::Gradient(64, 48), CXIMAGE_TYPE_PCX), CXIMAGE_TYPE_PCX), "");
}

TEST(Damaged, TextPnmThatCannotHoldItsSamplesIsRefusedBeforeAllocating) {
  const struct {
    const char* text;
    const char* refusal;  // empty: opens
  } cases[] = {
      {"P3\t27277\t12\t72\n7 7 7 5", "PNM: truncated pixel data"},
      {"P2 16000 16000 255\n1 2 3", "PNM: truncated pixel data"},
      {"P1 40000 1000\n0101", "PNM: truncated pixel data"},
      // As short as the samples can be written: digits touching in kind 1, one blank apart otherwise.
      {"P1 4 2\n01101001", ""},
      {"P2 3 1 9\n1 2 3", ""},
      {"P3 1 1 255\n255 0 7", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    EXPECT_EQ(Refusal(std::vector<BYTE>(text.begin(), text.end()), CXIMAGE_TYPE_PNM), c.refusal);
  }
}

TEST(Damaged, Jpeg2000WithMoreTilesThanItsDataCanHoldIsRefused) {
  const std::vector<BYTE> whole = Encoded(testpics::Gradient(64, 48), CXIMAGE_TYPE_JPC);
  ASSERT_EQ(Refusal(whole, CXIMAGE_TYPE_JPC), "");
  // SIZ follows SOC: marker, length, capabilities, then eight 32-bit sizes;
  // the tile width and height are the fifth and sixth.
  ASSERT_EQ(whole[2], 0xFF);
  ASSERT_EQ(whole[3], 0x51);
  std::vector<BYTE> tiny = whole;
  for (size_t at : {size_t(8 + 16), size_t(8 + 20)}) {
    tiny[at] = tiny[at + 1] = tiny[at + 2] = 0;
    tiny[at + 3] = 1;  // 1 x 1 tiles: 3072 of them in a few hundred bytes
  }
  const std::string why = Refusal(tiny, CXIMAGE_TYPE_JPC);
  EXPECT_NE(why.find("tiles"), std::string::npos) << why;
}

TEST(Damaged, SizesBeyondTheDataAreRefusedBeforeAllocating) {
  // A packed DIB of 7169 x 11271 pixels at 32 bits, uncompressed, in 78 bytes.
  std::vector<BYTE> dib = {40, 0, 0, 0, 0x01, 0x1C, 0, 0, 0x07, 0x2C, 0, 0, 1, 0, 32, 0};
  dib.resize(78, 0);
  // A GIF whose 1068 x 32825 screen holds one 1 x 1 image.
  const std::vector<BYTE> gif = {'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x04, 0x39, 0x80, 0x80, 0, 0, 0, 0, 0, 255, 255,
                                 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  CxImage img;
  EXPECT_FALSE(img.CreateFromDIB(dib.data(), dib.size()));
  EXPECT_EQ(img.GetLastError(), "BMP: truncated pixel data");
  const std::string why = Refusal(gif, CXIMAGE_TYPE_GIF);
  EXPECT_EQ(why, "GIF: the screen is far larger than the images it holds");
}

TEST(Damaged, SmallMetafileOnAHugePageIsDrawnAtARasterItsSizeAllows) {
  // The test metafile with its placeable box grown to 32000 x 32000 units at
  // 100 units per inch: 30720 pixels a side at 96 dpi, cut to 4096 by the side
  // limit, and to 1024 pixels per byte of file by the size rule.
  std::vector<BYTE> wmf = testmeta::MakeWmf();
  wmf[10] = 0x00;
  wmf[11] = 0x7D;
  wmf[12] = 0x00;
  wmf[13] = 0x7D;
  int checksum = 0;
  for (int i = 0; i < 10; ++i) checksum ^= wmf[2 * i] | (wmf[2 * i + 1] << 8);
  wmf[20] = BYTE(checksum);
  wmf[21] = BYTE(checksum >> 8);
  CxImage img;
  ASSERT_TRUE(img.Decode(wmf.data(), wmf.size(), CXIMAGE_TYPE_WMF)) << img.GetLastError();
  EXPECT_LE(std::uint64_t(img.GetWidth()) * img.GetHeight(), std::uint64_t(1024) * std::max<size_t>(wmf.size(), 64));
  EXPECT_EQ(img.GetWidth(), img.GetHeight());  // the page's shape is kept
  EXPECT_GE(img.GetWidth(), 255u);
  // The normal test metafile keeps its own size (200 x 100 units at 100 per inch).
  CxImage plain;
  const std::vector<BYTE> small = testmeta::MakeWmf();
  ASSERT_TRUE(plain.Decode(const_cast<BYTE*>(small.data()), small.size(), CXIMAGE_TYPE_WMF));
  EXPECT_EQ(plain.GetWidth(), 192u);
  EXPECT_EQ(plain.GetHeight(), 96u);
}

TEST(Damaged, JpegLargerThanItsDataCanHoldIsRefused) {
  const struct {
    const char* label;
    DWORD option;
    BYTE sofMarker;
  } cases[] = {{"sequential", 0, 0xC0}, {"progressive", CXIMAGE_JPEG_PROGRESSIVE, 0xC2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<BYTE> jpeg = Encoded(testpics::Smooth(40, 30), CXIMAGE_TYPE_JPG, c.option);
    size_t sof = 0;
    for (size_t i = 2; i + 9 < jpeg.size() && !sof; ++i)
      if (jpeg[i] == 0xFF && jpeg[i + 1] == c.sofMarker) sof = i;
    ASSERT_GT(sof, 0u);
    // 6953 x 12038 pixels promised by a file of about a kilobyte.
    jpeg[sof + 5] = 0x2F;
    jpeg[sof + 6] = 0x06;
    jpeg[sof + 7] = 0x1B;
    jpeg[sof + 8] = 0x29;
    EXPECT_EQ(Refusal(jpeg, CXIMAGE_TYPE_JPG), "JPEG: the data is too short for the picture size");
    // A large flat picture, as compact as the coding gets, still opens.
    CxImage flat;
    flat.Create(1600, 1000, 24);
    EXPECT_EQ(Refusal(Encoded(flat, CXIMAGE_TYPE_JPG, c.option), CXIMAGE_TYPE_JPG), "");
  }
}

namespace {

// A BMP file of w x h pixels at 4 or 8 bits whose pixels are the given RLE codes;
// palette entry i is grey i * 16 (4 bits) or i (8 bits).
std::vector<BYTE> RleBmp(LONG w, LONG h, int bpp, const std::vector<BYTE>& codes) {
  const DWORD colours = 1u << bpp, bits = 14 + 40 + colours * 4;
  std::vector<BYTE> out;
  auto u16 = [&out](unsigned v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8)}); };
  auto u32 = [&out](DWORD v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); };
  u16(0x4D42);
  u32(DWORD(bits + codes.size()));
  u32(0);
  u32(bits);
  u32(40);
  u32(DWORD(w));
  u32(DWORD(h));
  u16(1);
  u16(unsigned(bpp));
  u32(bpp == 8 ? BI_RLE8 : BI_RLE4);
  u32(DWORD(codes.size()));
  u32(0);
  u32(0);
  u32(colours);
  u32(0);
  for (DWORD i = 0; i < colours; ++i) {
    const BYTE g = BYTE(bpp == 8 ? i : i * 16);
    out.insert(out.end(), {g, g, g, 0});
  }
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

// Rows of palette indices, bottom row first, '.' for a pixel the codes left alone.
std::string IndexRows(const CxImage& img) {
  std::string rows;
  for (DWORD y = 0; y < img.GetHeight(); ++y) {
    if (y) rows += '/';
    for (DWORD x = 0; x < img.GetWidth(); ++x) rows += "0123456789ABCDEF"[img.GetPixelIndex(long(x), long(y)) & 15];
  }
  return rows;
}

}  // namespace

TEST(Damaged, RleBitmapsOpenOnlyWhenTheirCodesFinishThePicture) {
  const struct {
    const char* label;
    LONG w, h;
    int bpp;
    std::vector<BYTE> codes;
    const char* refusal;  // empty: opens
    const char* rows;     // indices, bottom row first, when it opens
  } cases[] = {
      {"rle8 runs, absolute run, end of line", 4, 2, 8, {2, 1, 2, 2, 0, 0, 0, 4, 3, 4, 5, 6, 0, 1}, "", "1122/3456"},
      {"rle8 delta skips a pixel and a row", 3, 3, 8, {1, 7, 0, 2, 1, 1, 1, 9, 0, 0, 3, 5, 0, 1}, "", "700/009/555"},
      {"rle8 end of line after the last row", 2, 2, 8, {2, 1, 0, 0, 2, 3, 0, 0}, "", "11/33"},
      {"rle8 marker ends the last row early", 3, 2, 8, {3, 1, 0, 0, 1, 2, 0, 1}, "", "111/200"},
      {"rle4 runs alternate nibbles", 5, 1, 4, {5, 0x12, 0, 1}, "", "12121"},
      {"rle8 absolute run, padded", 3, 1, 8, {0, 3, 4, 5, 6, 0, 0, 1}, "", "456"},
      {"rle4 absolute run", 3, 2, 4, {0, 3, 0xAB, 0xC0, 0, 0, 3, 0xEE, 0, 1}, "", "ABC/EEE"},
      {"no end marker", 2, 2, 8, {2, 1, 0, 0, 2, 3}, "BMP: the compressed data ends before the picture does", ""},
      {"marker before the last row leaves the rest blank", 2, 3, 8, {2, 1, 0, 1}, "", "11/00/00"},
      {"marker before the last row of a picture too large for its data", 2000, 1000, 8, {2, 1, 0, 1},
       "BMP: the data is too short for the picture size", ""},
      {"cut inside an absolute run", 8, 1, 8, {0, 6, 1, 2, 3}, "BMP: the compressed data ends before the picture does", ""},
      {"cut inside a delta", 4, 4, 8, {0, 2, 1}, "BMP: the compressed data ends before the picture does", ""},
      {"huge picture, a few codes", 8208, 31867, 4, {17, 0x33, 0, 0, 5, 0x44, 0, 1},
       "BMP: the data is too short for the picture size", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<BYTE> bmp = RleBmp(c.w, c.h, c.bpp, c.codes);
    EXPECT_EQ(Refusal(bmp, CXIMAGE_TYPE_BMP), c.refusal);
    if (*c.refusal) continue;
    CxImage img;
    ASSERT_TRUE(img.Decode(const_cast<BYTE*>(bmp.data()), bmp.size(), CXIMAGE_TYPE_BMP));
    EXPECT_EQ(IndexRows(img), c.rows);
  }
}

TEST(Damaged, IconWithRleBitmapThatEndsEarlyIsRefusedBeforeAllocating) {
  // An icon whose 8208 x 31867 bitmap is a few RLE4 codes ending on its first row;
  // the same icon with a small bitmap its codes finish opens.
  for (const bool huge : {true, false}) {
    SCOPED_TRACE(huge);
    const LONG w = huge ? 8208 : 4, h = huge ? 31867 : 1;
    const std::vector<BYTE> bmp = RleBmp(w, h, 4, {4, 0x56, 0, 0, 0, 1});
    std::vector<BYTE> dib(bmp.begin() + 14, bmp.end());
    const LONG h2 = h * 2;  // an icon's height counts its mask rows too
    std::memcpy(&dib[8], &h2, 4);
    std::vector<BYTE> ico = {0, 0, 1, 0, 1, 0, 0, 0, 16, 0, 1, 0, 4, 0};
    const DWORD bytes = DWORD(dib.size()), offset = 22;
    for (int i = 0; i < 4; ++i) ico.push_back(BYTE(bytes >> (8 * i)));
    for (int i = 0; i < 4; ++i) ico.push_back(BYTE(offset >> (8 * i)));
    ico.insert(ico.end(), dib.begin(), dib.end());
    EXPECT_EQ(Refusal(ico, CXIMAGE_TYPE_ICO), huge ? "BMP: the data is too short for the picture size" : "");
  }
}

TEST(Damaged, SunRasterThatCannotHoldItsRowsIsRefusedBeforeAllocating) {
  // Header: magic, width, height, depth, length, type, colour map type and length.
  auto ras = [](DWORD w, DWORD h, DWORD type, const std::vector<BYTE>& data) {
    std::vector<BYTE> out;
    for (DWORD v : {DWORD(0x59A66A95), w, h, DWORD(8), DWORD(0), type, DWORD(0), DWORD(0)})
      out.insert(out.end(), {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)});
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  const std::vector<BYTE> twoRuns = {0x80, 0xFF, 7, 0x80, 0xFF, 9};  // 512 bytes of rows
  const struct {
    const char* label;
    std::vector<BYTE> file;
    const char* refusal;
  } cases[] = {
      {"raw, 13683 x 12804 in 17 bytes", ras(13683, 12804, 0, std::vector<BYTE>(17, 0)),
       "RAS: the data is too short for the picture size"},
      {"run-length, 13683 x 12804 in 60 bytes", ras(13683, 12804, 2, std::vector<BYTE>(60, 0x80)),
       "RAS: the data is too short for the picture size"},
      {"run-length, runs one byte short", ras(256, 2, 2, {0x80, 0xFF, 7, 0x80, 0xFE, 9}), "RAS: truncated pixel data"},
      {"run-length filling its rows exactly", ras(256, 2, 2, twoRuns), ""},
      {"run-length, a row more than its runs", ras(256, 3, 2, twoRuns), "RAS: the data is too short for the picture size"},
      {"raw filling its rows exactly", ras(3, 1, 1, {1, 2, 3, 0}), ""},
      {"raw, one byte short", ras(3, 1, 1, {1, 2, 3}), "RAS: the data is too short for the picture size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Refusal(c.file, CXIMAGE_TYPE_RAS), c.refusal);
  }
}

namespace {

// How a decode went in a process of its own: the refusal (empty when the
// picture opened) and how far the process's resident memory rose above where
// it stood before the decode, at its peak.
struct ChildDecode {
  std::string refusal;
  long peakMb = -1;
};

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

ChildDecode DecodeInChild(const std::vector<BYTE>& bytes, int type) {
  int fds[2];
  if (::pipe(fds) != 0) return {"(no pipe)", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKb("VmHWM:");
    CxImage img;
    const bool ok = img.Decode(const_cast<BYTE*>(bytes.data()), bytes.size(), type);
    const long peak = StatusKb("VmHWM:");
    const std::string report =
        std::to_string((peak - before) / 1024) + "\n" + (ok ? std::string() : img.GetLastError());
    const ssize_t written = ::write(fds[1], report.data(), report.size());
    ::_exit(written == ssize_t(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const size_t eol = report.find('\n');
  if (eol == std::string::npos) return {"(the child died)", -1};
  return {report.substr(eol + 1), std::strtol(report.c_str(), nullptr, 10)};
}

void PutBe32(std::vector<BYTE>& v, size_t at, DWORD x) {
  for (int k = 0; k < 4; ++k) v[at + size_t(k)] = BYTE(x >> (24 - 8 * k));
}

// A PNG chunk: length, type, data and its CRC.
std::vector<BYTE> PngChunk(const char* type, const std::vector<BYTE>& data) {
  std::vector<BYTE> c(8);
  PutBe32(c, 0, DWORD(data.size()));
  std::memcpy(&c[4], type, 4);
  c.insert(c.end(), data.begin(), data.end());
  DWORD crc = 0xFFFFFFFFu;
  for (size_t i = 4; i < c.size(); ++i) {
    crc ^= c[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  c.resize(c.size() + 4);
  PutBe32(c, c.size() - 4, crc ^ 0xFFFFFFFFu);
  return c;
}

// A grey PNG of 64 x 48 pixels written by the kit, its header claiming w x h
// when given, with a text chunk of `padding` bytes after the header.
std::vector<BYTE> PaddedGreyPng(DWORD w, DWORD h, size_t padding) {
  CxImage grey;
  grey.Create(64, 48, 8);
  std::vector<BYTE> png = Encoded(grey, CXIMAGE_TYPE_PNG);
  std::vector<BYTE> ihdr(png.begin() + 16, png.begin() + 29);
  if (w) {
    PutBe32(ihdr, 0, w);
    PutBe32(ihdr, 4, h);
  }
  std::vector<BYTE> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  text.resize(text.size() + padding, 'x');
  std::vector<BYTE> out(png.begin(), png.begin() + 8);
  for (const auto& c : {PngChunk("IHDR", ihdr), PngChunk("tEXt", text)}) out.insert(out.end(), c.begin(), c.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// A JPEG written by the kit, its frame header claiming w x h when given, with
// `comments` comment segments of 65535 bytes after the start marker and
// `trailer` bytes after the end marker.
std::vector<BYTE> PaddedJpeg(WORD w, WORD h, int comments, size_t trailer) {
  std::vector<BYTE> jpeg = Encoded(testpics::Smooth(40, 30), CXIMAGE_TYPE_JPG);
  for (size_t i = 2; w && i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = BYTE(h >> 8);
      jpeg[i + 6] = BYTE(h);
      jpeg[i + 7] = BYTE(w >> 8);
      jpeg[i + 8] = BYTE(w);
      break;
    }
  std::vector<BYTE> com = {0xFF, 0xFE, 0xFF, 0xFF};
  com.resize(65537, 'c');
  for (int i = 0; i < comments; ++i) jpeg.insert(jpeg.begin() + 2, com.begin(), com.end());
  jpeg.resize(jpeg.size() + trailer, 0x5A);
  return jpeg;
}

// A GIF whose screen is sw x sh, with a comment of `padding` bytes and one
// image of w x h pixels whose LZW data is a clear code, index 0 and the end.
std::vector<BYTE> PaddedGif(WORD sw, WORD sh, WORD w, WORD h, size_t padding) {
  std::vector<BYTE> gif = {'G', 'I', 'F', '8', '9', 'a', BYTE(sw), BYTE(sw >> 8), BYTE(sh), BYTE(sh >> 8), 0x80, 0, 0,
                           0, 0, 0, 255, 255, 255};
  gif.insert(gif.end(), {0x21, 0xFE});
  for (size_t left = padding; left > 0;) {
    const size_t n = std::min<size_t>(left, 255);
    gif.push_back(BYTE(n));
    gif.insert(gif.end(), n, 'c');
    left -= n;
  }
  gif.push_back(0);
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8), 0});
  gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
  return gif;
}

// The kit's own GIF of a w x h picture, its screen grown to sw x sh.
std::vector<BYTE> GifOnLargerScreen(DWORD w, DWORD h, WORD sw, WORD sh) {
  std::vector<BYTE> gif = Encoded(testpics::Indexed(w, h, 8), CXIMAGE_TYPE_GIF);
  gif[6] = BYTE(sw);
  gif[7] = BYTE(sw >> 8);
  gif[8] = BYTE(sh);
  gif[9] = BYTE(sh >> 8);
  return gif;
}

std::vector<BYTE> Text(const std::string& head, size_t filler) {
  std::vector<BYTE> v(head.begin(), head.end());
  v.resize(v.size() + filler, 0x7F);
  return v;
}

std::vector<BYTE> Repeated(const std::vector<BYTE>& codes, int times, const std::vector<BYTE>& tail) {
  std::vector<BYTE> v;
  for (int i = 0; i < times; ++i) v.insert(v.end(), codes.begin(), codes.end());
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

}  // namespace

// Every reader bounds a picture by what the data left in the file can give
// under its coding before it allocates it: a few hundred bytes (or padding
// that holds no pixels) cannot make it allocate hundreds of MB. Each decode
// runs in a process of its own, whose memory is measured.
TEST(Damaged, PicturesTheirDataCannotFillAreRefusedBeforeAllocating) {
  constexpr long kMostMb = 16;
  const std::string tooShort = "the data is too short for the picture size";
  const struct {
    const char* label;
    std::vector<BYTE> file;
    int type;
    std::string refusal;  // empty: opens
  } cases[] = {
      {"RLE8, delta codes skip 16000 rows of 16000 pixels",
       RleBmp(16000, 16000, 8, Repeated({0, 2, 0, 255}, 63, {0, 1})), CXIMAGE_TYPE_BMP, "BMP: " + tooShort},
      {"RLE4, delta codes skip 16000 rows of 16000 pixels",
       RleBmp(16000, 16000, 4, Repeated({0, 2, 255, 255}, 63, {0, 1})), CXIMAGE_TYPE_BMP, "BMP: " + tooShort},
      {"RLE8, a line end for each of 16000 rows", RleBmp(16000, 16000, 8, Repeated({0, 0}, 16000, {0, 1})),
       CXIMAGE_TYPE_BMP, "BMP: " + tooShort},
      {"RLE8, 1024 x 768 rows of 200 pixels and a line end", RleBmp(1024, 768, 8, Repeated({200, 7, 0, 0}, 768, {})),
       CXIMAGE_TYPE_BMP, ""},
      {"P5, 16000 x 16000 in 119 bytes", Text("P5\n16000 16000\n255\n", 100), CXIMAGE_TYPE_PNM,
       "PNM: truncated pixel data"},
      {"P6, 16000 x 16000 in 119 bytes", Text("P6\n16000 16000\n255\n", 100), CXIMAGE_TYPE_PNM,
       "PNM: truncated pixel data"},
      {"P4, 16384 x 16384 in 119 bytes", Text("P4\n16384 16384\n", 104), CXIMAGE_TYPE_PNM,
       "PNM: truncated pixel data"},
      {"P5, 16-bit samples, 10000 x 10000 in 119 bytes", Text("P5\n10000 10000\n65535\n", 98), CXIMAGE_TYPE_PNM,
       "PNM: truncated pixel data"},
      {"GIF, a 10000 x 11000 screen, one 1 x 1 image, a 10 KB comment", PaddedGif(10000, 11000, 1, 1, 10240),
       CXIMAGE_TYPE_GIF, "GIF: the screen is far larger than the images it holds"},
      {"GIF, a 10000 x 11000 image of 2 bytes of data, a 10 KB comment", PaddedGif(10000, 11000, 10000, 11000, 10240),
       CXIMAGE_TYPE_GIF, "GIF: " + tooShort},
      {"GIF, a 1024 x 768 screen, one 100 x 80 image", GifOnLargerScreen(100, 80, 1024, 768), CXIMAGE_TYPE_GIF, ""},
      {"GIF, a whole-screen image after a 10 KB comment", PaddedGif(1, 1, 1, 1, 10240), CXIMAGE_TYPE_GIF, ""},
      {"PNG, grey 16000 x 16000, a 250 KB text chunk", PaddedGreyPng(16000, 16000, 250 << 10), CXIMAGE_TYPE_PNG,
       "PNG: " + tooShort},
      {"PNG, grey 64 x 48, a 250 KB text chunk", PaddedGreyPng(0, 0, 250 << 10), CXIMAGE_TYPE_PNG, ""},
      {"JPEG, 16000 x 16000, four 64 KB comments", PaddedJpeg(16000, 16000, 4, 0), CXIMAGE_TYPE_JPG,
       "JPEG: " + tooShort},
      {"JPEG, 16000 x 16000, 300 KB after the end marker", PaddedJpeg(16000, 16000, 0, 300 << 10), CXIMAGE_TYPE_JPG,
       "JPEG: " + tooShort},
      {"JPEG, 40 x 30, four 64 KB comments and 300 KB after the end", PaddedJpeg(0, 0, 4, 300 << 10),
       CXIMAGE_TYPE_JPG, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ChildDecode d = DecodeInChild(c.file, c.type);
    EXPECT_EQ(d.refusal, c.refusal);
    EXPECT_GE(d.peakMb, 0);
    EXPECT_LT(d.peakMb, kMostMb);
  }
}
