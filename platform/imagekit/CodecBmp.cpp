// BMP files and packed DIBs (clipboard), own code.
#include <algorithm>
#include <cerrno>
#include <climits>

#include <sys/uio.h>
#include <unistd.h>

#include "imagekit/CodecUtil.h"
#include "imagekit/FilePlacement.h"
#include "imagekit/RowSource.h"

namespace cxcodec {
namespace {

int MaskShift(DWORD m) {
  int s = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}
int MaskBits(DWORD m) {
  int b = 0;
  m >>= MaskShift(m);
  while (m & 1) {
    m >>= 1;
    ++b;
  }
  return b;
}
BYTE Extract(DWORD v, DWORD mask) {
  if (!mask) return 0;
  const int s = MaskShift(mask), b = MaskBits(mask);
  const DWORD c = (v & mask) >> s;
  if (b >= 8) return BYTE(c >> (b - 8));
  const DWORD maxv = (1u << b) - 1;
  return BYTE((c * 255 + maxv / 2) / maxv);
}

// Walks RLE4/RLE8 codes of a w x h picture, calling put(x, y, index) for each
// pixel inside it (y counted in file order, from the bottom row).
// True when the codes finish the picture inside the data: they move past the
// last row, or end with the end-of-bitmap marker. A marker before the last row
// is allowed by the format (the rows it never reached stay index 0) and sets
// *early. False when the data ends first or inside a code.
template <class Put>
bool WalkRle(Reader r, long w, long h, bool rle4, bool* early, Put&& put) {
  long x = 0, y = 0;
  *early = false;
  auto nibble = [rle4](int i, BYTE b) { return rle4 ? BYTE((i & 1) ? (b & 0x0F) : (b >> 4)) : b; };
  while (r.left() >= 2) {
    const BYTE n = r.u8(), c = r.u8();
    if (n) {
      if (y < h)
        for (int i = 0; i < n && x + i < w; ++i) put(x + i, y, nibble(i, c));
      x += n;
    } else if (c == 0) {
      x = 0;
      ++y;
    } else if (c == 1) {
      *early = y < h - 1;
      return true;
    } else if (c == 2) {
      const BYTE dx = r.u8(), dy = r.u8();
      if (!r.ok()) return false;
      x += dx;
      y += dy;
    } else {
      const size_t bytes = rle4 ? (size_t(c) + 1) / 2 : c;
      if (!r.has(bytes)) return false;
      if (y < h)
        for (int i = 0; i < c && x + i < w; ++i) put(x + i, y, nibble(i, r.here()[rle4 ? i / 2 : i]));
      x += c;
      r.skip(bytes);
      if (bytes & 1) r.skip(1);
    }
    if (y >= h) return true;
  }
  return false;
}

// Whether RLE data can finish a w x h picture, and (blank, as a count of
// pixels) how much of it the codes leave blank: walks the codes without
// drawing, so it is cheap and runs before the picture is allocated. Skips
// (delta codes, line ends before the row's end) and an early end-of-bitmap
// marker leave pixels blank at no cost in data: four bytes of delta can skip
// 255 rows. The codes that paint give at most 255 pixels per two bytes.
bool RleEnds(const Reader& r, long w, long h, bool rle4, std::uint64_t* blank) {
  bool early = false;
  std::uint64_t painted = 0;
  if (!WalkRle(r, w, h, rle4, &early, [&painted](long, long, BYTE) { ++painted; })) return false;
  *blank = std::uint64_t(w) * std::uint64_t(h) - painted;
  return true;
}

// Expands RLE4/RLE8 data into the rows of img (already created at 4/8 bits).
bool DecodeRle(const Reader& r, CxImage& img, bool rle4) {
  bool early = false;
  return WalkRle(r, long(img.GetWidth()), long(img.GetHeight()), rle4, &early,
                 [&img](long x, long y, BYTE idx) { img.SetPixelIndex(x, y, idx); });
}

}  // namespace

std::string ReadDibLayout(const BYTE* dib, size_t size, size_t bitsOffset, DibLayout& out, int paletteEntry) {
  out = DibLayout{};
  Reader r(dib, size);
  const DWORD hsize = r.u32le();
  if (!r.ok() || hsize < 12 || hsize > size) return "invalid or truncated header";
  long width, height;
  WORD bpp;
  DWORD compression = BI_RGB, clrUsed = 0;
  if (hsize == 12) {
    width = r.u16le();
    height = static_cast<short>(r.u16le());
    r.u16le();  // planes
    bpp = r.u16le();
  } else {
    if (hsize < 40) return "unsupported header size";
    width = static_cast<LONG>(r.u32le());
    height = static_cast<LONG>(r.u32le());
    r.u16le();  // planes
    bpp = r.u16le();
    compression = r.u32le();
    r.u32le();  // image size, often 0
    out.xppm = static_cast<LONG>(r.u32le());
    out.yppm = static_cast<LONG>(r.u32le());
    clrUsed = r.u32le();
    r.u32le();
  }
  if (!r.ok()) return "truncated header";
  const bool topDown = height < 0;
  if (height == INT32_MIN) return "invalid height";
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || DWORD(width) > kMaxSide || DWORD(height) > kMaxSide)
    return "invalid picture size";
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return "unsupported bit depth";
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if (compression == BI_RLE8 && bpp != 8) return "RLE8 needs 8 bits per pixel";
  if (compression == BI_RLE4 && bpp != 4) return "RLE4 needs 4 bits per pixel";
  if (compression != BI_RGB && !rle && compression != BI_BITFIELDS && compression != 6)
    return "unsupported compression";
  if (rle && topDown) return "compressed pictures cannot be top-down";

  // Masks: in the V4/V5 header, or three DWORDs after a 40-byte header.
  if (compression == BI_BITFIELDS || compression == 6) {
    if (bpp != 16 && bpp != 32) return "bit fields need 16 or 32 bits per pixel";
    Reader m(dib, size);
    m.seek(40);
    out.masks[0] = m.u32le();
    out.masks[1] = m.u32le();
    out.masks[2] = m.u32le();
    if (hsize >= 56 || compression == 6) out.masks[3] = m.u32le();
    if (!m.ok()) return "truncated colour masks";
    out.haveMasks = true;
  }
  size_t paletteStart = hsize;
  if (hsize == 40 && (compression == BI_BITFIELDS || compression == 6)) paletteStart += compression == 6 ? 16 : 12;
  const int entry = paletteEntry ? paletteEntry : hsize == 12 ? 3 : 4;
  DWORD colours = 0;
  if (bpp <= 8) {
    colours = clrUsed ? clrUsed : (1u << bpp);
    if (colours > (1u << bpp)) return "too many palette entries";
  }
  if (paletteStart + size_t(colours) * entry > size) return "truncated palette";

  // Where the pixels start, and (uncompressed) whether they are all there:
  // checked before the picture is allocated, so a short file cannot cost much.
  const size_t bits = bitsOffset ? bitsOffset : paletteStart + size_t(colours) * entry;
  if (bits > size) return "pixel data missing";
  const std::uint64_t srcRow = DibRowBytes(DWORD(width), bpp);
  if (!rle && srcRow * std::uint64_t(height) > size - bits) return "truncated pixel data";
  if (rle) {
    // Pixels the codes leave blank are bounded by the blank rule, the ones they
    // paint by the codes themselves.
    std::uint64_t blank = 0;
    if (!RleEnds(Reader(dib + bits, size - bits), width, height, compression == BI_RLE4, &blank))
      return "the compressed data ends before the picture does";
    if (!DataCanHold(blank, size - bits, kBlankPixelsPerByte)) return kDataTooShort;
  }

  out.width = width;
  out.height = height;
  out.bpp = bpp;
  out.compression = compression;
  out.clrUsed = clrUsed;
  out.topDown = topDown;
  out.rle = rle;
  out.paletteStart = paletteStart;
  out.entry = entry;
  out.colours = colours;
  out.bits = bits;
  out.rowBytes = srcRow;
  return {};
}

// Reads a DIB whose header starts at `dib` (size bytes available). bitsOffset is
// the offset of the rows from dib's start, or 0 when they follow the palette.
bool DecodeDib(const BYTE* dib, size_t size, size_t bitsOffset, CxImage& img) {
  DibLayout l;
  if (const std::string bad = ReadDibLayout(dib, size, bitsOffset, l); !bad.empty()) return Fail(img, "BMP: " + bad);
  const long width = l.width, height = l.height;
  const WORD bpp = l.bpp;
  const DWORD compression = l.compression, colours = l.colours;
  const bool topDown = l.topDown, rle = l.rle, haveMasks = l.haveMasks;
  DWORD masks[4] = {l.masks[0], l.masks[1], l.masks[2], l.masks[3]};
  const size_t paletteStart = l.paletteStart;
  const int entry = l.entry;
  const LONG xppm = l.xppm, yppm = l.yppm;
  const std::uint64_t srcRow = l.rowBytes;
  Reader px(dib + l.bits, size - l.bits);

  const WORD outBpp = bpp <= 8 ? bpp : 24;
  if (!img.Create(DWORD(width), DWORD(height), outBpp)) return false;
  if (bpp <= 8) {
    std::vector<RGBQUAD> pal(size_t(1) << bpp);
    for (DWORD i = 0; i < colours; ++i) {
      const BYTE* p = dib + paletteStart + size_t(i) * entry;
      pal[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
    img.SetPalette(pal.data(), DWORD(pal.size()));
  }
  if (xppm > 0) img.SetXDPI(long((std::int64_t(xppm) * 254 + 5000) / 10000));
  if (yppm > 0) img.SetYDPI(long((std::int64_t(yppm) * 254 + 5000) / 10000));

  if (rle) {
    if (!DecodeRle(px, img, compression == BI_RLE4)) return Fail(img, "BMP: corrupted compressed data");
    return true;
  }
  if (bpp <= 8 || bpp == 24) {
    for (long y = 0; y < height; ++y) {
      const BYTE* src = px.here() + size_t(srcRow) * size_t(y);
      std::memcpy(img.GetBits(DWORD(topDown ? height - 1 - y : y)), src, size_t(srcRow));
    }
    return true;
  }
  if (!haveMasks) {
    if (bpp == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
      masks[3] = 0xFF000000;  // 32-bit files often carry alpha there; used only if not all zero
    }
  }
  bool anyAlpha = false;
  if (masks[3]) {
    for (long y = 0; y < height && !anyAlpha; ++y) {
      const BYTE* s = px.here() + size_t(srcRow) * size_t(y);
      for (long x = 0; x < width; ++x) {
        const DWORD v = bpp == 16 ? DWORD(s[2 * x] | (s[2 * x + 1] << 8))
                                  : DWORD(s[4 * x]) | (DWORD(s[4 * x + 1]) << 8) | (DWORD(s[4 * x + 2]) << 16) |
                                        (DWORD(s[4 * x + 3]) << 24);
        if (v & masks[3]) {
          anyAlpha = true;
          break;
        }
      }
    }
  }
  if (anyAlpha) img.AlphaCreate();
  for (long y = 0; y < height; ++y) {
    const BYTE* s = px.here() + size_t(srcRow) * size_t(y);
    const DWORD oy = DWORD(topDown ? height - 1 - y : y);
    BYTE* d = img.GetBits(oy);
    BYTE* a = anyAlpha ? img.AlphaGetPointer(0, long(oy)) : nullptr;
    for (long x = 0; x < width; ++x) {
      const DWORD v = bpp == 16 ? DWORD(s[2 * x] | (s[2 * x + 1] << 8))
                                : DWORD(s[4 * x]) | (DWORD(s[4 * x + 1]) << 8) | (DWORD(s[4 * x + 2]) << 16) |
                                      (DWORD(s[4 * x + 3]) << 24);
      d[3 * x] = Extract(v, masks[2]);
      d[3 * x + 1] = Extract(v, masks[1]);
      d[3 * x + 2] = Extract(v, masks[0]);
      if (a) a[x] = Extract(v, masks[3]);
    }
  }
  return true;
}

bool DecodeBmp(const BYTE* data, size_t size, CxImage& img) {
  Reader r(data, size);
  if (r.u16le() != 0x4D42) return Fail(img, "BMP: not a bitmap file");
  r.u32le();
  r.u32le();
  const DWORD offBits = r.u32le();
  if (!r.ok()) return Fail(img, "BMP: truncated file header");
  if (offBits != 0 && (offBits < 14 + 12 || offBits > size)) return Fail(img, "BMP: invalid pixel data offset");
  return DecodeDib(data + 14, size - 14, offBits ? offBits - 14 : 0, img);
}

namespace {
// The 40-byte header of an uncompressed DIB of w x h at bpp, with the
// resolution of `options` and `colours` palette entries.
void WriteDibHeader(Writer& o, DWORD w, DWORD h, WORD bpp, const CxImage& options, DWORD colours) {
  o.u32le(40);
  o.u32le(w);
  o.u32le(h);
  o.u16le(1);
  o.u16le(bpp);
  o.u32le(BI_RGB);
  o.u32le(DWORD(DibRowBytes(w, bpp) * h));
  o.u32le(DWORD(options.GetXDPI() * 10000 / 254));
  o.u32le(DWORD(options.GetYDPI() * 10000 / 254));
  o.u32le(colours);
  o.u32le(0);
}

// The 14-byte file header before a DIB of dibBytes whose rows start after
// headerBytes (header and palette).
void WriteBmpFileHeader(Writer& o, std::uint64_t dibBytes, DWORD headerBytes) {
  o.u16le(0x4D42);
  o.u32le(DWORD(14 + dibBytes));
  o.u32le(0);
  o.u32le(14 + headerBytes);
}
}  // namespace

// The DIB of a picture: header, palette and rows. 24-bit pictures with alpha
// become 32 bits (blue, green, red, alpha) so the alpha survives.
void WriteDib(const CxImage& img, std::vector<BYTE>& out, bool withAlpha) {
  const bool alpha32 = withAlpha && img.GetBpp() == 24 && img.AlphaIsValid();
  const WORD bpp = alpha32 ? 32 : img.GetBpp();
  const DWORD w = img.GetWidth(), h = img.GetHeight();
  const size_t row = size_t(DibRowBytes(w, bpp));
  Writer o(out);
  WriteDibHeader(o, w, h, bpp, img, img.GetNumColors());
  if (img.IsIndexed()) o.bytes(img.GetPalette(), img.GetPaletteSize());
  if (!alpha32) {
    o.bytes(img.GetBits(), size_t(img.GetEffWidth()) * h);
    return;
  }
  std::vector<BYTE> line(row);
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* s = img.GetBits(y);
    const BYTE* a = img.AlphaGetPointer(0, long(y));
    for (DWORD x = 0; x < w; ++x) {
      line[4 * x] = s[3 * x];
      line[4 * x + 1] = s[3 * x + 1];
      line[4 * x + 2] = s[3 * x + 2];
      line[4 * x + 3] = a[x];
    }
    o.bytes(line.data(), row);
  }
}

bool EncodeBmp(const CxImage& img, std::vector<BYTE>& out) {
  std::vector<BYTE> dib;
  WriteDib(img, dib, true);
  Writer o(out);
  WriteBmpFileHeader(o, dib.size(), 40 + img.GetPaletteSize());
  o.bytes(dib.data(), dib.size());
  return true;
}

bool WriteBmpRows(const CxImage& options, const CxRowSource& rows, std::FILE* file) {
  CxImage& errImg = const_cast<CxImage&>(options);  // only the error text is written
  const DWORD w = rows.GetWidth(), h = rows.GetHeight();
  const std::uint64_t rowBytes = DibRowBytes(w, 24), pixels = std::uint64_t(w) * 3;
  // The file's sizes are 32-bit fields.
  if (rowBytes * h + 14 + 40 > 0xFFFFFFFFu) return Fail(errImg, "BMP: the picture is too large for the format");
  std::vector<BYTE> head;
  Writer o(head);
  WriteBmpFileHeader(o, 40 + rowBytes * h, 40);
  WriteDibHeader(o, w, h, 24, options, 0);
  // The rows go into the file in batches, each row from where it is: a row
  // the source holds from the source's memory, a row made on request from its
  // place in the batch's buffer. (Row by row through the stream would cost a
  // system call or two per row and a copy of every byte.)
  constexpr DWORD kBatch = 32;
  const size_t slot = rows.RowBufferBytes();
  std::vector<BYTE> made(slot * kBatch);
  static const BYTE kPadding[4] = {0, 0, 0, 0};
  iovec v[2 * kBatch + 1];
  for (DWORD first = 0; first < h; first += kBatch) {
    int n = 0;
    if (first == 0) v[n++] = {head.data(), head.size()};
    for (DWORD y = first; y < h && y < first + kBatch; ++y) {
      const BYTE* row = rows.GetRow(y, &made[size_t(y - first) * slot]);
      if (!row) return Fail(errImg, "The picture's rows cannot be made");
      v[n++] = {const_cast<BYTE*>(row), size_t(pixels)};
      if (rowBytes > pixels) v[n++] = {const_cast<BYTE*>(kPadding), size_t(rowBytes - pixels)};
    }
    if (!pel::WriteGathered(file, v, n)) return Fail(errImg, "Cannot write the file");
  }
  return true;
}

}  // namespace cxcodec

bool CxImage::CreateFromDIB(const BYTE* dib, size_t size) {
  CxImage out;
  out.CopyAttributes(*this);
  out.m_type = CXIMAGE_TYPE_BMP;
  if (!dib || !cxcodec::DecodeDib(dib, size, 0, out)) {
    Destroy();
    return Fail(out.m_lastError.empty() ? "CxImage::CreateFromDIB : no data" : out.m_lastError.c_str());
  }
  out.m_lastError.clear();
  Swap(out);
  return true;
}

std::vector<BYTE> CxImage::CopyToDIB() const {
  std::vector<BYTE> out;
  if (IsValid()) cxcodec::WriteDib(*this, out, true);
  return out;
}
