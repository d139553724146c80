#include "tavolin/CGelChartEntity.h"

#include "tavolin/DirectDraw.h"

#include <QColor>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Selection look: a light dotted outline and solid markers (0xAARRGGBB).
constexpr QRgb kOutlineColour = 0xFFA4D1FF;
constexpr QRgb kMarkerColour = 0xFF0080FF;

// Markers in drawing order: corners and top/bottom middles, then right-middle,
// then left-middle (on an entity narrower than a marker the left one shows).
constexpr int kMarkerDrawOrder[] = {2, 3, 4, 5, 6, 7, 9, 8};

}  // namespace

// public virtual
std::unique_ptr<CGelChartEntity> CGelChartEntity::Clone() const {
  auto clone = std::make_unique<CGelChartEntity>();
  clone->Copy(*this);
  return clone;
}

// public virtual
void CGelChartEntity::Copy(const CGelChartEntity& other) {
  if (&other == this) {
    return;
  }
  m_type = other.m_type;
  m_left = other.m_left;
  m_top = other.m_top;
  m_right = other.m_right;
  m_bottom = other.m_bottom;
  m_minimumSize = other.m_minimumSize;
}

// public virtual
void CGelChartEntity::SetRect(const QRectF& rect) {
  m_left = std::min(rect.left(), rect.right());
  m_right = std::max(rect.left(), rect.right());
  m_top = std::min(rect.top(), rect.bottom());
  m_bottom = std::max(rect.top(), rect.bottom());
}

void CGelChartEntity::SetRect(double left, double top, double right, double bottom) {
  SetRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

QRectF CGelChartEntity::GetRect() const {
  return QRectF(QPointF(m_left, m_top), QPointF(m_right, m_bottom));
}

// public virtual
bool CGelChartEntity::BodyInRect(const QRectF& rect) const {
  // Clip the diagonal against the rectangle (Liang-Barsky): the segment
  // p(t) = start + t * d, 0 <= t <= 1, meets the rectangle when the parameter
  // interval left by the four edges is not empty.
  const QRectF r = rect.normalized();
  const double x0 = m_left;
  const double y0 = m_top;
  const double dx = m_right - m_left;
  const double dy = m_bottom - m_top;
  double t0 = 0.0;
  double t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r.left(), r.right() - x0, y0 - r.top(), r.bottom() - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) {
        return false;  // parallel to this edge and outside it
      }
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) {
      return false;
    }
  }
  return true;
}

QRectF CGelChartEntity::GetSelectionMarkerRect(int marker, const QRectF& rect) const {
  const double cx = (rect.left() + rect.right()) / 2.0;
  const double cy = (rect.top() + rect.bottom()) / 2.0;
  QPointF centre;
  switch (marker) {
    case kHitTopLeft: centre = rect.topLeft(); break;
    case kHitTop: centre = QPointF(cx, rect.top()); break;
    case kHitTopRight: centre = rect.topRight(); break;
    case kHitBottomLeft: centre = rect.bottomLeft(); break;
    case kHitBottom: centre = QPointF(cx, rect.bottom()); break;
    case kHitBottomRight: centre = rect.bottomRight(); break;
    case kHitLeft: centre = QPointF(rect.left(), cy); break;
    case kHitRight: centre = QPointF(rect.right(), cy); break;
    default: return QRectF();
  }
  // Whole window pixels, so that drawing and hit-testing cover the same ones.
  const double half = kMarkerSize / 2;  // 3: three pixels either side of the centre one
  return QRectF(std::floor(centre.x()) - half, std::floor(centre.y()) - half, kMarkerSize,
                kMarkerSize);
}

QString CGelChartEntity::GetString() const {
  return QStringLiteral("%1;%2;%3;%4;%5;%6;%7")
      .arg(m_left, 0, 'g', 17)
      .arg(m_top, 0, 'g', 17)
      .arg(m_right, 0, 'g', 17)
      .arg(m_bottom, 0, 'g', 17)
      .arg(m_minimumSize.width())
      .arg(m_minimumSize.height())
      .arg(m_type);
}

bool CGelChartEntity::FromString(const QString& text) {
  constexpr int kNumbers = 6;
  const QStringList fields = text.split(QLatin1Char(';'));
  if (fields.size() < kNumbers + 1) {
    return false;
  }
  double edges[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    edges[i] = fields[i].toDouble(&ok);
    if (!ok || !std::isfinite(edges[i]) || std::abs(edges[i]) > kStringLimit) {
      return false;
    }
  }
  int minimum[2] = {};
  for (int i = 0; i < 2; ++i) {
    bool ok = false;
    minimum[i] = fields[4 + i].toInt(&ok);
    if (!ok || std::abs(minimum[i]) > kStringLimit) {
      return false;
    }
  }
  m_type = fields.mid(kNumbers).join(QLatin1Char(';'));
  m_minimumSize = QSize(minimum[0], minimum[1]);
  SetRect(edges[0], edges[1], edges[2], edges[3]);
  return true;
}

bool CGelChartEntity::RectContains(const QRectF& rect, const QPointF& point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
         point.y() < rect.bottom();
}

// public virtual
int CGelChartEntity::GetHitCode(const QPointF& point, const QRectF& rect, double zoom) const {
  const QRectF body = rect.normalized();
  int code = RectContains(body, point) ? kHitBody : kHitNone;
  const double m = zoom > 0.0001 ? std::max(1.0, 1.0 / zoom) : 1.0;
  for (int marker = kHitTopLeft; marker <= kHitRight; ++marker) {
    const QRectF square = GetSelectionMarkerRect(marker, body);
    const double grow_x = std::trunc(square.width() * m - square.width());
    const double grow_y = std::trunc(square.height() * m - square.height());
    if (RectContains(square.adjusted(-grow_x, -grow_y, grow_x, grow_y), point)) {
      code = marker;
    }
  }
  return code;
}

// public virtual
int CGelChartEntity::GetHitCode(const QPointF& point, double zoom) const {
  return GetHitCode(point, GetRect(), zoom);
}

// public virtual
void CGelChartEntity::Draw(QPainter& /*painter*/, const QRectF& /*rect*/) {}

// public virtual
std::optional<QCursor> CGelChartEntity::GetCursor(int hitCode) const {
  switch (hitCode) {
    case kHitBody: return QCursor(Qt::SizeAllCursor);
    case kHitTopLeft:
    case kHitBottomRight: return QCursor(Qt::SizeFDiagCursor);
    case kHitTop:
    case kHitBottom: return QCursor(Qt::SizeVerCursor);
    case kHitTopRight:
    case kHitBottomLeft: return QCursor(Qt::SizeBDiagCursor);
    case kHitLeft:
    case kHitRight: return QCursor(Qt::SizeHorCursor);
    default: return std::nullopt;
  }
}

// public virtual
void CGelChartEntity::DrawSelectionMarkers(QPainter& painter, const QRectF& rect) const {
  const QRectF body = rect.normalized();
  // The outline runs along the body's own edge pixels: a rectangle outline of
  // width 1 covers one pixel more than its size to the right and below.
  const QRectF edge(body.left(), body.top(), std::max(0.0, body.width() - 1),
                    std::max(0.0, body.height() - 1));
  tavolin::DrawDottedRect(painter, edge, kOutlineColour);
  for (int marker : kMarkerDrawOrder) {
    painter.fillRect(GetSelectionMarkerRect(marker, body), QColor::fromRgba(kMarkerColour));
  }
}
