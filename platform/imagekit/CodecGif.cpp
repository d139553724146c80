// GIF through giflib: several frames, transparency, and true-colour pictures
// written as 16 x 16 tiles with their own colour tables.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <gif_lib.h>

#include "imagekit/CodecUtil.h"

namespace cxcodec {
namespace {

int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t take = std::min<size_t>(size_t(n < 0 ? 0 : n), r->left());
  r->bytes(out, take);
  return int(take);
}
int WriteToVector(GifFileType* gif, const GifByteType* data, int n) {
  auto* v = static_cast<std::vector<BYTE>*>(gif->UserData);
  v->insert(v->end(), data, data + n);
  return n;
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int e = 0;
    if (g) DGifCloseFile(g, &e);
  }
};

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<RGBQUAD> map;  // local or global colour table
  int bits = 8;              // colour table depth
  bool local = false;
  bool hasGce = false;
  int transparent = -1;
  int disposal = 0;
  std::vector<BYTE> raster;  // width x height indices, top-down
};

// Most pixels the images of one file may hold together.
constexpr size_t kMaxGifPixels = size_t(1) << 28;
// One LZW code of at least 3 bits stands for at most 4096 pixels: about 11000
// pixels per byte of an image's data. An image of up to 256 x 256 pixels is
// taken whatever its data.
constexpr std::uint64_t kLzwPixelsPerByte = 11000;
constexpr std::uint64_t kSmallImage = 256 * 256;
// The screen is the canvas the images are drawn on; what they leave of it is
// blank at no cost in data, so it is bounded by the images the file really
// holds: four times their pixels, and any screen up to 2048 x 2048.
constexpr std::uint64_t kCanvasPerImagePixel = 4;
constexpr std::uint64_t kSmallCanvas = 2048 * 2048;

// The bytes of LZW data of the image whose descriptor giflib has just read
// (it stops after the code size, at the first sub-block): the sub-blocks' bytes
// up to the empty block or the end of the file. Padding elsewhere in the file
// (comments, other extensions) does not count.
std::uint64_t ImageDataBytes(Reader r) {
  std::uint64_t bytes = 0;
  while (r.left()) {
    const size_t n = std::min<size_t>(r.u8(), r.left());
    if (n == 0) break;
    bytes += n;
    r.skip(n);
  }
  return bytes;
}

std::vector<RGBQUAD> ToPalette(const ColorMapObject* map) {
  std::vector<RGBQUAD> p;
  if (!map || !map->Colors) return p;
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    p.push_back(RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0});
  return p;
}

}  // namespace

bool DecodeGif(const BYTE* data, size_t size, CxImage& img) {
  Reader reader(data, size);
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
  if (!gif) return Fail(img, std::string("GIF: ") + (GifErrorString(error) ? GifErrorString(error) : "not a GIF file"));
  const int sw = gif->SWidth, sh = gif->SHeight;
  if (sw <= 0 || sh <= 0 || DWORD(sw) > kMaxSide || DWORD(sh) > kMaxSide) return Fail(img, "GIF: invalid screen size");
  const std::vector<RGBQUAD> global = ToPalette(gif->SColorMap);
  const int globalBits = gif->SColorMap ? gif->SColorMap->BitsPerPixel : 8;

  std::vector<GifImage> images;
  size_t totalPixels = 0;
  GifImage pending;  // carries the graphic control of the next image
  bool sawGce = false;
  bool truncated = false;
  for (bool done = false; !done;) {
    GifRecordType rec;
    if (DGifGetRecordType(gif.get(), &rec) == GIF_ERROR) {
      truncated = true;
      break;
    }
    switch (rec) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
          truncated = true;
          done = true;
          break;
        }
        const GifImageDesc& d = gif->Image;
        GifImage im = pending;
        pending = GifImage{};
        im.left = d.Left;
        im.top = d.Top;
        im.width = d.Width;
        im.height = d.Height;
        im.local = d.ColorMap != nullptr;
        im.map = im.local ? ToPalette(d.ColorMap) : global;
        im.bits = im.local ? d.ColorMap->BitsPerPixel : globalBits;
        if (im.width <= 0 || im.height <= 0 || DWORD(im.width) > kMaxSide || DWORD(im.height) > kMaxSide)
          return Fail(img, "GIF: invalid image size");
        if (!DataCanHold(std::uint64_t(im.width) * std::uint64_t(im.height), ImageDataBytes(reader),
                         kLzwPixelsPerByte, kSmallImage))
          return FailTooShort(img, "GIF");
        totalPixels += size_t(im.width) * size_t(im.height);
        if (totalPixels > kMaxGifPixels) return Fail(img, "GIF: too many pixels");
        if (im.map.empty()) return Fail(img, "GIF: no colour table");
        im.raster.assign(size_t(im.width) * size_t(im.height), 0);
        // Interlaced images arrive in four passes of rows.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        bool ok = true;
        if (d.Interlace) {
          for (int pass = 0; pass < 4 && ok; ++pass)
            for (int y = kStart[pass]; y < im.height && ok; y += kStep[pass])
              ok = DGifGetLine(gif.get(), &im.raster[size_t(y) * size_t(im.width)], im.width) != GIF_ERROR;
        } else {
          for (int y = 0; y < im.height && ok; ++y)
            ok = DGifGetLine(gif.get(), &im.raster[size_t(y) * size_t(im.width)], im.width) != GIF_ERROR;
        }
        // Damaged or cut pixel data: giflib says what went wrong. Filler pixels
        // must never pass for a whole picture.
        if (!ok) {
          const char* why = GifErrorString(gif->Error);
          return Fail(img, std::string("GIF: ") + (why ? why : "damaged image data"));
        }
        images.push_back(std::move(im));
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
          truncated = true;
          done = true;
          break;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          GraphicsControlBlock gcb;
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) != GIF_ERROR) {
            pending.hasGce = true;
            pending.transparent = gcb.TransparentColor;
            pending.disposal = gcb.DisposalMode;
            sawGce = true;
          }
        }
        while (ext) {
          if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
            truncated = true;
            done = true;
            break;
          }
        }
        break;
      }
      case TERMINATE_RECORD_TYPE: done = true; break;
      default: break;
    }
  }
  if (images.empty()) return Fail(img, truncated ? "GIF: truncated file" : "GIF: no image in the file");
  if (!DataCanHold(std::uint64_t(sw) * std::uint64_t(sh), totalPixels, kCanvasPerImagePixel, kSmallCanvas))
    return Fail(img, "GIF: the screen is far larger than the images it holds");

  // Frames: each image is one, except the tiles of a true-colour picture (several
  // images, each with its own table and none with a graphic control), which
  // together make one.
  std::vector<std::pair<size_t, size_t>> frames;  // first image, count
  const bool tiled = images.size() > 1 && !sawGce &&
                     std::all_of(images.begin(), images.end(), [](const GifImage& i) { return i.local; });
  if (tiled) frames.push_back({0, images.size()});
  else
    for (size_t i = 0; i < images.size(); ++i) frames.push_back({i, 1});
  img.SetNumFrames(long(frames.size()));
  const long want = img.GetFrame();
  if (want >= long(frames.size())) return Fail(img, "GIF: no such frame");

  const GifImage& first = images[frames[size_t(want)].first];
  if (frames[size_t(want)].second == 1 && first.left == 0 && first.top == 0 && first.width == sw &&
      first.height == sh && (want == 0 || first.transparent < 0)) {
    // One image over the whole screen: kept as a palette picture.
    const DWORD bpp = first.bits <= 1 ? 1 : first.bits <= 4 ? 4 : 8;
    if (!img.Create(DWORD(sw), DWORD(sh), bpp, CXIMAGE_TYPE_GIF)) return false;
    img.SetPalette(first.map.data(), DWORD(first.map.size()));
    const BYTE limit = BYTE((1u << bpp) - 1);
    for (int y = 0; y < sh; ++y) {
      const BYTE* src = &first.raster[size_t(y) * size_t(sw)];
      for (int x = 0; x < sw; ++x) img.SetPixelIndex(x, sh - 1 - y, std::min(src[x], limit));
    }
    img.SetTransIndex(first.transparent >= 0 && DWORD(first.transparent) < img.GetNumColors() ? first.transparent : -1);
    return true;
  }

  // Compose frames 0..want on a transparent canvas, following the disposal of each.
  if (!img.Create(DWORD(sw), DWORD(sh), 24, CXIMAGE_TYPE_GIF) || !img.AlphaCreate()) return false;
  img.AlphaSet(BYTE(0));
  auto draw = [&](const GifImage& im) {
    for (int y = 0; y < im.height; ++y) {
      const int cy = im.top + y;
      if (cy < 0 || cy >= sh) continue;
      for (int x = 0; x < im.width; ++x) {
        const int cx = im.left + x;
        if (cx < 0 || cx >= sw) continue;
        const BYTE i = im.raster[size_t(y) * size_t(im.width) + size_t(x)];
        if (int(i) == im.transparent || i >= im.map.size()) continue;
        RGBQUAD c = im.map[i];
        c.rgbReserved = 255;
        img.SetPixelColor(cx, sh - 1 - cy, c, true);
      }
    }
  };
  for (long f = 0; f <= want; ++f) {
    const auto [start, count] = frames[size_t(f)];
    const GifImage& lead = images[start];
    CxImage saved;
    if (lead.disposal == DISPOSE_PREVIOUS && f < want) saved = img;
    for (size_t k = 0; k < count; ++k) draw(images[start + k]);
    if (f == want) break;
    if (lead.disposal == DISPOSE_BACKGROUND) {
      for (size_t k = 0; k < count; ++k) {
        const GifImage& im = images[start + k];
        for (int y = std::max(0, im.top); y < std::min(sh, im.top + im.height); ++y)
          for (int x = std::max(0, im.left); x < std::min(sw, im.left + im.width); ++x)
            img.SetPixelColor(x, sh - 1 - y, RGBQUAD{0, 0, 0, 0}, true);
      }
    } else if (lead.disposal == DISPOSE_PREVIOUS) {
      img.Swap(saved);
      img.SetNumFrames(long(frames.size()));
    }
  }
  bool opaque = true;
  for (int y = 0; y < sh && opaque; ++y)
    for (int x = 0; x < sw; ++x)
      if (img.AlphaGet(x, y) != 255) {
        opaque = false;
        break;
      }
  if (opaque) img.AlphaDelete();
  return true;
}

namespace {

struct GifWriter {
  std::vector<BYTE>& out;
  GifFileType* gif = nullptr;
  explicit GifWriter(std::vector<BYTE>& o) : out(o) {}
  ~GifWriter() {
    int e = 0;
    if (gif) EGifCloseFile(gif, &e);
  }
  bool Close() {
    int e = 0;
    GifFileType* g = gif;
    gif = nullptr;
    return EGifCloseFile(g, &e) != GIF_ERROR;
  }
};

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

MapPtr MakeMap(const std::vector<RGBQUAD>& colours) {
  int n = 2;
  while (n < int(colours.size())) n *= 2;
  MapPtr m(GifMakeMapObject(n, nullptr));
  if (!m) return m;
  for (int i = 0; i < n; ++i) {
    const RGBQUAD c = i < int(colours.size()) ? colours[size_t(i)] : RGBQUAD{};
    m->Colors[i] = GifColorType{c.rgbRed, c.rgbGreen, c.rgbBlue};
  }
  return m;
}

bool PutGce(GifFileType* gif, int transparent) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.TransparentColor = transparent;
  GifByteType ext[4];
  const size_t len = EGifGCBToExtension(&gcb, ext);
  return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) != GIF_ERROR;
}

// Rows top-down of indices for one image.
bool PutImage(GifFileType* gif, int left, int top, int w, int h, const ColorMapObject* localMap,
              const std::function<BYTE(int, int)>& index) {
  if (EGifPutImageDesc(gif, left, top, w, h, false, localMap) == GIF_ERROR) return false;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) line[size_t(x)] = index(x, y);
    if (EGifPutLine(gif, line.data(), w) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

bool EncodeGif(const CxImage& src, std::vector<BYTE>& out) {
  CxImage& errImg = const_cast<CxImage&>(src);
  const int w = int(src.GetWidth()), h = int(src.GetHeight());
  if (w > 65535 || h > 65535) return Fail(errImg, "GIF: picture too large for the format");
  // Palette for the whole picture: its own, or the distinct colours of a
  // true-colour picture when there are at most 256 (one kept for transparency).
  std::vector<RGBQUAD> palette;
  int transparent = -1;
  std::vector<BYTE> indices;  // bottom-up, w x h, when a global palette is used
  const bool alpha = src.AlphaIsValid();
  if (src.IsIndexed() && !alpha) {
    palette.assign(src.GetPalette(), src.GetPalette() + src.GetNumColors());
    transparent = src.GetTransIndex() >= 0 && DWORD(src.GetTransIndex()) < src.GetNumColors() ? int(src.GetTransIndex()) : -1;
  } else {
    std::map<DWORD, BYTE> seen;
    indices.resize(size_t(w) * size_t(h));
    bool fits = true;
    bool anyTransparent = false;
    for (int y = 0; y < h && fits; ++y)
      for (int x = 0; x < w; ++x) {
        if (alpha && src.AlphaGet(x, y) < 128) {
          anyTransparent = true;
          continue;
        }
        const RGBQUAD c = src.GetPixelColor(x, y, false);
        const DWORD key = DWORD(c.rgbRed) << 16 | DWORD(c.rgbGreen) << 8 | c.rgbBlue;
        auto it = seen.find(key);
        if (it == seen.end()) {
          if (seen.size() >= 255) {
            fits = false;
            break;
          }
          it = seen.emplace(key, BYTE(seen.size())).first;
          palette.push_back(c);
        }
        indices[size_t(y) * size_t(w) + size_t(x)] = it->second;
      }
    if (!fits) {
      palette.clear();
      indices.clear();
    } else if (anyTransparent) {
      transparent = int(palette.size());
      palette.push_back(RGBQUAD{255, 255, 255, 0});
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (src.AlphaGet(x, y) < 128) indices[size_t(y) * size_t(w) + size_t(x)] = BYTE(transparent);
    }
  }

  GifWriter wr(out);
  int error = 0;
  wr.gif = EGifOpen(&out, WriteToVector, &error);
  if (!wr.gif) return Fail(errImg, "GIF: cannot start the encoder");
  EGifSetGifVersion(wr.gif, true);
  if (!palette.empty()) {
    MapPtr map = MakeMap(palette);
    if (!map || EGifPutScreenDesc(wr.gif, w, h, map->BitsPerPixel, 0, map.get()) == GIF_ERROR)
      return Fail(errImg, "GIF: cannot write the header");
    if (transparent >= 0 && !PutGce(wr.gif, transparent)) return Fail(errImg, "GIF: cannot write the header");
    const bool own = !indices.empty();
    if (!PutImage(wr.gif, 0, 0, w, h, nullptr, [&](int x, int y) {
          return own ? indices[size_t(h - 1 - y) * size_t(w) + size_t(x)] : src.GetPixelIndex(x, h - 1 - y);
        }))
      return Fail(errImg, "GIF: cannot write the pixels");
  } else {
    // True colour: 16 x 16 tiles, each with at most 256 colours in its own table.
    if (EGifPutScreenDesc(wr.gif, w, h, 8, 0, nullptr) == GIF_ERROR) return Fail(errImg, "GIF: cannot write the header");
    for (int ty = 0; ty < h; ty += 16) {
      for (int tx = 0; tx < w; tx += 16) {
        const int tw = std::min(16, w - tx), th = std::min(16, h - ty);
        std::vector<RGBQUAD> colours;
        std::vector<BYTE> tile(size_t(tw) * size_t(th));
        std::map<DWORD, BYTE> seen;
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; ++x) {
            const RGBQUAD c = src.GetPixelColor(tx + x, h - 1 - (ty + y), false);
            const DWORD key = DWORD(c.rgbRed) << 16 | DWORD(c.rgbGreen) << 8 | c.rgbBlue;
            auto it = seen.find(key);
            if (it == seen.end()) {
              it = seen.emplace(key, BYTE(colours.size())).first;
              colours.push_back(c);
            }
            tile[size_t(y) * size_t(tw) + size_t(x)] = it->second;
          }
        MapPtr map = MakeMap(colours);
        if (!map || !PutImage(wr.gif, tx, ty, tw, th, map.get(),
                              [&](int x, int y) { return tile[size_t(y) * size_t(tw) + size_t(x)]; }))
          return Fail(errImg, "GIF: cannot write the pixels");
      }
    }
  }
  if (!wr.Close()) return Fail(errImg, "GIF: cannot finish the file");
  return true;
}

}  // namespace cxcodec
