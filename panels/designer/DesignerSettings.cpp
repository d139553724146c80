/*
 * Turns profile integers into the designer's settings and back, and works out the size and margins
 * of the page in screen pixels. Read replaces unusable zoom, step, unit and grid values before
 * callers see them; Write stores everything but the grid size. The page comes from
 * DefaultPrinterPage, which asks Qt for the paper and its printable area and passes both to
 * PageFromPrinter, or takes FallbackPage when there is no printer or either area is empty.
 */
#include "panels/designer/DesignerSettings.h"

#include "framework/WinApp.h"
#include "printing/PrinterSetup.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

#include <algorithm>
#include <cmath>

namespace designer {

namespace {
const QString kSection = QStringLiteral("Application");
const QString kPageSection = QStringLiteral("Application2");

// A percentage stored as an unsigned number, as a factor.
double Percent(const CWinApp& app, const char* key, int def) {
  // A stored -1 becomes 4294967295 here and so 42949672.95 as a factor; Read's upper limit then
  // brings it to kZoomMax, not to kZoomMin.
  const unsigned stored = static_cast<unsigned>(app.GetProfileInt(kSection, QLatin1String(key), def));
  return stored * 0.01;
}
}  // namespace

QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The alpha channel is dropped; blue (0, 0, 255) gives 255 << 16 = 16711680.
uint32_t ToColorRef(const QColor& color) {
  return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

CDesignerSettings CDesignerSettings::Read(const CWinApp& app, int screenDpi) {
  CDesignerSettings s;
  const auto get = [&app](const char* key, int def) { return app.GetProfileInt(kSection, QLatin1String(key), def); };
  s.restraint = get("Restraint", 0);
  s.left = get("Left", 0);
  s.right = get("Right", 0);
  s.top = get("Top", 0);
  s.bottom = get("Bottom", 0);
  s.width = app.GetProfileInt(kPageSection, QStringLiteral("Width"), -1);
  s.height = app.GetProfileInt(kPageSection, QStringLiteral("Height"), -1);
  s.colorBg = static_cast<uint32_t>(get("ColorBg", 16777215));
  s.colorGrid = static_cast<uint32_t>(get("ColorGrid", 14606046));
  s.colorMargin = static_cast<uint32_t>(get("ColorMargin", 16711680));
  s.margin = get("Margin", 0);
  s.grid = get("Grid", 0);
  s.snap = get("Snap", 0);
  s.units = std::max(0, get("Units", 0));
  // Stored unsigned: a negative or damaged value would give an absurd zoom.
  s.zoom = std::clamp(Percent(app, "ZoomLevel", 100), kZoomMin, kZoomMax);
  const double step = Percent(app, "ZoomFactor", 1);
  // A step of zero would leave the zoom commands without effect, so it gives way to the default
  // step.
  s.zoomStep = step > 0 ? std::min(step, kZoomMax) : kDefaultZoomStep;
  const int defaultGrid = std::max(1, screenDpi / 6);
  s.gridSize = get("GridSize", defaultGrid);
  if (s.gridSize < 1) s.gridSize = defaultGrid;  // a grid of no size cannot be drawn
  return s;
}

void CDesignerSettings::Write(const CWinApp& app) const {
  const auto put = [&app](const char* key, int value) { app.WriteProfileInt(kSection, QLatin1String(key), value); };
  put("Restraint", restraint);
  put("Left", left);
  put("Right", right);
  put("Top", top);
  put("Bottom", bottom);
  put("Width", width);
  put("Height", height);
  put("ColorBg", static_cast<int>(colorBg));
  put("ColorGrid", static_cast<int>(colorGrid));
  put("ColorMargin", static_cast<int>(colorMargin));
  put("Margin", margin);
  put("Grid", grid);
  put("Snap", snap);
  // A step below 0.01 is stored as 0, which Read turns into kDefaultZoomStep.
  put("ZoomFactor", static_cast<int>(static_cast<unsigned>(zoomStep * 100)));
  put("ZoomLevel", static_cast<int>(static_cast<unsigned>(zoom * 100)));
  put("Units", units);
}

CPageSetup PageFromPrinter(QSize physical, QSize printable, QPoint offset, int printerDpi, int screenDpi) {
  CPageSetup page;
  if (printerDpi <= 0 || screenDpi <= 0) return FallbackPage(screenDpi > 0 ? screenDpi : 96);
  const double ratio = static_cast<double>(printerDpi) / screenDpi;
  // At 600 printer dpi and 96 screen dpi the ratio is 6.25, so paper 5100 dots wide becomes 816
  // pixels and an offset of 150 dots becomes 24.
  const auto t = [ratio](double v) { return static_cast<int>(std::trunc(v / ratio)); };
  page.size = QSize(t(physical.width()), t(physical.height()));
  page.left = t(offset.x());
  page.top = t(offset.y());
  // What the printable width and the left offset leave over: 5100 - 4800 - 150 = 150 dots, again
  // 24 pixels.
  page.right = t(physical.width() - printable.width() - offset.x());
  page.bottom = t(physical.height() - printable.height() - offset.y());
  return page;
}

CPageSetup FallbackPage(int screenDpi) {
  CPageSetup page;
  page.size = QSize(8 * screenDpi, 11 * screenDpi);
  return page;
}

CPageSetup DefaultPrinterPage(int screenDpi) {
  const QPrinterInfo info = resultprint::PrinterToUse();
  if (info.isNull()) return FallbackPage(screenDpi);
  QPrinter printer(info, QPrinter::HighResolution);
  const int dpi = printer.resolution();
  // The printable area: the paper less the printer's smallest margins.
  QPageLayout layout = printer.pageLayout();
  // In full-page mode the paint rectangle would equal the whole paper and every margin would come
  // out as 0.
  layout.setMode(QPageLayout::StandardMode);
  layout.setMargins(layout.minimumMargins());
  const QRect full = layout.fullRectPixels(dpi);
  const QRect paint = layout.paintRectPixels(dpi);
  if (full.isEmpty() || paint.isEmpty()) return FallbackPage(screenDpi);
  return PageFromPrinter(full.size(), paint.size(), paint.topLeft() - full.topLeft(), dpi, screenDpi);
}

}  // namespace designer
