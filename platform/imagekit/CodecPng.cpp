// PNG through libpng, from and to memory.
#include <csetjmp>

#include <png.h>

#include "imagekit/CodecUtil.h"

namespace cxcodec {
namespace {

// Carries one error text from OnPngError to the setjmp branch of DecodePng or EncodePng. Each call
// declares its own before the libpng struct that points to it, so it outlives that struct.
struct PngError {
  std::string message;
};

// libpng forbids an error handler to return, so this one copies the text and then jumps to the
// caller's setjmp point. Copying first means the message no longer depends on the buffer msg
// points into.
void OnPngError(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  if (e) e->message = msg ? msg : "error";
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// The callback has no return value, so a short read can only be reported through png_error, which
// ends in OnPngError's jump.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (!r->bytes(out, n)) png_error(png, "truncated data");
}
// Appends at the end, so bytes already in the caller's vector stay in front of the PNG.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
// A vector has nothing to flush, but libpng replaces a null flush function by its default, which
// takes the I/O pointer for a FILE*.
void FlushNothing(png_structp) {}

// Frees libpng's memory on each return, the one after a longjmp included. If creating info failed,
// info is still null and a null pointer is passed instead of its address.
struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};
struct WriteStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The bytes of compressed pixel data: the lengths of the IDAT chunks, walked
// from the signature (a chunk that runs past the end counts what is there).
// Other chunks (text, unknown ones) hold no pixels and do not count.
std::uint64_t IdatBytes(const BYTE* data, size_t size) {
  Reader r(data, size);
  r.skip(8);
  std::uint64_t bytes = 0;
  while (r.left() >= 8) {
    // The two initialisers run left to right, which matches the file: length first, then type.
    const DWORD length = r.u32be(), type = r.u32be();
    // A chunk that claims 1000 bytes with 300 left counts as 300, so a false length cannot inflate
    // the total.
    const size_t here = std::min<size_t>(length, r.left());
    if (type == 0x49444154u) bytes += here;  // "IDAT"
    if (!r.skip(here) || !r.skip(std::min<size_t>(4, r.left()))) break;  // the data and the CRC
  }
  return bytes;
}

}  // namespace

// Reads the header, picks transformations that bring the samples to a layout CxImage stores,
// checks the size against the data, then lets libpng write either into the picture or into a
// buffer from which alpha is split off.
bool DecodePng(const BYTE* data, size_t size, CxImage& img) {
  PngError err;
  Reader reader(data, size);
  ReadStruct s;
  std::vector<BYTE> buffer;            // before setjmp: a longjmp must not skip destructors
  std::vector<png_bytep> rows;
  std::vector<RGBQUAD> pal;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
  if (!s.png) return Fail(img, "PNG: cannot start the decoder");
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Fail(img, "PNG: cannot start the decoder");
  // The first pass gets 0 and goes on. Any later png_error, from libpng or from this function,
  // comes back here with a nonzero value, so a half-filled picture is dropped in one place.
  if (setjmp(png_jmpbuf(s.png))) {
    img.Destroy();
    return Fail(img, "PNG: " + err.message);
  }
  png_set_read_fn(s.png, &reader, ReadFromMemory);
  png_set_user_limits(s.png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(s.png, 64u << 20);
  png_read_info(s.png, s.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  // These are the values as stored. The calls below change depth and channel count, so the output
  // layout is asked for again after png_read_update_info.
  png_get_IHDR(s.png, s.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);

  // Palette and its transparency, before any transformation.
  long transIndex = -1;
  bool paletteAlpha = false;
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp p = nullptr;
    int n = 0;
    if (!png_get_PLTE(s.png, s.info, &p, &n) || n <= 0) png_error(s.png, "palette missing");
    // Always 256 entries, so an index beyond the stored palette still finds a colour: black.
    pal.resize(256);
    for (int i = 0; i < n && i < 256; ++i) pal[i] = RGBQUAD{p[i].blue, p[i].green, p[i].red, 0};
    png_bytep trans = nullptr;
    int nt = 0;
    if (png_get_tRNS(s.png, s.info, &trans, &nt, nullptr) && trans && nt > 0) {
      int zeros = 0, partial = 0, zeroAt = -1;
      for (int i = 0; i < nt && i < 256; ++i) {
        if (trans[i] == 0) {
          ++zeros;
          zeroAt = i;
        } else if (trans[i] != 255) {
          ++partial;
        }
      }
      // One fully transparent entry among opaque ones fits a transparent index: alphas 255, 0 give
      // index 1. Two zeros, or any value between 0 and 255, need the alpha palette, where entries
      // past nt are opaque.
      if (zeros == 1 && partial == 0) {
        transIndex = zeroAt;
      } else {
        paletteAlpha = true;
        for (int i = 0; i < 256; ++i) pal[i].rgbReserved = i < nt ? trans[i] : 255;
      }
    }
    // Two-bit indices are spread to a byte each and stored at 8 bits per pixel. Depths 1 and 4
    // stay packed, as the picture is created with the same depth.
    if (depth == 2) png_set_packing(s.png);
  } else {
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
      // One-bit grey stays packed and becomes a 1-bit picture, unless tRNS above has already
      // widened it to 8 bits with alpha.
      if (depth < 8 && depth != 1) png_set_expand_gray_1_2_4_to_8(s.png);
    }
    png_set_strip_16(s.png);
    png_set_bgr(s.png);
  }
  double gamma = 0;
  (void)gamma;
  // Must come before png_read_update_info. It gives 7 passes for an Adam7 picture and 1 otherwise.
  const int passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  const int channels = png_get_channels(s.png, s.info);
  const int outDepth = png_get_bit_depth(s.png, s.info);
  const size_t rowBytes = png_get_rowbytes(s.png, s.info);

  // Deflate packs at most about 1032 bytes into one: a picture whose stored
  // rows (a filter byte and the samples as stored, before any expansion) its
  // IDAT data cannot give is refused before it is allocated.
  const int storedChannels = colour == PNG_COLOR_TYPE_RGB         ? 3
                             : colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                             : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
  // Ten 4-bit palette pixels take (40 + 7) / 8 = 5 bytes, and 6 with the filter byte. The 64-bit
  // type keeps wide rows from overflowing.
  const std::uint64_t storedRow = (std::uint64_t(w) * unsigned(depth) * unsigned(storedChannels) + 7) / 8 + 1;
  if (!DataCanHold(storedRow * h, IdatBytes(data, size), 1100, 65536)) png_error(s.png, kDataTooShort);
  int bpp;
  if (colour == PNG_COLOR_TYPE_PALETTE) bpp = outDepth == 1 ? 1 : outDepth == 4 ? 4 : 8;
  else if (channels <= 2) bpp = outDepth == 1 ? 1 : 8;
  else bpp = 24;
  // A failed Create goes through png_error too, so it shares the clean-up of the setjmp branch.
  if (!img.Create(w, h, DWORD(bpp), CXIMAGE_TYPE_PNG)) png_error(s.png, img.GetLastErrorText());
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    img.SetPalette(pal.data(), 256);
    img.SetTransIndex(transIndex);
    img.AlphaPaletteEnable(paletteAlpha);
  } else if (bpp <= 8) {
    img.SetGrayPalette();
  }
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(s.png, s.info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    // Converts pixels per metre to dots per inch, rounded: 3780 * 254 + 5000 = 965120, which gives
    // 96.
    img.SetXDPI(long((std::uint64_t(resX) * 254 + 5000) / 10000));
    img.SetYDPI(long((std::uint64_t(resY) * 254 + 5000) / 10000));
  }
  // One or three channels carry no alpha, so libpng can write straight into the picture if its row
  // fits in a stored row.
  const bool direct = (channels == 1 || channels == 3) && rowBytes <= img.GetEffWidth();
  rows.resize(h);
  if (direct) {
    // PNG rows run from the top, picture rows from the bottom: with h = 3, row 0 goes to
    // GetBits(2).
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.GetBits(h - 1 - y);
  } else {
    buffer.resize(rowBytes * h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = buffer.data() + rowBytes * y;
  }
  // Each pass of an interlaced picture fills in only its own pixels, so all rows must stay in
  // memory, unchanged, until the last pass.
  for (int pass = 0; pass < passes; ++pass) png_read_rows(s.png, rows.data(), nullptr, h);
  // Reads the chunks after the pixels. An error here still fails the whole decode.
  png_read_end(s.png, nullptr);
  if (direct) return true;
  // Grey + alpha or colour + alpha: split the alpha off.
  img.AlphaCreate();
  for (png_uint_32 y = 0; y < h; ++y) {
    const BYTE* src = rows[y];
    BYTE* dst = img.GetBits(h - 1 - y);
    BYTE* a = img.AlphaGetPointer(0, long(h - 1 - y));
    if (channels == 2) {
      for (png_uint_32 x = 0; x < w; ++x) {
        dst[x] = src[2 * x];
        a[x] = src[2 * x + 1];
      }
    } else {
      for (png_uint_32 x = 0; x < w; ++x) {
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
        a[x] = src[4 * x + 3];
      }
    }
  }
  return true;
}

// Picks the PNG colour type from the picture's depth, palette and alpha, writes the header chunks,
// then the rows from the top down.
bool EncodePng(const CxImage& src, std::vector<BYTE>& out) {
  CxImage& errImg = const_cast<CxImage&>(src);
  PngError err;
  WriteStruct s;
  std::vector<BYTE> line;  // before setjmp
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
  if (!s.png) return Fail(errImg, "PNG: cannot start the encoder");
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Fail(errImg, "PNG: cannot start the encoder");
  if (setjmp(png_jmpbuf(s.png))) return Fail(errImg, "PNG: " + err.message);
  png_set_write_fn(s.png, &out, WriteToVector, FlushNothing);
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  const bool alpha = src.AlphaIsValid();
  const bool interlace = src.GetCodecOption(CXIMAGE_TYPE_PNG) & 1;
  int colour, depth = 8;
  // PNG has no palette type with a separate alpha channel, so an indexed picture with one is
  // written as RGBA.
  const bool indexed = src.IsIndexed() && !alpha;
  // Grey is written without a palette, so a picture with a transparent index takes the palette
  // route, where tRNS can carry it.
  const bool grey = indexed && src.GetBpp() == 8 && src.IsGrayScale() && !(src.GetTransIndex() >= 0);
  if (grey) colour = PNG_COLOR_TYPE_GRAY;
  else if (indexed) {
    colour = PNG_COLOR_TYPE_PALETTE;
    depth = src.GetBpp();
  } else colour = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(s.png, s.info, w, h, depth, colour, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    const DWORD n = src.GetNumColors();
    png_color pal[256];
    png_byte trans[256];
    bool anyTrans = false;
    const bool palAlpha = src.AlphaPaletteIsEnabled() && src.AlphaPaletteIsValid();
    for (DWORD i = 0; i < n; ++i) {
      const RGBQUAD c = src.GetPaletteColor(BYTE(i));
      pal[i] = png_color{c.rgbRed, c.rgbGreen, c.rgbBlue};
      trans[i] = palAlpha ? c.rgbReserved : 255;
      // The transparent index wins over the entry's own alpha.
      if (long(i) == src.GetTransIndex()) trans[i] = 0;
      anyTrans = anyTrans || trans[i] != 255;
    }
    png_set_PLTE(s.png, s.info, pal, int(n));
    if (anyTrans) png_set_tRNS(s.png, s.info, trans, int(n), nullptr);
  }
  // The reverse of the decoder's conversion, cut off rather than rounded: 96 gives 3779, which
  // DecodePng rounds back to 96.
  png_set_pHYs(s.png, s.info, png_uint_32(src.GetXDPI() * 10000 / 254), png_uint_32(src.GetYDPI() * 10000 / 254),
               PNG_RESOLUTION_METER);
  png_set_compression_level(s.png, 6);
  png_write_info(s.png, s.info);
  if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(s.png);
  const int passes = png_set_interlace_handling(s.png);
  if (alpha) line.resize(size_t(w) * 4);
  // With interlacing, libpng wants every row again in each pass and picks out the pixels it needs.
  for (int pass = 0; pass < passes; ++pass) {
    for (DWORD r = 0; r < h; ++r) {
      const DWORD y = h - 1 - r;
      if (!alpha) {
        png_write_row(s.png, src.GetBits(y));
        continue;
      }
      const BYTE* a = src.AlphaGetPointer(0, long(y));
      // 24-bit pixels are copied as they lie, in blue, green, red order, which png_set_bgr
      // announced. Other depths have their colours looked up pixel by pixel.
      if (src.GetBpp() == 24) {
        const BYTE* p = src.GetBits(y);
        for (DWORD x = 0; x < w; ++x) {
          line[4 * x] = p[3 * x];
          line[4 * x + 1] = p[3 * x + 1];
          line[4 * x + 2] = p[3 * x + 2];
          line[4 * x + 3] = a[x];
        }
      } else {
        for (DWORD x = 0; x < w; ++x) {
          const RGBQUAD c = src.GetPixelColor(long(x), long(y), false);
          line[4 * x] = c.rgbBlue;
          line[4 * x + 1] = c.rgbGreen;
          line[4 * x + 2] = c.rgbRed;
          line[4 * x + 3] = a[x];
        }
      }
      png_write_row(s.png, line.data());
    }
  }
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace cxcodec
