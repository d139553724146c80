// JPEG through libjpeg-turbo, from and to memory.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "imagekit/CodecUtil.h"
#include "imagekit/JpegErrors.h"
#include "imagekit/RowSource.h"

namespace cxcodec {
namespace {

// RAII for the decompressor (jpeg_destroy after a longjmp too).
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  JpegErrors err{};
  Decompressor() { cinfo.err = UseJpegErrors(err); }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};
struct Compressor {
  jpeg_compress_struct cinfo{};
  JpegErrors err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Compressor() { cinfo.err = UseJpegErrors(err); }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

// The bytes of entropy-coded data from the first scan's data on: all up to the
// end-of-image marker but the marker segments between scans (tables, comments)
// and fill bytes, which hold no pixels. Data after the end marker does not count.
std::uint64_t ScanBytes(const BYTE* p, size_t n) {
  std::uint64_t bytes = 0;
  size_t i = 0;
  while (i < n) {
    const void* ff = std::memchr(p + i, 0xFF, n - i);
    const size_t at = ff ? size_t(static_cast<const BYTE*>(ff) - p) : n;
    bytes += at - i;
    if (at + 1 >= n) break;
    const BYTE m = p[at + 1];
    if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {  // a stuffed 0xFF or a restart marker
      bytes += 2;
      i = at + 2;
    } else if (m == 0xFF) {  // fill
      i = at + 1;
    } else if (m == 0xD9 || at + 3 >= n) {  // the end of the picture
      break;
    } else {  // a marker segment: its length counts itself
      i = at + 2 + ((size_t(p[at + 2]) << 8) | p[at + 3]);
    }
  }
  return bytes;
}

}  // namespace

bool DecodeJpeg(const BYTE* data, size_t size, CxImage& img) {
  Decompressor d;
  std::vector<BYTE> line;  // before setjmp: a longjmp must not skip a destructor
  // Everything that must survive a longjmp lives outside this frame's locals
  // that change after setjmp (the picture is a reference).
  if (setjmp(d.err.jump)) {
    img.Destroy();
    return Fail(img, std::string("JPEG: ") + d.err.message);
  }
  jpeg_create_decompress(&d.cinfo);
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&d.cinfo, JPEG_COM, 0xFFFF);
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return Fail(img, "JPEG: no picture in the data");
  const bool grey = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  d.cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  // Huffman data spends at least one bit on every 8 x 8 block of a component's
  // first DC scan (sequential data two: a DC code and an end of block). The
  // component with the widest sampling has a block for at most 256 pixels
  // (sampling factors are at most 4), so a byte covers at most 2048 pixels: a
  // picture far larger than its data can hold is refused before the decoder
  // allocates for it (progressive pictures are held whole while their scans
  // arrive). Arithmetic coding can be far more compact; no bound there. Only the
  // scans' data counts, from where the header left off.
  const std::uint64_t pixels = std::uint64_t(d.cinfo.image_width) * d.cinfo.image_height;
  const std::uint64_t perByte = d.cinfo.progressive_mode ? 2048 : 1024;
  if (!d.cinfo.arith_code &&
      !DataCanHold(pixels, ScanBytes(d.cinfo.src->next_input_byte, d.cinfo.src->bytes_in_buffer), perByte,
                   std::uint64_t(1) << 20))
    return FailTooShort(img, "JPEG");
  jpeg_start_decompress(&d.cinfo);
  const DWORD w = d.cinfo.output_width, h = d.cinfo.output_height;
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return Fail(img, "JPEG: invalid picture size");
  // Every row is written below (a stopped decode clears the rest), so the
  // buffer is not cleared first: that would touch the whole picture once more.
  if (!img.CreateForOverwrite(w, h, grey ? 8 : 24)) return false;
  img.SetType(CXIMAGE_TYPE_JPG);
  img.ZeroPadding();
  if (d.cinfo.density_unit == 1) {
    img.SetXDPI(d.cinfo.X_density);
    img.SetYDPI(d.cinfo.Y_density);
  } else if (d.cinfo.density_unit == 2) {
    img.SetXDPI(long(d.cinfo.X_density * 254 / 100));
    img.SetYDPI(long(d.cinfo.Y_density * 254 / 100));
  }
  if (!cmyk) {
    // Straight into the bottom-up rows: scan line i is row h-1-i.
    JSAMPROW rows[16];
    while (d.cinfo.output_scanline < h) {
      const JDIMENSION first = d.cinfo.output_scanline;
      const JDIMENSION n = std::min<JDIMENSION>(16, h - first);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = img.GetBits(h - 1 - (first + i));
      jpeg_read_scanlines(&d.cinfo, rows, n);
      if (img.GetEscape()) break;
    }
  } else {
    line.resize(size_t(w) * 4);
    JSAMPROW row = line.data();
    const bool inverted = d.cinfo.saw_Adobe_marker;  // Adobe writes inverted CMYK
    while (d.cinfo.output_scanline < h) {
      const DWORD y = h - 1 - d.cinfo.output_scanline;
      jpeg_read_scanlines(&d.cinfo, &row, 1);
      BYTE* o = img.GetBits(y);
      for (DWORD x = 0; x < w; ++x) {
        int c = line[4 * x], m = line[4 * x + 1], yy = line[4 * x + 2], k = line[4 * x + 3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        o[3 * x] = BYTE(yy * k / 255);
        o[3 * x + 1] = BYTE(m * k / 255);
        o[3 * x + 2] = BYTE(c * k / 255);
      }
    }
  }
  // Rows a stopped decode did not reach are black, as in a new picture.
  for (JDIMENSION y = d.cinfo.output_scanline; y < h; ++y) std::memset(img.GetBits(h - 1 - y), 0, img.GetEffWidth());
  if (d.cinfo.output_scanline == h) {
    d.err.finishing = true;
    jpeg_finish_decompress(&d.cinfo);
  } else {
    jpeg_abort_decompress(&d.cinfo);
  }
  return true;
}

namespace {
// Into memory (out) or into an open file (file not null). The pixels are
// src's own, or those of rows (24 bits) with src's save options.
bool EncodeJpegTo(const CxImage& src, const CxRowSource* rows, std::vector<BYTE>* out, std::FILE* file) {
  CxImage& errImg = const_cast<CxImage&>(src);  // only the error text is written
  Compressor c;
  std::vector<BYTE> line;  // before setjmp: a longjmp must not skip a destructor
  if (setjmp(c.err.jump)) return Fail(errImg, std::string("JPEG: ") + c.err.message);
  jpeg_create_compress(&c.cinfo);
  if (file)
    jpeg_stdio_dest(&c.cinfo, file);
  else
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  const DWORD w = rows ? rows->GetWidth() : src.GetWidth(), h = rows ? rows->GetHeight() : src.GetHeight();
  const bool grey = !rows && src.GetBpp() == 8 && src.IsGrayScale();
  c.cinfo.image_width = w;
  c.cinfo.image_height = h;
  c.cinfo.input_components = grey ? 1 : 3;
  c.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&c.cinfo);
  int q = src.GetJpegQuality();
  q = q < 1 ? 1 : (q > 100 ? 100 : q);
  jpeg_set_quality(&c.cinfo, q, TRUE);
  const DWORD opt = src.GetCodecOption(CXIMAGE_TYPE_JPG);
  if (opt & CXIMAGE_JPEG_PROGRESSIVE) jpeg_simple_progression(&c.cinfo);
  if (opt & CXIMAGE_JPEG_OPTIMIZE) c.cinfo.optimize_coding = TRUE;
  c.cinfo.density_unit = 1;
  c.cinfo.X_density = UINT16(std::min<long>(src.GetXDPI(), 65535));
  c.cinfo.Y_density = UINT16(std::min<long>(src.GetYDPI(), 65535));
  jpeg_start_compress(&c.cinfo, TRUE);
  if (rows)
    line.resize(rows->RowBufferBytes());
  else if (!grey && src.GetBpp() != 24)
    line.resize(size_t(w) * 3);
  while (c.cinfo.next_scanline < h) {
    const DWORD y = h - 1 - c.cinfo.next_scanline;
    JSAMPROW row;
    if (rows) {
      row = const_cast<BYTE*>(rows->GetRow(y, line.data()));
      if (!row) return Fail(errImg, "The picture's rows cannot be made");
    } else if (line.empty()) {
      row = const_cast<BYTE*>(src.GetBits(y));
    } else {
      for (DWORD x = 0; x < w; ++x) {
        const RGBQUAD q2 = src.GetPixelColor(long(x), long(y), false);
        line[3 * x] = q2.rgbBlue;
        line[3 * x + 1] = q2.rgbGreen;
        line[3 * x + 2] = q2.rgbRed;
      }
      row = line.data();
    }
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  if (out) out->assign(c.buffer, c.buffer + c.size);
  return true;
}
}  // namespace

bool EncodeJpeg(const CxImage& src, std::vector<BYTE>& out) { return EncodeJpegTo(src, nullptr, &out, nullptr); }

bool EncodeJpegToFile(const CxImage& src, std::FILE* file) { return EncodeJpegTo(src, nullptr, nullptr, file); }

bool EncodeJpegRowsToFile(const CxImage& options, const CxRowSource& rows, std::FILE* file) {
  return EncodeJpegTo(options, &rows, nullptr, file);
}

}  // namespace cxcodec
