#pragma once
// CGraphics: draws a two-dimensional chart into a painter: the chart area, a
// plot box inside it given by margin fractions, a frame, an axes box with
// tick marks and number labels on the x axis, a dotted grid and legend
// entries. World coordinates (the x and y ranges) map to pixels of the axes
// box. It draws through an off-screen picture (double buffering) or straight
// into the target.
//
// Use: set the world window, then SetDeviceScale or SetPlotRect(area),
// BeginDraw(target), the Draw* calls, EndDraw(target). Between BeginDraw and
// EndDraw the chart draws with Painter(); the target painter must outlive
// EndDraw.
//
// Colours are COLORREF values (0x00BBGGRR).
#include "base/WinTypes.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class CGraphics {
public:
  CGraphics();
  virtual ~CGraphics();
  CGraphics(const CGraphics&) = delete;
  CGraphics& operator=(const CGraphics&) = delete;

  // The world window (set before SetPlotRect).
  void SetWorld(double xMin, double yMin, double xMax, double yMax);
  void SetMargins(double left, double top, double right, double bottom);
  // Chart area := area; computes the plot box, the axes box and the scales.
  void SetPlotRect(const QRect& area);
  // Draws straight into the target from now to the next EndDraw; the device
  // scale is (area height + area width) / (device width + device height), in
  // whole numbers (0 for any area smaller than the device); then SetPlotRect.
  void SetDeviceScale(QPainter& target, const QRect& area);
  // Chooses the painter to draw with and fills the chart area with the
  // background colour inside a one-pixel black border.
  void BeginDraw(QPainter& target);
  // Copies the off-screen picture to the target and frees it, or ends direct drawing.
  void EndDraw(QPainter& target);
  void SetDoubleBuffering(bool on) { m_bDoubleBuffer = on; }

  // An outline of the given colour and width around the plot box, inset by
  // 5 pixels (5 x device scale when drawing direct).
  void DrawFrame(COLORREF colour, int width);
  // The axes box, then the x axis with ticks and labels (and the y axis).
  void DrawAxes();
  virtual void DrawGrid();
  virtual void DrawLegend(COLORREF colour, int index, const QString& text);
  // The text of a label: format 0 "%.f"; 1..4 that many decimals, any other
  // 5, then shortened (see the definition).
  static QString FormatNumber(int format, float value);
  // Text anchored at (x, y) by the current alignment, turned by angle degrees.
  void TextOutRotated(int x, int y, int angle, const QString& text);
  // The outline through (x1, y1), (x1, y2), (x2, y2), (x2, y1) with the current pen.
  void DrawRect(int x1, int y1, int x2, int y2);

  // One tick of the x axis: its position, where the tick line ends and its
  // label (empty for a minor tick).
  struct Tick {
    int x = 0;
    int end = 0;
    QString label;
  };
  // The ticks DrawXAxis draws, from the left. A tick count below 1 gives
  // none; below 10 every tick is a major one.
  std::vector<Tick> XAxisTicks() const;

  // World to pixel of the axes box.
  double WorldToX(double x) const;
  double WorldToY(double y) const;

  // Read-outs for the chart's users (and tests).
  QRect GetPlotBox() const { return QRect(QPoint(m_plotLeft, m_plotTop), QPoint(m_plotRight - 1, m_plotBottom - 1)); }
  QRect GetAxesBox() const { return QRect(m_axesLeft, m_axesTop, m_axesWidth, m_axesHeight); }
  int GetSmallestSide() const { return m_nSmallestSide; }
  int GetDeviceScale() const { return m_nDeviceScale; }
  bool IsDirect() const { return m_bDirect; }
  bool HasOffscreen() const { return m_pOffscreen != nullptr; }
  double GetXScale() const { return m_xScale; }
  double GetYScale() const { return m_yScale; }
  // The axis font's pixel height (at least 10).
  int AxisFontPixels() const;
  COLORREF GetPaletteColour(int i) const { return m_palette[size_t(i) & 15]; }
  void SetTickCounts(int x, int y) {
    m_nXTicks = x;
    m_nYTicks = y;
  }
  void SetGridLines(int x, int y) {
    m_nXGrid = x;
    m_nYGrid = y;
  }

protected:
  virtual void DrawXAxis();
  virtual void DrawYAxis();
  // The painter of the drawing in progress (null outside BeginDraw/EndDraw).
  QPainter* Painter() const { return m_pDraw; }
  QFont MakeFont(int pixels) const;

  // Alignment used by TextOutRotated: 0 left/top, 1 centre, 2 right/bottom.
  int m_nAlignH = 0;
  int m_nAlignV = 0;

  bool m_bDoubleBuffer = true;
  bool m_bDirect = false;
  int m_nDeviceScale = 8;
  std::array<COLORREF, 16> m_palette;
  double m_xScale = 1.0, m_yScale = 1.0;
  double m_xMin = 0, m_yMin = 0, m_xMax = 1, m_yMax = 1;
  double m_marginLeft = 0, m_marginTop = 0, m_marginRight = 1.0, m_marginBottom = 1.0;
  QString m_fontFace = QStringLiteral("Ariel");
  COLORREF m_clrBackground = 0xFFFFFF, m_clrGrid = 0xC0C0C0, m_clrAxis = 0x000000, m_clrText = 0xFF0000;
  int m_nSmallestSide = 0;
  int m_nXLabelFormat = 0, m_nYLabelFormat = 0;
  bool m_bLogY = false;  // never switched on
  int m_nLeftBand = 0, m_nBottomBand = 20;
  int m_plotLeft = 0, m_plotTop = 0, m_plotRight = 0, m_plotBottom = 0;
  int m_axesLeft = 0, m_axesRight = 0, m_axesTop = 0, m_axesBottom = 0, m_axesWidth = 0, m_axesHeight = 0;
  QRect m_area;
  QRect m_clip;
  int m_nXTicks = 50, m_nYTicks = 50;
  int m_nXGrid = 10, m_nYGrid = 10;

private:
  QPainter* m_pDraw = nullptr;          // the painter drawn with
  std::unique_ptr<QImage> m_pOffscreen;  // double buffering: the off-screen picture
  std::unique_ptr<QPainter> m_pOffscreenPainter;
};

// A linear chart of curves y(x) with values of type T.
template <class T>
class CLinear : public CGraphics {
public:
  // A polyline through the n points (x[i], y[i]) with a solid pen of the colour.
  virtual void Lines(const T* x, const T* y, int n, COLORREF colour) {
    QPainter* p = Painter();
    if (!p || n <= 0 || !x || !y) return;
    QPolygonF line;
    line.reserve(n);
    for (int i = 0; i < n; ++i) line << QPointF(WorldToX(double(x[i])), WorldToY(double(y[i])));
    p->save();
    p->setPen(QPen(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), 0, Qt::SolidLine));
    p->drawPolyline(line);
    p->restore();
  }
  // A legend entry numbered index with the caption, drawn with the curve's pen.
  virtual void Legend(COLORREF colour, int index, const QString& caption) {
    QPainter* p = Painter();
    if (!p) return;
    p->save();
    p->setPen(QPen(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), 0, Qt::SolidLine));
    DrawLegend(colour, index, caption);
    p->restore();
  }
};
