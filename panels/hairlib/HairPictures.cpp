#include "panels/hairlib/HairPictures.h"


#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "store/Stream.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include <limits>

namespace pel::hair {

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

namespace {

// The small column as JPEG, then as PNG: the type that decoded it, 0 for none
// (or a column under 40 bytes).
int DecodeSmall(const std::vector<std::uint8_t>& small, CxImage& out) {
  if (small.size() < 40) return 0;
  for (const int type : {CXIMAGE_TYPE_JPG, CXIMAGE_TYPE_PNG})
    if (DecodeBytes(small.data(), small.size(), type, out)) return type;
  return 0;
}

// The main picture standing in for a thumbnail: decoded by its own type, and
// by what its bytes show when that type is wrong.
bool DecodeMainAsThumb(const std::vector<std::uint8_t>& mainColumn, int imageType, CxImage& out) {
  if (IsPictureAbsent(mainColumn.size())) return false;
  const std::uint8_t* data = mainColumn.data() + kXmlDeclarationSize;
  const std::size_t size = mainColumn.size() - kXmlDeclarationSize;
  const int type = imageType >= 1 && imageType <= 15 ? imageType : CXIMAGE_TYPE_JPG;
  if (DecodeBytes(data, size, type, out)) return true;
  return DecodeBytes(data, size, CXIMAGE_TYPE_UNKNOWN, out);
}

}  // namespace

bool DecodeThumbSource(const std::vector<std::uint8_t>& small, const std::vector<std::uint8_t>& mainColumn,
                       int imageType, CxImage& out) {
  return DecodeSmall(small, out) != 0 || DecodeMainAsThumb(mainColumn, imageType, out);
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

namespace {

// The pixels made ready to draw: shrunk to the box when larger (a smaller
// picture is scaled up as it is drawn), premultiplied when they have alpha.
QImage Drawable(const CxImage& picture, const QRect& box) {
  QImage source = ToQImage(picture);
  if (source.isNull() || box.isEmpty()) return {};
  if (source.width() > box.width() || source.height() > box.height())
    source = source.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  source.convertTo(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return source;
}

// Reads and decodes one hairstyle's thumbnail source. small keeps the small
// column and smallType the type that decoded it (0 when the picture came from
// the main column, which is read only when the small column is missing).
bool ReadThumbSource(CPictureReader& reader, const CLibraryStoreNameSet& set, std::vector<std::uint8_t>& small,
                     int& smallType, CxImage& out) {
  smallType = 0;
  if (set.GetSymbolID() < 0 || set.GetNumRecords() == 0) return false;
  try {
    small = ReadAllBytes(reader.Open(PictureColumn::Small, set.GetSymbolID()).get());
    if (small.size() >= 40) return (smallType = DecodeSmall(small, out)) != 0;
    return DecodeMainAsThumb(ReadAllBytes(reader.Open(PictureColumn::Main, set.GetSymbolID()).get()),
                             set.GetRecord(0).Info.ImageType, out);
  } catch (const StoreError&) {
    return false;
  }
}

}  // namespace

CellPicture MakeCellPicture(const CxImage& picture) {
  CellPicture out;
  if (!picture.IsValid()) return out;
  out.box = FitCell(static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight()));
  out.picture = Drawable(picture, out.box);
  if (out.picture.isNull()) out.box = QRect();
  return out;
}

CellPicture UnreadableCellPicture() {
  static const QImage mark = [] {
    QImage image(kCellWidth - 4, kCellHeight - 4, QImage::Format_RGB32);
    image.fill(QColor(220, 220, 220));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(200, 0, 0), 5));
    const int w = image.width(), h = image.height(), d = std::min(w, h) / 3;
    painter.drawLine(w / 2 - d, h / 2 - d, w / 2 + d, h / 2 + d);
    painter.drawLine(w / 2 - d, h / 2 + d, w / 2 + d, h / 2 - d);
    return image;
  }();
  CellPicture out;
  out.box = QRect(2, 2, mark.width(), mark.height());
  out.picture = mark;
  out.unreadable = true;
  return out;
}

QImage DrawablePicture(const CellPicture& picture) {
  if (picture.IsNull() || !picture.picture.isNull() || !picture.encoded) return picture.picture;
  CxImage decoded;
  if (!DecodeBytes(picture.encoded->data(), picture.encoded->size(), picture.encodedType, decoded)) return {};
  return Drawable(decoded, picture.box);
}

void DrawCell(QPainter& painter, const QPoint& origin, const QRect& box, const QImage& picture) {
  const QRect cell(origin, QSize(kCellWidth, kCellHeight));
  painter.fillRect(cell, QColor(150, 150, 150));
  painter.fillRect(cell.adjusted(2, 2, -2, -2), Qt::white);
  if (picture.isNull() || box.isEmpty()) return;
  const QRect target = box.translated(origin);
  painter.save();
  painter.setClipRect(cell);
  if (picture.size() == target.size()) {
    painter.drawImage(target.topLeft(), picture);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, picture);
  }
  painter.restore();
}

QImage PaintCell(const CellPicture& picture) {
  QImage cell(kCellWidth, kCellHeight, QImage::Format_RGB32);
  QPainter painter(&cell);
  DrawCell(painter, QPoint(0, 0), picture.box, DrawablePicture(picture));
  painter.end();
  return cell;
}

QImage PaintCell(const CxImage& picture) { return PaintCell(MakeCellPicture(picture)); }

bool LoadThumbSource(CPictureReader& reader, const CLibraryStoreNameSet& set, CxImage& out) {
  std::vector<std::uint8_t> small;
  int smallType = 0;
  return ReadThumbSource(reader, set, small, smallType, out);
}

CellPicture LoadCellPicture(CPictureReader& reader, const CLibraryStoreNameSet& set) {
  std::vector<std::uint8_t> small;
  int smallType = 0;
  CxImage decoded;
  if (!ReadThumbSource(reader, set, small, smallType, decoded)) return {};
  if (smallType == 0) return MakeCellPicture(decoded);
  // The small column's own bytes are kept (no copy) and decoded again when
  // the cell is drawn.
  CellPicture out;
  out.box = FitCell(static_cast<int>(decoded.GetWidth()), static_cast<int>(decoded.GetHeight()));
  if (out.box.isEmpty()) return {};
  out.encoded = std::make_shared<const std::vector<std::uint8_t>>(std::move(small));
  out.encodedType = smallType;
  return out;
}

}  // namespace pel::hair
