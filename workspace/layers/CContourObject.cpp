/*
 * Draws, hit-tests and transforms a contour held as two parallel lists of 16-bit coordinates,
 * where entry i of both lists forms one point. The transforms overwrite the lists in place, so
 * rounding losses add up over repeated calls. Drawing applies zoom and corner on the fly and
 * leaves the points unchanged.
 */
#include "workspace/layers/CContourObject.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Cuts towards zero, then limits to the 16-bit range, since converting an out-of-range double
// would be undefined: -2.9 gives -2, and 40000.7 gives 32767.
int16_t ToInt16(double v) {
  const double t = std::trunc(v);
  return static_cast<int16_t>(std::clamp(t, -32768.0, 32767.0));
}

}  // namespace

void CContourObject::Draw(tag_DRAW_CONTEXT& context) const {
  if (!context.dc || m_x.size() < 2 || m_x.size() != m_y.size()) return;
  QPainter& p = *context.dc;
  const COLORREF c = context.penColor;
  p.setPen(QPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), 1));
  p.setBrush(Qt::NoBrush);
  auto at = [&](std::size_t i) {
    return QPoint(static_cast<int>(std::trunc(m_x[i] * context.zoom + context.x)),
                  static_cast<int>(std::trunc(m_y[i] * context.zoom + context.y)));
  };
  // Integer division halves the truncated zoom: 5.7 gives 5 / 2 = 2, while 1.0 gives 0, which the
  // outer max lifts to 1.
  const int radius = std::max(1, std::max(1, static_cast<int>(std::trunc(context.zoom))) / 2);
  p.drawEllipse(at(0), radius, radius);
  QPolygon line;
  line.reserve(static_cast<int>(m_x.size()));
  for (std::size_t i = 0; i < m_x.size(); ++i) line << at(i);
  p.drawPolyline(line);
}

// The comparison is strict: a tolerance of 3 accepts distances up to 2, and 0 accepts nothing.
// Coordinates are compared unzoomed.
bool CContourObject::IsClick(int x, int y, int tolerance) const {
  const std::size_t n = std::min(m_x.size(), m_y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (std::abs(m_x[i] - x) < tolerance && std::abs(m_y[i] - y) < tolerance) return true;
  }
  return false;
}

void CContourObject::RemoveOffset() {
  if (!m_x.empty()) {
    const int16_t mx = *std::min_element(m_x.begin(), m_x.end());
    for (auto& v : m_x) v = static_cast<int16_t>(v - mx);
  }
  if (!m_y.empty()) {
    const int16_t my = *std::min_element(m_y.begin(), m_y.end());
    for (auto& v : m_y) v = static_cast<int16_t>(v - my);
  }
}

void CContourObject::ConvertRatio(double ratio) {
  for (auto& v : m_x) v = ToInt16(v * ratio);
  for (auto& v : m_y) v = ToInt16(v * ratio);
}

void CContourObject::Rotate(double radians) {
  if (m_x.size() != m_y.size()) return;
  const double c = std::cos(radians), s = std::sin(radians);
  for (std::size_t i = 0; i < m_x.size(); ++i) {
    // Both old values are read first because each new coordinate needs both; a quarter turn takes
    // (10, 0) to (0, 10).
    const double x = m_x[i], y = m_y[i];
    m_x[i] = ToInt16(c * x - s * y);
    m_y[i] = ToInt16(c * y + s * x);
  }
}

int CContourObject::Similarity(const CContourObject& other) const {
  return (m_valid && other.m_valid) ? 0 : -1;
}

void CContourObject::SetTransparent(double) {}

tag_CONTOUR_DATA CContourObject::GetData() const {
  // The result points into this object's own lists, so it must not outlive the object.
  return tag_CONTOUR_DATA{&m_x, &m_y, m_labelFlag, m_labelNumber, m_valid};
}

int CContourObject::MaxX() const { return m_x.empty() ? 0 : *std::max_element(m_x.begin(), m_x.end()); }
int CContourObject::MaxY() const { return m_y.empty() ? 0 : *std::max_element(m_y.begin(), m_y.end()); }
