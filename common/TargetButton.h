#pragma once
// CxTargetButton: the owner-drawn icon button of the image-command dialogs and
// the histogram bar. A push, check or radio button with an icon (normal,
// pressed and hover ones), a hover look, corner marks and a tooltip whose text
// follows the checked state.
//
// Radio buttons form a group with the other radio CxTargetButtons of the same
// parent and group number: checking one unchecks the others.
// clicked(checked) is emitted when a click or the space key acts on the
// button (after a check button toggled or a radio button became checked);
// SetCheck emits nothing.
#include "base/WinTypes.h"

#include <QAbstractButton>
#include <QPixmap>

class CxTargetButton : public QAbstractButton {
public:
  enum Kind : int { kPush = 0, kCheck = 2, kRadio = 4 };
  enum IconAlign : int { kIconLeft = 256, kIconRight = 512, kIconCentre = 768 };

  explicit CxTargetButton(QWidget* parent = nullptr);
  CxTargetButton(const QString& text, QWidget* parent);

  // The button's style, as a window style would give it: kind, push-like
  // (else the button gets no border) and flat, and the text's horizontal
  // alignment (Qt::AlignLeft, Qt::AlignRight, else centred). A push button is
  // unchecked.
  void SetButtonStyle(int kind, bool pushLike, bool flat, Qt::Alignment textAlign = Qt::AlignHCenter,
                      bool repaint = true);
  // Loads the icons by number (0: the pressed and hover icons are the normal
  // one) and places the icon rectangle for the alignment.
  void SetIcon(UINT normal, int align = kIconCentre, UINT pressed = 0, UINT hover = 0);
  // BM_GETCHECK / BM_SETCHECK: a push button stays unchecked; a radio button
  // that becomes checked unchecks the rest of its group.
  BOOL GetCheck() const { return m_bChecked; }
  void SetCheck(BOOL check);
  // Tooltip texts: shown when unchecked, and when checked (empty: the first).
  void SetTooltipText(const QString& normal, const QString& checked = QString());
  void SetGroup(int group) { m_nGroup = group; }
  int GetGroup() const { return m_nGroup; }
  void DrawCorners(bool on) { m_bDrawCorners = on; update(); }
  void SetFlat(bool on) { m_bIsFlat = on; update(); }
  void SetBorder(bool on) { m_bDrawBorder = on; update(); }
  void SetDefault(bool on) { m_bIsDefault = on; update(); }
  void SetTextColor(const QColor& colour) { m_textColor = colour; update(); }
  void SetSpacing(int spacing) { m_nSpacing = spacing; PlaceIcon(); update(); }

  int GetKind() const { return m_nKind; }
  bool IsPushLike() const { return m_bPushLike; }
  bool IsFlat() const { return m_bIsFlat; }
  bool HasBorder() const { return m_bDrawBorder; }
  bool IsHovering() const { return m_bMouseOnButton; }
  bool IsPressed() const { return m_bPressed; }
  QRect IconRect() const { return m_rcIcon; }
  int IconAlign() const { return m_nIconAlign; }
  Qt::Alignment TextAlign() const { return m_textAlign; }
  const QPixmap& NormalIcon() const { return m_icon; }
  // The background of a pressed or checked button, and of a hovered one.
  static QColor PressedFace(const QPalette& palette);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // The group's other radio buttons' message: unchecks this one.
  void OnUncheck();
  // What a click or the space key does: toggle a check button, check a radio.
  void Act();
  void PlaceIcon();
  void UpdateTooltip();

  int m_nKind = kPush;
  BOOL m_bChecked = FALSE;
  bool m_bPushLike = true;
  bool m_bIsFlat = false;
  bool m_bDrawBorder = true;
  bool m_bDrawCorners = true;
  bool m_bMouseOnButton = false;
  bool m_bPressed = false;
  bool m_bIsDefault = false;
  Qt::Alignment m_textAlign = Qt::AlignHCenter;
  QColor m_textColor;  // invalid: the palette's button text
  int m_nSpacing = 3;
  int m_nIconAlign = kIconCentre;
  int m_nGroup = 0;
  QRect m_rcIcon;
  QPixmap m_icon, m_iconPressed, m_iconHover;  // pressed and hover null: the normal icon
  QString m_tipNormal, m_tipChecked;
};
