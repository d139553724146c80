#pragma once
// Notifications of the page-layout editor to the window that holds it. The
// editor sends them as Qt signals; these are their registered names, for code
// that routes them by name (the rulers, the measurement-units command).
//
//   UWM_HSCROLL, UWM_VSCROLL   scroll position in pixels
//   UWM_ZOOM                   zoom x 100
//   UWM_MOUSE                  the pointer's x and y, or "left" when it leaves
//   REPORT_EDITOR_MEASUREMENT  units: 0 pixels, 1 inches, 2 centimetres

inline constexpr char UWM_HSCROLL[] = "UWM_HSCROLL";
inline constexpr char UWM_VSCROLL[] = "UWM_VSCROLL";
inline constexpr char UWM_ZOOM[] = "UWM_ZOOM";
inline constexpr char UWM_MOUSE[] = "UWM_MOUSE";
inline constexpr char REPORT_EDITOR_MEASUREMENT[] = "REPORT_EDITOR_MEASUREMENT";
