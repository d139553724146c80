#include "tests/panels_hairlib/HairFixture.h"

#include "panels/hairlib/ColorWidgets.h"
#include "framework/ScriptedPrompts.h"

#include <QSignalSpy>

namespace {

TEST(ColorWidgets, NamedColourTable) {
  testApp();
  const auto& table = CColorPickerCB::Colors();
  ASSERT_EQ(table.size(), 141u);
  EXPECT_STREQ(table[0].name, "Original");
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
  list.setCurrentIndex(-1);
  EXPECT_EQ(list.GetSelectedColor(), 0u);
}

TEST(ColorWidgets, ColourBoxSignalsOnlyARealChange) {
  testApp();
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  CColorBox box;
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
  box.click();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(box.GetColor(), RGB(200, 100, 0));
  pel::setPrompts(nullptr);
}

TEST(ColorWidgets, SliderShadesAndButtonGradient) {
  testApp();
  CCustomDrawSliderCtrl slider;
  EXPECT_EQ(slider.BaseColor(), RGB(0, 255, 0));
  slider.SetBaseColor(RGB(255, 255, 255));
  EXPECT_EQ(slider.Highlight(), RGB(255, 255, 255));
  EXPECT_LT(GetRValue(slider.MidShadow()), 255);
  EXPECT_LT(GetRValue(slider.DarkShadow()), GetRValue(slider.Shadow()));
  EXPECT_LT(GetRValue(slider.Shadow()), GetRValue(slider.MidShadow()));
  const QImage grab = slider.grab().toImage();
  EXPECT_EQ(grab.pixelColor(0, 0), QColor(160, 190, 230));

  EXPECT_EQ(CXPButton::GradientColor(63, true, true), QColor(240, 240, 234));
  EXPECT_EQ(CXPButton::GradientColor(63, false, true), QColor(234, 234, 240));
  EXPECT_EQ(CXPButton::GradientColor(63, false, false), QColor(234, 234, 243));
  EXPECT_EQ(CXPButton::GradientColor(0, false, false), QColor(255, 255, 255));
}

}  // namespace
