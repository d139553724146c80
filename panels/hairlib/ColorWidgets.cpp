/*
 * Implements owner-drawn controls that take their colours as COLORREF values and convert them to
 * QColor only for painting and colour arithmetic. The colour button runs the program's colour
 * dialog and signals a confirmed change. The named-colour list stores each colour as item data,
 * and one drawing routine serves both its closed field and its popup rows. The slider derives its
 * shades from a single base colour through ColorAdjustLuma, and the push button computes its
 * gradient row by row from its hover, focus and pressed state.
 */
#include "panels/hairlib/ColorWidgets.h"

#include "framework/Prompt.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF ToColorRef(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

COLORREF ColorAdjustLuma(COLORREF colour, int amount) {
  // HLS on a 0..240 scale; a scaled change moves the luminance by amount/1000
  // of the distance to white (positive) or to black (negative).
  const QColor c = ToQColor(colour).toHsl();
  const double l = c.lightnessF() * 240.0;
  // A luminance of 100 with amount 500 becomes 100 + 140 * 0.5 = 170, and with -500 it becomes 50.
  // The clamp below catches amounts beyond 1000 either way.
  double nl = amount >= 0 ? l + (240.0 - l) * amount / 1000.0 : l + l * amount / 1000.0;
  nl = std::clamp(nl, 0.0, 240.0);
  // Greys have no hue and Qt reports it as negative; 0 serves instead, since at zero saturation
  // the hue has no effect.
  QColor out = QColor::fromHslF(c.hslHueF() < 0 ? 0.0f : c.hslHueF(), c.hslSaturationF(),
                                static_cast<float>(nl / 240.0));
  return ToColorRef(out.toRgb());
}

// ------------------------------------------------------------------ CColorBox

CColorBox::CColorBox(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, [this] {
    // The flag is read at each click, so SetPicking takes effect at once. It does not restrict
    // direct calls to PickColor.
    if (m_picking) PickColor();
  });
}

void CColorBox::SetColor(COLORREF colour) {
  m_color = colour;
  update();
}

bool CColorBox::PickColor() {
  // The colour dialog offers its custom colours for the whole program; this
  // box's go in before it opens and come back when the user confirms.
  if (m_custom)
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(m_custom[i]));
  std::uint32_t chosen = m_color;
  if (!pel::prompts().colorDialog(chosen)) return false;
  // Cancelling has already returned, leaving the caller's array as it was. The copy comes before
  // the comparison below, so edited custom colours are kept even when the chosen colour is the
  // current one. The array must hold 16 entries and outlive its use here.
  if (m_custom)
    for (int i = 0; i < 16; ++i) m_custom[i] = ToColorRef(QColorDialog::customColor(i));
  if (chosen == m_color) return false;
  // Stored before the signal, so a slot that calls GetColor sees the new colour. SetColor itself
  // emits nothing.
  SetColor(chosen);
  emit colorChanged(m_color);
  return true;
}

void CColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  const QRect r = rect();
  p.fillRect(r, face);
  // The frame line is drawn either way; without the dark frame it takes the face colour and blends
  // into the background.
  p.setPen(m_darkFrame ? palette().color(QPalette::Shadow) : face);
  p.drawRect(r.adjusted(2, 2, -3, -3));
  QStyleOptionButton frame;
  frame.initFrom(this);
  frame.rect = r.adjusted(3, 3, -3, -3);
  if (isDown()) frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &p, this);
  const QRect swatch = r.adjusted(5, 5, -5, -5);
  p.fillRect(swatch, ToQColor(m_color));
  if (!isEnabled()) {
    p.setPen(face);
    // The start of each row is shifted so that x + y is even for every point, which lays a
    // checkerboard of the face colour over the swatch of a disabled button.
    for (int y = swatch.top(); y <= swatch.bottom(); ++y)
      for (int x = swatch.left() + ((swatch.left() + y) & 1); x <= swatch.right(); x += 2) p.drawPoint(x, y);
  }
  if (!text().isEmpty()) {
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Disabled, QPalette::Text));
    const QRect t = isDown() ? r.translated(1, 1) : r;
    p.drawText(t, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, t.width()));
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

// -------------------------------------------------------------- CColorPickerCB

const std::array<NamedColor, 141>& CColorPickerCB::Colors() {
  // Built at the first call and shared by all lists. The included table must match the size of
  // 141: more entries do not compile, and fewer leave trailing entries with a null name.
  static const std::array<NamedColor, 141> table{{
#include "panels/hairlib/ColorTable.inc"
  }};
  return table;
}

namespace {
// The list's items drawn as the closed list draws its current one.
class ColorItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Relies on FillColors having stored the colour under Qt::UserRole, the default role of
    // addItem's data.
    CColorPickerCB::DrawItem(*painter, option.rect, ToQColor(index.data(Qt::UserRole).toUInt()),
                             index.data(Qt::DisplayRole).toString(), option.palette,
                             option.state.testFlag(QStyle::State_Selected), option.state.testFlag(QStyle::State_Enabled));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.height() + 4};
  }
};
}  // namespace

CColorPickerCB::CColorPickerCB(QWidget* parent) : QComboBox(parent) {
  // The combo box does not take ownership of a delegate; the parent given here deletes it.
  setItemDelegate(new ColorItemDelegate(this));
  // A name too long for the closed list shows whole in its tooltip.
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& name) { setToolTip(name); });
}

void CColorPickerCB::FillColors() {
  clear();
  for (const NamedColor& c : Colors()) addItem(QString::fromLatin1(c.name), QVariant::fromValue<uint>(c.color));
}

void CColorPickerCB::DrawItem(QPainter& p, const QRect& rect, const QColor& colour, const QString& name,
                              const QPalette& palette, bool selected, bool enabled) {
  // The popup's view shares one painter among its rows, so pen and brush changes must not leak
  // out.
  p.save();
  p.fillRect(rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
  const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
  const int quarter = rect.width() / 4;
  p.setPen(!enabled ? grey : selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
  // In a row 100 pixels wide the quarter is 25: the swatch covers offsets 2 to 24 and the name
  // starts at 27 with 73 pixels, beyond which it is elided.
  const QRect text(rect.left() + quarter + 2, rect.top() + 2, rect.width() - quarter - 2, rect.height() - 2);
  p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             p.fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
  const QRect swatch(QPoint(rect.left() + 2, rect.top() + 2), QPoint(rect.left() + quarter - 1, rect.bottom() - 2));
  p.fillRect(swatch, enabled ? colour : grey);
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(swatch.adjusted(0, 0, -1, -1));
  p.restore();
}

void CColorPickerCB::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The style draws an empty control; the current item is painted into the edit field by DrawItem
  // below. With no current item the field stays empty.
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, this);
  if (currentIndex() < 0) return;
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  DrawItem(p, field, ToQColor(GetSelectedColor()), currentText(), palette(), hasFocus(), isEnabled());
}

void CColorPickerCB::SelectColor(COLORREF colour) {
  // The search value is wrapped as uint, the same type FillColors stores, so that the two compare
  // equal.
  const int i = findData(QVariant::fromValue<uint>(colour));
  if (i >= 0) setCurrentIndex(i);
}

COLORREF CColorPickerCB::GetSelectedColor() const {
  // Without a selection the result is 0, which is also black; callers that must tell them apart
  // need currentIndex.
  return currentIndex() < 0 ? 0 : currentData().toUInt();
}

// -------------------------------------------------------- CCustomDrawSliderCtrl

CCustomDrawSliderCtrl::CCustomDrawSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
  SetBaseColor(RGB(0, 255, 0));
  connect(this, &QSlider::sliderPressed, this, &CCustomDrawSliderCtrl::ShowValueTip);
  connect(this, &QSlider::sliderMoved, this, &CCustomDrawSliderCtrl::ShowValueTip);
  connect(this, &QSlider::sliderReleased, this, [this] {
    // Hiding acts on the application's one tooltip, so with value tips off a tip of another widget
    // is left alone.
    if (m_valueTips) QToolTip::hideText();
  });
}

void CCustomDrawSliderCtrl::ShowValueTip() {
  if (!m_valueTips) return;
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  // Centred above the thumb, clear of the finger. The tooltip places itself
  // 2 pixels right of and 16 below the point it is given.
  const QString text = QString::number(sliderPosition());
  const QFontMetrics metrics(QToolTip::font());
  const QSize tip(metrics.horizontalAdvance(text) + 8, metrics.height() + 6);
  // For a thumb centred at x 50 with its top at 30 and a tip of 24 by 20, the point is (36, -8).
  // The tooltip's own shift moves it to (38, 8), so it ends 2 pixels above the thumb.
  const QPoint at(handle.center().x() - tip.width() / 2 - 2, handle.top() - tip.height() - 2 - 16);
  QToolTip::showText(mapToGlobal(at), text, this, QRect(), 60000);
}

void CCustomDrawSliderCtrl::SetBaseColor(COLORREF colour) {
  m_base = colour;
  // The shades are computed only here, so the base colour must change through this method.
  // Highlight goes halfway to white; the others go 21, 33.3 and 50 percent of the way to black.
  m_highlight = ColorAdjustLuma(colour, 500);
  m_midShadow = ColorAdjustLuma(colour, -210);
  m_shadow = ColorAdjustLuma(colour, -333);
  m_darkShadow = ColorAdjustLuma(colour, -500);
  update();
}

void CCustomDrawSliderCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(160, 190, 230));
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  // A sunken channel: mid shadow top and left, highlight bottom and right.
  const QRect ch = groove.adjusted(1, 1, -2, -2);
  p.setPen(ToQColor(m_midShadow));
  p.drawLine(ch.topLeft(), ch.topRight());
  p.drawLine(ch.topLeft(), ch.bottomLeft());
  p.setPen(ToQColor(m_highlight));
  p.drawLine(ch.bottomLeft(), ch.bottomRight());
  p.drawLine(ch.topRight(), ch.bottomRight());
  // The tick marks as the style draws them.
  if (tickPosition() != NoTicks) {
    QStyleOptionSlider ticks = opt;
    ticks.subControls = QStyle::SC_SliderTickmarks;
    ticks.activeSubControls = QStyle::SC_None;
    style()->drawComplexControl(QStyle::CC_Slider, &ticks, &p, this);
  }
  // The thumb: an ellipse in the base colour, checkered with the highlight while pressed.
  p.setRenderHint(QPainter::Antialiasing);
  // Antialiasing was switched on only after the channel and ticks, so it smooths the ellipse
  // without affecting them.
  p.setPen(ToQColor(m_shadow));
  if (isSliderDown()) {
    QPixmap pattern(8, 8);
    pattern.fill(ToQColor(m_base));
    QPainter pp(&pattern);
    for (int y = 0; y < 8; ++y)
      for (int x = (y & 1); x < 8; x += 2) pp.fillRect(x, y, 1, 1, ToQColor(m_highlight));
    pp.end();
    QBrush brush(pattern);
    // Anchors the checker to the thumb's position instead of the widget's origin; otherwise the
    // thumb would appear to slide across a fixed pattern.
    brush.setTransform(QTransform::fromTranslate(handle.right() % 8, handle.top() % 8));
    p.setBrush(brush);
  } else {
    p.setBrush(ToQColor(m_base));
  }
  p.drawEllipse(handle.adjusted(0, 0, -1, -1));
}

// ------------------------------------------------------------------ CXPButton

CXPButton::CXPButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Makes Qt repaint when the mouse enters or leaves; the m_hot flag that the painting reads is
  // kept by the two event handlers below.
  setAttribute(Qt::WA_Hover);
}

QColor CXPButton::GradientColor(int i, bool hot, bool second) {
  // Every state starts at white for i = 0 and darkens by integer division. At i = 63 a plain
  // button reaches (234, 234, 243), and a hot one with second set reaches (240, 240, 234), the
  // only state that turns yellowish instead of bluish.
  const int rg = hot ? 255 - i / 4 : 255 - i / 3;
  int b;
  if (!second)
    b = 255 - i / 5;
  else
    b = hot ? 255 - i / 3 : 255 - i / 4;
  return QColor(rg, rg, b);
}

void CXPButton::enterEvent(QEnterEvent* event) {
  m_hot = true;
  update();
  QPushButton::enterEvent(event);
}

void CXPButton::leaveEvent(QEvent* event) {
  m_hot = false;
  update();
  QPushButton::leaveEvent(event);
}

void CXPButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, palette().color(QPalette::Window));
  p.setPen(Qt::black);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  const bool focus = hasFocus();
  // Focused, pressed and default buttons share the second gradient.
  const bool second = focus || isDown() || isDefault();
  const QRect face = r.adjusted(2, 2, -2, -2);
  const int h = std::max(1, face.height());
  // Since y stays below h, the index 63 * y / h stays below 63: a face 21 pixels high ends at 60.
  for (int y = 0; y < face.height(); ++y)
    p.fillRect(face.left(), face.top() + y, face.width(), 1, GradientColor(63 * y / h, m_hot, second));
  if (focus || m_hot) {
    // Without focus this branch is reached only when hot, so hotPens is true exactly while the
    // mouse is over the button, and the hover colours win over the focus colours.
    const bool hotPens = m_hot || !focus;
    const int l = face.left(), t = face.top(), rr = face.right() + 1, b = face.bottom();
    auto line = [&](QColor c, int width, int x1, int y1, int x2, int y2) {
      p.setPen(QPen(c, width));
      p.drawLine(x1, y1, x2, y2);
    };
    line(hotPens ? QColor(250, 196, 88) : QColor(153, 198, 252), 3, l, b - 3, l, t + 2);
    line(hotPens ? QColor(251, 202, 106) : QColor(162, 189, 252), 3, rr - 1, b - 3, rr - 1, t + 2);
    line(hotPens ? QColor(252, 210, 121) : QColor(162, 201, 255), 2, l + 2, t, rr - 2, t);
    line(hotPens ? QColor(229, 151, 0) : QColor(162, 201, 255), 2, l + 2, b, rr - 2, b);
  }
  if (!text().isEmpty()) {
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(isDown() ? r.translated(1, 1) : r, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  }
}
