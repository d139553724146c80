// Own codecs: PCX, WBMP, PNM (PBM/PGM/PPM), Sun raster and PGX.
#include <algorithm>
#include <cctype>

#include "imagekit/CodecUtil.h"

namespace cxcodec {

namespace {
// Checks a decoded size before any allocation.
bool SizeOk(std::uint64_t w, std::uint64_t h) {
  // The limit is 2^28 pixels: 16384 x 16384 just meets it. The callers pass 32-bit sides, so the
  // 64-bit product cannot overflow.
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= (std::uint64_t(1) << 28);
}
}  // namespace

// ---- PCX -----------------------------------------------------------------------

bool DecodePcx(const BYTE* data, size_t size, CxImage& img) {
  // The fields are read in file order, also where several share a declaration, since initialisers
  // run left to right. Success is asked for once, after the last field.
  Reader r(data, size);
  const BYTE maker = r.u8();
  r.u8();
  const BYTE encoding = r.u8(), bits = r.u8();
  const WORD xmin = r.u16le(), ymin = r.u16le(), xmax = r.u16le(), ymax = r.u16le();
  const WORD hdpi = r.u16le(), vdpi = r.u16le();
  BYTE egaPalette[48];
  r.bytes(egaPalette, 48);
  r.u8();
  const BYTE planes = r.u8();
  const WORD bytesPerLine = r.u16le();
  if (!r.ok() || maker != 0x0A || encoding > 1) return Fail(img, "PCX: not a PCX file");
  if (xmax < xmin || ymax < ymin) return Fail(img, "PCX: invalid picture size");
  // The corners are inclusive: 0 to 639 is 640 pixels.
  const DWORD w = DWORD(xmax - xmin) + 1, h = DWORD(ymax - ymin) + 1;
  const int kind = bits * 10 + planes;  // 11 mono, 14 sixteen colours, 41 16 colours, 81 256 colours, 83/84 true colour
  if (kind != 11 && kind != 14 && kind != 41 && kind != 81 && kind != 83 && kind != 84)
    return Fail(img, "PCX: unsupported layout");
  if (bytesPerLine == 0 || std::uint64_t(bytesPerLine) * 8 < std::uint64_t(w) * bits)
    return Fail(img, "PCX: invalid line length");
  // A raw byte gives one byte of the picture's lines and an RLE pair at most 63:
  // a picture its data cannot fill is refused before it is allocated.
  const std::uint64_t lineBytes = std::uint64_t(bytesPerLine) * planes * h;
  // The header takes 128 bytes. The test keeps the unsigned subtraction from wrapping on a shorter
  // file.
  const std::uint64_t dataBytes = size > 128 ? size - 128 : 0;
  // A pair gives 63 bytes from two, or 31.5 a byte. Rounding up to 32 lets a picture made of full
  // runs pass.
  if (!DataCanHold(lineBytes, dataBytes, encoding ? 32 : 1)) return FailTooShort(img, "PCX");
  const DWORD outBpp = kind == 11 ? 1 : (kind == 14 || kind == 41) ? 4 : kind == 81 ? 8 : 24;
  if (!img.Create(w, h, outBpp, CXIMAGE_TYPE_PCX)) return false;
  // A zero resolution is taken as absent and leaves the picture's own value.
  if (hdpi) img.SetXDPI(hdpi);
  if (vdpi) img.SetYDPI(vdpi);
  // The reads above stop at byte 68, while the pixels start after the full 128-byte header.
  r.seek(128);
  // One scan line holds the lines of all planes one after another, so plane p starts at p *
  // bytesPerLine.
  const size_t scan = size_t(bytesPerLine) * planes;
  std::vector<BYTE> line(scan);
  // The run lives outside the row loop: with ten bytes left and four to fill in this line, the
  // other six open the next one.
  BYTE runValue = 0;
  size_t runLeft = 0;
  if (kind == 84) img.AlphaCreate();
  for (DWORD y = 0; y < h; ++y) {
    // Runs may cross line ends (common in older writers): they continue here.
    for (size_t i = 0; i < scan; ++i) {
      if (encoding == 0) {
        line[i] = r.u8();
      } else {
        if (runLeft == 0) {
          const BYTE b = r.u8();
          // Two set top bits mark a run, with the length in the low six: 0xC5 0x07 stands for five
          // bytes of 7. Any other byte stands for itself.
          if ((b & 0xC0) == 0xC0) {
            runLeft = b & 0x3F;
            runValue = r.u8();
          } else {
            runLeft = 1;
            runValue = b;
          }
        }
        line[i] = runValue;
        if (runLeft) --runLeft;
      }
      if (!r.ok()) return Fail(img, "PCX: truncated pixel data");
    }
    // PCX lines run from the top, picture rows from the bottom.
    const long row = long(h - 1 - y);
    switch (kind) {
      case 11: std::memcpy(img.GetBits(DWORD(row)), line.data(), std::min<size_t>(bytesPerLine, img.GetEffWidth())); break;
      case 41:
      // The file's line and the picture's row may be padded differently, so the shorter length
      // bounds the copy.
      case 81: std::memcpy(img.GetBits(DWORD(row)), line.data(), std::min<size_t>(bytesPerLine, img.GetEffWidth())); break;
      case 14:
        for (DWORD x = 0; x < w; ++x) {
          BYTE idx = 0;
          // Plane p supplies bit p of the index: a pixel set in planes 0 and 2 gets 5. Within a
          // plane the leftmost pixel is the high bit, so x = 10 is mask 0x20 of byte 1.
          for (int p = 0; p < 4; ++p)
            if (line[size_t(p) * bytesPerLine + (x >> 3)] & (0x80 >> (x & 7))) idx |= BYTE(1 << p);
          img.SetPixelIndex(long(x), row, idx);
        }
        break;
      default: {
        BYTE* d = img.GetBits(DWORD(row));
        // The planes come as red, green, blue and, in kind 84, alpha. The picture wants blue
        // first, hence the reversed offsets.
        for (DWORD x = 0; x < w; ++x) {
          d[3 * x + 2] = line[x];
          d[3 * x + 1] = line[bytesPerLine + x];
          d[3 * x] = line[size_t(2) * bytesPerLine + x];
          if (kind == 84) img.AlphaSet(long(x), row, line[size_t(3) * bytesPerLine + x]);
        }
      }
    }
  }
  if (outBpp == 1) {
    // Black and white, unless the header's first two entries say otherwise.
    if (std::memcmp(egaPalette, egaPalette + 3, 3) != 0) {
      img.SetPaletteColor(0, egaPalette[0], egaPalette[1], egaPalette[2]);
      img.SetPaletteColor(1, egaPalette[3], egaPalette[4], egaPalette[5]);
    } else {
      img.SetPaletteColor(0, 0, 0, 0);
      img.SetPaletteColor(1, 255, 255, 255);
    }
  } else if (outBpp == 4) {
    for (int i = 0; i < 16; ++i) img.SetPaletteColor(BYTE(i), egaPalette[3 * i], egaPalette[3 * i + 1], egaPalette[3 * i + 2]);
  } else if (outBpp == 8) {
    // 256-colour palette: a 0x0C byte and 768 bytes at the end of the file.
    if (size < 769 + 128 || data[size - 769] != 0x0C) return Fail(img, "PCX: palette missing");
    // Found from the end of the file, not from where the pixels stopped: in 10000 bytes the marker
    // is at 9231 and the colours start at 9232.
    const BYTE* p = data + size - 768;
    for (int i = 0; i < 256; ++i) img.SetPaletteColor(BYTE(i), p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  }
  return true;
}

bool EncodePcx(const CxImage& src, std::vector<BYTE>& out) {
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  if (w > 65535 || h > 65535) return Fail(const_cast<CxImage&>(src), "PCX: picture too large for the format");
  const WORD bpp = src.GetBpp();
  // Only 24-bit pictures keep their alpha, as a fourth plane. At other depths it is not written.
  const bool alpha = src.AlphaIsValid() && bpp == 24;
  int bits = 8, planes = 1;
  if (bpp == 1) bits = 1;
  else if (bpp == 4) {
    bits = 1;
    planes = 4;
  } else if (bpp == 24) planes = alpha ? 4 : 3;
  const WORD bytesPerLine = WORD(((w * DWORD(bits) + 15) / 16) * 2);
  Writer o(out);
  o.u8(0x0A);
  o.u8(5);
  o.u8(1);
  o.u8(bits);
  o.u16le(0);
  o.u16le(0);
  // The last column and row are stored, not the size; DecodePcx adds the 1 back.
  o.u16le(w - 1);
  o.u16le(h - 1);
  o.u16le(unsigned(src.GetXDPI()));
  o.u16le(unsigned(src.GetYDPI()));
  for (int i = 0; i < 16; ++i) {
    const RGBQUAD c = (bpp <= 4) ? src.GetPaletteColor(BYTE(i)) : RGBQUAD{};
    o.u8(c.rgbRed);
    o.u8(c.rgbGreen);
    o.u8(c.rgbBlue);
  }
  o.u8(0);
  o.u8(planes);
  o.u16le(bytesPerLine);
  o.u16le(1);
  while (o.size() < 128) o.u8(0);
  std::vector<BYTE> line(size_t(bytesPerLine) * planes);
  for (DWORD ty = 0; ty < h; ++ty) {
    const DWORD y = h - 1 - ty;
    // The 4-bit branch only sets bits and the others may leave padding, so the previous row must
    // be cleared first.
    std::fill(line.begin(), line.end(), 0);
    if (bpp == 1 || bpp == 8) {
      std::memcpy(line.data(), src.GetBits(y), std::min<size_t>(bytesPerLine, src.GetEffWidth()));
    } else if (bpp == 4) {
      for (DWORD x = 0; x < w; ++x) {
        const BYTE idx = src.GetPixelIndex(long(x), long(y));
        for (int p = 0; p < 4; ++p)
          if (idx & (1 << p)) line[size_t(p) * bytesPerLine + (x >> 3)] |= BYTE(0x80 >> (x & 7));
      }
    } else {
      const BYTE* s = src.GetBits(y);
      for (DWORD x = 0; x < w; ++x) {
        line[x] = s[3 * x + 2];
        line[bytesPerLine + x] = s[3 * x + 1];
        line[size_t(2) * bytesPerLine + x] = s[3 * x];
        if (alpha) line[size_t(3) * bytesPerLine + x] = src.AlphaGet(long(x), long(y));
      }
    }
    // Runs of up to 63 equal bytes, each plane line on its own.
    for (int p = 0; p < planes; ++p) {
      const BYTE* l = &line[size_t(p) * bytesPerLine];
      for (size_t i = 0; i < bytesPerLine;) {
        // The length has six bits, so a run stops at 63. Four bytes of 7 become 0xC4 0x07.
        size_t n = 1;
        while (i + n < bytesPerLine && n < 63 && l[i + n] == l[i]) ++n;
        // A single byte goes out bare unless its two top bits are set, when a reader would take it
        // for a run: 0xF0 is written as 0xC1 0xF0.
        if (n > 1 || (l[i] & 0xC0) == 0xC0) o.u8(0xC0 | unsigned(n));
        o.u8(l[i]);
        i += n;
      }
    }
  }
  // The marker and 768 colour bytes must be the last thing written, because DecodePcx looks for
  // them 769 bytes from the end.
  if (bpp == 8) {
    o.u8(0x0C);
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD c = src.GetPaletteColor(BYTE(i));
      o.u8(c.rgbRed);
      o.u8(c.rgbGreen);
      o.u8(c.rgbBlue);
    }
  }
  return true;
}

// ---- WBMP ----------------------------------------------------------------------

namespace {
// Seven bits a byte, highest group first, with the top bit set on all but the last: 0x81 0x48 is 1
// * 128 + 72 = 200. Fails when the data ends or a fifth byte still asks for more.
bool ReadUintvar(Reader& r, DWORD& v) {
  v = 0;
  for (int i = 0; i < 5; ++i) {
    const BYTE b = r.u8();
    if (!r.ok()) return false;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}
// Collects the groups from the lowest up, then writes them in reverse: 200 gives 0x48, 0x01 and
// goes out as 0x81 0x48. The loop runs at least once, so 0 is written as one byte. Five groups are
// enough for 32 bits.
void WriteUintvar(Writer& o, DWORD v) {
  BYTE tmp[5];
  int n = 0;
  do {
    tmp[n++] = BYTE(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) o.u8(tmp[--n] | 0x80);
  o.u8(tmp[0]);
}
}  // namespace

bool DecodeWbmp(const BYTE* data, size_t size, CxImage& img) {
  Reader r(data, size);
  DWORD type = 0, w = 0, h = 0;
  if (!ReadUintvar(r, type) || type != 0) return Fail(img, "WBMP: unsupported type");
  const BYTE fixed = r.u8();
  // Only the two bits of 0x60 may be set; a byte with any other bit is refused.
  if (!r.ok() || (fixed & 0x9F)) return Fail(img, "WBMP: invalid header");
  if (!ReadUintvar(r, w) || !ReadUintvar(r, h)) return Fail(img, "WBMP: truncated header");
  if (!SizeOk(w, h)) return Fail(img, "WBMP: invalid picture size");
  const size_t row = (size_t(w) + 7) / 8;
  if (!DataCanHold(std::uint64_t(row) * h, r.left(), 1)) return Fail(img, "WBMP: truncated pixel data");
  if (!img.Create(w, h, 1, CXIMAGE_TYPE_WBMP)) return false;
  // The reader stays at the first pixel byte and rows are addressed from there. The copy itself
  // has no bounds check, so it depends on the size check above.
  for (DWORD y = 0; y < h; ++y) std::memcpy(img.GetBits(h - 1 - y), r.here() + row * y, row);
  return true;
}

// Reduces any picture to black and white by grey level. The two zeros before the size are the type
// and the fixed header that DecodeWbmp expects.
bool EncodeWbmp(const CxImage& src, std::vector<BYTE>& out) {
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  Writer o(out);
  WriteUintvar(o, 0);
  o.u8(0);
  WriteUintvar(o, w);
  WriteUintvar(o, h);
  // 1 is white: a pixel is white when its grey level is at least 128.
  const size_t row = (size_t(w) + 7) / 8;
  std::vector<BYTE> line(row);
  for (DWORD ty = 0; ty < h; ++ty) {
    const DWORD y = h - 1 - ty;
    // The loop below only sets white bits, so black pixels and the padding rely on this clearing.
    std::fill(line.begin(), line.end(), 0);
    for (DWORD x = 0; x < w; ++x)
      if (src.GetPixelGray(long(x), long(y)) >= 128) line[x >> 3] |= BYTE(0x80 >> (x & 7));
    o.bytes(line.data(), row);
  }
  return true;
}

// ---- PNM -----------------------------------------------------------------------

namespace {
// Skips blanks and comments, then reads a decimal number; false when absent.
bool PnmNumber(Reader& r, DWORD& v) {
  // Blanks and comments may alternate in any number, so the loop goes on until something else
  // turns up. The reader is left on the byte after the last digit, which DecodePnm and DecodePgx
  // rely on to find the end of the header.
  for (;;) {
    if (!r.has(1)) return false;
    const BYTE c = *r.here();
    if (c == '#') {
      while (r.has(1) && *r.here() != '\n' && *r.here() != '\r') r.skip(1);
    } else if (std::isspace(c)) {
      r.skip(1);
    } else {
      break;
    }
  }
  if (!r.has(1) || !std::isdigit(*r.here())) return false;
  std::uint64_t n = 0;
  while (r.has(1) && std::isdigit(*r.here())) {
    n = n * 10 + (*r.here() - '0');
    // Tested after each digit, while the 64-bit sum still has room: 4294967295 passes and
    // 4294967296 is refused.
    if (n > 0xFFFFFFFFull) return false;
    r.skip(1);
  }
  v = DWORD(n);
  return true;
}
}  // namespace

bool DecodePnm(const BYTE* data, size_t size, CxImage& img) {
  Reader r(data, size);
  if (r.u8() != 'P') return Fail(img, "PNM: not a PNM file");
  const int kind = r.u8() - '0';
  if (!r.ok() || kind < 1 || kind > 6) return Fail(img, "PNM: unsupported kind");
  DWORD w = 0, h = 0, maxval = 1;
  if (!PnmNumber(r, w) || !PnmNumber(r, h)) return Fail(img, "PNM: truncated header");
  // Kinds 1 and 4 have no maximum in the header, so maxval keeps its 1.
  if (kind != 1 && kind != 4 && !PnmNumber(r, maxval)) return Fail(img, "PNM: truncated header");
  if (!SizeOk(w, h)) return Fail(img, "PNM: invalid picture size");
  if (maxval == 0 || maxval > 65535) return Fail(img, "PNM: invalid maximum value");
  // Exactly one byte is skipped, since the first binary sample may itself look like a blank or a
  // '#'.
  if (kind >= 4 && !r.skip(1)) return Fail(img, "PNM: truncated header");  // one blank ends the header
  const bool bitmap = kind == 1 || kind == 4;
  const bool colour = kind == 3 || kind == 6;
  // A picture the rest of the file cannot fill is refused before it is
  // allocated. Text samples take a digit each and, but in kind 1, a blank
  // between them; binary ones take a bit (kind 4, rows padded to bytes), a byte,
  // or two bytes above a maximum of 255.
  const int channels = colour ? 3 : 1;
  const size_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::uint64_t samples = std::uint64_t(w) * h * std::uint64_t(channels);
  // Four text samples such as "1 2 3 4" need at least 2 * 4 - 1 = 7 bytes. The blank after the
  // last one is not demanded.
  const std::uint64_t needed = kind == 1   ? samples
                              : kind <= 3 ? 2 * samples - 1
                              : kind == 4 ? (std::uint64_t(w) + 7) / 8 * h
                                          : samples * sampleBytes;
  if (!DataCanHold(needed, r.left(), 1)) return Fail(img, "PNM: truncated pixel data");
  if (!img.Create(w, h, bitmap ? 1 : colour ? 24 : 8, CXIMAGE_TYPE_PNM)) return false;
  // Setting the palette this way round lets the stored bits be used without inverting them.
  if (bitmap) {  // 1 is black
    img.SetPaletteColor(0, 255, 255, 255);
    img.SetPaletteColor(1, 0, 0, 0);
  }
  if (kind == 4) {
    const size_t row = (size_t(w) + 7) / 8;
    for (DWORD y = 0; y < h; ++y) std::memcpy(img.GetBits(h - 1 - y), r.here() + row * y, row);
    return true;
  }
  // Fetches one sample in the file's form. The binary branch does not test for the end of the
  // data, because the size check above has covered all its samples.
  auto next = [&](DWORD& v) -> bool {
    if (kind <= 3) {
      // PnmNumber would take "0110" for one number, while kind 1 means four pixels, so single
      // digits are read here.
      if (kind == 1) {  // digits may touch without blanks
        while (r.has(1) && (std::isspace(*r.here()) || *r.here() == '#')) {
          if (*r.here() == '#')
            while (r.has(1) && *r.here() != '\n') r.skip(1);
          else r.skip(1);
        }
        if (!r.has(1) || (*r.here() != '0' && *r.here() != '1')) return false;
        v = *r.here() - '0';
        r.skip(1);
        return true;
      }
      return PnmNumber(r, v);
    }
    v = sampleBytes == 2 ? r.u16be() : r.u8();
    return true;
  };
  for (DWORD ty = 0; ty < h; ++ty) {
    const long y = long(h - 1 - ty);
    BYTE* d = img.GetBits(DWORD(y));
    for (DWORD x = 0; x < w; ++x) {
      DWORD s[3] = {0, 0, 0};
      for (int c = 0; c < channels; ++c)
        if (!next(s[c])) return Fail(img, "PNM: truncated pixel data");
      if (bitmap) {
        img.SetPixelIndex(long(x), y, BYTE(s[0] ? 1 : 0));
        continue;
      }
      // Scales to 0..255 with rounding: 7 of 15 gives (1785 + 7) / 15 = 119. Samples above the
      // maximum are cut to it first, which keeps the result within a byte.
      for (int c = 0; c < channels; ++c) s[c] = (std::min(s[c], maxval) * 255 + maxval / 2) / maxval;
      if (colour) {
        d[3 * x] = BYTE(s[2]);
        d[3 * x + 1] = BYTE(s[1]);
        d[3 * x + 2] = BYTE(s[0]);
      } else {
        d[x] = BYTE(s[0]);
      }
    }
  }
  return true;
}

bool EncodePnm(const CxImage& src, std::vector<BYTE>& out) {
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  // Kind 4 needs a pure black and white palette, in either order. A 1-bit picture with other
  // colours falls through to kind 6, which keeps them.
  const bool bw = src.GetBpp() == 1 && src.GetPaletteColor(0) == RGBQUAD{255, 255, 255, 0} &&
                  src.GetPaletteColor(1) == RGBQUAD{0, 0, 0, 0};
  const bool bwNormal = src.GetBpp() == 1 && src.GetPaletteColor(0) == RGBQUAD{0, 0, 0, 0} &&
                        src.GetPaletteColor(1) == RGBQUAD{255, 255, 255, 0};
  const bool grey = src.IsIndexed() && src.GetBpp() == 8 && src.IsGrayScale();
  Writer o(out);
  const char kind = (bw || bwNormal) ? '4' : grey ? '5' : '6';
  o.text(std::string("P") + kind + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n");
  if (kind != '4') o.text("255\n");
  const size_t row = (size_t(w) + 7) / 8;
  for (DWORD ty = 0; ty < h; ++ty) {
    const DWORD y = h - 1 - ty;
    if (kind == '4') {
      const BYTE* s = src.GetBits(y);
      // In the file 1 is black. When palette entry 1 is white, the bits are turned round.
      for (size_t i = 0; i < row; ++i) o.u8(bw ? s[i] : BYTE(~s[i]));
    } else if (kind == '5') {
      // Writes w bytes, not the stored row, so the picture's row padding stays out of the file.
      o.bytes(src.GetBits(y), w);
    } else {
      for (DWORD x = 0; x < w; ++x) {
        const RGBQUAD c = src.GetPixelColor(long(x), long(y), false);
        o.u8(c.rgbRed);
        o.u8(c.rgbGreen);
        o.u8(c.rgbBlue);
      }
    }
  }
  return true;
}

// ---- Sun raster ------------------------------------------------------------------

bool DecodeRas(const BYTE* data, size_t size, CxImage& img) {
  Reader r(data, size);
  const DWORD magic = r.u32be(), w = r.u32be(), h = r.u32be(), depth = r.u32be();
  // The data length field is read past and not used; what is left in the file decides instead.
  r.u32be();
  const DWORD type = r.u32be(), mapType = r.u32be(), mapLen = r.u32be();
  if (!r.ok() || magic != 0x59A66A95) return Fail(img, "RAS: not a Sun raster file");
  if (!SizeOk(w, h)) return Fail(img, "RAS: invalid picture size");
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return Fail(img, "RAS: unsupported depth");
  if (type > 3) return Fail(img, "RAS: unsupported type");
  if (mapType > 1 || (mapType == 1 && (mapLen % 3 != 0 || mapLen > 768))) return Fail(img, "RAS: invalid colour map");
  if (!r.has(mapLen)) return Fail(img, "RAS: truncated colour map");
  // Points into the caller's data, so it stays usable after the reader moves on.
  const BYTE* map = r.here();
  r.skip(mapLen);
  // The rows must fit in what is left: raw data gives one byte of them per byte,
  // and a run-length packet (0x80, count, value: three bytes) at most 256.
  // Checked before the picture is allocated, so a short file cannot cost much.
  const size_t rowBytes = ((size_t(w) * depth + 15) / 16) * 2;  // rows padded to 16 bits
  // Seven bytes left, for example, are two whole packets and one spare byte, which are passed
  // separately.
  const bool fits = type == 2 ? DataCanHold(std::uint64_t(rowBytes) * h, r.left() / 3, 256, r.left() % 3)
                              : DataCanHold(std::uint64_t(rowBytes) * h, r.left(), 1);
  if (!fits) return FailTooShort(img, "RAS");
  const DWORD outBpp = depth == 1 ? 1 : depth == 8 ? 8 : 24;
  if (!img.Create(w, h, outBpp, CXIMAGE_TYPE_RAS)) return false;
  if (depth == 1) {  // 1 is black
    img.SetPaletteColor(0, 255, 255, 255);
    img.SetPaletteColor(1, 0, 0, 0);
  } else if (depth == 8 && mapType == 1 && mapLen) {
    // The map holds all reds, then all greens, then all blues: with 6 bytes n is 2 and the greens
    // start at map[2]. Entries the file lacks become black.
    const DWORD n = mapLen / 3;
    for (DWORD i = 0; i < 256; ++i)
      img.SetPaletteColor(BYTE(i), i < n ? map[i] : 0, i < n ? map[n + i] : 0, i < n ? map[2 * n + i] : 0);
  }
  const bool alpha = depth == 32;
  if (alpha) img.AlphaCreate();
  // Unpack (run-length type 2) into one buffer of all rows.
  std::vector<BYTE> rows(rowBytes * h);
  if (type == 2) {
    // Unpacking ignores row ends, so a run may cross them. 0x80 0x03 0x07 gives four bytes of 7,
    // and 0x80 0x00 gives one byte of 0x80.
    size_t i = 0;
    while (i < rows.size()) {
      const BYTE b = r.u8();
      if (!r.ok()) return Fail(img, "RAS: truncated pixel data");
      if (b != 0x80) {
        rows[i++] = b;
        continue;
      }
      const BYTE n = r.u8();
      if (!r.ok()) return Fail(img, "RAS: truncated pixel data");
      if (n == 0) {
        rows[i++] = 0x80;
        continue;
      }
      const BYTE v = r.u8();
      if (!r.ok()) return Fail(img, "RAS: truncated pixel data");
      // The count is one less than the length, so k runs up to and including n. The second test
      // cuts a run that would pass the end of the buffer.
      for (int k = 0; k <= n && i < rows.size(); ++k) rows[i++] = v;
    }
  } else if (!r.bytes(rows.data(), rows.size())) {
    return Fail(img, "RAS: truncated pixel data");
  }
  for (DWORD ty = 0; ty < h; ++ty) {
    const DWORD y = h - 1 - ty;
    const BYTE* s = &rows[rowBytes * ty];
    BYTE* d = img.GetBits(y);
    if (depth <= 8) {
      std::memcpy(d, s, std::min<size_t>(rowBytes, img.GetEffWidth()));
      continue;
    }
    // A 32-bit pixel has its extra byte in front, so the colours start at offset 1.
    const int step = depth == 32 ? 4 : 3, off = depth == 32 ? 1 : 0;
    for (DWORD x = 0; x < w; ++x) {
      const BYTE* p = s + size_t(x) * step + off;
      if (type == 3) {  // RGB order
        d[3 * x] = p[2];
        d[3 * x + 1] = p[1];
        d[3 * x + 2] = p[0];
      } else {
        d[3 * x] = p[0];
        d[3 * x + 1] = p[1];
        d[3 * x + 2] = p[2];
      }
      // The extra byte is taken as alpha for now; the scan after this loop decides whether it is
      // kept.
      if (alpha) img.AlphaSet(long(x), long(y), s[size_t(x) * 4]);
    }
  }
  if (alpha) {
    // A single nonzero value is enough to keep the alpha, so the scan stops there. If all are 0
    // the picture would be wholly transparent, and the alpha is removed.
    bool any = false;
    for (DWORD y = 0; y < h && !any; ++y)
      for (DWORD x = 0; x < w; ++x)
        if (img.AlphaGet(long(x), long(y))) {
          any = true;
          break;
        }
    if (!any) img.AlphaDelete();  // most writers leave the pad byte 0
  }
  return true;
}

bool EncodeRas(const CxImage& src, std::vector<BYTE>& out) {
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  const bool indexed = src.IsIndexed();
  // One bit is used only if the palette already has index 1 as black, since this depth is written
  // without a map. Other indexed pictures, 4-bit ones included, become 8-bit with a map.
  const bool bw = src.GetBpp() == 1 && src.GetPaletteColor(0) == RGBQUAD{255, 255, 255, 0} &&
                  src.GetPaletteColor(1) == RGBQUAD{0, 0, 0, 0};
  const DWORD depth = bw ? 1 : indexed ? 8 : 24;
  const size_t rowBytes = ((size_t(w) * depth + 15) / 16) * 2;
  Writer o(out);
  o.u32be(0x59A66A95);
  o.u32be(w);
  o.u32be(h);
  o.u32be(depth);
  o.u32be(DWORD(rowBytes * h));
  o.u32be(1);
  o.u32be(depth == 8 ? 1 : 0);
  o.u32be(depth == 8 ? 768 : 0);
  if (depth == 8) {
    // The colour component is the outer loop because the map is stored by component. Unused
    // entries are filled with black, so it always has the 768 bytes announced above.
    for (int c = 0; c < 3; ++c)
      for (DWORD i = 0; i < 256; ++i) {
        const RGBQUAD q = i < src.GetNumColors() ? src.GetPaletteColor(BYTE(i)) : RGBQUAD{};
        o.u8(c == 0 ? q.rgbRed : c == 1 ? q.rgbGreen : q.rgbBlue);
      }
  }
  std::vector<BYTE> line(rowBytes);
  for (DWORD ty = 0; ty < h; ++ty) {
    const DWORD y = h - 1 - ty;
    std::fill(line.begin(), line.end(), 0);
    if (depth == 1) {
      std::memcpy(line.data(), src.GetBits(y), std::min<size_t>(rowBytes, src.GetEffWidth()));
    } else if (depth == 8) {
      for (DWORD x = 0; x < w; ++x) line[x] = src.GetPixelIndex(long(x), long(y));
    } else {
      // Type 1 stores blue first, like the picture, so the row is copied as it is. The padding
      // keeps the zeros from the fill.
      std::memcpy(line.data(), src.GetBits(y), size_t(w) * 3);
    }
    o.bytes(line.data(), rowBytes);
  }
  return true;
}

// ---- PGX -----------------------------------------------------------------------

bool DecodePgx(const BYTE* data, size_t size, CxImage& img) {
  // "PG" <ML|LM> [+|-] depth width height, then one line end and the samples.
  Reader r(data, size);
  if (r.u8() != 'P' || r.u8() != 'G') return Fail(img, "PGX: not a PGX file");
  auto skipBlanks = [&] {
    while (r.has(1) && (*r.here() == ' ' || *r.here() == '\t')) r.skip(1);
  };
  skipBlanks();
  if (!r.has(2)) return Fail(img, "PGX: truncated header");
  // ML means high byte first, LM low byte first. This matters only for samples of two bytes.
  const bool bigEndian = r.here()[0] == 'M' && r.here()[1] == 'L';
  if (!bigEndian && !(r.here()[0] == 'L' && r.here()[1] == 'M')) return Fail(img, "PGX: invalid byte order");
  r.skip(2);
  skipBlanks();
  bool sign = false;
  // The sign may be left out, and then the samples count as unsigned.
  if (r.has(1) && (*r.here() == '+' || *r.here() == '-')) {
    sign = *r.here() == '-';
    r.skip(1);
  }
  DWORD depth = 0, w = 0, h = 0;
  if (!PnmNumber(r, depth) || !PnmNumber(r, w) || !PnmNumber(r, h)) return Fail(img, "PGX: truncated header");
  if (depth == 0 || depth > 16) return Fail(img, "PGX: unsupported depth");
  if (!SizeOk(w, h)) return Fail(img, "PGX: invalid picture size");
  // Accepts LF or CR LF and skips just one line end, since a first sample may have the value of a
  // line end itself.
  if (r.has(1) && *r.here() == '\r') r.skip(1);
  if (!r.has(1) || *r.here() != '\n') return Fail(img, "PGX: invalid header end");
  r.skip(1);
  const size_t bytes = depth <= 8 ? 1 : 2;
  if (!DataCanHold(std::uint64_t(w) * h * bytes, r.left(), 1)) return Fail(img, "PGX: truncated pixel data");
  if (!img.Create(w, h, 8, CXIMAGE_TYPE_PGX)) return false;
  // The highest sample value: 4095 for a depth of 12.
  const long maxv = (1L << depth) - 1;
  for (DWORD ty = 0; ty < h; ++ty) {
    BYTE* d = img.GetBits(h - 1 - ty);
    for (DWORD x = 0; x < w; ++x) {
      long v = bytes == 1 ? r.u8() : (bigEndian ? r.u16be() : r.u16le());
      if (sign) {
        // Two's complement of depth bits, shifted to 0..max.
        if (bytes == 1) v = static_cast<signed char>(v);
        else v = static_cast<short>(v);
        // Adding half the range moves the lowest value to 0: at depth 8 the byte 0x80 is -128 and
        // becomes 0, while 0x7F becomes 255.
        v += 1L << (depth - 1);
      }
      // A sample may hold more than its depth allows, so it is clamped before scaling to keep the
      // result within a byte.
      v = std::clamp(v, 0L, maxv);
      // Rounds to the nearest level: 2048 at depth 12 gives (522240 + 2047) / 4095 = 128. At depth
      // 8 no scaling is needed.
      d[x] = BYTE(depth == 8 ? v : (v * 255 + maxv / 2) / maxv);
    }
  }
  return true;
}

bool EncodePgx(const CxImage& src, std::vector<BYTE>& out) {
  // One grey component of 8 bits (colour pictures are stored by their grey level).
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  Writer o(out);
  // With a depth of 8 each sample is one byte, so the ML order has no effect. The line end must be
  // the last header byte, as DecodePgx reads samples right after it.
  o.text("PG ML + 8 " + std::to_string(w) + " " + std::to_string(h) + "\n");
  for (DWORD ty = 0; ty < h; ++ty) {
    const DWORD y = h - 1 - ty;
    for (DWORD x = 0; x < w; ++x) o.u8(src.GetPixelGray(long(x), long(y)));
  }
  return true;
}

}  // namespace cxcodec
