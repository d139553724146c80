#pragma once
// The contents of the floating "Setup" bar: the settings of the paint tools
// and of the hair layer's rotation, with a live preview of one brush stamp.
// The design documents read the record at every stroke (GetToolSettings);
// nothing is pushed to them.
#include "base/WinTypes.h"
#include "imagekit/CxImage.h"
#include "workspace/DesignHost.h"

#include <QRect>
#include <QWidget>

#include <array>

class CCustomDrawSliderCtrl;
class CColorBox;
class QLabel;
class QLineEdit;

class CToolSetupFormView : public QWidget {
public:
  // The trackbars, by their dialog ids.
  enum Slider { kSize = 0, kStrength, kStep, kHidden, kCutSize, kSliderCount };
  static constexpr int kPreviewSize = 120;
  static constexpr COLORREF kBackground = 0xE6BEA0;

  explicit CToolSetupFormView(QWidget* parent = nullptr);

  // Ranges, positions, ticks, page sizes and colours of the trackbars, the
  // colour box's red; then ReadControls and UpdatePreview.
  void InitControls();
  // The controls into the record, then ShowValues.
  void ReadControls();
  // Fields 0, 1, 2 and 5 as "%d" into their read-only edits.
  void ShowValues();
  // 120 x 120 white with one soft-brush stamp of the record's colour, size and
  // strength at (60, 60); repaints the preview rectangle.
  void UpdatePreview();
  // The colour box reported a new colour: it goes into field 6 (and the preview).
  void OnColorChanged(COLORREF colour);
  // A colour from outside (the picker, the paint-colour dialog): the colour
  // box shows it and the record takes it.
  void SetPaintColor(COLORREF colour);

  const tagTOOL_SETTINGS& GetToolSettings() const { return m_settings; }
  // (5, 100) to (right - 5, 100 + preview height), fitted to the preview's
  // aspect ratio and centred.
  QRect GetPreviewRect() const;
  const CxImage& GetPreview() const { return m_preview; }

  CCustomDrawSliderCtrl* GetSlider(Slider s) const { return m_sliders[s]; }
  CColorBox* GetColorBox() const { return m_pColorBox; }
  // The value edits of size, strength, step and cut size.
  QLineEdit* GetValueEdit(int field) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Layout();

  std::array<CCustomDrawSliderCtrl*, kSliderCount> m_sliders{};
  std::array<QLineEdit*, 4> m_edits{};  // size, strength, step, cut size
  std::array<QLabel*, 3> m_captions{};
  std::array<QLabel*, 5> m_labels{};  // "Paint Color", "Size", "Strength", "Step", "Size"
  CColorBox* m_pColorBox = nullptr;
  CxImage m_preview;
  tagTOOL_SETTINGS m_settings;
  int m_nHeight = 0;
  int m_nPreviewTop = 100;
};
