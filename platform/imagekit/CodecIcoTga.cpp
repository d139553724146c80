// Own codecs: ICO (several images, DIB or PNG inside) and TGA.
#include <algorithm>

#include "imagekit/CodecUtil.h"

namespace cxcodec {

// ---- ICO -----------------------------------------------------------------------

bool DecodeIco(const BYTE* data, size_t size, CxImage& img) {
  Reader r(data, size);
  // Each declarator finishes before the next begins, so the three reads take the header fields in
  // file order. One ok() test after them covers all three.
  const WORD reserved = r.u16le(), kind = r.u16le(), count = r.u16le();
  // Kind 1 is an icon and 2 a cursor. They share the directory layout, and the entry fields whose
  // meaning differs are skipped below.
  if (!r.ok() || reserved != 0 || (kind != 1 && kind != 2) || count == 0) return Fail(img, "ICO: not an icon file");
  if (!r.has(size_t(count) * 16)) return Fail(img, "ICO: truncated directory");
  img.SetNumFrames(count);
  const long want = img.GetFrame();
  if (want >= count) return Fail(img, "ICO: no such image");
  // Directory entries are 16 bytes each after the 6-byte header. For image 2 the entry starts at 6
  // + 32 = 38, so its byte count is read at 46 and its offset at 50.
  r.skip(size_t(want) * 16);
  r.skip(8);  // width, height, colours, reserved, planes, bit count
  const DWORD bytes = r.u32le(), offset = r.u32le();
  // Testing offset against size first keeps size - offset from wrapping, and comparing by
  // subtraction avoids an overflow in offset + bytes.
  if (!r.ok() || offset >= size || bytes == 0 || bytes > size - offset) return Fail(img, "ICO: image data outside the file");
  const BYTE* entry = data + offset;
  if (bytes >= 8 && std::memcmp(entry, "\x89PNG\r\n\x1A\n", 8) == 0) {
    if (!DecodePng(entry, bytes, img)) return false;
    img.SetType(CXIMAGE_TYPE_ICO);
    return true;
  }
  // A DIB whose height counts the colour rows and the mask rows together.
  if (bytes < 40) return Fail(img, "ICO: truncated image header");
  // The height has to be patched before DecodeDib sees it, and the input is const, hence the copy.
  std::vector<BYTE> dib(entry, entry + bytes);
  LONG h2;
  std::memcpy(&h2, &dib[8], 4);
  // A 32 x 32 icon stores 64 here. An odd or non-positive value cannot be split into equal colour
  // and mask halves.
  if (h2 <= 0 || (h2 & 1)) return Fail(img, "ICO: invalid image height");
  const LONG h = h2 / 2;
  std::memcpy(&dib[8], &h, 4);
  if (!DecodeDib(dib.data(), dib.size(), 0, img)) return false;
  img.SetType(CXIMAGE_TYPE_ICO);
  // The AND mask (1 = transparent) follows the colour rows, when present.
  LONG w;
  WORD bpp;
  DWORD clrUsed;
  std::memcpy(&w, &dib[4], 4);
  std::memcpy(&bpp, &dib[14], 2);
  std::memcpy(&clrUsed, &dib[32], 4);
  // A zero colour count means the full palette for the depth: 16 entries at 4 bits. Above 8 bits
  // no palette is counted.
  const size_t colours = bpp <= 8 ? (clrUsed ? clrUsed : (1u << bpp)) : 0;
  const size_t xorBytes = size_t(DibRowBytes(DWORD(w), bpp)) * size_t(h);
  const size_t maskRow = size_t(DibRowBytes(DWORD(w), 1));
  // For 32 x 32 at 4 bits: 40 header bytes, 16 * 4 palette bytes and 32 rows of 16 bytes put the
  // mask at 616. It takes 32 rows of 4 bytes and ends at 744.
  const size_t maskAt = 40 + colours * 4 + xorBytes;
  // Alpha that DecodeDib already supplied wins over the mask. A mask that is missing or cut short
  // is no error: the picture stays as decoded.
  if (img.AlphaIsValid() || maskAt + maskRow * size_t(h) > dib.size()) return true;
  // A mask without a set bit hides nothing, so no alpha channel is created for it.
  bool any = false;
  for (LONG y = 0; y < h && !any; ++y)
    for (size_t i = 0; i < maskRow; ++i)
      if (dib[maskAt + size_t(y) * maskRow + i]) any = true;
  if (!any) return true;
  img.AlphaCreate();
  for (LONG y = 0; y < h; ++y) {
    // Mask rows run in the same order as the picture's rows, so y needs no flip. The leftmost
    // pixel is the top bit: x = 10 is byte 1, bit 0x20.
    const BYTE* m = &dib[maskAt + size_t(y) * maskRow];
    for (LONG x = 0; x < w; ++x)
      if (m[x >> 3] & (0x80 >> (x & 7))) img.AlphaSet(x, y, 0);
  }
  return true;
}

// Writes a file with a single image: directory, DIB, then mask. The DIB and mask are built first
// because the directory entry must state their joint size.
bool EncodeIco(const CxImage& src, std::vector<BYTE>& out) {
  CxImage& errImg = const_cast<CxImage&>(src);
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  if (w > 256 || h > 256) return Fail(errImg, "ICO: icons are at most 256 x 256 pixels");
  std::vector<BYTE> dib;
  WriteDib(src, dib, true);
  // Height counts colour and mask rows; the mask marks transparent pixels.
  const LONG h2 = LONG(h * 2);
  std::memcpy(&dib[8], &h2, 4);
  const size_t maskRow = size_t(DibRowBytes(w, 1));
  // Zero means opaque, so only transparent pixels need a bit set, and the row padding stays zero.
  std::vector<BYTE> mask(maskRow * h, 0);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) {
      // A mask bit has two states, so alpha is cut at 128: 127 becomes transparent, 128 opaque.
      // Without alpha, the palette's transparent index decides.
      const bool clear = src.AlphaIsValid() ? src.AlphaGet(long(x), long(y)) < 128
                                            : (src.IsIndexed() && src.GetTransIndex() >= 0 &&
                                               src.GetPixelIndex(long(x), long(y)) == src.GetTransIndex());
      if (clear) mask[y * maskRow + (x >> 3)] |= BYTE(0x80 >> (x & 7));
    }
  Writer o(out);
  o.u16le(0);
  o.u16le(1);
  o.u16le(1);
  // The size fields are single bytes; 0 stands for 256, which is why larger pictures are refused
  // above.
  o.u8(w == 256 ? 0 : w);
  o.u8(h == 256 ? 0 : h);
  o.u8(src.GetBpp() <= 4 ? src.GetNumColors() : 0);
  o.u8(0);
  o.u16le(1);
  o.u16le(src.GetBpp() == 24 && src.AlphaIsValid() ? 32 : src.GetBpp());
  o.u32le(DWORD(dib.size() + mask.size()));
  // The image data follows the 6-byte header and the one 16-byte entry.
  o.u32le(22);
  o.bytes(dib.data(), dib.size());
  o.bytes(mask.data(), mask.size());
  return true;
}

// ---- TGA -----------------------------------------------------------------------

namespace {
// Turns one stored pixel or colour-map entry into a colour whose rgbReserved is the alpha. p must
// hold the bytes that bits calls for: two for 15 or 16, three for 24, four for 32, else one grey
// byte.
RGBQUAD TgaColour(const BYTE* p, int bits) {
  switch (bits) {
    case 15:
    case 16: {
      const WORD v = WORD(p[0] | (p[1] << 8));
      // Repeating the top bits in the low ones stretches 0..31 over the whole 0..255 range: 31
      // gives 255 and 16 gives 132, where a plain shift would stop at 248.
      auto five = [](int c) { return BYTE((c << 3) | (c >> 2)); };
      return RGBQUAD{five(v & 31), five((v >> 5) & 31), five((v >> 10) & 31), BYTE(bits == 16 && !(v & 0x8000) ? 0 : 255)};
    }
    case 24: return RGBQUAD{p[0], p[1], p[2], 255};
    case 32: return RGBQUAD{p[0], p[1], p[2], p[3]};
    default: return RGBQUAD{p[0], p[0], p[0], 255};
  }
}
}  // namespace

bool DecodeTga(const BYTE* data, size_t size, CxImage& img) {
  Reader r(data, size);
  const BYTE idLen = r.u8(), mapType = r.u8(), type = r.u8();
  const WORD mapFirst = r.u16le(), mapLen = r.u16le();
  const BYTE mapBits = r.u8();
  r.u16le();
  r.u16le();
  const WORD w = r.u16le(), h = r.u16le();
  const BYTE depth = r.u8(), desc = r.u8();
  if (!r.ok()) return Fail(img, "TGA: truncated header");
  // Types 9 to 11 are the run-length forms of 1 to 3 (colour-mapped, true colour, grey), so type
  // 10 becomes base 2.
  const bool rle = type >= 9;
  const int base = rle ? type - 8 : type;
  if (base < 1 || base > 3 || mapType > 1) return Fail(img, "TGA: unsupported picture type");
  if (w == 0 || h == 0) return Fail(img, "TGA: invalid picture size");
  if (base == 1 && (mapType != 1 || depth != 8)) return Fail(img, "TGA: invalid colour-mapped picture");
  if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return Fail(img, "TGA: unsupported depth");
  if (base == 3 && depth != 8) return Fail(img, "TGA: unsupported grey depth");
  if (!r.skip(idLen)) return Fail(img, "TGA: truncated header");
  std::vector<RGBQUAD> map;
  // A map may also accompany true-colour or grey pixels. It is read whatever the base, since the
  // pixel data begins only after it.
  if (mapType == 1) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return Fail(img, "TGA: unsupported colour map");
    const size_t eb = (mapBits + 7) / 8;
    if (!r.has(size_t(mapLen) * eb)) return Fail(img, "TGA: truncated colour map");
    // Pixel values count from 0, not from mapFirst, so the table has room for the entries below
    // it, which stay zero. With mapFirst 16 and mapLen 240 it has 256 entries.
    map.resize(size_t(mapFirst) + mapLen);
    for (size_t i = 0; i < mapLen; ++i) map[mapFirst + i] = TgaColour(r.here() + i * eb, mapBits);
    r.skip(size_t(mapLen) * eb);
  }
  // The pixels must fit in what is left: a raw pixel takes its bytes, and an RLE
  // packet (a header and one pixel at least) stands for at most 128 pixels.
  // Checked before the picture is allocated, so a short file cannot cost much.
  const size_t pixelBytes = (depth + 7) / 8;
  const std::uint64_t pixels = std::uint64_t(w) * h;
  // At 24 bits a packet takes at least 4 bytes, so 4000 remaining bytes can stand for at most 1000
  // * 128 = 128000 pixels.
  const bool fits = rle ? DataCanHold(pixels, r.left() / (1 + pixelBytes), 128)
                        : DataCanHold(pixels * pixelBytes, r.left(), 1);
  if (!fits) return FailTooShort(img, "TGA");
  const int bpp = base == 2 ? 24 : 8;
  if (!img.Create(w, h, DWORD(bpp), CXIMAGE_TYPE_TGA)) return false;
  // The low four descriptor bits give the number of alpha bits. At 16 bits the top bit counts as
  // alpha only if they are not zero; 32-bit pixels get alpha regardless.
  const bool alpha = base == 2 && (depth == 32 || (depth == 16 && (desc & 0x0F)));
  if (base == 1) {
    std::vector<RGBQUAD> pal(256);
    for (size_t i = 0; i < map.size() && i < 256; ++i) pal[i] = RGBQUAD{map[i].rgbBlue, map[i].rgbGreen, map[i].rgbRed, 0};
    img.SetPalette(pal.data(), 256);
  }
  if (alpha) img.AlphaCreate();
  const size_t pb = (depth + 7) / 8;
  const bool topDown = desc & 0x20, rightToLeft = desc & 0x10;
  const size_t total = size_t(w) * h;
  // Packets may run across row ends, so the current pixel and the run state live outside the loop,
  // which counts pixels rather than rows.
  BYTE pixel[4] = {0, 0, 0, 0};
  size_t runLeft = 0;
  bool runRepeat = false;
  for (size_t i = 0; i < total; ++i) {
    const BYTE* p;
    if (rle) {
      if (runLeft == 0) {
        const BYTE hdr = r.u8();
        if (!r.ok()) return Fail(img, "TGA: truncated pixel data");
        // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03
        // announces four separate pixels. A repeated pixel is read once here, separate ones at
        // each step.
        runLeft = size_t(hdr & 0x7F) + 1;
        runRepeat = hdr & 0x80;
        if (runRepeat && !r.bytes(pixel, pb)) return Fail(img, "TGA: truncated pixel data");
      }
      if (!runRepeat && !r.bytes(pixel, pb)) return Fail(img, "TGA: truncated pixel data");
      --runLeft;
      p = pixel;
    } else {
      if (!r.bytes(pixel, pb)) return Fail(img, "TGA: truncated pixel data");
      p = pixel;
    }
    // Row 0 of the picture is the bottom one, as in a TGA file without the top-down bit. With that
    // bit and h = 3, the first file row goes to y = 2.
    long x = long(i % w), y = long(i / w);
    if (rightToLeft) x = w - 1 - x;
    if (topDown) y = h - 1 - y;
    if (base == 2) {
      const RGBQUAD c = TgaColour(p, depth);
      img.SetPixelColor(x, y, c, alpha);
    } else {
      img.SetPixelIndex(x, y, p[0]);
    }
  }
  return true;
}

// Writes uncompressed pixels as grey, colour-mapped, 24-bit or 32-bit data. An indexed picture
// with alpha is stored as 32-bit colour, because an 8-bit index has no place for alpha.
bool EncodeTga(const CxImage& src, std::vector<BYTE>& out) {
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  if (w > 65535 || h > 65535) return Fail(const_cast<CxImage&>(src), "TGA: picture too large for the format");
  const bool alpha = src.AlphaIsValid();
  const bool indexed = src.IsIndexed() && !alpha;
  const bool grey = indexed && src.GetBpp() == 8 && src.IsGrayScale();
  Writer o(out);
  o.u8(0);
  o.u8(indexed && !grey ? 1 : 0);
  o.u8(grey ? 3 : indexed ? 1 : 2);
  o.u16le(0);
  o.u16le(indexed && !grey ? src.GetNumColors() : 0);
  o.u8(indexed && !grey ? 24 : 0);
  o.u16le(0);
  o.u16le(0);
  o.u16le(w);
  o.u16le(h);
  o.u8(indexed ? 8 : alpha ? 32 : 24);
  o.u8(alpha ? 8 : 0);  // rows bottom-up, as ours
  if (indexed && !grey)
    for (DWORD i = 0; i < src.GetNumColors(); ++i) {
      const RGBQUAD c = src.GetPaletteColor(BYTE(i));
      o.u8(c.rgbBlue);
      o.u8(c.rgbGreen);
      o.u8(c.rgbRed);
    }
  for (DWORD y = 0; y < h; ++y) {
    if (indexed) {
      for (DWORD x = 0; x < w; ++x) o.u8(src.GetPixelIndex(long(x), long(y)));
    } else if (!alpha && src.GetBpp() == 24) {
      // Only the w * 3 pixel bytes are copied, because TGA rows carry no padding.
      o.bytes(src.GetBits(y), size_t(w) * 3);
    } else {
      for (DWORD x = 0; x < w; ++x) {
        const RGBQUAD c = src.GetPixelColor(long(x), long(y), true);
        o.u8(c.rgbBlue);
        o.u8(c.rgbGreen);
        o.u8(c.rgbRed);
        if (alpha) o.u8(c.rgbReserved);
      }
    }
  }
  return true;
}

}  // namespace cxcodec
