/*
 * Builds the MDI area's background brush from the look and the height, and keeps it fitted as the
 * area changes size. SubclassWindow puts an event filter on the area's viewport; each resize calls
 * Apply, which sets a new brush. OnEraseBkgnd paints the same background directly through a
 * painter.
 */
#include "common/BackgroudMainWnd.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>
#include <QRect>

#include <algorithm>

// Repaints the background brush when the area's visible part changes size
// (the gradient spans the whole height).
class CBackgroudMainWnd::Watcher : public QObject {
public:
  Watcher(CBackgroudMainWnd* owner, QObject* parent) : QObject(parent), m_owner(owner) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) m_owner->Apply();
    // The event is only observed; returning true would keep the resize from the viewport.
    return false;
  }

private:
  CBackgroudMainWnd* m_owner;
};

// The watcher belongs to the area and holds a plain pointer to this object, so it must go first.
// If the area has already deleted it, the QPointer is null and nothing happens.
CBackgroudMainWnd::~CBackgroudMainWnd() { delete m_watcher.data(); }

QColor CBackgroudMainWnd::DefaultTabColour() { return QColor(196, 218, 250); }

QBrush CBackgroudMainWnd::BackgroundBrush(int skinStyle, int h, const QColor& tabColour) {
  if (skinStyle != kGradientSkinStyle) return QBrush(QColor(50, 50, 50));
  // From the tab colour lightened by 30 at the top down to the tab colour.
  const auto up = [](int c) { return std::min(255, c + 30); };
  QLinearGradient g(0, 0, 0, std::max(1, h));
  // The default tab colour (196, 218, 250) gives (226, 248, 255) at the top, blue being capped at
  // 255.
  g.setColorAt(0.0, QColor(up(tabColour.red()), up(tabColour.green()), up(tabColour.blue())));
  g.setColorAt(1.0, tabColour);
  return QBrush(g);
}

BOOL CBackgroudMainWnd::OnEraseBkgnd(QPainter* dc, const QRect& rect, int skinStyle, const QColor& tabColour) {
  if (dc == nullptr) return TRUE;
  dc->save();
  // The brush's gradient starts at y = 0, so the origin moves to the rectangle's top.
  dc->translate(rect.topLeft());
  dc->fillRect(QRect(QPoint(0, 0), rect.size()), BackgroundBrush(skinStyle, rect.height(), tabColour));
  dc->restore();
  return TRUE;
}

void CBackgroudMainWnd::SubclassWindow(QMdiArea* area, int skinStyle) {
  delete m_watcher.data();
  m_area = area;
  m_nSkinStyle = skinStyle;
  if (area == nullptr) return;
  auto* watcher = new Watcher(this, area);
  area->viewport()->installEventFilter(watcher);
  m_watcher = watcher;
  Apply();
}

void CBackgroudMainWnd::SetSkinStyle(int skinStyle) {
  m_nSkinStyle = skinStyle;
  Apply();
}

void CBackgroudMainWnd::Apply() {
  if (!m_area) return;
  m_area->setBackground(BackgroundBrush(m_nSkinStyle, m_area->viewport()->height()));
}
