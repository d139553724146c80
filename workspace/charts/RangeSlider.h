#pragma once
// CRangeSlider: a control with two thumbs that selects a sub-range
// [left, right] of a value range [min, max] (doubles). It draws itself
// horizontally or vertically, follows the mouse with a pressed thumb or with
// the bar between the thumbs, moves with the arrow keys, and can shade a
// second range (the visual range) behind the bar.
//
// Every change reports itself through rangeChanged(which), emitted
// synchronously (a direct call into the parent's handler, like a sent
// message): 0 the left end, 1 the right end, 2 both (the bar or a key).
//
// Inverted mode (ASSUMPTION, kept from the control's contract): the values
// are stored negated; the setters negate and swap their arguments, and a
// reader negates and swaps min/max and left/right back.
//
// Geometry: arrow (thumb size along the axis) = 3/4 of the client's cross
// size, span = client length - 2 * arrow pixels represent [min, max]. With
// max == min or a span of 0 or less the control draws its thumbs at the
// start and ignores drags and keys.
#include <QRect>
#include <QWidget>

class CRangeSlider : public QWidget {
  Q_OBJECT

public:
  // A rectangle in the Windows convention: right and bottom exclusive.
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(const QPoint& p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    QPoint Centre() const { return QPoint((left + right) / 2, (top + bottom) / 2); }
  };
  // The parts a press can grab.
  enum Part : int { PART_LEFT = 0, PART_RIGHT = 1, PART_BAR = 2 };

  explicit CRangeSlider(QWidget* parent = nullptr);

  // min := the smaller, max := the larger (inverted: -larger, -smaller);
  // then the range is clamped into it and the control repainted.
  void SetMinMax(double a, double b);
  // left := a, right := b (inverted: -b, -a), not ordered; then clamped.
  void SetRange(double a, double b);
  // The shaded range, normalised into [min, max].
  void SetVisualMinMax(double a, double b);
  void SetVisualMode(bool on);
  void SetHorizontal(bool on);
  void SetInverted(bool on) { m_bInverted = on; }

  // The stored values (negated when inverted; see the header comment).
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  double GetLeft() const { return m_left; }
  double GetRight() const { return m_right; }
  double GetVisualMin() const { return m_visualMin; }
  double GetVisualMax() const { return m_visualMax; }
  bool IsInverted() const { return m_bInverted; }
  bool IsHorizontal() const { return m_bHorizontal; }
  bool IsVisualMode() const { return m_bVisualMode; }
  bool IsTracking() const { return m_bTracking; }
  int GetTrackedPart() const { return m_nTracked; }

  // The geometry for the current client size (what the next paint uses).
  int GetArrowSize() const { return m_nArrow; }
  int GetSpan() const { return m_nSpan; }
  Box GetLeftThumb() const { return m_rcLeft; }
  Box GetRightThumb() const { return m_rcRight; }
  // Pixel position of a value along the axis (0 .. span), 0 when the
  // mapping is undefined (max == min or span <= 0).
  int ValueToPixel(double value) const;
  // Recomputes arrow, span and the thumb rectangles from the client size.
  void Relayout();

  QSize sizeHint() const override { return QSize(246, 21); }

signals:
  void rangeChanged(int which);

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

private:
  // low := a, high := b; inverted: low := -b, high := -a.
  void StorePair(double a, double b, double& low, double& high) const;
  void ClampRange();
  void NormalizeVisualRange();
  void Notify(int which) { emit rangeChanged(which); }
  bool MappingValid() const { return m_max > m_min && m_nSpan > 0; }
  // A rectangle given along the axis (a) and across it (c), in client pixels.
  Box AxisBox(int a0, int c0, int a1, int c1) const;
  QPoint AxisPoint(int a, int c) const;

  double m_min = 0.0, m_max = 1.0;
  double m_left = 0.0, m_right = 1.0;
  double m_visualMin = 0.0, m_visualMax = 1.0;
  int m_nArrow = 10;
  bool m_bHorizontal = true;
  bool m_bVisualMode = false;
  bool m_bInverted = false;
  bool m_bTracking = false;
  int m_nTracked = PART_LEFT;
  Box m_rcLeft, m_rcRight;
  int m_nSpan = 0;
  QPoint m_grab;  // press point minus the centre of the grabbed part
};
