// WMF through libwmf (rendered to PNG in memory, then decoded); EMF through the
// decoder the Qt part installs. Metafiles are read only.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include "imagekit/CodecUtil.h"

namespace cxcodec {
namespace {

// Largest raster a metafile is rendered to.
constexpr unsigned kMaxMetafileSide = 4096;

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

}  // namespace

bool DecodeWmf(const BYTE* data, size_t size, CxImage& img) {
  if (IsEmf(data, size)) {
    MetafileDecoder emf = GetEmfDecoder();
    if (!emf) return Fail(img, "EMF: enhanced metafiles cannot be read by this program part");
    if (!emf(data, size, img)) return false;
    img.SetType(CXIMAGE_TYPE_WMF);
    return true;
  }
  if (size < 18 || size > (std::size_t(1) << 28)) return Fail(img, "WMF: not a metafile");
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
  if (w > kMaxMetafileSide || h > kMaxMetafileSide) {
    const double k = double(kMaxMetafileSide) / double(std::max(w, h));
    w = std::max(1u, unsigned(w * k));
    h = std::max(1u, unsigned(h * k));
  }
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
