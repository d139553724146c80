/*
 * Shows a picture layer from its own copy of a linked image model. Changes of picture, tint or
 * snapshot go to the model first and are then assigned to the copy, whose generation number tells
 * the caches that they are stale. For painting, the edit picture is converted to premultiplied
 * form, scaled to the size in device pixels and kept for the next frame. Draw and DirectPicture
 * share that one scaled cache, so asking for another size replaces it. The factories build layers
 * that own their model.
 */
#include "workspace/layers/CDiagramImage.h"

#include "workspace/layers/LayerPixels.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>

const QString CDiagramImage::kType = QStringLiteral("Image");
const QString CDiagramImage::kHairType = QStringLiteral("Hair Image");

CDiagramImage::CDiagramImage() { SetType(kType); }

CDiagramImage::~CDiagramImage() = default;

std::unique_ptr<CGelChartEntity> CDiagramImage::Clone() const {
  auto clone = std::make_unique<CDiagramImage>();
  clone->Copy(*this);
  return clone;
}

void CDiagramImage::Copy(const CGelChartEntity& other) {
  CDiagramContour::Copy(other);
  if (const auto* o = dynamic_cast<const CDiagramImage*>(&other)) {
    m_image = o->m_image;
  }
}

void CDiagramImage::EditImageChanged() { m_image.EditImageChanged(); }

// The generation is recorded even when there is no valid picture, so the null test is what makes a
// missing conversion be tried again.
const QImage& CDiagramImage::FullImage() const {
  const CxImage* edit = m_image.GetEditCxImage();
  if (!edit || !edit->IsValid()) {
    m_full = QImage();
  } else if (m_fullGeneration != m_image.GetEditGeneration() || m_full.isNull()) {
    m_full = layers::ToPremultiplied(*edit);
  }
  m_fullGeneration = m_image.GetEditGeneration();
  return m_full;
}

// Reads the scaled cache but does not fill it; ScaledPicture calls this to make the picture and
// stores the result itself. A picture already at the wanted size is returned without resampling.
QImage CDiagramImage::RenderImage(const QSize& size) const {
  if (size.isEmpty()) return {};
  if (m_scaledGeneration == m_image.GetEditGeneration() && !m_scaled.isNull() && m_scaled.size() == size) {
    return m_scaled;
  }
  const QImage& full = FullImage();
  if (full.isNull()) return {};
  if (full.size() == size) return full;
  return full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The runs describe the pixels of m_scaled, so they must be cleared whenever that picture is
// replaced. The reference stays bound to the member, whose content changes with the next size or
// generation.
const QImage& CDiagramImage::ScaledPicture(const QSize& size) {
  if (m_scaledGeneration != m_image.GetEditGeneration() || m_scaled.size() != size) {
    m_scaled = RenderImage(size);
    m_scaledGeneration = m_image.GetEditGeneration();
    m_scaledRuns.Clear();
  }
  return m_scaled;
}

// Both the returned picture and `runs` point into this layer's cache, so use them before the layer
// is drawn at another size or edited. A cached picture that Draw has marked with a device pixel
// ratio other than 1 is refused.
const QImage* CDiagramImage::DirectPicture(const QRectF& rect, QRect& pixels, const layers::PictureRuns*& runs) {
  if (!m_imageLink || rect.isEmpty()) return nullptr;
  pixels = layers::PixelRect(rect);
  if (pixels.isEmpty() || !layers::ScalesWhole(pixels)) return nullptr;
  const QImage& picture = ScaledPicture(pixels.size());
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied || picture.devicePixelRatio() != 1.0)
    return nullptr;
  m_scaledRuns.Prepare(picture);
  runs = &m_scaledRuns;
  return &picture;
}

// All the tests run before ComposeOver writes anything, which is what lets a caller fall back to
// ordinary drawing after false. The area, `under` and the layer are all shifted by the target's
// offset, from painter coordinates to those of the target image.
bool CDiagramImage::DrawOverOpaque(QPainter& painter, const QRectF& rect, const QRect& area, const QImage& under,
                                   QPoint underAt) {
  if (under.format() != QImage::Format_RGB32) return false;
  layers::DirectTarget target;
  if (!layers::FindDirectTarget(painter, target)) return false;
  QRect pixels;
  const layers::PictureRuns* runs = nullptr;
  const QImage* picture = DirectPicture(rect, pixels, runs);
  if (!picture) return false;
  layers::ComposeOver(target, QRegion(area.translated(target.offset)), under, underAt + target.offset, *picture, *runs,
                      pixels.topLeft() + target.offset);
  return true;
}

void CDiagramImage::Draw(QPainter& painter, const QRectF& rect) {
  if (!m_imageLink || rect.isEmpty()) return;
  painter.save();
  const QTransform world = painter.worldTransform();
  if (world.type() > QTransform::TxScale) {
    // Turned or sheared painters: let the painter map the whole picture.
    const QImage& full = FullImage();
    if (!full.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(rect, full);
    }
    painter.restore();
    return;
  }
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The edges are taken to device pixels before rounding: x from 10 to 110 on an untransformed
  // painter at ratio 1.5 becomes 15 to 165, so the cached picture is 150 pixels wide.
  const QRectF mapped = world.mapRect(rect);
  const QRect pixels = layers::PixelRect(QRectF(mapped.topLeft() * dpr, mapped.bottomRight() * dpr));
  if (!pixels.isEmpty() && !layers::ScalesWhole(pixels)) {
    // A large layer at a high zoom: only the part on the device is scaled,
    // in device pixels, and nothing is cached.
    m_scaled = QImage();
    m_scaledRuns.Clear();
    const QPaintDevice* device = painter.device();
    const QRect onDevice = device ? QRect(0, 0, int(device->width() * dpr), int(device->height() * dpr)) : QRect();
    // Makes one painter unit equal one device pixel, because `pixels` and `onDevice` are both
    // counted in device pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    layers::DrawScaledPart(painter, FullImage(), pixels, onDevice);
  } else if (!pixels.isEmpty()) {
    if (!ScaledPicture(pixels.size()).isNull()) {
      // Set once per cache, not per frame: the image is drawn at its own
      // size in device pixels.
      if (m_scaled.devicePixelRatio() != dpr) m_scaled.setDevicePixelRatio(dpr);
      // Unscaled, at a whole device pixel: the painter blends without resampling.
      painter.setWorldTransform(QTransform());
      if (dpr == 1.0) {
        // Written straight into a plain raster target where the painter allows.
        layers::DrawPremultiplied(painter, m_scaled, m_scaledRuns, pixels.topLeft());
      } else {
        // Goes back to painter units: device pixel 15 at ratio 1.5 is drawn at 10, and the 150
        // pixel picture, carrying that ratio, covers 100 units.
        painter.drawImage(QPointF(pixels.left() / dpr, pixels.top() / dpr), m_scaled);
      }
    }
  }
  painter.restore();
}

void CDiagramImage::DrawSelectionMarkers(QPainter& painter, const QRectF& rect) const {
  CGelChartEntity::DrawSelectionMarkers(painter, rect);
}

// Null both without a link and when the linked model is a plain contour; the setters below then
// change just the own copy.
CImageObject* CDiagramImage::LinkedImageModel() const { return dynamic_cast<CImageObject*>(m_imageLink); }

void CDiagramImage::SetContourObject(CContourObject* model) { SetContourObject(model, 1); }

void CDiagramImage::SetContourObject(CContourObject* model, int update) {
  // Linking another model, or null, frees an owned one; linking the owned model again must keep it
  // alive. After a null link the copy keeps its picture, but Draw stops at the missing link.
  if (m_ownedModel && model != m_ownedModel.get()) m_ownedModel.reset();
  m_imageLink = model;
  if (const auto* image = dynamic_cast<const CImageObject*>(model)) m_image = *image;
  if (update != 0) UpdateRect();
}

void CDiagramImage::AdoptContourObject(std::unique_ptr<CImageObject> model, int update) {
  CImageObject* raw = model.get();
  // Ownership is taken before linking, so that SetContourObject finds the same pointer in
  // m_ownedModel and does not free it.
  m_ownedModel = std::move(model);
  SetContourObject(raw, update);
}

// The top-left corner stays put. A picture 333 wide at ratio 0.5 gets a width of 166, the fraction
// of 166.5 being cut.
void CDiagramImage::UpdateRect() {
  if (!m_imageLink) return;
  const double w = std::trunc(m_image.GetWidth() * m_zoomRatio);
  const double h = std::trunc(m_image.GetHeight() * m_zoomRatio);
  SetRect(GetLeft(), GetTop(), GetLeft() + w, GetTop() + h);
}

// Begins with a fresh copy of the model so that a second call does not turn the picture twice; an
// angle of 3.14 gives 90 degrees. The zoom ratio plays no part here, since it acts on the
// rectangle in UpdateRect.
void CDiagramImage::UpdateContour() {
  CImageObject* model = LinkedImageModel();
  if (!model) return;
  m_image = *model;
  // The angle's unit: 28.662420382165603 degrees (90 / 3.14 per unit).
  if (m_angle != 0.0) m_image.Rotate(m_angle * kDegreesPerAngleUnit);
  if (m_transparency < 255.0) m_image.SetTransparent(m_transparency);
}

// The model is changed first; if it refuses the picture, the copy is left as it was. The rectangle
// is not resized, so a picture of other proportions is stretched into it.
bool CDiagramImage::SetSourceImage(const CxImage& picture) {
  if (CImageObject* model = LinkedImageModel()) {
    if (!model->SetCxImage(picture)) return false;
    m_image = *model;
    return true;
  }
  return m_image.SetCxImage(picture);
}

void CDiagramImage::SetTint(COLORREF tint) {
  if (CImageObject* model = LinkedImageModel()) {
    model->SetTint(tint);
    m_image = *model;
  } else {
    m_image.SetTint(tint);
  }
}

bool CDiagramImage::RestoreSnapshot(const CImageObject::Snapshot& snapshot) {
  if (CImageObject* model = LinkedImageModel()) {
    if (!model->RestoreSnapshot(snapshot)) return false;
    m_image = *model;
    return true;
  }
  return m_image.RestoreSnapshot(snapshot);
}

// Removes the zoomed corner, then scales by picture size over shown size. With left 100, width
// 200, zoom 2 and a picture 400 wide, x 300 gives (300 - 200) * 400 / 400 = 100. The result is not
// clamped, so points outside the layer can give pixels outside the picture.
QPoint CDiagramImage::DispToImage(const QPoint& point, double zoom) const {
  const double rw = GetRight() - GetLeft(), rh = GetBottom() - GetTop();
  const double w = m_image.GetWidth(), h = m_image.GetHeight();
  if (rw <= 0 || rh <= 0 || w <= 0 || h <= 0 || !(zoom > 0)) return point;
  const double x = std::trunc((point.x() - zoom * GetLeft()) * w / (zoom * rw));
  const double y = std::trunc((point.y() - zoom * GetTop()) * h / (zoom * rh));
  return QPoint(static_cast<int>(x), static_cast<int>(y));
}

std::unique_ptr<CDiagramImage> CDiagramImage::CreateLayer(CxImage&& picture, const QRectF& placement,
                                                          const QString& type) {
  const QRectF r = placement.normalized();
  // Written as a negated comparison so that NaN is refused too. This runs before the move, so a
  // bad placement leaves `picture` untouched.
  if (!(r.width() > 0) || !(r.height() > 0)) return nullptr;
  auto model = std::make_unique<CImageObject>();
  if (!model->SetCxImage(std::move(picture))) return nullptr;
  auto layer = std::make_unique<CDiagramImage>();
  layer->SetType(type);
  // Update 0 skips sizing from the picture; the rectangle comes from the placement set next.
  layer->AdoptContourObject(std::move(model), 0);
  layer->SetRect(r.left(), r.top(), r.right(), r.bottom());
  return layer;
}

std::unique_ptr<CDiagramImage> CDiagramImage::CreateCutLayer(CxImage& photo, const QRect& box) {
  if (!photo.IsValid()) return nullptr;
  // A box at (90, 70) of 20 by 20 on a 100 by 80 photo is cut to 10 by 10, and the crop below then
  // ends at 100 and 80.
  const QRect inside = box.normalized().intersected(QRect(0, 0, int(photo.GetWidth()), int(photo.GetHeight())));
  if (inside.isEmpty()) return nullptr;
  CxImage piece;
  // QRect's right() is inclusive; the kit's right and bottom are exclusive.
  if (!photo.Crop(inside.left(), inside.top(), inside.left() + inside.width(), inside.top() + inside.height(),
                  &piece)) {
    return nullptr;
  }
  return CreateLayer(std::move(piece), QRectF(inside), kType);
}

std::unique_ptr<CDiagramImage> CDiagramImage::CreateFromString(const QString& text) {
  auto entity = std::make_unique<CDiagramImage>();
  if (!entity->FromString(text)) return nullptr;
  return entity;
}
