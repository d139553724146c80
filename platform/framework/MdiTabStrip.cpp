#include "framework/MdiTabStrip.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>


CMdiTabStrip::CMdiTabStrip(QMdiArea* area, QWidget* parent) : QTabBar(parent), m_area(area) {
  setDocumentMode(true);
  setExpanding(false);
  setElideMode(Qt::ElideRight);
  setDrawBase(true);
  connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { sync(); });
  // The window follows the highlighted tab whatever moved it (a click, the
  // wheel, a key), once the tab bar has settled which tab that is: activating
  // from tabBarClicked re-synced and scrolled the strip before the bar read
  // the tab under the mouse, which then got the highlight. sync() moves the
  // highlight with signals blocked, so this runs for the user's moves only.
  connect(this, &QTabBar::currentChanged, this, [this](int index) { activate(index); });
  // A click on the tab already highlighted still brings its window back.
  connect(this, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index == currentIndex()) activate(index);
  });
  m_viewport = area->viewport();
  m_viewport->installEventFilter(this);
  hide();
}

void CMdiTabStrip::activate(int index) {
  if (!m_area) return;
  if (QMdiSubWindow* w = windowAt(index)) {
    if (w->isMinimized()) w->showNormal();
    m_area->setActiveSubWindow(w);
  }
  // The highlight stays on the active window's tab, also when the window was
  // not activated.
  sync();
}

QMdiSubWindow* CMdiTabStrip::windowAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return tabData(index).value<QMdiSubWindow*>();
}

void CMdiTabStrip::sync() {
  if (!m_area) return;
  const auto windows = m_area->subWindowList(QMdiArea::CreationOrder);
  const QSignalBlocker block(this);
  while (count() > windows.size()) removeTab(count() - 1);
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* w = windows[i];
    w->removeEventFilter(this);
    w->installEventFilter(this);
    if (i >= count()) addTab(QString());
    setTabText(i, w->windowTitle());
    setTabIcon(i, w->windowIcon());
    setTabData(i, QVariant::fromValue(w));
    if (w == m_area->currentSubWindow()) setCurrentIndex(i);
  }
  setVisible(!windows.isEmpty());
}

bool CMdiTabStrip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
      sync();
      break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::Destroy:
      // The area may be half destroyed here: look at nothing but the pointer.
      if (watched == m_viewport) QTimer::singleShot(0, this, [this] { sync(); });
      break;
    default:
      break;
  }
  return QTabBar::eventFilter(watched, event);
}
