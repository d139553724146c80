// WMF through libwmf (rendered to PNG in memory, then decoded); EMF through the
// decoder the Qt part installs. Metafiles are read only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include "imagekit/CodecUtil.h"

namespace cxcodec {
namespace {

// Largest raster a metafile is rendered to, and the pixels any metafile may
// have whatever its size.
constexpr unsigned kMaxMetafileSide = 4096;
constexpr double kMinMetafilePixels = 256.0 * 256.0;

// A FILE* that writes into memory (the reader's PNG output goes there).
struct MemoryFile {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = nullptr;
  MemoryFile() { file = open_memstream(&buffer, &size); }
  ~MemoryFile() {
    if (file) std::fclose(file);
    std::free(buffer);
  }
  bool Close() {
    const bool ok = file && std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }
};

struct ApiCloser {
  void operator()(wmfAPI* api) const {
    if (api) wmf_api_destroy(api);
  }
};

bool IsEmf(const BYTE* data, size_t size) {
  return size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
         std::memcmp(data + 40, " EMF", 4) == 0;
}

// Where a record that carries a bitmap keeps it: the offset of the bitmap's
// header from the record's start, and of its colour usage word (0: none, the
// palette holds colours). The two block transfers also come without a bitmap,
// in a record of (function >> 8) + 3 words.
struct BitmapRecord {
  WORD function;
  size_t bitmap;
  size_t colourUsage;
  bool mayHaveNone;
};
constexpr BitmapRecord kBitmapRecords[] = {
    {0x0940, 22, 0, true},   // DIB block transfer
    {0x0B41, 26, 0, true},   // DIB stretched block transfer
    {0x0F43, 28, 10, false}, // stretched DIB
    {0x0D33, 24, 6, false},  // DIB to device
    {0x0142, 10, 8, false},  // DIB pattern brush
};

// Checks the bitmap inside a record of words 16-bit words at rec, of which
// bytes are at hand: the metafile reader allocates what the bitmap's header
// claims (pixels and palette), so a header that claims more than the record
// holds is refused. Empty text when the record carries no bitmap or its bitmap fits.
std::string CheckRecordBitmap(const BYTE* rec, size_t words, size_t bytes, WORD function) {
  const BitmapRecord* kind = nullptr;
  for (const BitmapRecord& k : kBitmapRecords)
    if (k.function == function) kind = &k;
  if (!kind) return {};
  if (kind->mayHaveNone && words == size_t(function >> 8) + 3) return {};
  if (bytes <= kind->bitmap || (kind->colourUsage && bytes < kind->colourUsage + 2))
    return "a bitmap record is cut short";
  // Colour usage 1: the palette holds 16-bit indices into the current palette.
  const bool indices = kind->colourUsage && (rec[kind->colourUsage] | (rec[kind->colourUsage + 1] << 8)) == 1;
  DibLayout layout;
  const std::string bad = ReadDibLayout(rec + kind->bitmap, bytes - kind->bitmap, 0, layout, indices ? 2 : 0);
  if (!bad.empty()) return "a bitmap in the metafile is damaged (" + bad + ")";
  // The reader takes a colour count for every depth, not only up to 8 bits.
  if (std::uint64_t(layout.clrUsed) * unsigned(layout.entry) > bytes - kind->bitmap - layout.paletteStart)
    return "a bitmap in the metafile is damaged (truncated palette)";
  return {};
}

// Checks a WMF's headers and record chain against the bytes at hand, before the
// metafile reader sees them: the reader trusts the size fields (it allocates
// what the header's largest record promises), so a few bytes with lying fields
// could cost gigabytes or minutes. Returns an empty text when the layout fits.
std::string CheckWmfLayout(const BYTE* data, size_t size) {
  Reader r(data, size);
  size_t start = 0;
  if (size >= 4 && r.u32le() == 0x9AC6CDD7u) {
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    if (size < 22) return "the placeable header is cut short";
    r.seek(10);
    const WORD inch = r.u16le();
    if (inch == 0) return "the placeable header gives no units per inch";
    start = 22;
  }
  r.seek(start);
  const WORD type = r.u16le();
  const WORD headerWords = r.u16le();
  const WORD version = r.u16le();
  const DWORD fileWords = r.u32le();
  r.u16le();  // number of objects
  const DWORD maxRecordWords = r.u32le();
  r.u16le();  // unused
  if (!r.ok()) return "the header is cut short";
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
    return "not a metafile header";
  const size_t body = size - start;  // header and records, in bytes
  if (std::uint64_t(fileWords) * 2 > body) return "the header promises more data than the file holds";
  if (std::uint64_t(maxRecordWords) * 2 > body - 18) return "the header promises a record larger than the file";
  // Each record: its size in words (at least 3: size and function), the function, its parameters.
  // The metafile reader does not stop at an end record of another size, so
  // the records after the first end record are walked too: they need not be
  // whole, but a bitmap among them must fit in the bytes that are there.
  size_t pos = start + 18;
  bool ended = false;
  while (pos + 6 <= size) {
    r.seek(pos);
    const DWORD words = r.u32le();
    const WORD function = r.u16le();
    if (words < 3) return ended ? std::string() : "a record has an invalid size";
    const bool whole = std::uint64_t(words) * 2 <= size - pos;
    if (!ended && !whole) return "a record runs past the end of the file";
    if (!ended && words > maxRecordWords) return "a record is larger than the header allows";
    const size_t have = whole ? size_t(words) * 2 : size - pos;
    if (std::string bad = CheckRecordBitmap(data + pos, words, have, function); !bad.empty()) return bad;
    if (!whole) break;
    ended = ended || function == 0;
    pos += size_t(words) * 2;
  }
  return ended ? std::string() : "the metafile has no end record";
}

}  // namespace

void FitMetafileRaster(unsigned& w, unsigned& h, size_t fileBytes) {
  if (w > kMaxMetafileSide || h > kMaxMetafileSide) {
    const double k = double(kMaxMetafileSide) / double(std::max(w, h));
    w = std::max(1u, unsigned(w * k));
    h = std::max(1u, unsigned(h * k));
  }
  // Drawing costs about a microsecond a pixel, and a page the records leave
  // empty is blank at no cost in data, so the raster also follows the file's
  // size: a few records on a huge page are drawn smaller, never for seconds.
  const double most = std::max(kMinMetafilePixels, double(fileBytes) * double(kBlankPixelsPerByte));
  if (double(w) * double(h) > most) {
    const double k = std::sqrt(most / (double(w) * double(h)));
    w = std::max(1u, unsigned(w * k));
    h = std::max(1u, unsigned(h * k));
  }
}

bool DecodeWmf(const BYTE* data, size_t size, CxImage& img) {
  if (IsEmf(data, size)) {
    MetafileDecoder emf = GetEmfDecoder();
    if (!emf) return Fail(img, "EMF: enhanced metafiles cannot be read by this program part");
    if (!emf(data, size, img)) return false;
    img.SetType(CXIMAGE_TYPE_WMF);
    return true;
  }
  if (size < 18 || size > (std::size_t(1) << 28)) return Fail(img, "WMF: not a metafile");
  if (const std::string bad = CheckWmfLayout(data, size); !bad.empty()) return Fail(img, "WMF: " + bad);
  wmfAPI* raw = nullptr;
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_api_create(&raw, flags, &options) != wmf_E_None || !raw) {
    if (raw) wmf_api_destroy(raw);
    return Fail(img, "WMF: cannot start the metafile reader");
  }
  std::unique_ptr<wmfAPI, ApiCloser> api(raw);
  std::vector<unsigned char> copy(data, data + size);  // the reader wants a writable buffer
  if (wmf_mem_open(api.get(), copy.data(), long(copy.size())) != wmf_E_None) return Fail(img, "WMF: cannot open the metafile");
  wmfD_Rect bbox{};
  if (wmf_scan(api.get(), 0, &bbox) != wmf_E_None)
    return Fail(img, "WMF: invalid metafile (or no fonts installed for the metafile reader)");
  unsigned int w = 0, h = 0;
  if (wmf_display_size(api.get(), &w, &h, 96, 96) != wmf_E_None || w == 0 || h == 0)
    return Fail(img, "WMF: the metafile has no size");
  FitMetafileRaster(w, h, size);
  MemoryFile png;
  if (!png.file) return Fail(img, "WMF: not enough memory");
  wmf_gd_t* dev = WMF_GD_GetData(api.get());
  dev->type = wmf_gd_png;
  dev->width = w;
  dev->height = h;
  dev->bbox = bbox;
  dev->file = png.file;
  dev->flags |= WMF_GD_OUTPUT_FILE;
  if (wmf_play(api.get(), 0, &bbox) != wmf_E_None) return Fail(img, "WMF: cannot draw the metafile");
  api.reset();  // the device writes its picture when closed
  if (!png.Close() || png.size == 0) return Fail(img, "WMF: the metafile reader produced no picture");
  if (!DecodePng(reinterpret_cast<const BYTE*>(png.buffer), png.size, img)) return false;
  img.SetType(CXIMAGE_TYPE_WMF);
  return true;
}

}  // namespace cxcodec
