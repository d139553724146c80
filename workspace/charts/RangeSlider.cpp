/*
 * Turns a pair of doubles into two thumbs on a pixel track and turns mouse and key input back into
 * values. The setters store the values, force them into the limits and schedule a repaint, but
 * most leave the thumb rectangles as they were. Painting, presses, drags and arrow keys therefore
 * call Relayout first, which derives arrow, span and rectangles from the widget size and the
 * current values. A press records the grabbed part and the pointer's offset from its centre, moves
 * convert that centre back to a value, and the release ends the drag. Rectangles are computed
 * along and across the axis, so one set of formulas serves both orientations.
 */
#include "workspace/charts/RangeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The shaded (visual) range's colour.
const QColor kVisualColour(255, 255, 150);

// Fills the rectangle like a GDI Rectangle call: the pen's outline on the
// edge pixels (right and bottom exclusive), the brush inside.
void GdiRectangle(QPainter& p, const CRangeSlider::Box& b) {
  if (b.right <= b.left || b.bottom <= b.top) return;
  p.drawRect(QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1)));
}

// QRect's two-point constructor takes inclusive corners, hence the minus one: Box{16, 1, 231, 20}
// becomes a rectangle 215 wide and 19 high.
QRect ToQRect(const CRangeSlider::Box& b) { return QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1)); }

}  // namespace

CRangeSlider::CRangeSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background with this attribute, so paintEvent must cover the whole
  // client area itself, even when it returns early.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Relayout();
}

// ------------------------------------------------------------------ values

void CRangeSlider::StorePair(double a, double b, double& low, double& high) const {
  // Inverted: the values are stored negated, so their order turns round.
  if (m_bInverted) {
    // For example, the pair (2, 10) is stored as low = -10 and high = -2, which keeps low below
    // high.
    low = -b;
    high = -a;
  } else {
    low = a;
    high = b;
  }
}

// The arguments are ordered before StorePair negates them, so m_min <= m_max holds in both modes.
// The visual range is not fitted to the new limits here; painting clips it to the bar.
void CRangeSlider::SetMinMax(double a, double b) {
  StorePair(std::min(a, b), std::max(a, b), m_min, m_max);
  ClampRange();
  update();
}

void CRangeSlider::SetRange(double a, double b) {
  StorePair(a, b, m_left, m_right);
  ClampRange();
  update();
}

void CRangeSlider::SetVisualMinMax(double a, double b) {
  StorePair(a, b, m_visualMin, m_visualMax);
  NormalizeVisualRange();
  update();
}

void CRangeSlider::SetVisualMode(bool on) {
  // Testing before the assignment is fine, because update() only schedules a paint, which then
  // sees the new mode.
  if (on != m_bVisualMode) update();
  m_bVisualMode = on;
}

void CRangeSlider::SetHorizontal(bool on) {
  m_bHorizontal = on;
  Relayout();
  update();
}

// With limits 0..1, SetRange(-3, -2) raises left to 0 and reports it, then raises right to 0 and
// reports that. Handlers run between these steps, so one called for the left end can still read
// the old right end.
void CRangeSlider::ClampRange() {
  if (m_left < m_min) {
    m_left = m_min;
    Notify(PART_LEFT);
    if (m_right < m_left) {
      m_right = m_left;
      Notify(PART_RIGHT);
    }
  }
  if (m_right > m_max) {
    m_right = m_max;
    Notify(PART_RIGHT);
    if (m_left > m_right) {
      m_left = m_right;
      Notify(PART_LEFT);
    }
  }
}

// An interval wholly outside the limits collapses onto the nearer one: 2..3 within 0..1 becomes
// 1..1, which shades nothing. No signal is emitted for the visual range.
void CRangeSlider::NormalizeVisualRange() {
  if (m_visualMax < m_visualMin) std::swap(m_visualMin, m_visualMax);
  if (m_visualMin < m_min) {
    m_visualMin = m_min;
    if (m_visualMin > m_visualMax) m_visualMax = m_min;
  }
  if (m_visualMax > m_max) {
    m_visualMax = m_max;
    if (m_visualMin > m_visualMax) m_visualMin = m_max;
  }
}

// ------------------------------------------------------------------ geometry

CRangeSlider::Box CRangeSlider::AxisBox(int a0, int c0, int a1, int c1) const {
  return m_bHorizontal ? Box{a0, c0, a1, c1} : Box{c0, a0, c1, a1};
}

QPoint CRangeSlider::AxisPoint(int a, int c) const { return m_bHorizontal ? QPoint(a, c) : QPoint(c, a); }

int CRangeSlider::ValueToPixel(double value) const {
  if (!MappingValid()) return 0;
  // With a span of 216 and limits 0..1, the value 0.3 gives 64.8, and adding 0.5 before truncating
  // rounds it to pixel 65.
  const double v = m_nSpan * (value - m_min) / (m_max - m_min);
  // Values outside [min, max] (a visual range not yet normalised) stay finite.
  return int(std::trunc(std::clamp(v, -1e6, 1e6) + 0.5));
}

// A client of 246 x 21 gives arrow 15 and span 216. With the full range selected, L = 0 and R =
// 216, so the thumbs cover 1..13 and 232..244 along the axis. The span must be set before
// ValueToPixel is called, since that reads it.
void CRangeSlider::Relayout() {
  const int cross = m_bHorizontal ? height() : width();
  const int length = m_bHorizontal ? width() : height();
  m_nArrow = cross * 3 / 4;
  m_nSpan = length - 2 * m_nArrow;
  const int L = ValueToPixel(m_left), R = ValueToPixel(m_right);
  const int a = m_nArrow;
  m_rcLeft = AxisBox(L + 1, 1, L + a - 2, cross - 2);
  m_rcRight = AxisBox(R + a + 1, 1, R + 2 * a - 2, cross - 2);
}

void CRangeSlider::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Relayout();
}

// ------------------------------------------------------------------ painting

void CRangeSlider::paintEvent(QPaintEvent*) {
  Relayout();
  QPainter p(this);
  const int cross = m_bHorizontal ? height() : width();
  const int a = m_nArrow;
  // A black-edged grey background.
  p.setPen(Qt::black);
  p.setBrush(QColor(128, 128, 128));
  GdiRectangle(p, Box{0, 0, width(), height()});
  if (m_nSpan <= 0) return;  // no room for the thumbs

  const int L = ValueToPixel(m_left), R = ValueToPixel(m_right);
  const QPalette& pal = palette();
  // Draws one thumb. The inner box is also the one presses are tested against, and a pressed thumb
  // looks flat because its raised edge is left out.
  auto thumb = [&](const Box& outer, const Box& inner, bool pressed, const QPolygon& arrow) {
    p.setPen(Qt::black);
    p.setBrush(pal.color(QPalette::Button));
    GdiRectangle(p, outer);
    if (!pressed) {
      // A raised edge: light from bottom-left over top-left to top-right,
      // dark from there down to bottom-right and back to bottom-left.
      p.setPen(pal.color(QPalette::Light));
      p.drawPolyline(QPolygon({QPoint(inner.left, inner.bottom), QPoint(inner.left, inner.top),
                               QPoint(inner.right, inner.top)}));
      p.setPen(pal.color(QPalette::Dark));
      p.drawPolyline(QPolygon({QPoint(inner.right, inner.top), QPoint(inner.right, inner.bottom),
                               QPoint(inner.left, inner.bottom)}));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
  };
  // m_nTracked keeps its last part after a release, so it counts only while a drag is running.
  const bool dragging = m_bTracking;
  // The left arrow's tip lies at two thirds of the thumb and the right one's at one third, so both
  // point at the bar.
  thumb(AxisBox(L, 0, L + a, cross), m_rcLeft, dragging && m_nTracked == PART_LEFT,
        QPolygon({AxisPoint(L + a / 3, cross / 3), AxisPoint(L + a / 3, 2 * cross / 3),
                  AxisPoint(L + 2 * a / 3, cross / 2)}));
  thumb(AxisBox(R + a, 0, R + 2 * a, cross), m_rcRight, dragging && m_nTracked == PART_RIGHT,
        QPolygon({AxisPoint(R + a + 2 * a / 3, cross / 3), AxisPoint(R + a + 2 * a / 3, 2 * cross / 3),
                  AxisPoint(R + a + a / 3, cross / 2)}));

  // The bar between the thumbs.
  const Box bar = AxisBox(L + a + 1, 1, R + a, cross - 1);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  if (bar.right > bar.left && bar.bottom > bar.top) p.drawRect(ToQRect(bar));

  // Shade only where the two ranges overlap. A value sits one arrow length further along than its
  // pixel, because the left thumb comes first: with arrow 15, span 216 and everything selected, a
  // visual range of 0.25..0.5 shades 69..123.
  if (m_bVisualMode && m_visualMin < m_right && m_visualMax > m_left) {
    const int from = std::max(ValueToPixel(m_visualMin) + a, L + a + 1);
    const int to = std::min(ValueToPixel(m_visualMax) + a, R + a);
    const Box shade = AxisBox(from, 1, to, cross - 1);
    if (shade.right > shade.left && shade.bottom > shade.top) p.fillRect(ToQRect(shade), kVisualColour);
  }

  if (hasFocus()) {
    const Box f{bar.left + 3, bar.top + 3, bar.right - 3, bar.bottom - 3};
    if (f.right > f.left && f.bottom > f.top) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = ToQRect(f);
      option.backgroundColor = Qt::white;
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
  }
}

void CRangeSlider::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void CRangeSlider::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

// ------------------------------------------------------------------ mouse

void CRangeSlider::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  update();
  if (e->button() == Qt::LeftButton && !m_bTracking) {
    // Setters may have changed the values since the last paint, so the rectangles are refreshed
    // before the hit test.
    Relayout();
    const QPoint at = e->position().toPoint();
    const Box bar = m_bHorizontal ? Box{m_rcLeft.right + 1, 0, m_rcRight.left - 1, height()}
                                  : Box{0, m_rcLeft.bottom + 1, m_rcLeft.right, m_rcRight.top - 1};
    const Box* grabbed = nullptr;
    if (m_rcLeft.Contains(at)) {
      m_nTracked = PART_LEFT;
      grabbed = &m_rcLeft;
    } else if (m_rcRight.Contains(at)) {
      m_nTracked = PART_RIGHT;
      grabbed = &m_rcRight;
    } else if (bar.Contains(at)) {
      m_nTracked = PART_BAR;
      grabbed = &bar;
    }
    if (grabbed) {
      m_bTracking = true;
      // Keeping the offset stops the part from jumping under the pointer. Pressing at x = 10 on a
      // thumb centred at 7 stores 3; moving to x = 30 then puts the centre at 27, which is pixel
      // 20 of the span when the arrow is 15.
      m_grab = at - grabbed->Centre();
      // The grab keeps moves coming when the pointer leaves the widget; mouseReleaseEvent must
      // give it back.
      grabMouse();
    }
  }
  QWidget::mousePressEvent(e);
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!m_bTracking) {
    QWidget::mouseMoveEvent(e);
    return;
  }
  Relayout();
  // A control without a usable mapping keeps its values.
  if (!MappingValid()) return;
  const QPoint at = e->position().toPoint();
  const double p = m_bHorizontal ? at.x() - m_grab.x() : at.y() - m_grab.y();
  const double span = m_nSpan, width = m_max - m_min;
  const int a = m_nArrow;
  int which = PART_LEFT;
  switch (m_nTracked) {
    case PART_LEFT:
      m_left = m_min + (p - a / 2) / span * width;
      // The left end stops at the right one instead of pushing it along.
      m_left = std::max(std::min(m_left, m_right), m_min);
      which = PART_LEFT;
      break;
    case PART_RIGHT: {
      const double before = m_right;
      m_right = m_min + (p - 3 * a / 2) / span * width;
      m_right = std::min(std::max(m_right, m_left), m_max);
      which = m_right != before ? PART_RIGHT : PART_LEFT;
      break;
    }
    default: {
      // The width is taken before either end changes, so the bar keeps it at the limits: 0.2..0.4
      // centred on 0.05 would start at -0.05 and becomes 0..0.2.
      const double w = m_right - m_left;
      const double c = (p - a) / span * width;
      m_left = m_min + c - w / 2;
      m_right = m_min + c + w / 2;
      if (m_left <= m_min) {
        m_left = m_min;
        m_right = m_min + w;
      }
      if (m_right >= m_max) {
        m_right = m_max;
        m_left = m_max - w;
      }
      which = PART_BAR;
      break;
    }
  }
  // Sent for every move of a drag with a valid mapping, even if a limit left the values unchanged.
  Notify(which);
  update();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (m_bTracking && e->button() == Qt::LeftButton) {
    m_bTracking = false;
    releaseMouse();
    update();
  }
  QWidget::mouseReleaseEvent(e);
}

// ------------------------------------------------------------------ keys

void CRangeSlider::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
  const bool shift = e->modifiers().testFlag(Qt::ShiftModifier);
  const int up = m_bHorizontal ? Qt::Key_Right : Qt::Key_Down;
  const int down = m_bHorizontal ? Qt::Key_Left : Qt::Key_Up;
  if (ctrl || (e->key() != up && e->key() != down)) {
    QWidget::keyPressEvent(e);
    return;
  }
  Relayout();
  if (!MappingValid()) return;
  // One key press moves by the value of one pixel. Both ends are first rounded to whole pixels, so
  // with a step of 2 a left end of 100.9 counts as pixel 50 and the Right key makes it 102.
  const double step = (m_max - m_min) / m_nSpan;
  if (step == 0) return;
  long l = long(std::trunc((m_left - m_min) / step + 0.5));
  long r = long(std::trunc((m_right - m_min) / step + 0.5));
  const long d = e->key() == up ? 1 : -1;
  r += d;
  if (!shift) l += d;  // Shift moves only the right end
  // A move that would leave the pixel scale or cross the ends is refused.
  if (l >= 0 && r <= m_nSpan && r >= l) {
    m_left = m_min + double(l) * step;
    m_right = m_min + double(r) * step;
  }
  Notify(shift ? PART_LEFT : PART_BAR);
  update();
}
