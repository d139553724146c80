// The Setup bar's form: its initial record, the trackbars' set-up, the value
// edits, the colour box and the live brush preview.
#include "app/MainFrmDocks.h"
#include "app/ToolSetupFormView.h"

#include <QApplication>
#include "framework/ScriptedPrompts.h"
#include "panels/hairlib/ColorWidgets.h"
#include "workspace/tools/PointTools.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The preview's pixel at (x, y), rows from the top.
RGBQUAD PreviewAt(const CToolSetupFormView& form, long x, long y) {
  return form.GetPreview().GetPixelColor(x, CToolSetupFormView::kPreviewSize - 1 - y, false);
}

// What one stamp on white gives at (x, y).
RGBQUAD Expected(int size, int strength, COLORREF paint, long x, long y) {
  CxImage white;
  white.Create(120, 120, 24);
  for (DWORD r = 0; r < 120; ++r) std::memset(white.GetBits(r), 0xFF, 360);
  pointedit::StampSoftBrush(white, 60, 60, size, strength, paint);
  return white.GetPixelColor(x, 119 - y, false);
}

bool Same(RGBQUAD a, RGBQUAD b) { return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue; }

TEST(SetupBar, InitialRecordAndControls) {
  CToolSetupFormView form;
  const tagTOOL_SETTINGS& s = form.GetToolSettings();
  const int want[7] = {30, 50, 1, 0, 0, 12, 255};  // the step reads 1 although 0 was set
  const int got[7] = {s.nBrushSize, s.nStrength, s.nRotateStep, s.nReserved, s.nHidden, s.nCutSize, int(s.clrPaint)};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
  static_assert(sizeof(tagTOOL_SETTINGS) == 7 * sizeof(int));

  struct Case {
    CToolSetupFormView::Slider slider;
    int min, max, tick, page;
    COLORREF colour;
    bool visible;
  };
  const Case cases[] = {
      {CToolSetupFormView::kSize, 2, 120, 16, 32, 0xC0C0C0, true},
      {CToolSetupFormView::kStrength, 10, 255, 16, 32, 0xFFFFFF, true},
      {CToolSetupFormView::kStep, 1, 10, 1, 1, 0xE35B5B, true},
      {CToolSetupFormView::kHidden, -255, 255, 16, 32, 0xE35B5B, false},
      {CToolSetupFormView::kCutSize, 1, 30, 1, 5, 0x5BE35B, true},
  };
  form.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    const CCustomDrawSliderCtrl* sl = form.GetSlider(c.slider);
    EXPECT_EQ(sl->minimum(), c.min);
    EXPECT_EQ(sl->maximum(), c.max);
    EXPECT_EQ(sl->tickInterval(), c.tick);
    EXPECT_EQ(sl->pageStep(), c.page);
    EXPECT_EQ(sl->BaseColor(), c.colour);
    EXPECT_EQ(sl->isVisible(), c.visible);
  }
  for (const auto& [field, text] : {std::pair{0, "30"}, {1, "50"}, {2, "1"}, {5, "12"}}) {
    ASSERT_NE(form.GetValueEdit(field), nullptr);
    EXPECT_EQ(form.GetValueEdit(field)->text(), QString::fromLatin1(text));
    EXPECT_TRUE(form.GetValueEdit(field)->isReadOnly());
  }
  EXPECT_EQ(form.GetColorBox()->GetColor(), 255u);
  // Every caption and label shows whole (the sic caption included).
  QStringList texts;
  for (const QLabel* l : form.findChildren<QLabel*>()) {
    texts << l->text();
    EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
  }
  for (const char* t : {"Paint Tool Setup", "Totation Setup", "Cut Tool Setup", "Paint Color", "Strength", "Step"})
    EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
  // The preview rectangle: 120 high from y 100, fitted to the square (the
  // fitting rule takes its few pixels off the sides) and centred.
  const QRect r = form.GetPreviewRect();
  EXPECT_EQ(r.height(), 120);
  EXPECT_GE(r.width(), 114);
  EXPECT_LE(r.width(), 120);
  EXPECT_EQ(r.top(), 100);
  EXPECT_NEAR(r.center().x(), form.width() / 2, 1);
}

// Whatever the font, the preview starts at y = 100 and nothing above it
// reaches into it; every label still shows whole.
TEST(SetupBar, PreviewStaysAt100WhateverTheFont) {
  const QFont normal = QApplication::font();
  for (int px : {9, 14, 24, 40}) {
    SCOPED_TRACE(px);
    QFont f = normal;
    f.setPixelSize(px);
    QApplication::setFont(f);
    CToolSetupFormView form;
    const QRect r = form.GetPreviewRect();
    EXPECT_EQ(r.top(), 100);
    for (const QWidget* w : {static_cast<const QWidget*>(form.GetSlider(CToolSetupFormView::kStrength)),
                             static_cast<const QWidget*>(form.GetValueEdit(1)),
                             static_cast<const QWidget*>(form.GetColorBox())})
      EXPECT_LE(w->geometry().bottom(), 100);
    for (const QLabel* l : form.findChildren<QLabel*>())
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
  }
  QApplication::setFont(normal);
}

// The preview is one stamp at (60, 60) on white: its centre and a rim pixel
// follow the brush formula as the strength and size trackbars move.
TEST(SetupBar, PreviewFollowsTheTrackbarsAtOnce) {
  CToolSetupFormView form;
  struct Case {
    int size, strength;
  };
  for (const Case& c : {Case{30, 50}, Case{30, 255}, Case{2, 10}, Case{120, 128}}) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.strength);
    form.GetSlider(CToolSetupFormView::kSize)->setValue(c.size);
    form.GetSlider(CToolSetupFormView::kStrength)->setValue(c.strength);
    EXPECT_EQ(form.GetToolSettings().nBrushSize, c.size);
    EXPECT_EQ(form.GetToolSettings().nStrength, c.strength);
    EXPECT_EQ(form.GetValueEdit(1)->text(), QString::number(c.strength));
    for (const auto& [x, y] : {std::pair{60L, 60L}, {70L, 60L}, {60L, 52L}, {0L, 0L}})
      EXPECT_TRUE(Same(PreviewAt(form, x, y), Expected(c.size, c.strength, 255, x, y))) << x << "," << y;
  }
  // At 120 the stamp reaches the preview's edges; the corners stay white.
  EXPECT_FALSE(Same(PreviewAt(form, 1, 60), RGBQUAD{255, 255, 255, 0}));
  EXPECT_TRUE(Same(PreviewAt(form, 0, 0), RGBQUAD{255, 255, 255, 0}));
  // Sizes above 120 cannot be set.
  form.GetSlider(CToolSetupFormView::kSize)->setValue(500);
  EXPECT_EQ(form.GetToolSettings().nBrushSize, 120);
}

// The colour reaches the record only when the colour box reports it; a colour
// picked elsewhere reaches both.
TEST(SetupBar, ColourComesFromTheColourBoxOrThePicker) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  CToolSetupFormView form;
  prompts.push(pel::PromptAnswer{pel::IDCANCEL, {}, 0, RGB(1, 2, 3)});
  QTest::mouseClick(form.GetColorBox(), Qt::LeftButton);
  EXPECT_EQ(form.GetToolSettings().clrPaint, 255u);
  prompts.push(pel::PromptAnswer{pel::IDOK, {}, 0, RGB(0, 0, 255)});
  QTest::mouseClick(form.GetColorBox(), Qt::LeftButton);
  EXPECT_EQ(form.GetToolSettings().clrPaint, RGB(0, 0, 255));
  EXPECT_TRUE(Same(PreviewAt(form, 60, 60), Expected(30, 50, RGB(0, 0, 255), 60, 60)));

  CToolSetupBar bar(nullptr);
  bar.SetPaintColor(RGB(10, 20, 30));
  EXPECT_EQ(bar.GetToolSettings().clrPaint, RGB(10, 20, 30));
  EXPECT_EQ(bar.GetForm()->GetColorBox()->GetColor(), RGB(10, 20, 30));
  pel::setPrompts(nullptr);
}

}  // namespace
