/*
 * Implements a button that keeps its own checked, pressed and hover state and paints itself from
 * it. Mouse and key handlers update that state; a completed click or the space key ends in Act,
 * which changes the check state through SetCheck and then emits clicked. The icon rectangle is
 * computed by PlaceIcon, which has to run again whenever the icon, its alignment, the spacing or
 * the button's size changes, because paintEvent only reads the result.
 */
#include "common/TargetButton.h"

#include "common/AppIcons.h"
#include "framework/IconLook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

CxTargetButton::CxTargetButton(QWidget* parent) : QAbstractButton(parent) {
  // Without tracking, move events would arrive only while a mouse button is held, and
  // mouseMoveEvent could not set the hover state.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

CxTargetButton::CxTargetButton(const QString& text, QWidget* parent) : CxTargetButton(parent) { setText(text); }

// Each channel takes two parts of highlight and three of button: highlight 0 and button 240 give
// 144.
QColor CxTargetButton::PressedFace(const QPalette& palette) {
  const QColor h = palette.color(QPalette::Highlight), b = palette.color(QPalette::Button);
  // A light tint of the highlight colour, so the button's text stays readable on it.
  return QColor((h.red() * 2 + b.red() * 3) / 5, (h.green() * 2 + b.green() * 3) / 5, (h.blue() * 2 + b.blue() * 3) / 5);
}

void CxTargetButton::SetButtonStyle(int kind, bool pushLike, bool flat, Qt::Alignment textAlign, bool repaint) {
  // An unknown kind falls back to a push button, which always counts as push-like.
  m_nKind = kind == kCheck || kind == kRadio ? kind : kPush;
  m_bPushLike = m_nKind == kPush || pushLike;
  m_bIsFlat = flat;
  // The border is only switched off here; going back to a push-like style does not restore it,
  // which takes SetBorder.
  if (!m_bPushLike) m_bDrawBorder = false;
  m_textAlign = textAlign & Qt::AlignLeft ? Qt::AlignLeft : textAlign & Qt::AlignRight ? Qt::AlignRight : Qt::AlignHCenter;
  if (m_nKind == kPush) m_bChecked = FALSE;
  if (repaint) update();
}

void CxTargetButton::SetIcon(UINT normal, int align, UINT pressed, UINT hover) {
  m_icon = LoadAppIcon(normal);
  m_iconPressed = pressed ? LoadAppIcon(pressed) : QPixmap();
  m_iconHover = hover ? LoadAppIcon(hover) : QPixmap();
  m_nIconAlign = align == kIconLeft || align == kIconRight ? align : kIconCentre;
  PlaceIcon();
  update();
}

// The halves are integer divisions, so an icon 33 pixels wide gets a rectangle 32 wide. The
// rectangle gives the place of the icon and the limit of the text; paintEvent draws the icon
// unscaled.
void CxTargetButton::PlaceIcon() {
  if (m_icon.isNull()) {
    m_rcIcon = QRect();
    return;
  }
  // The icon's hot spot is its centre: the rectangle is twice the hot spot.
  const int iw = m_icon.width(), ih = m_icon.height(), hx = iw / 2, hy = ih / 2;
  const int w = width(), h = height();
  switch (m_nIconAlign) {
    case kIconLeft: m_rcIcon = QRect(m_nSpacing, std::max(0, h / 2 - hy), 2 * hx, 2 * hy); break;
    case kIconRight: m_rcIcon = QRect(w - iw - m_nSpacing, std::max(0, h / 2 - hy), 2 * hx, 2 * hy); break;
    // A centred icon ends at the middle of the button, leaving the lower half to the text. With
    // height 80 and an icon 32 high the top is 8 and the text starts at 40. On a low button the
    // top stops at 0.
    default: m_rcIcon = QRect(std::max(0, w / 2 - hx), std::max(0, h / 2 - ih), 2 * hx, 2 * hy); break;
  }
}

// The state lives in m_bChecked, not in the base class's checked property, so callers must ask
// GetCheck rather than isChecked.
void CxTargetButton::SetCheck(BOOL check) {
  if (m_nKind == kPush) {
    m_bChecked = FALSE;
    return;
  }
  m_bChecked = check ? TRUE : FALSE;
  // Only direct children of the same parent are searched; a radio button without a parent affects
  // no other. The others are cleared through OnUncheck rather than SetCheck, so the group is
  // walked once.
  if (m_bChecked && m_nKind == kRadio && parentWidget()) {
    for (CxTargetButton* other : parentWidget()->findChildren<CxTargetButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (other != this && other->m_nKind == kRadio && other->m_nGroup == m_nGroup) other->OnUncheck();
  }
  UpdateTooltip();
  update();
}

void CxTargetButton::OnUncheck() {
  if (!m_bChecked) return;
  m_bChecked = FALSE;
  UpdateTooltip();
  update();
}

void CxTargetButton::SetTooltipText(const QString& normal, const QString& checked) {
  m_tipNormal = normal;
  m_tipChecked = checked;
  UpdateTooltip();
}

void CxTargetButton::UpdateTooltip() {
  // The checked text is used only if there is one; otherwise the normal text serves both states.
  setToolTip(m_bChecked && !m_tipChecked.isEmpty() ? m_tipChecked : m_tipNormal);
}

// The state changes before the signal, so a slot reading GetCheck sees the new value. Acting on a
// radio button that is already checked leaves it checked but still emits.
void CxTargetButton::Act() {
  if (m_nKind == kCheck) SetCheck(!m_bChecked);
  else if (m_nKind == kRadio) SetCheck(TRUE);
  emit clicked(m_bChecked);
}

QSize CxTargetButton::sizeHint() const {
  const QFontMetrics fm(font());
  const int iconW = m_icon.isNull() ? 0 : m_icon.width() + m_nSpacing;
  // With text 60 wide, an icon of 32 and spacing 3 the width is 60 + 35 + 10 + 8 = 113. Short
  // texts get the minimum of 75 by 23.
  return QSize(std::max(75, fm.horizontalAdvance(text()) + iconW + 2 * (m_nSpacing + 2) + 8),
               std::max(23, std::max(fm.height(), m_icon.height()) + 8));
}

// ------------------------------------------------------------------ mouse and keys

void CxTargetButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractButton::mousePressEvent(event);
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  m_bPressed = true;
  update();
}

// The second press of a double click counts as a normal press, so two fast clicks toggle a check
// button twice.
void CxTargetButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CxTargetButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractButton::mouseReleaseEvent(event);
  // Read before the flag is cleared. Letting go outside the button cancels the click.
  const bool act = m_bPressed && rect().contains(event->position().toPoint());
  m_bPressed = false;
  update();
  // Acting comes last, when the button is already released, so a slot that opens a dialog does not
  // leave it looking pushed.
  if (act) Act();
}

void CxTargetButton::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    // While held, the pushed look follows whether the mouse is over the button.
    const bool over = rect().contains(event->position().toPoint());
    if (over != m_bPressed) {
      m_bPressed = over;
      update();
    }
    // Hover is left as it is during a drag; only the pushed look changes.
    return;
  }
  if (!m_bMouseOnButton) {
    m_bMouseOnButton = true;
    update();
  }
}

void CxTargetButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (!m_bMouseOnButton) {
    m_bMouseOnButton = true;
    update();
  }
}

void CxTargetButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_bMouseOnButton = false;
  update();
}

void CxTargetButton::keyPressEvent(QKeyEvent* event) {
  // Space acts on the press, and auto-repeat is left out so that holding the key toggles a check
  // button once. Other keys go straight to QWidget, past the base button's own key handling.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    Act();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CxTargetButton::keyReleaseEvent(QKeyEvent* event) {
  // The press has already acted; returning here keeps the event accepted, so the release does not
  // travel on to the parent.
  if (event->key() == Qt::Key_Space) return;
  QWidget::keyReleaseEvent(event);
}

void CxTargetButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  // Losing the focus in mid-press drops the pushed state, so a release that follows directly does
  // not act.
  if (m_bPressed) {
    if (mouseGrabber() == this) releaseMouse();
    m_bPressed = false;
    update();
  }
}

void CxTargetButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The right and centred positions, and the vertical one, depend on the current size.
  PlaceIcon();
}

// ------------------------------------------------------------------ drawing

namespace {

// At each corner of r inset by 3: a horizontal stroke of 4 pixels and a vertical one of 3.
void CornerMarks(QPainter& p, const QRect& outer, const QColor& colour, int extra = 0) {
  // Each unit of extra moves the marks one pixel outwards: 0 insets them by 3, 1 by 2.
  const QRect r = outer.adjusted(3 - extra, 3 - extra, -(3 - extra), -(3 - extra));
  p.setPen(QPen(colour, 1));
  const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  p.drawLine(l, t, l + 3, t);
  p.drawLine(l, t, l, t + 2);
  p.drawLine(rt - 3, t, rt, t);
  p.drawLine(rt, t, rt, t + 2);
  p.drawLine(l, b, l + 3, b);
  p.drawLine(l, b - 2, l, b);
  p.drawLine(rt - 3, b, rt, b);
  p.drawLine(rt, b - 2, rt, b);
}

// A 3D edge: raised (light top-left, dark bottom-right) or sunken.
void Edge(QPainter& p, const QRect& r, const QPalette& pal, bool raised) {
  const QColor tl = pal.color(raised ? QPalette::Light : QPalette::Dark);
  const QColor br = pal.color(raised ? QPalette::Dark : QPalette::Light);
  p.setPen(tl);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  // The second pair of strokes is drawn over the first, so the bottom-right colour owns the two
  // shared corners.
  p.setPen(br);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

void CxTargetButton::paintEvent(QPaintEvent*) {
  // Drawn into a pixmap of the whole button, then copied at once.
  QPixmap buffer(size() * devicePixelRatioF());
  buffer.setDevicePixelRatio(devicePixelRatioF());
  QPainter p(&buffer);
  const QPalette& pal = palette();
  const QRect r = rect();
  const QColor textColour = m_textColor.isValid() ? m_textColor : pal.color(QPalette::ButtonText);
  const bool pressedLook = m_bPressed || m_bChecked;
  bool cornersDrawn = false;
  QPixmap icon = m_icon;
  QPoint shift(0, 0);

  if (!isEnabled()) {
    p.fillRect(r, pal.color(QPalette::Button));
    // A disabled button derives its look from the normal icon; the pressed and hover icons play no
    // part.
    icon = pel::DisabledLook(m_icon);
    if (m_bDrawBorder && !m_bIsFlat) Edge(p, r.adjusted(0, 0, -1, -1), pal, true);
  } else if (pressedLook) {
    p.fillRect(r, PressedFace(pal));
    if (m_bMouseOnButton && m_bDrawCorners) {
      CornerMarks(p, r, textColour);
      cornersDrawn = true;
    }
    if (!m_iconPressed.isNull()) icon = m_iconPressed;
    // Icon and text move together by one pixel, as if pushed in. A check or radio button that is
    // not push-like stays still.
    if (m_bPushLike) shift = QPoint(1, 1);
    if (m_bDrawBorder) {
      if (m_bIsFlat) {
        p.setPen(pal.color(QPalette::Shadow));
        p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
      } else {
        Edge(p, r.adjusted(0, 0, -1, -1), pal, false);
      }
    }
  } else {
    if (m_bMouseOnButton) {
      p.fillRect(r, PressedFace(pal));
      if (m_bDrawCorners) {
        CornerMarks(p, r, textColour);
        cornersDrawn = true;
      }
      if (!m_iconHover.isNull()) icon = m_iconHover;
    } else {
      p.fillRect(r, pal.color(QPalette::Button));
    }
    // A flat button shows its border only under the mouse.
    if (m_bDrawBorder && (m_bMouseOnButton || !m_bIsFlat)) {
      // The default button gets two nested edges, a sunken one outside and a raised one inside it.
      if (m_bIsDefault) {
        Edge(p, r.adjusted(0, 0, -1, -1), pal, false);
        Edge(p, r.adjusted(1, 1, -2, -2), pal, true);
      } else {
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pal.color(QPalette::Shadow));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
      }
    }
  }
  // Focus is shown by the same corner marks. The second case is a pressed or checked button
  // without hover, whose marks go one pixel further out; under the mouse they are already drawn.
  if (hasFocus() && m_nSpacing > 0 && m_bDrawCorners) {
    if (!m_bMouseOnButton && !pressedLook) CornerMarks(p, r, pal.color(QPalette::ToolTipBase));
    else if (!cornersDrawn) CornerMarks(p, r, textColour, 1);
  }

  // Pressed and hover icons use the corner computed from the normal icon.
  if (!icon.isNull()) p.drawPixmap(m_rcIcon.topLeft() + shift, icon);

  // The text: the item less spacing + 2 at each side, past the icon (below it when centred).
  QRect textRect = r.adjusted(m_nSpacing + 2, 0, -(m_nSpacing + 2), 0);
  if (!m_icon.isNull()) {
    // Two pixels stay free beside the icon: with spacing 3 and a 32-pixel icon the rectangle ends
    // at 34 and the text starts at 37.
    if (m_nIconAlign == kIconLeft) textRect.setLeft(m_rcIcon.right() + 1 + 2);
    else if (m_nIconAlign == kIconRight) textRect.setRight(m_rcIcon.left() - 1 - 2);
    else textRect.setTop(m_rcIcon.bottom() + 1);
  }
  p.setFont(font());
  const int flags = int(m_textAlign | Qt::AlignVCenter | Qt::TextSingleLine);
  // Light text with a darker copy one pixel up and left gives the engraved look.
  if (!isEnabled()) {
    p.setPen(pal.color(QPalette::Light));
    p.drawText(textRect, flags, text());
    p.setPen(pal.color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect.translated(-1, -1), flags, text());
  } else {
    p.setPen(textColour);
    p.drawText(textRect.translated(shift), flags, text());
  }
  // Painting on the pixmap has to end before it is copied to the screen.
  p.end();
  QPainter screen(this);
  screen.drawPixmap(0, 0, buffer);
}
