#pragma once
// Pictures the program's windows load by number, drawn in code.
#include "base/WinTypes.h"

#include <QImage>

// The start-up splash: 360 x 280, a rounded card on the see-through colour
// RGB(255,0,254), with a light band at (0, 250)-(360, 275) for the status line.
constexpr UINT IDB_SPLASH = 237;
constexpr COLORREF kSplashKeyColour = RGB(255, 0, 254);

// The picture with that number, or a null picture when there is none.
QImage LoadAppBitmap(UINT id);
