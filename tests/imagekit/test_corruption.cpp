// Damaged files of every format: truncated at many places and with bytes
// flipped. Each must decode or be refused with an error text, never crash or
// read outside its buffer (run this under the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "tests/imagekit/TestMetafiles.h"
#include "tests/imagekit/TestPictures.h"

namespace {
struct Sample {
  const char* name;
  int type;
  std::vector<BYTE> data;
};

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  auto add = [&](const char* name, int type, const CxImage& img) {
    std::vector<BYTE> data;
    if (img.Encode(data, type)) out.push_back({name, type, data});
  };
  const CxImage colour = testpics::Gradient(21, 13);
  CxImage alpha = colour;
  alpha.AlphaCreate();
  alpha.AlphaSet(3, 3, 10);
  const CxImage pal4 = testpics::Indexed(19, 11, 4);
  const CxImage pal8 = testpics::Indexed(19, 11, 8);
  const CxImage bw = testpics::Indexed(23, 9, 1);
  add("bmp", CXIMAGE_TYPE_BMP, colour);
  add("bmp4", CXIMAGE_TYPE_BMP, pal4);
  add("bmp32", CXIMAGE_TYPE_BMP, alpha);
  add("gif", CXIMAGE_TYPE_GIF, pal8);
  add("giftiles", CXIMAGE_TYPE_GIF, colour);
  add("jpg", CXIMAGE_TYPE_JPG, colour);
  add("png", CXIMAGE_TYPE_PNG, alpha);
  add("png4", CXIMAGE_TYPE_PNG, pal4);
  add("ico", CXIMAGE_TYPE_ICO, alpha);
  add("ico8", CXIMAGE_TYPE_ICO, pal8);
  add("tif", CXIMAGE_TYPE_TIF, colour);
  add("tif8", CXIMAGE_TYPE_TIF, pal8);
  add("tga", CXIMAGE_TYPE_TGA, alpha);
  add("tga8", CXIMAGE_TYPE_TGA, pal8);
  add("pcx", CXIMAGE_TYPE_PCX, colour);
  add("pcx8", CXIMAGE_TYPE_PCX, pal8);
  add("pcx4", CXIMAGE_TYPE_PCX, pal4);
  add("wbmp", CXIMAGE_TYPE_WBMP, bw);
  add("jp2", CXIMAGE_TYPE_JP2, colour);
  add("jpc", CXIMAGE_TYPE_JPC, colour);
  add("pgx", CXIMAGE_TYPE_PGX, colour);
  add("ppm", CXIMAGE_TYPE_PNM, colour);
  add("pbm", CXIMAGE_TYPE_PNM, bw);
  add("ras", CXIMAGE_TYPE_RAS, colour);
  add("ras8", CXIMAGE_TYPE_RAS, pal8);
  out.push_back({"wmf", CXIMAGE_TYPE_WMF, testmeta::MakeWmf()});
  return out;
}

void Check(const Sample& s, const std::vector<BYTE>& bytes, int type) {
  CxImage img;
  // A copy of exactly the damaged length: the sanitizer sees any read beyond it.
  std::unique_ptr<BYTE[]> exact(new BYTE[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  if (!img.Decode(exact.get(), bytes.size(), type)) {
    EXPECT_FALSE(img.IsValid());
    EXPECT_FALSE(img.GetLastError().empty()) << s.name;
  } else {
    EXPECT_GT(img.GetWidth(), 0u);
  }
}
}  // namespace

TEST(Corruption, EveryFormatHasASample) {
  EXPECT_EQ(Samples().size(), 26u);  // all encoders ran
}

TEST(Corruption, TruncatedFilesAreRefusedOrDecoded) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    std::vector<size_t> cuts;
    for (size_t i = 0; i < std::min<size_t>(s.data.size(), 80); ++i) cuts.push_back(i);
    for (int k = 1; k < 16; ++k) cuts.push_back(s.data.size() * size_t(k) / 16);
    for (size_t cut : cuts) {
      std::vector<BYTE> part(s.data.begin(), s.data.begin() + long(cut));
      Check(s, part, s.type);
      Check(s, part, CXIMAGE_TYPE_UNKNOWN);
    }
  }
}

TEST(Corruption, FlippedBytesAreRefusedOrDecoded) {
  std::mt19937 rng(20240517);
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    for (int round = 0; round < 150; ++round) {
      std::vector<BYTE> bad = s.data;
      // Mostly the header, where sizes and counts live; sometimes anywhere.
      const size_t span = round % 3 ? std::min<size_t>(bad.size(), 64) : bad.size();
      const int flips = 1 + int(rng() % 4);
      for (int k = 0; k < flips; ++k) {
        BYTE& b = bad[rng() % span];
        switch (rng() % 3) {
          case 0: b ^= BYTE(1u << (rng() % 8)); break;
          case 1: b = 0xFF; break;
          default: b = BYTE(rng());
        }
      }
      Check(s, bad, s.type);
    }
  }
}

TEST(Corruption, HostileSizesAreRefusedBeforeAllocating) {
  // Headers that promise huge pictures in a few bytes.
  struct Case {
    const char* name;
    int type;
    std::vector<BYTE> data;
  } cases[] = {
      {"bmp", CXIMAGE_TYPE_BMP, {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F,
                                 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 24, 0, 0, 0, 0, 0}},
      {"pnm", CXIMAGE_TYPE_PNM, {'P', '6', ' ', '9', '9', '9', '9', '9', '9', ' ', '9', '9', '9', '9', '9', ' ', '2', '5', '5', '\n'}},
      {"ras", CXIMAGE_TYPE_RAS, {0x59, 0xA6, 0x6A, 0x95, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 1}},
      {"pgx", CXIMAGE_TYPE_PGX, {'P', 'G', ' ', 'M', 'L', ' ', '+', '8', ' ', '6', '0', '0', '0', '0', ' ', '6', '0', '0', '0', '0', '\n', 1}},
      {"tga", CXIMAGE_TYPE_TGA, {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0, 0xFF, 1, 2, 3}},
      {"wbmp", CXIMAGE_TYPE_WBMP, {0, 0, 0x8F, 0xFF, 0x7F, 0x8F, 0xFF, 0x7F, 0}},
      {"pcx", CXIMAGE_TYPE_PCX, [] {
         std::vector<BYTE> v(130, 0);
         v[0] = 0x0A;
         v[1] = 5;
         v[2] = 1;
         v[3] = 8;
         v[8] = v[9] = v[10] = v[11] = 0xFF;
         v[65] = 3;
         v[66] = v[67] = 0xFF;
         return v;
       }()},
  };
  // A PNG header promising 30000 x 30000 pixels in a few hundred bytes.
  std::vector<BYTE> png;
  {
    CxImage small = testpics::Gradient(2, 2);
    ASSERT_TRUE(small.Encode(png, CXIMAGE_TYPE_PNG));
    const BYTE big[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    std::memcpy(&png[16], big, 8);  // width and height of IHDR
    // The chunk's CRC over type and data (bytes 12..28), so only the size is wrong.
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
      crc ^= png[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) png[29 + size_t(k)] = BYTE(crc >> (24 - 8 * k));
  }
  {
    CxImage img;
    EXPECT_FALSE(img.Decode(png.data(), png.size(), CXIMAGE_TYPE_PNG));
    EXPECT_NE(img.GetLastError().find("too short"), std::string::npos) << img.GetLastError();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img;
    EXPECT_FALSE(img.Decode(c.data.data(), c.data.size(), c.type));
    EXPECT_FALSE(img.GetLastError().empty());
  }
}

namespace {
// A little-endian TIFF of 237 bytes claiming 2570 x 63493 16-bit grey pixels in
// one strip: the strip's place and size, and the compression, as given; the
// rest of the file is strip data.
std::vector<BYTE> ClaimingTiff(uint16_t compression, DWORD stripOffset, DWORD stripBytes) {
  std::vector<BYTE> v = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned x) {
    v.push_back(BYTE(x));
    v.push_back(BYTE(x >> 8));
  };
  auto u32 = [&](DWORD x) {
    u16(x & 0xFFFF);
    u16(x >> 16);
  };
  auto entry = [&](unsigned tag, unsigned type, DWORD value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  u16(9);
  entry(256, 4, 2570);         // width
  entry(257, 4, 63493);        // height
  entry(258, 3, 16);           // bits per sample
  entry(259, 3, compression);  // compression
  entry(262, 3, 1);            // grey, black is zero
  entry(273, 4, stripOffset);  // the strip's offset
  entry(277, 3, 1);            // samples per pixel
  entry(278, 4, 63493);        // rows per strip
  entry(279, 4, stripBytes);   // the strip's byte count
  u32(0);
  while (v.size() < 237) v.push_back(BYTE(v.size()));
  return v;
}
}  // namespace

// Strips that cannot be in the file are refused by the check of the strip
// table, before the picture or the strip is allocated (hundreds of MB for
// this file before the check, then a read error).
TEST(Corruption, TiffStripsThatCannotBeInTheFileAreRefusedFirst) {
  constexpr DWORD kWholeStrip = 2570u * 63493u * 2u;
  const struct {
    const char* name;
    std::vector<BYTE> data;
  } cases[] = {
      {"raw strip longer than the file", ClaimingTiff(1, 122, kWholeStrip)},
      {"raw strip shorter than its rows", ClaimingTiff(1, 122, 115)},
      {"strip beyond the end", ClaimingTiff(5, 5000, 100)},
      {"LZW data too short for its pixels", ClaimingTiff(5, 122, 115)},
      {"deflate data too short for its pixels", ClaimingTiff(8, 122, 115)},
      {"PackBits data too short for its pixels", ClaimingTiff(32773, 122, 115)},
      {"JPEG data too short for its pixels", ClaimingTiff(7, 122, 115)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.data.size(), 237u);
    CxImage img;
    EXPECT_FALSE(img.Decode(c.data.data(), c.data.size(), CXIMAGE_TYPE_TIF));
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.GetLastError(), "TIFF: the file is too short for its pixel data");
  }
}
