#pragma once
// The page-layout designer's settings in the application's profile, and the
// page it edits.
//
// Every value is an integer of the profile. They are read from the section
// "Application", except the page size, which is read from "Application2";
// all are written to "Application" when the designer's window closes. So a
// page size saved on close is not used again: the page keeps following the
// printer unless someone puts a size into "Application2" by hand.
#include <QColor>
#include <QPoint>
#include <QSize>

#include <cstdint>

class CWinApp;

namespace designer {

inline constexpr double kZoomMin = 0.05;
inline constexpr double kZoomMax = 4.0;
inline constexpr double kDefaultZoomStep = 0.01;

// A COLORREF (0x00BBGGRR) as a colour and back.
QColor FromColorRef(uint32_t colorref);
uint32_t ToColorRef(const QColor& color);

struct CDesignerSettings {
  int restraint = 0;                         // Restraint
  int left = 0, top = 0, right = 0, bottom = 0;  // Left, Top, Right, Bottom (page margins)
  int width = -1, height = -1;               // Width, Height; -1 width: the printer's page
  uint32_t colorBg = 16777215;               // ColorBg, RGB(255, 255, 255)
  uint32_t colorGrid = 14606046;             // ColorGrid, RGB(222, 222, 222)
  uint32_t colorMargin = 16711680;           // ColorMargin, RGB(0, 0, 255)
  int margin = 0;                            // Margin: margins shown
  int grid = 0;                              // Grid: grid shown
  int snap = 0;                              // Snap: snapping on
  int units = 0;                             // Units: 0 pixels, 1 inches, 2 centimetres
  double zoom = 1.0;                         // ZoomLevel / 100, within [kZoomMin, kZoomMax]
  double zoomStep = kDefaultZoomStep;        // ZoomFactor / 100, above 0 and at most kZoomMax
  int gridSize = 16;                         // GridSize, screen dpi / 6 by default; read only

  // Reads the profile of app. screenDpi gives the default grid size.
  // ZoomLevel and ZoomFactor are stored as unsigned numbers: whatever they
  // hold, the zoom is kept within [kZoomMin, kZoomMax] and the step above 0;
  // a negative unit code reads as 0.
  static CDesignerSettings Read(const CWinApp& app, int screenDpi);
  // Writes, in this order, Restraint, Left, Right, Top, Bottom, Width,
  // Height, ColorBg, ColorGrid, ColorMargin, Margin, Grid, Snap, ZoomFactor,
  // ZoomLevel and Units to "Application". Zoom and step are written x 100,
  // truncated (a zoom of 1.15 is written as 114).
  void Write(const CWinApp& app) const;
};

// The editor's page in screen pixels and its margins.
struct CPageSetup {
  QSize size;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The page of a printer, in screen pixels: each printer measure divided by
// printer dpi / screen dpi and truncated. physical: the paper; printable:
// the area the printer can print on, at offset from the paper's corner.
CPageSetup PageFromPrinter(QSize physical, QSize printable, QPoint offset, int printerDpi, int screenDpi);
// No printer: an 8 x 11 inch page at screen resolution, margins 0.
CPageSetup FallbackPage(int screenDpi);
// The page of the printer the program prints on (the one chosen in Print
// Setup, else the system's default), or FallbackPage when there is none.
CPageSetup DefaultPrinterPage(int screenDpi);

}  // namespace designer
