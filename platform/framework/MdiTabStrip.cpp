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
  connect(this, &QTabBar::tabBarClicked, this, [this](int index) {
    if (QMdiSubWindow* w = windowAt(index)) {
      if (w->isMinimized()) w->showNormal();
      m_area->setActiveSubWindow(w);
    }
  });
  m_viewport = area->viewport();
  m_viewport->installEventFilter(this);
  hide();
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
