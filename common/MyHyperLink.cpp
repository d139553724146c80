/*
 * Turns a label into a clickable link whose look follows two flags, hovered and visited. Both
 * constructors run PreSubclassWindow for the fixed styling. Mouse events and setters change the
 * flags or colours, then call UpdateColour, which writes the colour chosen by CurrentColour into
 * the palette. A left click either emits a signal or opens the stored address, and then marks the
 * link visited.
 */
#include "common/MyHyperLink.h"

#include "framework/Prompt.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>

namespace {
QString css(COLORREF c) { return QStringLiteral("rgb(%1,%2,%3)").arg(GetRValue(c)).arg(GetGValue(c)).arg(GetBValue(c)); }
}  // namespace

CMyHyperLink::CMyHyperLink(QWidget* parent) : QLabel(parent) { PreSubclassWindow(); }

CMyHyperLink::CMyHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) { PreSubclassWindow(); }

void CMyHyperLink::PreSubclassWindow() {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  // Markup characters in the text are shown literally instead of being read as rich text.
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_Hover);
  UpdateColour();
}

void CMyHyperLink::SetURL(const QString& url) { m_strURL = url; }

void CMyHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover) {
  m_crLinkColour = link;
  m_crVisitedColour = visited;
  m_crHoverColour = hover;
  UpdateColour();
}

void CMyHyperLink::SetLinkColour(COLORREF colour) { SetColours(colour, m_crVisitedColour, m_crHoverColour); }
void CMyHyperLink::SetVisitedColour(COLORREF colour) { SetColours(m_crLinkColour, colour, m_crHoverColour); }
void CMyHyperLink::SetHoverColour(COLORREF colour) { SetColours(m_crLinkColour, m_crVisitedColour, colour); }

void CMyHyperLink::SetVisited(bool visited) {
  m_bVisited = visited;
  UpdateColour();
}

void CMyHyperLink::EnableToolTip(bool enable) {
  m_bToolTip = enable;
  // Disabling clears only the shown tip; m_strToolTip is kept, so enabling again brings it back.
  setToolTip(enable ? m_strToolTip : QString());
}

void CMyHyperLink::SetToolTipText(const QString& text) {
  // Text given while disabled is dropped, not stored for later, so call EnableToolTip first.
  if (!m_bToolTip) return;
  m_strToolTip = text;
  setToolTip(text);
}

void CMyHyperLink::SetToolTipColours(COLORREF text, COLORREF background) {
  m_crTipText = text;
  m_crTipBack = background;
  setStyleSheet(QStringLiteral("QToolTip { color: %1; background-color: %2; }").arg(css(text), css(background)));
}

COLORREF CMyHyperLink::CurrentColour() const {
  // Visited wins over hover: with the default colours an unvisited link turns red under the mouse,
  // while a visited one keeps RGB(5, 34, 143).
  if (m_bOverControl) return m_bVisited ? m_crVisitedColour : m_crHoverColour;
  return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

void CMyHyperLink::UpdateColour() {
  const COLORREF c = CurrentColour();
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  setPalette(pal);
  update();
}

void CMyHyperLink::enterEvent(QEnterEvent* event) {
  m_bOverControl = true;
  UpdateColour();
  QLabel::enterEvent(event);
}

void CMyHyperLink::leaveEvent(QEvent* event) {
  m_bOverControl = false;
  UpdateColour();
  QLabel::leaveEvent(event);
}

void CMyHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the label cancels the click, so the user can press, drag away and let go.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  if (m_bNotifyParent) {
    emit linkClicked(m_nID);
  } else {
    pel::prompts().shellOpen("open", m_strURL.toStdString());
  }
  // Runs for both the signal and the opened address, whatever came of either.
  SetVisited(true);
}
