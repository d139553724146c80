// CMainFrame: where the floating Setup bar goes.
#include "app/MainFrm.h"

#include "app/MainFrmDocks.h"
#include "framework/ChildFrame.h"
#include "workspace/view/ProcessView.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int kInset = 8;
// A design window is never made shorter than this to leave room for the bar.
constexpr int kMinDesignHeight = 160;

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

bool MeetsAny(const QRect& r, const std::vector<QRect>& avoid) {
  return std::any_of(avoid.begin(), avoid.end(), [&](const QRect& a) { return !a.isEmpty() && a.intersects(r); });
}

// r moved (not resized, unless it is larger) to lie inside bounds.
QRect Inside(QRect r, const QRect& bounds) {
  if (bounds.isEmpty()) return r;
  r.setSize(r.size().boundedTo(bounds.size()));
  r.moveLeft(std::clamp(r.left(), bounds.left(), bounds.right() - r.width() + 1));
  r.moveTop(std::clamp(r.top(), bounds.top(), bounds.bottom() - r.height() + 1));
  return r;
}
}  // namespace

// public static
QRect CMainFrame::ChooseFloatingRect(const QRect& area, const QSize& size, const std::vector<QRect>& avoid,
                                     const QRect& bounds) {
  const QRect in = area.adjusted(kInset, kInset, -kInset, -kInset);
  const QPoint corners[] = {
      {in.right() - size.width() + 1, in.bottom() - size.height() + 1},
      {in.left(), in.bottom() - size.height() + 1},
      {in.right() - size.width() + 1, in.top()},
      {in.left(), in.top()},
  };
  for (const QPoint& at : corners) {
    const QRect r = Inside(QRect(at, size), bounds);
    if (!MeetsAny(r, avoid)) return r;
  }
  return Inside(QRect(corners[0], size), bounds);
}

// private: the picture of a design window as it is shown (global
// coordinates, cut to the visible part of its view); empty without one.
QRect CMainFrame::ShownPictureRect(CMDIChildWnd* child) const {
  auto* view = child ? dynamic_cast<CProcessView*>(child->GetActiveView()) : nullptr;
  if (!view || !view->GetCanvas()) return {};
  const QWidget* canvas = view->GetCanvas();
  const QRect photo = view->GetPhotoRect();
  if (photo.isEmpty()) return {};
  const QRect visible = QRect(canvas->mapToGlobal(photo.topLeft()), photo.size());
  const QWidget* port = canvas->parentWidget();  // the scroll area's viewport
  return port ? visible.intersected(GlobalRect(port)) : visible;
}

// private
void CMainFrame::DockSetupBarLeft() {
  m_wndSetupBar->setFloating(false);
  if (m_wndToolPanel && !m_wndToolPanel->isFloating() && dockWidgetArea(m_wndToolPanel) == Qt::LeftDockWidgetArea)
    splitDockWidget(m_wndToolPanel, m_wndSetupBar, Qt::Vertical);
  else
    addDockWidget(Qt::LeftDockWidgetArea, m_wndSetupBar);
  m_wndSetupBar->show();
}

// public
void CMainFrame::PlaceSetupBar(bool choose) {
  if (!m_wndSetupBar || !m_wndSetupBar->isFloating() || !isVisible()) return;
  QRect bounds = frameGeometry();
  if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    bounds = bounds.intersected(s->availableGeometry());
  bounds = bounds.intersected(GlobalRect(this));
  std::vector<QRect> panels;
  for (const QDockWidget* dock : {static_cast<const QDockWidget*>(m_wndResultBar),
                                  static_cast<const QDockWidget*>(m_wndToolPanel)})
    if (dock && dock->isVisible() && !dock->isFloating()) panels.push_back(GlobalRect(dock));
  const QRect now = m_wndSetupBar->frameGeometry();
  const bool fits = bounds.contains(now) && !MeetsAny(now, panels);
  if (!choose && fits) return;

  QMdiSubWindow* design = nullptr;
  CMDIChildWnd* maximised = nullptr;
  for (CMDIChildWnd* child : GetChildFrames())
    if (IsDesignFrame(child) && child->isVisible()) {
      if (child->isMaximized())
        maximised = child;
      else
        design = child;
      break;
    }
  const QRect area = GlobalRect(MDIClient()->viewport());
  const QSize size = m_wndSetupBar->size().expandedTo(m_wndSetupBar->minimumSizeHint());
  std::vector<QRect> avoid = panels;
  if (design) avoid.push_back(GlobalRect(design));
  if (maximised) {
    // The window fills the area: the bar may lie beside the picture, never on it.
    const QRect picture = ShownPictureRect(maximised);
    avoid.push_back(picture.isEmpty() ? area : picture);
  }
  const QRect place = ChooseFloatingRect(area, size, avoid, bounds);
  m_bPlaceSetupBar = false;
  if (maximised && MeetsAny(place, avoid)) {
    // No room beside the picture: the bar docks on the left, under the Tool
    // Panel, and the maximised window gives it the room.
    DockSetupBarLeft();
    return;
  }
  m_wndSetupBar->setGeometry(place);
  if (!design || !GlobalRect(design).intersects(place)) return;
  // No corner left the design window free: it ends above the bar (or, when
  // that would leave it too short, to the bar's left).
  const QRect d = GlobalRect(design);
  if (place.top() - kInset - d.top() >= kMinDesignHeight)
    design->resize(d.width(), place.top() - kInset - d.top());
  else if (place.left() - kInset > d.left())
    design->resize(place.left() - kInset - d.left(), d.height());
}
