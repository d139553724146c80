#pragma once
// The painter of the empty MDI area behind the child windows: with the
// program's "2003" look a vertical gradient of the panels' tab colour, else
// dark grey RGB(50,50,50).
#include "base/WinTypes.h"

#include <QBrush>
#include <QColor>
#include <QPointer>

class QMdiArea;
class QPainter;
class QRect;

class CBackgroudMainWnd {
public:
  CBackgroudMainWnd() = default;
  ~CBackgroudMainWnd();
  CBackgroudMainWnd(const CBackgroudMainWnd&) = delete;
  CBackgroudMainWnd& operator=(const CBackgroudMainWnd&) = delete;

  // The look whose background is the gradient.
  static constexpr int kGradientSkinStyle = 32770;

  // Paints the area's background (the whole of rect) for a look; returns TRUE.
  static BOOL OnEraseBkgnd(QPainter* dc, const QRect& rect, int skinStyle, const QColor& tabColour = DefaultTabColour());
  // The background as a brush for a widget of height h.
  static QBrush BackgroundBrush(int skinStyle, int h, const QColor& tabColour = DefaultTabColour());
  // The panels' tab colour of the "2003" look.
  static QColor DefaultTabColour();

  // Takes over the MDI area's background; SetSkinStyle paints it again.
  void SubclassWindow(QMdiArea* area, int skinStyle = kGradientSkinStyle);
  void SetSkinStyle(int skinStyle);
  int GetSkinStyle() const { return m_nSkinStyle; }

private:
  void Apply();
  QPointer<QMdiArea> m_area;
  int m_nSkinStyle = kGradientSkinStyle;
  class Watcher;
  QPointer<QObject> m_watcher;
};
