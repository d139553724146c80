#include "HairPictures.h"


#include <CxImage.h>
#include <CxImageQt.h>
#include <Stream.h>

#include <QPainter>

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

CellPicture MakeCellPicture(const CxImage& picture) {
  CellPicture out;
  QImage source = ToQImage(picture);
  if (source.isNull()) return out;
  out.box = FitCell(source.width(), source.height());
  if (out.box.isEmpty()) return out;
  // A larger picture (the main picture standing in for a missing thumbnail)
  // is shrunk here once; a smaller one is scaled up when it is drawn.
  if (source.width() > out.box.width() || source.height() > out.box.height())
    source = source.scaled(out.box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  source.convertTo(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  out.picture = std::move(source);
  return out;
}

void DrawCell(QPainter& painter, const QPoint& origin, const CellPicture& picture) {
  const QRect cell(origin, QSize(kCellWidth, kCellHeight));
  painter.fillRect(cell, QColor(150, 150, 150));
  painter.fillRect(cell.adjusted(2, 2, -2, -2), Qt::white);
  if (picture.IsNull()) return;
  const QRect target = picture.box.translated(origin);
  painter.save();
  painter.setClipRect(cell);
  if (picture.picture.size() == target.size()) {
    painter.drawImage(target.topLeft(), picture.picture);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, picture.picture);
  }
  painter.restore();
}

QImage PaintCell(const CellPicture& picture) {
  QImage cell(kCellWidth, kCellHeight, QImage::Format_RGB32);
  QPainter painter(&cell);
  DrawCell(painter, QPoint(0, 0), picture);
  painter.end();
  return cell;
}

QImage PaintCell(const CxImage& picture) { return PaintCell(MakeCellPicture(picture)); }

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
