#pragma once
// A tab strip over a QMdiArea in sub-window mode: one tab per child window,
// in the order the windows were opened, kept in step with the current child:
// the highlighted tab is always the current child's.
// Unlike the area's own tabbed mode it leaves the children their sizes.
#include <QMdiArea>
#include <QPointer>
#include <QTabBar>

class QMdiSubWindow;

class CMdiTabStrip : public QTabBar {
public:
  CMdiTabStrip(QMdiArea* area, QWidget* parent);

  // The child window behind tab index, or null.
  QMdiSubWindow* windowAt(int index) const;
  // Re-reads the window list and titles (called on every change).
  void sync();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Makes the window behind tab index the current child.
  void activate(int index);

  QPointer<QMdiArea> m_area;
  QObject* m_viewport = nullptr;  // compared only: the area may be half destroyed
};
