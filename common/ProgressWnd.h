#pragma once
// The progress window of long operations (the hair-library import): a small
// top-most window whose bar is its message text, filled as the work goes on,
// with the percentage in the title and a "Close" button that hides it.
//
// CONTRACT: a modal progress window (the default) takes every mouse and key
// press, and every request to close, away from the program's other windows
// from creation until it is destroyed, also while it is hidden by "Close";
// so no command can run while PeekAndPump keeps the screen up to date.
#include "base/WinTypes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CSuperProgressCtrl;
class QPushButton;

class CProgressWnd : public QWidget {
  Q_OBJECT
public:
  // parent: the window to centre on and stay in front of; null: the
  // application's main window. Without either the object has no window and
  // SetPos and SetRange do nothing. fontFace empty: "Times New Roman"; the
  // text is drawn bold, fontHeight pixels high; empty text: "Progress...".
  CProgressWnd(QWidget* parent, const QString& title, const QString& text = {}, const QString& fontFace = {},
               int fontHeight = 36, bool modal = true);
  ~CProgressWnd() override;

  void SetRange(int lower, int upper, int step = 1);
  // Shows the window again if hidden and puts "<title> [<percent>%]" in its
  // title; returns the bar's previous position.
  int SetPos(int pos);
  // Lets the program redraw and handle waiting events (not after "Close").
  void PeekAndPump();
  // Hides the window for good and gives input back to the other windows.
  BOOL DestroyWindow();

  BOOL Cancelled() const { return m_bCancelled; }
  BOOL IsModal() const { return m_bModal; }
  bool HasWindow() const { return m_bHasWindow; }
  CSuperProgressCtrl* GetProgressCtrl() const { return m_wndProgress; }
  QPushButton* GetCancelButton() const { return m_CancelButton; }

signals:
  // "Close" was pressed.
  void cancelPressed();

private:
  class InputBlocker;
  bool Create(QWidget* parent, const QString& text, const QString& fontFace, int fontHeight);
  void OnCancel();

  BOOL m_bCancelled = FALSE;
  BOOL m_bModal = FALSE;
  int m_nPrevPos = 0;
  double m_nPrevPercent = 0.0;
  int m_nStep = 1, m_nMaxValue = 100, m_nMinValue = 0;
  CSuperProgressCtrl* m_wndProgress = nullptr;  // child
  QPushButton* m_CancelButton = nullptr;        // child
  QString m_strTitle = QStringLiteral("Progress");
  QString m_strCancelLabel = QStringLiteral("Close");
  QPointer<QWidget> m_pParent;
  bool m_bHasWindow = false;
  std::unique_ptr<InputBlocker> m_blocker;
};
