#pragma once
// The rulers and the corner box that frame the page-layout editor: a
// horizontal ruler above it, a vertical ruler to its left and a box where the
// two meet, each kThickness pixels thick.
//
// A ruler shows scale marks in the chosen units at the editor's zoom, starts
// at the editor's scroll position and shows a small pointer at the mouse
// position. It only draws; the designer view feeds it from the editor's
// signals.
#include <QWidget>

class QPainter;

namespace rulers {
// Thickness of the rulers and side of the corner box, in pixels.
inline constexpr int kThickness = 24;
// A ruler's scale: pixels per major mark at zoom 1 and parts per major mark
// for a unit code (0 pixels, 1 inches, 2 centimetres) at dpi dots per inch;
// false for any other unit code (no scale is drawn).
bool ScaleOf(int units, int dpi, double* major, int* parts);
}  // namespace rulers

// What the two rulers share: the four values and their setters.
class CRulerBase : public QWidget {
public:
  int GetStartPos() const { return m_startPos; }
  int GetMeasurements() const { return m_units; }
  int GetPointerPos() const { return m_pointer; }
  double GetZoom() const { return m_zoom; }

  // Each: when the value differs, store it, hide the pointer and redraw at once.
  void SetStartPos(int startPos);
  void SetMeasurements(int units);
  void SetZoom(double zoom);
  // When the value differs, store it and redraw at once; -1 hides the pointer.
  void SetPointerPos(int pointer);

protected:
  explicit CRulerBase(QWidget* parent, bool horizontal);
  void paintEvent(QPaintEvent* event) override;
  // Draws the whole ruler onto painter over the client rectangle.
  void PaintRuler(QPainter& painter) const;

private:
  void ValueChanged();
  void DrawMajor(QPainter& painter, int p, int label, int dpi) const;

  const bool m_horizontal;
  int m_startPos = 0;   // the editor's scroll position in pixels
  int m_units = 1;      // 0 pixels, 1 inches, 2 centimetres; other values draw no scale
  int m_pointer = -1;   // mouse coordinate along the ruler; -1 hidden
  double m_zoom = 1.0;
};

class CHorzRuler : public CRulerBase {
public:
  explicit CHorzRuler(QWidget* parent = nullptr) : CRulerBase(parent, true) {}
};

class CVertRuler : public CRulerBase {
public:
  explicit CVertRuler(QWidget* parent = nullptr) : CRulerBase(parent, false) {}
};

// The box in the corner between the rulers. It keeps the units for its
// owner and does not draw them.
class CCornerBox : public QWidget {
public:
  explicit CCornerBox(QWidget* parent = nullptr);
  // Stores the units; no redraw.
  void SetMeasurements(int units) { m_units = units; }
  int GetMeasurements() const { return m_units; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_units = 1;
};
