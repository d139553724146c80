#pragma once
// A text control that works as a link: underlined, a hand cursor, its colour
// telling whether the mouse is over it and whether it was visited; a click
// opens its address through the prompt service, or tells the parent instead.
#include "base/WinTypes.h"

#include <QLabel>
#include <QString>

class CMyHyperLink : public QLabel {
  Q_OBJECT
public:
  explicit CMyHyperLink(QWidget* parent = nullptr);
  explicit CMyHyperLink(const QString& text, QWidget* parent = nullptr);

  void SetURL(const QString& url);
  QString GetURL() const { return m_strURL; }
  // Colours of the link, of a visited link and of the link under the mouse.
  void SetColours(COLORREF link, COLORREF visited, COLORREF hover);
  void SetLinkColour(COLORREF colour);
  void SetVisitedColour(COLORREF colour);
  void SetHoverColour(COLORREF colour);
  COLORREF GetLinkColour() const { return m_crLinkColour; }
  COLORREF GetVisitedColour() const { return m_crVisitedColour; }
  COLORREF GetHoverColour() const { return m_crHoverColour; }
  void SetVisited(bool visited = true);
  bool GetVisited() const { return m_bVisited; }
  // With notify on, a click emits linkClicked(id) instead of opening the address.
  void SetNotifyParent(BOOL notify = TRUE) { m_bNotifyParent = notify; }
  void SetDlgCtrlID(int id) { m_nID = id; }
  int GetDlgCtrlID() const { return m_nID; }
  // The tooltip text changes only while the tooltip is enabled.
  void EnableToolTip(bool enable = true);
  void SetToolTipText(const QString& text);
  void SetToolTipColours(COLORREF text, COLORREF background);
  // The colour the text has now.
  COLORREF CurrentColour() const;

signals:
  void linkClicked(int id);

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void PreSubclassWindow();
  void UpdateColour();

  BOOL m_bNotifyParent = FALSE;
  bool m_bToolTip = false;
  bool m_bOverControl = false;
  bool m_bVisited = false;
  QString m_strToolTip;
  QString m_strURL;
  COLORREF m_crHoverColour = RGB(255, 0, 0);
  COLORREF m_crLinkColour = RGB(0, 0, 255);
  COLORREF m_crVisitedColour = RGB(5, 34, 143);
  COLORREF m_crTipText = RGB(0, 0, 0);
  COLORREF m_crTipBack = RGB(255, 255, 225);
  int m_nID = 0;
};
