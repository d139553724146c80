#pragma once
// CMDIChildWnd: an MDI child window on the main frame's QMdiArea, showing one
// view. Its title follows the document's title unless the frame keeps a fixed
// title (SetFixedTitle: the image explorer's "Image Preview", for example).
#include "framework/CmdTarget.h"

#include <QMdiSubWindow>

class CView;
class CDocument;

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
public:
  explicit CMDIChildWnd(QWidget* parent = nullptr);
  ~CMDIChildWnd() override;

  CView* GetActiveView() const { return m_pView; }
  CDocument* GetActiveDocument() const;
  // Makes view this frame's view (the frame takes ownership of the widget).
  void SetView(CView* view);

  // A title that no document title replaces; empty returns to following the document.
  void SetFixedTitle(const QString& title);
  // Sets the window title from the fixed title or the document's title.
  virtual void OnUpdateFrameTitle();

  // A frame that is shown maximised whenever it becomes the current child
  // (ActivateFrame, its tab, the close of the window before it).
  void SetAlwaysMaximized(bool always) { m_bAlwaysMaximized = always; }
  bool IsAlwaysMaximized() const { return m_bAlwaysMaximized; }

  // Shows the frame (maximised when it always is) and makes it the current MDI child.
  virtual void ActivateFrame();
  // Called by the main frame when this frame becomes or stops being the current child.
  virtual void OnMDIActivate(bool bActivate);

  // The view's handlers (with its document's), then the frame's own.
  bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

private:
  CView* m_pView = nullptr;
  QString m_strFixedTitle;
  bool m_bShownOnce = false;
  bool m_bAlwaysMaximized = false;
};
