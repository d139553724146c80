/*
 * Keeps a private, transformed copy of a linked contour model and paints that copy. The setters
 * store a value and rebuild the copy from the model through the virtual UpdateContour; changes of
 * zoom or angle then refit the rectangle through UpdateRect. Without a link these rebuilds and the
 * painting do nothing, although the stored values still change.
 */
#include "workspace/layers/CDiagramContour.h"

#include <QPainter>

#include <cmath>

const QString CDiagramContour::kType = QStringLiteral("Contour");

CDiagramContour::CDiagramContour() {
  SetType(kType);
  SetMinimumSize(QSize(-1, -1));
}

std::unique_ptr<CGelChartEntity> CDiagramContour::Clone() const {
  auto clone = std::make_unique<CDiagramContour>();
  clone->Copy(*this);
  return clone;
}

void CDiagramContour::Copy(const CGelChartEntity& other) {
  CGelChartEntity::Copy(other);
  if (const auto* c = dynamic_cast<const CDiagramContour*>(&other)) {
    m_contour = c->m_contour;
    m_angle = c->m_angle;
    m_zoomRatio = c->m_zoomRatio;
    m_transparency = c->m_transparency;
  }
}

// Measures horizontally: an entity 200 wide drawn in a rectangle 300 wide gives 1.5. An entity
// without width gives 1.0 instead of a division by zero.
double CDiagramContour::DrawnZoom(const QRectF& rect) const {
  const double w = GetRight() - GetLeft();
  return w > 0 ? rect.width() / w : 1.0;
}

void CDiagramContour::Draw(QPainter& painter, const QRectF& rect) {
  if (!m_link) return;
  tag_DRAW_CONTEXT context;
  context.x = static_cast<int>(std::trunc(rect.left()));
  context.y = static_cast<int>(std::trunc(rect.top()));
  context.zoom = DrawnZoom(rect);
  context.dc = &painter;
  context.penColor = 0;
  m_contour.Draw(context);
}

void CDiagramContour::DrawSelectionMarkers(QPainter& painter, const QRectF& rect) const {
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::black);
  for (int marker = kHitTopLeft; marker <= kHitRight; ++marker) {
    painter.drawRect(GetSelectionMarkerRect(marker, rect));
  }
}

void CDiagramContour::SetContourObject(CContourObject* model) {
  m_link = model;
  if (!model) return;
  m_contour = *model;
  m_contour.RemoveOffset();
  SetRect(GetLeft(), GetTop(), GetLeft() + m_contour.MaxX(), GetTop() + m_contour.MaxY());
}

// The contour is rebuilt first because UpdateRect reads the extent of the rebuilt copy.
void CDiagramContour::SetZoomRatio(double ratio) {
  m_zoomRatio = ratio;
  UpdateContour();
  UpdateRect();
}

void CDiagramContour::SetRotate(double angle) {
  m_angle = angle;
  UpdateContour();
  UpdateRect();
}

void CDiagramContour::SetTransparent(double transparency) {
  m_transparency = transparency;
  UpdateContour();
}

void CDiagramContour::UpdateRect() {
  if (!m_link) return;
  SetRect(GetLeft(), GetTop(), GetLeft() + m_contour.MaxX(), GetTop() + m_contour.MaxY());
}

// Starts from the linked model each time, so ratios do not pile up: 2 and then 3 gives 3, not 6.
// RemoveOffset comes last because turning can move the smallest x and y away from 0, and
// UpdateRect takes the largest ones as width and height.
void CDiagramContour::UpdateContour() {
  if (!m_link) return;
  m_contour = *m_link;
  m_contour.ConvertRatio(m_zoomRatio);
  m_contour.Rotate(m_angle);
  m_contour.RemoveOffset();
}

std::unique_ptr<CDiagramContour> CDiagramContour::CreateFromString(const QString& text) {
  auto entity = std::make_unique<CDiagramContour>();
  if (!entity->FromString(text)) return nullptr;
  return entity;
}
