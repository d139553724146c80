#pragma once
// CView: a window onto a document. A view IS a QWidget (the child frame shows
// it as its widget); a view that needs scroll bars or other widgets puts them
// inside itself with a layout. Commands reach the view first, then its
// document (see CmdTarget.h).
#include "framework/CmdTarget.h"

#include <QWidget>

class CDocument;
class CMDIChildWnd;
class QPainter;

class CView : public QWidget, public CCmdTarget {
public:
  explicit CView(QWidget* parent = nullptr);
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // The child frame that shows this view, or null.
  CMDIChildWnd* GetParentFrame() const;

  // Called once after the document was opened or created. Default: OnUpdate(nullptr, 0, nullptr).
  virtual void OnInitialUpdate();
  // Called by CDocument::UpdateAllViews. Default: repaint.
  virtual void OnUpdate(CView* pSender, long lHint, void* pHint);
  // Draws the view; called from paintEvent. Default: nothing.
  virtual void OnDraw(QPainter& painter);
  // The frame of this view became (or stopped being) the current MDI child.
  virtual void OnActivateView(bool bActivate) {}

  // This view's own handlers, then the document's.
  bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;

protected:
  void paintEvent(class QPaintEvent* event) override;

private:
  friend class CDocument;
  CDocument* m_pDocument = nullptr;
};
