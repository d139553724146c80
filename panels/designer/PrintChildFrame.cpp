/*
 * Drops the system-menu hint at construction and maximises the window again after each base-class
 * activation.
 */
#include "panels/designer/PrintChildFrame.h"

CPrintChildFrame::CPrintChildFrame(QWidget* parent) : CMDIChildWnd(parent) {
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint);
  SetAlwaysMaximized(true);
}

// public virtual [base CMDIChildWnd]
void CPrintChildFrame::ActivateFrame() {
  CMDIChildWnd::ActivateFrame();
  showMaximized();
}
