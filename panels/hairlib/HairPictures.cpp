#include "HairPictures.h"

#include <CxImage.h>
#include <CxImageQt.h>
#include <Stream.h>

#include <algorithm>

#include <limits>

namespace pel::hair {

std::vector<std::uint8_t> ReadAll(CStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  const int length = stream->GetLength();
  if (length <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(length));
  stream->SetPos(0);
  const int got = stream->Read(bytes.data(), length);
  bytes.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return bytes;
}

void MakeWhiteTransparent(CxImage& image) {
  if (!image.IsValid() || image.AlphaIsValid()) return;
  image.AlphaCreate();
  image.AlphaSetMax(255);
  const long w = static_cast<long>(image.GetWidth());
  const long h = static_cast<long>(image.GetHeight());
  const RGBQUAD white{255, 255, 255, 0};
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      const RGBQUAD c = image.GetPixelColor(x, y, false);
      if (c.rgbRed >= 221 && c.rgbGreen >= 221 && c.rgbBlue >= 221) {
        image.SetPixelColor(x, y, white);
        image.AlphaSet(x, y, 0);
      } else {
        image.AlphaSet(x, y, 255);
      }
    }
  }
}

namespace {

bool DecodeBytes(const std::uint8_t* data, std::size_t size, int type, CxImage& out) {
  if (!data || size == 0) return false;
  CxImage image;
  if (!image.Decode(data, size, type) || !image.IsValid()) return false;
  out = std::move(image);
  return true;
}

// Keeps each pixel's luma and takes the chroma of the salon's skin tone.
void TintTo24Bits(CxImage& image) {
  const RGBQUAD tone = CxImage::RGBtoYUV(RGBQUAD{196, 228, 255, 0});
  CxImage out;
  const DWORD w = image.GetWidth(), h = image.GetHeight();
  out.Create(w, h, 24, image.GetType());
  // The near-white of the source stays transparent: the tint moves white
  // towards the skin tone, where the threshold would no longer find it.
  const bool keepAlpha = image.AlphaIsValid();
  if (keepAlpha) out.AlphaCreate();
  for (DWORD y = 0; y < h; ++y) {
    for (DWORD x = 0; x < w; ++x) {
      RGBQUAD yuv = CxImage::RGBtoYUV(image.GetPixelColor(static_cast<long>(x), static_cast<long>(y), false));
      yuv.rgbGreen = tone.rgbGreen;
      yuv.rgbBlue = tone.rgbBlue;
      out.SetPixelColor(static_cast<long>(x), static_cast<long>(y), CxImage::YUVtoRGB(yuv));
      if (keepAlpha)
        out.AlphaSet(static_cast<long>(x), static_cast<long>(y),
                     image.AlphaGet(static_cast<long>(x), static_cast<long>(y)));
    }
  }
  image = std::move(out);
}

}  // namespace

bool DecodeMainPicture(const std::vector<std::uint8_t>& column, int imageType, CxImage& out) {
  if (IsPictureAbsent(column.size())) return false;
  const int type = imageType >= 1 && imageType <= 15 ? imageType : CXIMAGE_TYPE_JPG;
  CxImage image;
  if (!DecodeBytes(column.data() + kXmlDeclarationSize, column.size() - kXmlDeclarationSize, type, image))
    return false;
  MakeWhiteTransparent(image);
  if (image.GetBpp() < 24) {
    TintTo24Bits(image);
    MakeWhiteTransparent(image);
  }
  out = std::move(image);
  return true;
}

bool DecodeSidePicture(const std::vector<std::uint8_t>& column, CxImage& out) {
  if (IsPictureAbsent(column.size())) return false;
  return DecodeBytes(column.data(), column.size(), CXIMAGE_TYPE_JPG, out);
}

bool DecodeThumbSource(const std::vector<std::uint8_t>& small, const std::vector<std::uint8_t>& mainColumn,
                       int imageType, CxImage& out) {
  if (small.size() >= 40) {
    if (DecodeBytes(small.data(), small.size(), CXIMAGE_TYPE_JPG, out)) return true;
    if (DecodeBytes(small.data(), small.size(), CXIMAGE_TYPE_PNG, out)) return true;
  }
  // No usable thumbnail: the main picture, decoded by its own type, and by what
  // its bytes show when that type is wrong.
  if (IsPictureAbsent(mainColumn.size())) return false;
  const std::uint8_t* data = mainColumn.data() + kXmlDeclarationSize;
  const std::size_t size = mainColumn.size() - kXmlDeclarationSize;
  const int type = imageType >= 1 && imageType <= 15 ? imageType : CXIMAGE_TYPE_JPG;
  if (DecodeBytes(data, size, type, out)) return true;
  return DecodeBytes(data, size, CXIMAGE_TYPE_UNKNOWN, out);
}

QRect FitCell(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const float r = static_cast<float>(height) / static_cast<float>(width);
  if (r > 1.2592592f) {
    const int w = static_cast<int>(136.0f / r);
    return QRect((kCellWidth - w) / 2, 2, w, 136);
  }
  const int h = static_cast<int>(108.0f * r);
  return QRect(2, (kCellHeight - h) / 2, 108, h);
}

QImage BlankCell() {
  // Built once (thread-safe), handed out as implicitly shared copies. No
  // painter: the loader threads must not touch the font machinery.
  static const QImage blank = [] {
    QImage cell(kCellWidth, kCellHeight, QImage::Format_RGB32);
    cell.fill(QColor(150, 150, 150));
    for (int y = 2; y <= 137; ++y) {
      auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
      std::fill(row + 2, row + 110, qRgb(255, 255, 255));
    }
    return cell;
  }();
  return blank;
}

QImage PaintCell(const CxImage& picture) {
  QImage cell = BlankCell();
  const QImage source = ToQImage(picture);
  if (source.isNull()) return cell;
  const QRect box = FitCell(source.width(), source.height());
  if (box.isEmpty()) return cell;
  const bool alpha = source.hasAlphaChannel();
  QImage fitted = source.size() == box.size()
                      ? source
                      : source.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  fitted = fitted.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Blit (or blend over the white) row by row, clipped to the cell.
  const QRect target = box.intersected(cell.rect());
  for (int y = target.top(); y <= target.bottom(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(fitted.constScanLine(y - box.top())) + (target.left() - box.left());
    auto* dst = reinterpret_cast<QRgb*>(cell.scanLine(y)) + target.left();
    if (!alpha) {
      std::copy(src, src + target.width(), dst);
      continue;
    }
    for (int x = 0; x < target.width(); ++x) {
      const int a = qAlpha(src[x]);
      auto mix = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
      dst[x] = qRgb(mix(qRed(src[x]), qRed(dst[x])), mix(qGreen(src[x]), qGreen(dst[x])),
                    mix(qBlue(src[x]), qBlue(dst[x])));
    }
  }
  return cell;
}

bool LoadThumbSource(CPictureReader& reader, const CLibraryStoreNameSet& set, CxImage& out) {
  if (set.GetSymbolID() < 0 || set.GetNumRecords() == 0) return false;
  try {
    const std::vector<std::uint8_t> small = ReadAll(reader.Open(PictureColumn::Small, set.GetSymbolID()).get());
    std::vector<std::uint8_t> mainColumn;
    if (small.size() < 40) mainColumn = ReadAll(reader.Open(PictureColumn::Main, set.GetSymbolID()).get());
    return DecodeThumbSource(small, mainColumn, set.GetRecord(0).Info.ImageType, out);
  } catch (const StoreError&) {
    return false;
  }
}

}  // namespace pel::hair
