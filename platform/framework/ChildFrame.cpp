/*
 * Ties one view to an MDI subwindow and passes commands, activation, titles and close requests
 * between the view, its document and the main frame. SetView supplies the view the rest depends
 * on. Without one, commands go straight to the frame's own table and closing asks nothing.
 */
#include "framework/ChildFrame.h"

#include "framework/Document.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Trace.h"
#include "framework/WindowTrace.h"
#include "framework/View.h"

#include <QCloseEvent>
#include <QMdiArea>

CMDIChildWnd::CMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
}

CMDIChildWnd::~CMDIChildWnd() {
  // The view goes first, while this frame still exists for it to detach from.
  if (m_pView) {
    CView* view = m_pView;
    // Cleared before the delete, so a call that comes back into this frame meanwhile finds no view
    // instead of a half-destroyed one.
    m_pView = nullptr;
    delete view;
  }
}

CDocument* CMDIChildWnd::GetActiveDocument() const { return m_pView ? m_pView->GetDocument() : nullptr; }

void CMDIChildWnd::SetView(CView* view) {
  m_pView = view;
  setWidget(view);
}

void CMDIChildWnd::SetFixedTitle(const QString& title) {
  m_strFixedTitle = title;
  OnUpdateFrameTitle();
}

void CMDIChildWnd::OnUpdateFrameTitle() {
  if (!m_strFixedTitle.isEmpty()) {
    setWindowTitle(m_strFixedTitle);
  } else if (CDocument* doc = GetActiveDocument()) {
    setWindowTitle(doc->GetTitle());
  }
}

void CMDIChildWnd::ActivateFrame() {
  show();
  if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
  if (m_bAlwaysMaximized && !isMaximized()) showMaximized();
}

void CMDIChildWnd::OnMDIActivate(bool bActivate) {
  if (m_pView) m_pView->OnActivateView(bActivate);
}

bool CMDIChildWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
  if (m_pView && m_pView->OnCmdMsg(id, code, ui)) return true;
  return CCmdTarget::OnCmdMsg(id, code, ui);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
  CDocument* doc = GetActiveDocument();
  // Only the document's last view asks about saving: with two views open, closing the first asks
  // nothing, closing the second does. A false answer keeps the window open.
  if (doc && doc->GetViews().size() == 1 && !doc->SaveModified()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

bool CMDIChildWnd::event(QEvent* event) {
  pel::traceTitleEvent(this, event, m_bShownOnce);
  // A new child title reaches the main frame's title only while this child is the active one.
  if (event->type() == QEvent::WindowTitleChange)
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(window()); main && main->MDIGetActive() == this)
      main->OnUpdateFrameTitle();
  return QMdiSubWindow::event(event);
}
