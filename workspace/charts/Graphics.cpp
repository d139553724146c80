/*
 * Draws a chart's background, frame, axes, grid, legend and rotated text, and maps world values to
 * pixels. World range and margins are stored first; SetPlotRect then turns them and the chart area
 * into the plot box, axes box and scales that the drawing methods read. BeginDraw chooses the
 * painter, either the target or an off-screen image, and EndDraw copies the image back and drops
 * the painter. Outside that pair the drawing methods do nothing.
 */
#include "workspace/charts/Graphics.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Restores a painter's state when the scope ends.
class PainterState {
public:
  // A null painter is accepted and then nothing is saved or restored.
  explicit PainterState(QPainter* p) : m_p(p) {
    if (m_p) m_p->save();
  }
  ~PainterState() {
    if (m_p) m_p->restore();
  }
  PainterState(const PainterState&) = delete;
  PainterState& operator=(const PainterState&) = delete;

private:
  QPainter* m_p;
};

}  // namespace

// A COLORREF holds red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
CGraphics::CGraphics()
    : m_palette{0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x808080,
                0x008080, 0x800080, 0x808000, 0x000080, 0x008000, 0x800000, 0xC0C0C0, 0x00FFFF} {}

CGraphics::~CGraphics() = default;

// Only stores the range. The scales change at the next SetPlotRect, so call this before it.
void CGraphics::SetWorld(double xMin, double yMin, double xMax, double yMax) {
  m_xMin = xMin;
  m_yMin = yMin;
  m_xMax = xMax;
  m_yMax = yMax;
}

// Margins are fractions of the area, all measured from its left or top edge. In an area from 0 to
// 200, a right margin of 0.75 puts the plot's right edge at 200 - 200 * 0.25 = 150. They too take
// effect at the next SetPlotRect.
void CGraphics::SetMargins(double left, double top, double right, double bottom) {
  m_marginLeft = left;
  m_marginTop = top;
  m_marginRight = right;
  m_marginBottom = bottom;
}

void CGraphics::SetPlotRect(const QRect& area) {
  m_area = area;
  // The area in the Windows convention: right and bottom exclusive.
  const double l = area.left(), t = area.top(), r = area.left() + area.width(), b = area.top() + area.height();
  m_plotLeft = int(l + (r - l) * m_marginLeft);
  m_plotTop = int(t + (b - t) * m_marginTop);
  m_plotRight = int(r - (r - l) * (1 - m_marginRight));
  m_plotBottom = int(b - (b - t) * (1 - m_marginBottom));
  m_nLeftBand = 0;
  // The x labels and ticks need this strip below the axes box: a plot bottom of 180 puts the x
  // axis at 160.
  m_nBottomBand = 20;
  m_axesLeft = m_plotLeft;
  m_axesTop = m_plotTop;
  m_axesRight = m_plotRight;
  m_axesBottom = m_plotBottom - m_nBottomBand;
  m_axesWidth = m_axesRight - m_axesLeft;
  m_axesHeight = m_axesBottom - m_axesTop;
  // An axes box without width or height maps nothing: the scales stay finite.
  m_xScale = m_axesWidth != 0 ? (m_xMax - m_xMin) / m_axesWidth : 0.0;
  m_yScale = m_axesHeight != 0 ? (m_yMax - m_yMin) / m_axesHeight : 0.0;
  m_nSmallestSide = std::min(m_axesWidth, m_axesHeight);
}

// Makes the next BeginDraw paint straight onto the target. EndDraw clears that mode, so this call
// is needed before each direct drawing.
void CGraphics::SetDeviceScale(QPainter& target, const QRect& area) {
  m_bDirect = true;
  int resolution = 0;
  if (QPaintDevice* device = target.device()) {
    // A window's resolution is its screen's; a picture's or a printer's its own.
    auto* widget = dynamic_cast<QWidget*>(device);
    const QSize size = widget && widget->screen() ? widget->screen()->size() : QSize(device->width(), device->height());
    resolution = size.width() + size.height();
  }
  // A whole-number ratio: an area of 3000 x 1000 on a device of 1600 x 400 gives 4000 / 2000 = 2,
  // and DrawFrame then insets by 10 pixels.
  m_nDeviceScale = resolution > 0 ? (std::abs(area.height()) + std::abs(area.width())) / resolution : 0;
  SetPlotRect(area);
}

double CGraphics::WorldToX(double x) const {
  return m_xScale != 0 ? m_axesLeft + (x - m_xMin) / m_xScale : double(m_axesLeft);
}

// Screen y grows downwards, so the value is subtracted from the bottom edge; y min lands on the x
// axis.
double CGraphics::WorldToY(double y) const {
  return m_yScale != 0 ? m_axesBottom - (y - m_yMin) / m_yScale : double(m_axesBottom);
}

// ------------------------------------------------------------------ begin and end

void CGraphics::BeginDraw(QPainter& target) {
  if (m_bDirect || !m_bDoubleBuffer) {
    m_pDraw = &target;
  } else {
    // Only the chart area is drawn off screen and copied back, so the
    // target's other contents stay as they are.
    QRect clip = target.hasClipping() ? target.clipBoundingRect().toAlignedRect()
                                      : QRect(0, 0, target.device() ? target.device()->width() : 0,
                                              target.device() ? target.device()->height() : 0);
    clip &= m_area;
    m_clip = clip;
    if (clip.isEmpty()) {
      m_pDraw = &target;  // nothing of the chart is visible; draw through
    } else {
      m_pOffscreen = std::make_unique<QImage>(clip.size(), QImage::Format_ARGB32_Premultiplied);
      m_pOffscreen->fill(Qt::transparent);
      m_pOffscreenPainter = std::make_unique<QPainter>(m_pOffscreen.get());
      // Lets the drawing methods keep using target coordinates: with the clip at (100, 50), the
      // point (120, 60) lands on image pixel (20, 10).
      m_pOffscreenPainter->translate(-clip.topLeft());
      m_pDraw = m_pOffscreenPainter.get();
    }
  }
  m_pDraw->save();
  m_pDraw->setPen(QPen(Qt::black, 0));
  m_pDraw->setBrush(ToQColor(m_clrBackground));
  // The outline adds a pixel on the right and bottom, hence the size less one to stay inside the
  // area.
  if (m_area.width() > 0 && m_area.height() > 0)
    m_pDraw->drawRect(QRect(m_area.topLeft(), QSize(m_area.width() - 1, m_area.height() - 1)));
  m_pDraw->restore();
}

void CGraphics::EndDraw(QPainter& target) {
  if (m_bDirect) {
    m_bDirect = false;
    m_pDraw = nullptr;
    return;
  }
  if (m_pOffscreen) {
    // The painter has to finish before its image is drawn, and it is destroyed before the image it
    // paints on.
    m_pOffscreenPainter->end();
    target.drawImage(m_clip.topLeft(), *m_pOffscreen);
    m_pOffscreenPainter.reset();
    m_pOffscreen.reset();
  }
  m_pDraw = nullptr;
}

// ------------------------------------------------------------------ drawing

void CGraphics::DrawRect(int x1, int y1, int x2, int y2) {
  if (!m_pDraw) return;
  // A polyline is never filled, so the box leaves the content inside it alone whatever brush is
  // set.
  m_pDraw->drawPolyline(QPolygon({QPoint(x1, y1), QPoint(x1, y2), QPoint(x2, y2), QPoint(x2, y1), QPoint(x1, y1)}));
}

void CGraphics::DrawFrame(COLORREF colour, int width) {
  if (!m_pDraw) return;
  PainterState keep(m_pDraw);
  m_pDraw->setPen(QPen(ToQColor(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  const int inset = m_bDirect ? m_nDeviceScale * 5 : 5;
  DrawRect(m_plotLeft + inset, m_plotTop + inset, m_plotRight - inset, m_plotBottom - inset);
}

// Four percent of the shorter axes side, at least 10 pixels: a side of 500 gives 20, and 250 or
// less gives 10.
int CGraphics::AxisFontPixels() const { return std::max(10, int(m_nSmallestSide * 0.04)); }

QFont CGraphics::MakeFont(int pixels) const {
  QFont font(m_fontFace);
  font.setPixelSize(std::max(1, pixels));
  font.setWeight(QFont::Medium);  // 500
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setStyleStrategy(QFont::PreferQuality);
  return font;
}

void CGraphics::DrawAxes() {
  if (!m_pDraw) return;
  PainterState keep(m_pDraw);
  m_pDraw->setBackgroundMode(Qt::TransparentMode);
  m_pDraw->setPen(QPen(ToQColor(m_clrAxis), 0));
  DrawRect(m_axesLeft, m_axesTop, m_axesRight, m_axesBottom);
  m_pDraw->setFont(MakeFont(AxisFontPixels()));
  m_pDraw->setPen(QPen(ToQColor(m_clrText), 0));
  // TextOutRotated reads these two members: 0 puts the left or top of the text at the point, 1 its
  // centre, 2 its right or bottom. X labels are centred and hang below their point.
  m_nAlignH = 1;
  m_nAlignV = 0;
  DrawXAxis();
  m_nAlignH = 2;
  m_nAlignV = 1;
  DrawYAxis();
  // The logarithmic y axis is never switched on.
}

// Gives n + 1 ticks, both ends included; only major ones carry a label. With n = 20 every second
// tick is major, which makes 11 labels.
std::vector<CGraphics::Tick> CGraphics::XAxisTicks() const {
  std::vector<Tick> ticks;
  const int n = m_nXTicks;
  if (n < 1) return ticks;
  // Every (n / 10)-th tick is a major one; fewer than 10 ticks are all major.
  const int major = std::max(1, n / 10);
  const int band = m_nBottomBand;
  ticks.reserve(size_t(n) + 1);
  for (int i = 0; i <= n; ++i) {
    Tick t;
    // Each position is worked out from the full width, so rounding does not add up: tick 3 of 10
    // over 255 pixels is 765 / 10 = 76.
    t.x = m_axesLeft + int(long(m_axesWidth) * i / n);
    if (i % major == 0) {
      t.label = FormatNumber(m_nXLabelFormat, float(m_xMin + (m_xMax - m_xMin) * i / n));
      t.end = m_axesBottom + band / 7;
    } else {
      t.end = m_axesBottom + band / 14;
    }
    ticks.push_back(t);
  }
  return ticks;
}

void CGraphics::DrawXAxis() {
  if (!m_pDraw) return;
  const std::vector<Tick> ticks = XAxisTicks();
  const QPen textPen = m_pDraw->pen();
  for (size_t i = 0; i < ticks.size(); ++i) {
    const Tick& t = ticks[i];
    if (!t.label.isEmpty()) TextOutRotated(t.x, m_axesBottom + m_nBottomBand / 5, 0, t.label);
    // The first and last ticks get their label but no line, since the sides of the axes box stand
    // there.
    if (i > 0 && i + 1 < ticks.size()) {
      m_pDraw->setPen(QPen(ToQColor(m_clrAxis), 0));
      m_pDraw->drawLine(t.x, m_axesBottom, t.x, t.end);
      // The next label needs the text colour again.
      m_pDraw->setPen(textPen);
    }
  }
}

void CGraphics::DrawYAxis() {
  if (!m_pDraw) return;
  const int n = m_nYTicks;
  if (n < 1) return;
  const int major = std::max(1, n / 10);
  const QPen textPen = m_pDraw->pen();
  m_pDraw->setPen(QPen(ToQColor(m_clrAxis), 0));
  // From y max down to y min; the ticks run into the left label band, which
  // no plot box has, so they have no length. No labels.
  for (int i = 1; i < n; ++i) {
    const int y = m_axesTop + int(long(m_axesHeight) * i / n);
    const int from = m_axesLeft - (i % major == 0 ? m_nLeftBand / 10 : m_nLeftBand / 20);
    if (from != m_axesLeft) m_pDraw->drawLine(from, y, m_axesLeft, y);
  }
  m_pDraw->setPen(textPen);
}

void CGraphics::DrawGrid() {
  if (!m_pDraw) return;
  PainterState keep(m_pDraw);
  m_pDraw->setPen(QPen(ToQColor(m_clrGrid), 0, Qt::DotLine));
  // Only inner lines are drawn: 4 divisions give 3 lines. They stop one pixel short of the box, so
  // its border stays visible.
  for (int i = 1; i < m_nXGrid; ++i) {
    const int x = m_axesLeft + (m_axesRight - m_axesLeft) * i / m_nXGrid;
    m_pDraw->drawLine(x, m_axesTop + 1, x, m_axesBottom - 1);
  }
  for (int i = 1; i < m_nYGrid; ++i) {
    const int y = m_axesTop + (m_axesBottom - m_axesTop) * i / m_nYGrid;
    m_pDraw->drawLine(m_axesLeft + 1, y, m_axesRight - 1, y);
  }
}

void CGraphics::DrawLegend(COLORREF colour, int index, const QString& text) {
  if (!m_pDraw) return;
  // SetPlotRect makes both right edges equal, so b is 1: the sample line runs from 38 to 34 pixels
  // left of the edge and the text starts at 33. Entries are 30 pixels apart.
  const int b = (m_plotRight - m_axesRight) / 20 + 1;
  const int y = m_axesTop + index * 30;
  // The line with the painter's current pen (the curve's).
  m_pDraw->drawLine(m_axesRight + 2 * b - 40, y, m_axesRight + 6 * b - 40, y);
  PainterState keep(m_pDraw);
  m_pDraw->setBackgroundMode(Qt::TransparentMode);
  m_pDraw->setFont(MakeFont(20));
  m_pDraw->setPen(QPen(ToQColor(colour), 0));
  // The alignment members are not restored afterwards; whoever calls TextOutRotated next must set
  // its own.
  m_nAlignH = 0;
  m_nAlignV = 1;
  TextOutRotated(m_axesRight + 7 * b - 40, y, 0, text);
}

void CGraphics::TextOutRotated(int x, int y, int angle, const QString& text) {
  if (!m_pDraw) return;
  const QFontMetrics metrics(m_pDraw->font());
  const double cx = metrics.horizontalAdvance(text), cy = metrics.height();
  // The shift is along the text's own direction and is then turned with it. Centred text 40 wide
  // at x = 100 and angle 0 starts at 80.
  const double dx = -cx * m_nAlignH / 2, dy = -cy * m_nAlignV / 2;
  const double a = angle * M_PI / 180.0;
  const int tx = int(x + dx * std::cos(a) + dy * std::sin(a));
  const int ty = int(y - dx * std::sin(a) + dy * std::cos(a));
  // (tx, ty) is the text's top-left corner before turning.
  PainterState keep(m_pDraw);
  m_pDraw->translate(tx, ty);
  // Angles count counter-clockwise, while the painter turns clockwise.
  if (angle != 0) m_pDraw->rotate(-angle);
  // drawText expects the baseline, so the ascent moves the text's top to the origin.
  m_pDraw->drawText(0, metrics.ascent(), text);
}

// Format 0 rounds to a whole number, 1 to 4 give that many decimals, and other values give 5.
// Trailing zeros are then dropped: 2.5 with format 2 becomes "2.50" and then "2.5".
QString CGraphics::FormatNumber(int format, float value) {
  char work[64];
  if (format == 0) {
    std::snprintf(work, sizeof work, "%.f", double(value));
    return QString::fromLatin1(work);
  }
  const int decimals = format >= 1 && format <= 4 ? format : 5;
  std::snprintf(work, sizeof work, "%.*f", decimals, double(value));
  const double magnitude = std::fabs(double(value));
  if (magnitude > 0.99999) {
    // The rounded number with 12 significant digits in its shortest form.
    char shortest[64];
    std::snprintf(shortest, sizeof shortest, "%.12g", std::atof(work));
    QString s = QString::fromLatin1(shortest);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
  }
  // Zero is caught here, as stripping the zeros of "0.00" below would leave "0.".
  if (magnitude < 1e-10) return QStringLiteral("0");
  QString s = QString::fromLatin1(work);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  return s;  // a trailing point stays
}
