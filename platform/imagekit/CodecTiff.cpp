// TIFF through libtiff, from and to memory; several pages.
#include <algorithm>
#include <memory>

#include <tiffio.h>

#include "imagekit/CodecUtil.h"

namespace cxcodec {
namespace {

// A seekable memory stream for libtiff's client procedures.
struct Stream {
  // DecodeTiff sets this and EncodeTiff sets out instead. The callbacks test which of the two is
  // set to know the direction. The bytes belong to the caller and must outlast the TIFF handle.
  const BYTE* data = nullptr;  // reading
  std::vector<BYTE>* out = nullptr;  // writing
  size_t size = 0;
  size_t pos = 0;
  // The first message libtiff reports through OnError. DecodeTiff empties it once a page is
  // chosen.
  std::string error;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<Stream*>(h);
  // At or past the end this reads as zero bytes, which also keeps the subtraction below from
  // wrapping.
  if (!s->data || n < 0 || s->pos >= s->size) return 0;
  const size_t take = std::min(size_t(n), s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, take);
  s->pos += take;
  return tmsize_t(take);
}
tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<Stream*>(h);
  if (!s->out || n < 0) return 0;
  // libtiff seeks back to patch offsets it wrote earlier, so a write may land inside existing
  // data. The vector grows only when the write passes its end.
  if (s->pos + size_t(n) > s->out->size()) s->out->resize(s->pos + size_t(n));
  std::memcpy(s->out->data() + s->pos, buf, size_t(n));
  s->pos += size_t(n);
  s->size = s->out->size();
  return n;
}
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Stream*>(h);
  std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  // toff_t is unsigned, so a negative relative offset arrives as a huge number. The 64-bit
  // addition wraps round and still gives the right target: pos 100 with an offset of -20 gives 80.
  const std::uint64_t target = base + off;
  // A reader may not move past its data and keeps its old position on failure. A writer may: the
  // gap is filled with zero bytes.
  if (s->data && target > s->size) return toff_t(-1);
  if (s->out && target > s->out->size()) s->out->resize(size_t(target));
  s->pos = size_t(target);
  if (s->out) s->size = s->out->size();
  return target;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Stream*>(h)->size; }
// Reading maps the whole buffer: libtiff then takes strips and tiles straight
// from memory, whatever their size, instead of reading them through ReadProc.
int MapProc(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<Stream*>(h);
  // With no mapping when writing, libtiff goes through the read, write and seek callbacks.
  if (!s->data) return 0;
  *base = const_cast<BYTE*>(s->data);
  *size = toff_t(s->size);
  return 1;
}
// Nothing to release, since the mapped bytes are the caller's own buffer.
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<Stream*>(user);
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  // Only the first message is kept, because later ones are often just consequences of it. Text
  // beyond 511 characters has already been cut by vsnprintf.
  if (s && s->error.empty()) s->error = std::string(module ? module : "") + ": " + buf;
  // A nonzero result tells libtiff the message is handled, so its global handler is not called as
  // well.
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// 16-bit sample to 8 bits, rounded.
BYTE To8(uint16_t v) {
  // Divides by 257 with rounding, without a division. 65535 gives q = 65663, less 256 is 65407,
  // and the shift leaves 255. 128 gives 0 and 129 gives 1. The sum can exceed 16 bits, hence
  // unsigned.
  const unsigned q = unsigned(v) + 128u;
  return BYTE((q - (q >> 8)) >> 8);
}

struct TiffCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Ties a libtiff handle to s, which serves both as the stream and as the place for error text. s
// must therefore outlive the returned pointer, so callers declare it first. On failure the pointer
// is empty and s.error may say why.
TiffPtr Open(Stream& s, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &s);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &s);
  // Caps any single allocation libtiff makes for this handle at 1 GiB, whatever sizes the tags
  // claim.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 30);
  TIFF* t = TIFFClientOpenExt("memory", mode, &s, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, opts);
  // The options are only needed during the open call and are freed whether or not it succeeded.
  TIFFOpenOptionsFree(opts);
  return TiffPtr(t);
}

// The most bytes one byte of strip data can become under the schemes whose
// expansion is bounded; 0 where it is not (JPEG, fax codes, ...).
std::uint64_t MaxExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // two bytes repeat one up to 128 times
    case COMPRESSION_LZW: return 4096;     // a code of 9 or more bits stands for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;  // deflate's own limit
    // At least a bit for every 8 x 8 block of each component (see the JPEG
    // reader): 64 samples, generously of four bytes each, per bit.
    case COMPRESSION_JPEG: return 8 * 64 * 4;
    default: return 0;
  }
}

// Whether the current page's strips or tiles can be in a file of `size` bytes:
// every one lies inside the file, and where the scheme's expansion is bounded,
// the data is enough for the pixels it must give. Checked before anything is
// allocated for the picture, so a few hundred bytes cannot claim hundreds of MB.
bool StripsFitTheFile(TIFF* tif, std::uint64_t size, uint32_t h) {
  const bool tiled = TIFFIsTiled(tif);
  const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  // A page without strips or tiles has no pixels to read.
  if (count == 0) return false;
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  uint32_t rowsPerStrip = h;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // The default for this tag is the largest 32-bit value, meaning one strip for the whole picture,
  // so it is cut to h. The clamp needs h to be at least 1, which DecodeTiff checks before calling.
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, h);
  // Rounds up, in 64 bits so that the sum cannot overflow. 100 rows at 32 per strip make 4 strips.
  const uint32_t stripsPerPlane = uint32_t((std::uint64_t(h) + rowsPerStrip - 1) / rowsPerStrip);
  const std::uint64_t tileBytes = tiled ? TIFFTileSize64(tif) : 0;
  const std::uint64_t ratio = MaxExpansion(compression);
  std::uint64_t stored = 0, needed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
    if (err) return false;
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &err);
    // The offset is compared first so that size - offset cannot wrap. Adding offset and bytes
    // instead could overflow with forged values.
    if (err || offset > size || bytes > size - offset) return false;
    std::uint64_t pixels = tileBytes;
    if (!tiled) {
      // The last strip of each plane holds only the rows that are left.
      const uint32_t index = planar == PLANARCONFIG_SEPARATE && stripsPerPlane ? i % stripsPerPlane : i;
      // With separate planes the strip numbers run through one plane after another, so the index
      // starts again for each. With 4 strips per plane, strip 7 has index 3; at 32 rows per strip
      // it starts at row 96, and in a picture of 100 rows it holds 4.
      const std::uint64_t first = std::uint64_t(index) * rowsPerStrip;
      if (first >= h) continue;  // a strip beyond the picture is never read
      pixels = TIFFVStripSize64(tif, uint32_t(std::min<std::uint64_t>(rowsPerStrip, h - first)));
    }
    // Uncompressed strips are checked one by one, since spare bytes in one cannot make up for a
    // short one. Compressed data is judged on the totals below.
    if (compression == COMPRESSION_NONE && bytes < pixels) return false;
    stored += bytes;
    needed += pixels;
  }
  // Each strip or tile gets 256 bytes of slack. One deflate strip of 100 stored bytes can thus
  // account for at most 100 * 1032 + 256 = 103456 bytes of pixels. For schemes without a known
  // ratio the range checks above are all that applies.
  return ratio == 0 || DataCanHold(needed, stored, ratio, std::uint64_t(count) * 256);
}

}  // namespace

// Counts the pages, selects the one img asks for and checks its size and data before creating the
// picture. The pixels then take one of three routes: indexed rows read straight into the bitmap,
// 8-bit RGB rows reordered through a buffer, or libtiff's RGBA conversion for the rest. The
// resolution is set last.
bool DecodeTiff(const BYTE* data, size_t size, CxImage& img) {
  Stream s;
  s.data = data;
  s.size = size;
  TiffPtr tif = Open(s, "r");
  if (!tif) return Fail(img, "TIFF: " + (s.error.empty() ? std::string("not a TIFF file") : s.error));
  long pages = 0;
  // Opening the file has already read the first directory, so the count starts at one before the
  // first advance. The cap bounds the time spent on a very long chain of directories.
  do {
    ++pages;
  } while (pages < 10000 && TIFFReadDirectory(tif.get()));
  // Set before the page is checked, so the caller learns the count even when the requested page
  // does not exist.
  img.SetNumFrames(pages);
  const long want = img.GetFrame();
  if (want >= pages) return Fail(img, "TIFF: no such page");
  if (!TIFFSetDirectory(tif.get(), tdir_t(want))) return Fail(img, "TIFF: cannot read the page");
  // The walk over all the pages may have left a message about another one. OnError keeps the first
  // text, so without this a later failure would report the wrong cause.
  s.error.clear();

  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG, resUnit = RESUNIT_INCH;
  float xres = 0, yres = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
  // At most 2^28 pixels, so 16384 x 16384 is the largest square. The product is taken in 64 bits
  // because both sides within kMaxSide can still overflow 32.
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || std::uint64_t(w) * h > (std::uint64_t(1) << 28))
    return Fail(img, "TIFF: invalid picture size");
  if (!StripsFitTheFile(tif.get(), size, h)) return Fail(img, "TIFF: the file is too short for its pixel data");
  const bool tiled = TIFFIsTiled(tif.get());
  // These layouts match the bitmap's own packed rows, so scan lines need no conversion. Other
  // depths, such as 2 bits, go to the RGBA reader.
  const bool plainIndexed = !tiled && planar == PLANARCONFIG_CONTIG && spp == 1 &&
                            (bps == 1 || bps == 4 || bps == 8) &&
                            (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
                             photometric == PHOTOMETRIC_MINISWHITE);
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  // Four samples qualify only when the file declares exactly one extra sample, whose type then
  // tells how alpha is stored.
  const bool plainRgb = !tiled && planar == PLANARCONFIG_CONTIG && bps == 8 && photometric == PHOTOMETRIC_RGB &&
                        (spp == 3 || (spp == 4 && extra == 1 && extraTypes));
  if (plainIndexed) {
    if (!img.Create(w, h, bps, CXIMAGE_TYPE_TIF)) return false;
    const DWORD n = 1u << bps;
    if (photometric == PHOTOMETRIC_PALETTE) {
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &r, &g, &b)) return Fail(img, "TIFF: colour map missing");
      // Maps are 16 bits per entry; some writers store 8-bit values.
      bool eight = true;
      // One value above 255 in any channel marks the entire map as 16-bit. Without this test an
      // 8-bit 200 would go through To8 and come out as 1, making the picture nearly black.
      for (DWORD i = 0; i < n; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eight = false;
      for (DWORD i = 0; i < n; ++i)
        img.SetPaletteColor(BYTE(i), eight ? BYTE(r[i]) : To8(r[i]), eight ? BYTE(g[i]) : To8(g[i]),
                            eight ? BYTE(b[i]) : To8(b[i]));
    } else {
      img.SetGrayPalette();
      if (photometric == PHOTOMETRIC_MINISWHITE) {
        RGBQUAD* pal = img.GetPalette();
        // For min-is-white files the palette is turned round and the pixel indices stay as stored.
        std::reverse(pal, pal + n);
      }
    }
    const tmsize_t line = TIFFScanlineSize(tif.get());
    // Each line is read directly into a bitmap row, so a longer one would overwrite the next row
    // or run past the bitmap.
    if (line <= 0 || size_t(line) > img.GetEffWidth()) return Fail(img, "TIFF: unexpected scan line size");
    for (uint32_t y = 0; y < h; ++y)
      if (TIFFReadScanline(tif.get(), img.GetBits(h - 1 - y), y, 0) < 0)
        return Fail(img, "TIFF: " + (s.error.empty() ? std::string("cannot read the pixels") : s.error));
  } else if (plainRgb) {
    // 8-bit RGB, optionally with alpha (unpremultiplied when stored associated).
    if (!img.Create(w, h, 24, CXIMAGE_TYPE_TIF)) return false;
    const tmsize_t line = TIFFScanlineSize(tif.get());
    // The loop below addresses pixels as x * spp in a buffer of this length, so the size must
    // match exactly.
    if (line <= 0 || std::uint64_t(line) != std::uint64_t(w) * spp) return Fail(img, "TIFF: unexpected scan line size");
    // spp is tested first because extraTypes may be null for three samples.
    const bool associated = spp == 4 && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    if (spp == 4) img.AlphaCreate();
    std::vector<BYTE> buf(static_cast<size_t>(line));
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif.get(), buf.data(), y, 0) < 0)
        return Fail(img, "TIFF: " + (s.error.empty() ? std::string("cannot read the pixels") : s.error));
      BYTE* row = img.GetBits(h - 1 - y);
      BYTE* a = img.AlphaGetPointer(0, long(h - 1 - y));
      for (uint32_t x = 0; x < w; ++x) {
        const BYTE* p = &buf[size_t(x) * spp];
        int r = p[0], g = p[1], b = p[2];
        // Associated alpha means the colours were multiplied by it, so they are divided back: 64
        // at alpha 128 becomes 127. Alpha 0 is skipped to avoid dividing by zero, and 255 needs no
        // change. The limit of 255 catches colours larger than their alpha.
        if (associated && p[3] && p[3] < 255) {
          r = std::min(255, r * 255 / p[3]);
          g = std::min(255, g * 255 / p[3]);
          b = std::min(255, b * 255 / p[3]);
        }
        // The bitmap stores blue first, TIFF red first.
        row[3 * x] = BYTE(b);
        row[3 * x + 1] = BYTE(g);
        row[3 * x + 2] = BYTE(r);
        if (a) a[x] = p[3];
      }
    }
  } else {
    // Everything else through libtiff's RGBA reader (bottom-up order matches ours).
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), emsg)) return Fail(img, std::string("TIFF: ") + emsg);
    // The limit on pixels above keeps this to 1 GiB at most.
    std::vector<uint32_t> raster(size_t(w) * h);
    // The last argument asks libtiff to carry on after a decoding error instead of stopping, so a
    // damaged file can still give part of its picture.
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_BOTLEFT, 0))
      return Fail(img, "TIFF: " + (s.error.empty() ? std::string("cannot read the pixels") : s.error));
    const bool alpha = extra > 0 || (photometric == PHOTOMETRIC_RGB && spp == 4);
    if (!img.Create(w, h, 24, CXIMAGE_TYPE_TIF)) return false;
    if (alpha) img.AlphaCreate();
    for (uint32_t y = 0; y < h; ++y) {
      BYTE* row = img.GetBits(y);
      BYTE* a = img.AlphaGetPointer(0, long(y));
      const uint32_t* src = &raster[size_t(y) * w];
      for (uint32_t x = 0; x < w; ++x) {
        row[3 * x] = BYTE(TIFFGetB(src[x]));
        row[3 * x + 1] = BYTE(TIFFGetG(src[x]));
        row[3 * x + 2] = BYTE(TIFFGetR(src[x]));
        if (a) a[x] = BYTE(TIFFGetA(src[x]));
      }
    }
  }
  // The resolution is taken only when both tags are present.
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres)) {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &resUnit);
    // Dots per centimetre are converted to dots per inch: 118.11 becomes 300 after rounding. Any
    // other unit is taken as inches.
    const float k = resUnit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
    if (xres > 0 && xres * k < 100000) img.SetXDPI(long(xres * k + 0.5f));
    if (yres > 0 && yres * k < 100000) img.SetYDPI(long(yres * k + 0.5f));
  }
  return true;
}

// Writes one page: the tags first, then the rows from top to bottom, then the directory. Indexed
// pictures without alpha keep their depth, and everything else becomes 8-bit RGB or RGBA.
bool EncodeTiff(const CxImage& src, std::vector<BYTE>& out) {
  // The const is cast away only so that Fail can store its message in the picture.
  CxImage& errImg = const_cast<CxImage&>(src);
  Stream s;
  s.out = &out;
  TiffPtr tif = Open(s, "w");
  if (!tif) return Fail(errImg, "TIFF: cannot start the encoder");
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  const bool alpha = src.AlphaIsValid();
  // A picture with alpha is written as RGBA even if it has a palette.
  const bool indexed = src.IsIndexed() && !alpha;
  const bool grey = indexed && src.GetBpp() == 8 && src.IsGrayScale();
  const bool bilevel = indexed && src.GetBpp() == 1;
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, float(src.GetXDPI()));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, float(src.GetYDPI()));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Compression: the picture's TIFF option, where libtiff can apply it to this
  // kind of picture, else LZW.
  uint16_t comp = COMPRESSION_LZW;
  switch (src.GetCodecOption(CXIMAGE_TYPE_TIF)) {
    case 1: comp = COMPRESSION_NONE; break;
    // The CCITT schemes code black and white runs and need one bit per pixel, so deeper pictures
    // fall back to LZW.
    case 2: comp = bilevel ? COMPRESSION_CCITTRLE : COMPRESSION_LZW; break;
    case 3:
    case 4: comp = bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW; break;
    case 32773: comp = COMPRESSION_PACKBITS; break;
    // JPEG changes sample values slightly. That is harmless for grey or RGB, but a changed palette
    // index would pick an unrelated colour.
    case 7: comp = (!indexed || grey) ? COMPRESSION_JPEG : COMPRESSION_LZW; break;
    default: break;
  }
  TIFFSetField(t, TIFFTAG_COMPRESSION, comp);
  if (comp == COMPRESSION_JPEG) {
    int q = src.GetJpegQuality();
    // This tag belongs to libtiff's JPEG codec and is known only once the compression has been
    // set, so the order matters.
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::clamp(q, 1, 100));
  }
  std::vector<uint16_t> r, g, b;
  if (indexed) {
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(src.GetBpp()));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    // A two-colour picture counts as min-is-black only if entry 0 is black and entry 1 white. Any
    // other pair, white first included, keeps its palette.
    if (grey || (bilevel && src.GetPaletteColor(0) == RGBQUAD{0, 0, 0, 0} &&
                 src.GetPaletteColor(1) == RGBQUAD{255, 255, 255, 0})) {
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      // libtiff reads 2^bits entries from each of the three arrays, so n must not be smaller than
      // that.
      const DWORD n = src.GetNumColors();
      r.resize(n);
      g.resize(n);
      b.resize(n);
      for (DWORD i = 0; i < n; ++i) {
        const RGBQUAD c = src.GetPaletteColor(BYTE(i));
        // Multiplying by 257 spreads 0..255 over the full 16 bits: 255 becomes 65535. To8 reverses
        // it exactly, so palette colours survive a round trip.
        r[i] = uint16_t(c.rgbRed * 257);
        g[i] = uint16_t(c.rgbGreen * 257);
        b[i] = uint16_t(c.rgbBlue * 257);
      }
      TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
  } else {
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(alpha ? 4 : 3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (alpha) {
      // Declares alpha as unassociated: the colours are written unmultiplied, and DecodeTiff then
      // leaves them as they are.
      uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
  }
  // libtiff works out the strip height from the length of a row, so width, depth and samples must
  // be set by now.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  // Four bytes per pixel cover the widest case, RGBA.
  std::vector<BYTE> line(size_t(w) * 4 + 4);
  for (DWORD y = 0; y < h; ++y) {
    // Bitmap rows run from the bottom, TIFF lines from the top.
    const DWORD row = h - 1 - y;
    if (indexed) {
      std::memcpy(line.data(), src.GetBits(row), size_t(DibRowBytes(w, src.GetBpp())) - 0);
    } else {
      const BYTE* a = src.AlphaGetPointer(0, long(row));
      for (DWORD x = 0; x < w; ++x) {
        const RGBQUAD c = src.GetPixelColor(long(x), long(row), false);
        BYTE* p = &line[size_t(x) * (alpha ? 4 : 3)];
        p[0] = c.rgbRed;
        p[1] = c.rgbGreen;
        p[2] = c.rgbBlue;
        if (alpha) p[3] = a[x];
      }
    }
    if (TIFFWriteScanline(t, line.data(), y, 0) < 0)
      return Fail(errImg, "TIFF: " + (s.error.empty() ? std::string("cannot write the pixels") : s.error));
  }
  if (!TIFFWriteDirectory(t)) return Fail(errImg, "TIFF: cannot finish the file");
  // Closing can still write through the stream callbacks into out, so it must come before the
  // final size is taken.
  tif.reset();
  out.resize(s.size);
  return true;
}

}  // namespace cxcodec
