#pragma once
// Owner-drawn controls of the panels: the colour button CColorBox, the
// named-colour list CColorPickerCB, the slider CCustomDrawSliderCtrl painted in
// shades of one colour, and the gradient push button CXPButton.
#include "base/WinTypes.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <array>

class QPainter;

struct NamedColor {
  COLORREF color;
  const char* name;
};

// COLORREF <-> QColor.
QColor ToQColor(COLORREF c);
COLORREF ToColorRef(const QColor& c);
// The colour with its HLS luminance changed by amount tenths of a percent of
// the 0..240 scale (scaled: relative to the colour's own luminance).
COLORREF ColorAdjustLuma(COLORREF colour, int amount);

class CColorBox : public QPushButton {
  Q_OBJECT
public:
  explicit CColorBox(QWidget* parent = nullptr);
  void SetColor(COLORREF colour);
  COLORREF GetColor() const { return m_color; }
  void SetPicking(bool on) { m_picking = on; }
  void SetDarkFrame(bool on) { m_darkFrame = on; }
  // The 16 custom colours the colour dialog offers (not owned; null: the
  // dialog's own). A confirmed dialog writes the user's custom colours back.
  void SetCustomColors(COLORREF* colours16) { m_custom = colours16; }
  // Opens the colour dialog with the current colour and the custom colours;
  // true (and colorChanged) when a different colour was confirmed.
  bool PickColor();

signals:
  // The operator confirmed a new colour (the parent's WM_USER+1).
  void colorChanged(COLORREF colour);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  COLORREF m_color = 0;
  bool m_picking = true;
  bool m_darkFrame = false;
  COLORREF* m_custom = nullptr;
};

class CColorPickerCB : public QComboBox {
  Q_OBJECT
public:
  static const std::array<NamedColor, 141>& Colors();
  explicit CColorPickerCB(QWidget* parent = nullptr);
  void FillColors();
  // Selects the first item of that colour; nothing when none has it.
  void SelectColor(COLORREF colour);
  COLORREF GetSelectedColor() const;
  // Draws one item in rect: the swatch from (left + 2, top + 2) to a quarter
  // of the width, framed in black, then the name from a quarter of the width.
  static void DrawItem(QPainter& painter, const QRect& rect, const QColor& colour, const QString& name,
                       const QPalette& palette, bool selected, bool enabled);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class CCustomDrawSliderCtrl : public QSlider {
  Q_OBJECT
public:
  explicit CCustomDrawSliderCtrl(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
  void SetBaseColor(COLORREF colour);
  COLORREF BaseColor() const { return m_base; }
  COLORREF Highlight() const { return m_highlight; }
  COLORREF MidShadow() const { return m_midShadow; }
  COLORREF Shadow() const { return m_shadow; }
  COLORREF DarkShadow() const { return m_darkShadow; }
  // While the thumb is dragged a tooltip above it shows the value (off by default).
  void SetValueTips(bool on) { m_valueTips = on; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void ShowValueTip();

  bool m_valueTips = false;
  COLORREF m_base = 0, m_highlight = 0, m_midShadow = 0, m_shadow = 0, m_darkShadow = 0;
};

class CXPButton : public QPushButton {
  Q_OBJECT
public:
  explicit CXPButton(const QString& text = {}, QWidget* parent = nullptr);
  bool IsHot() const { return m_hot; }
  // The colour of face brush i (0..63) in the given state.
  static QColor GradientColor(int i, bool hot, bool second);

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  bool m_hot = false;
};
