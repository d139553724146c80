/*
 * Links a widget to its document, passing paint events to OnDraw, updates to a repaint, and
 * commands on to the document.
 */
#include "framework/View.h"

#include "framework/ChildFrame.h"
#include "framework/Document.h"

#include <QPainter>

CView::CView(QWidget* parent) : QWidget(parent) {}

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

CMDIChildWnd* CView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(w)) return frame;
  return nullptr;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, long, void*) { update(); }

void CView::OnDraw(QPainter&) {}

// The document is asked only when the view's own handlers decline; without a document the command
// stays unhandled.
bool CView::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
  if (CCmdTarget::OnCmdMsg(id, code, ui)) return true;
  return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui);
}

void CView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnDraw(painter);
}
