/*
 * Checks the colour list, the colour box, the slider and the button gradient through their return
 * values, signals and drawn pixels. Where a colour dialog would open, a ScriptedPrompts object
 * installed with setPrompts answers instead, and each answer is pushed just before the dialog that
 * takes it. That object lives on the stack of the test, so the test takes it out again with
 * setPrompts(nullptr) at its end.
 */
#include "tests/panels_hairlib/HairFixture.h"

#include "panels/hairlib/ColorWidgets.h"
#include "framework/ScriptedPrompts.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>

namespace {

TEST(ColorWidgets, NamedColourTable) {
  testApp();
  const auto& table = CColorPickerCB::Colors();
  ASSERT_EQ(table.size(), 141u);
  EXPECT_STREQ(table[0].name, "Original");
  // The value 0 belongs to this entry, which is why the table's Black is RGB(1, 1, 1): a true
  // black would be the same number.
  EXPECT_EQ(table[0].color, 0u);
  struct Case {
    const char* name;
    COLORREF colour;
  } cases[] = {{"AliceBlue", RGB(240, 248, 255)}, {"Bisque", RGB(255, 228, 196)},
               {"YellowGreen", RGB(154, 205, 50)}, {"Black", RGB(1, 1, 1)}, {"LightGrey", RGB(211, 211, 211)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = std::find_if(table.begin(), table.end(), [&](const NamedColor& n) { return std::string(n.name) == c.name; });
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->color, c.colour);
  }
  CColorPickerCB list;
  list.FillColors();
  ASSERT_EQ(list.count(), 141);
  // Starts away from the first entry, so that a SelectColor(0) that did nothing would show.
  list.setCurrentIndex(5);
  list.SelectColor(0);
  EXPECT_EQ(list.currentText(), "Original");
  list.SelectColor(RGB(0, 0, 0));
  EXPECT_NE(list.currentText(), "Black") << "black is RGB(1, 1, 1)";
  list.SelectColor(RGB(1, 2, 3));
  EXPECT_EQ(list.currentText(), "Original") << "an unknown colour changes nothing";
  list.SelectColor(RGB(0, 255, 255));
  EXPECT_EQ(list.currentText(), "Aqua") << "the first of Aqua and Cyan";
  EXPECT_EQ(list.GetSelectedColor(), RGB(0, 255, 255));
  // With no entry selected the list answers 0, the same value as for Original, so a caller cannot
  // tell the two apart.
  list.setCurrentIndex(-1);
  EXPECT_EQ(list.GetSelectedColor(), 0u);
}

// Runs three dialogs: the same colour, a cancel, and a new colour. Only the last may emit the
// signal, so the count ends at 1.
TEST(ColorWidgets, ColourBoxSignalsOnlyARealChange) {
  testApp();
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  CColorBox box;
  // Set before the spy exists, so that the count covers the dialogs alone.
  box.SetColor(RGB(10, 20, 30));
  QSignalSpy spy(&box, &CColorBox::colorChanged);
  pel::PromptAnswer same;
  same.color = RGB(10, 20, 30);
  prompts.push(same);
  EXPECT_FALSE(box.PickColor());
  pel::PromptAnswer cancel;
  cancel.button = pel::IDCANCEL;
  prompts.push(cancel);
  EXPECT_FALSE(box.PickColor());
  pel::PromptAnswer other;
  other.color = RGB(200, 100, 0);
  prompts.push(other);
  // The third answer goes through a click instead of PickColor, which shows that the button itself
  // opens the dialog.
  box.click();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(box.GetColor(), RGB(200, 100, 0));
  pel::setPrompts(nullptr);
}

TEST(ColorWidgets, SliderShadesAndButtonGradient) {
  testApp();
  CCustomDrawSliderCtrl slider;
  EXPECT_EQ(slider.BaseColor(), RGB(0, 255, 0));
  // With a white base the shades can be compared by their red channel alone: dark shadow below
  // shadow, shadow below mid shadow, mid shadow below 255.
  slider.SetBaseColor(RGB(255, 255, 255));
  EXPECT_EQ(slider.Highlight(), RGB(255, 255, 255));
  EXPECT_LT(GetRValue(slider.MidShadow()), 255);
  EXPECT_LT(GetRValue(slider.DarkShadow()), GetRValue(slider.Shadow()));
  EXPECT_LT(GetRValue(slider.Shadow()), GetRValue(slider.MidShadow()));
  const QImage grab = slider.grab().toImage();
  // The slider paints its own panel colour into the corner; the tick mark test below counts pixels
  // that differ from this same colour.
  EXPECT_EQ(grab.pixelColor(0, 0), QColor(160, 190, 230));

  EXPECT_EQ(CXPButton::GradientColor(63, true, true), QColor(240, 240, 234));
  EXPECT_EQ(CXPButton::GradientColor(63, false, true), QColor(234, 234, 240));
  EXPECT_EQ(CXPButton::GradientColor(63, false, false), QColor(234, 234, 243));
  EXPECT_EQ(CXPButton::GradientColor(0, false, false), QColor(255, 255, 255));
}

// The colour dialog as the user sees it: records the custom colours it
// offers and, on OK, the user has changed the fourth one.
class CustomColourPrompts : public pel::ScriptedPrompts {
public:
  bool colorDialog(uint32_t& colorref) override {
    // Read before the change below, so offered holds what the box handed to the dialog. Qt keeps
    // the custom colours once for the whole process, not per dialog.
    offered.clear();
    for (int i = 0; i < 16; ++i) offered.push_back(ToColorRef(QColorDialog::customColor(i)));
    // Done on a cancel too, so the test can see that the box ignores the change in that case.
    QColorDialog::setCustomColor(3, QColor(1, 2, 3));
    return pel::ScriptedPrompts::colorDialog(colorref);
  }
  std::vector<COLORREF> offered;
};

TEST(ColorWidgets, ColourBoxOffersItsCustomColoursAndKeepsTheUsersOnes) {
  testApp();
  CustomColourPrompts prompts;
  pel::setPrompts(&prompts);
  COLORREF custom[16];
  // Gives 16 different colours, from RGB(0, 255, 7) to RGB(150, 105, 7), so a colour in the wrong
  // slot is noticed.
  for (int i = 0; i < 16; ++i) custom[i] = RGB(i * 10, 255 - i * 10, 7);
  const std::vector<COLORREF> before(custom, custom + 16);
  CColorBox box;
  // The box writes back into this array after OK, so the array has to live as long as the box uses
  // it.
  box.SetCustomColors(custom);
  pel::PromptAnswer cancel;
  cancel.button = pel::IDCANCEL;
  prompts.push(cancel);
  EXPECT_FALSE(box.PickColor());
  EXPECT_EQ(prompts.offered, before);
  EXPECT_EQ(std::vector<COLORREF>(custom, custom + 16), before) << "a cancelled dialog keeps the box's colours";
  pel::PromptAnswer ok;
  ok.color = RGB(9, 9, 9);
  prompts.push(ok);
  EXPECT_TRUE(box.PickColor());
  // Slot 3 held RGB(30, 225, 7) until the dialog was accepted; its neighbour shows that the other
  // slots were not shifted.
  EXPECT_EQ(custom[3], RGB(1, 2, 3));
  EXPECT_EQ(custom[4], before[4]);
  pel::setPrompts(nullptr);
}

TEST(ColorWidgets, SliderDrawsItsTickMarksOnlyWhenAskedFor) {
  testApp();
  // The rows below the thumb hold nothing but the panel colour without ticks.
  const auto marked = [](QSlider::TickPosition position) {
    CCustomDrawSliderCtrl slider;
    slider.setRange(0, 10);
    slider.setTickInterval(1);
    slider.setTickPosition(position);
    slider.resize(120, 30);
    const QImage grab = slider.grab().toImage();
    int count = 0;
    // Looks at the bottom six rows only, 24 to 29 of a slider 30 high.
    for (int y = grab.height() - 6; y < grab.height(); ++y)
      for (int x = 0; x < grab.width(); ++x) count += grab.pixelColor(x, y) != QColor(160, 190, 230);
    return count;
  };
  EXPECT_EQ(marked(QSlider::NoTicks), 0);
  // The range 0 to 10 in steps of 1 has 11 marks, so one pixel from each is enough to pass.
  EXPECT_GT(marked(QSlider::TicksBelow), 10);
}

TEST(ColorWidgets, SliderShowsItsValueWhileTheThumbIsDragged) {
  testApp();
  CCustomDrawSliderCtrl slider;
  slider.SetValueTips(true);
  // The value stays 0, in the middle of the range, so the thumb has room to move right into
  // positive values.
  slider.setRange(-255, 255);
  slider.resize(200, 24);
  slider.show();
  QStyleOptionSlider opt;
  opt.initFrom(&slider);
  opt.minimum = slider.minimum();
  opt.maximum = slider.maximum();
  opt.sliderPosition = slider.sliderPosition();
  opt.orientation = Qt::Horizontal;
  const QPoint thumb =
      slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider).center();
  QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
  // Names no button as the cause and the left one as held, as Qt reports a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(40, 0)), slider.mapToGlobal(QPointF(thumb + QPoint(40, 0))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&slider, &move);
  ASSERT_GT(slider.sliderPosition(), 0);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QString::number(slider.sliderPosition()));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(40, 0));
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST(ColorWidgets, ColourListDrawsTheSwatchThenTheNameFromAQuarterOfTheWidth) {
  testApp();
  QImage image(200, 20, QImage::Format_RGB32);
  // Magenta appears in none of the expected colours, so a checked pixel that DrawItem left
  // unpainted fails.
  image.fill(Qt::magenta);
  QPainter p(&image);
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  CColorPickerCB::DrawItem(p, image.rect(), QColor(0, 0, 255), QStringLiteral("Blue"), palette, false, true);
  p.end();
  EXPECT_EQ(image.pixelColor(25, 10), QColor(0, 0, 255));   // inside the swatch
  EXPECT_EQ(image.pixelColor(2, 10), QColor(Qt::black));    // its frame
  EXPECT_EQ(image.pixelColor(1, 10), QColor(Qt::white));    // the background beside it
  EXPECT_EQ(image.pixelColor(50, 18), QColor(Qt::white));   // beside the swatch, below the text
  // The name begins right of the quarter, never over the swatch.
  int firstInk = image.width();
  for (int x = 50; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) != QColor(Qt::white)) firstInk = std::min(firstInk, x);
  // A quarter of 200 is 50, and the span 52 to 61 leaves room for the margin and the shape of the
  // first letter.
  EXPECT_GE(firstInk, 52);
  EXPECT_LT(firstInk, 62);
}

}  // namespace
