// The two-thumb range slider: values and their clamping, geometry, dragging
// the thumbs and the bar, the arrow keys, inverted values and degenerate
// ranges.
#include "workspace/charts/RangeSlider.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Which(const QSignalSpy& spy) {
  std::vector<int> out;
  for (const QList<QVariant>& args : spy) out.push_back(args.at(0).toInt());
  return out;
}

// A shown 200 x 24 slider over 0..255.
class RangeSliderTest : public ::testing::Test {
protected:
  void SetUp() override {
    slider.resize(200, 24);
    slider.show();
    // A fatal failure here makes the framework skip the test body, so no test sends events to a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.SetMinMax(0, 255);
    slider.SetRange(50, 100);
  }
  CRangeSlider slider;
};

TEST_F(RangeSliderTest, MinMaxIsOrderedAndTheRangeClampedIntoIt) {
  CRangeSlider s;
  s.SetMinMax(255, 0);
  EXPECT_EQ(s.GetMin(), 0.0);
  EXPECT_EQ(s.GetMax(), 255.0);

  struct Case {
    double a, b;
    double left, right;
    // A value inside the limits is stored without a signal; only an end that had to be clamped is
    // reported. In the -5..300 case the left end already was 0 from the case before and is still
    // reported.
    std::vector<int> notified;
  };
  const Case cases[] = {
      {10, 20, 10, 20, {}},
      {300, 400, 255, 255, {1, 0}},  // right to max, then left down to it
      {-30, -10, 0, 0, {0, 1}},      // left up to min, then right up to it
      {-5, 300, 0, 255, {0, 1}},
      {40, 30, 40, 30, {}},  // not ordered by the setter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
    // A new spy for each case leaves out the reports of earlier cases, although all cases share
    // one slider.
    QSignalSpy spy(&s, &CRangeSlider::rangeChanged);
    s.SetRange(c.a, c.b);
    EXPECT_EQ(s.GetLeft(), c.left);
    EXPECT_EQ(s.GetRight(), c.right);
    EXPECT_EQ(Which(spy), c.notified);
  }
}

TEST_F(RangeSliderTest, InvertedValuesAreStoredNegatedAndSwapped) {
  CRangeSlider s;
  // Inversion is switched on before any value is set, because it acts on values as they come in.
  // The getters return the stored form: 10..20 becomes -20..-10, the swap keeping the smaller
  // number on the left.
  s.SetInverted(true);
  s.SetMinMax(0, 255);
  EXPECT_EQ(s.GetMin(), -255.0);
  EXPECT_EQ(s.GetMax(), 0.0);
  s.SetRange(10, 20);
  EXPECT_EQ(s.GetLeft(), -20.0);
  EXPECT_EQ(s.GetRight(), -10.0);
  s.SetVisualMinMax(30, 40);
  EXPECT_EQ(s.GetVisualMin(), -40.0);
  EXPECT_EQ(s.GetVisualMax(), -30.0);
}

// Unlike SetRange, this setter sorts its arguments: 20, 10 gives 10..20. A pair wholly outside the
// limits collapses onto the nearer one, so 300..400 gives 255..255.
TEST_F(RangeSliderTest, VisualRangeIsOrderedAndKeptInsideMinMax) {
  struct Case {
    double a, b, lo, hi;
  };
  const Case cases[] = {{20, 10, 10, 20}, {-10, 300, 0, 255}, {300, 400, 255, 255}, {-20, -10, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
    slider.SetVisualMinMax(c.a, c.b);
    EXPECT_EQ(slider.GetVisualMin(), c.lo);
    EXPECT_EQ(slider.GetVisualMax(), c.hi);
  }
}

TEST_F(RangeSliderTest, GeometryFollowsTheClientSize) {
  struct Case {
    bool horizontal;
    QSize size;
    // The span is the length along the slider's axis less two arrow sizes: 200 - 2 * 18 = 164 and
    // 246 - 2 * 15 = 216. The vertical case gets the same numbers with width and height exchanged.
    int arrow, span;
  };
  const Case cases[] = {{true, {200, 24}, 18, 164}, {false, {24, 200}, 18, 164}, {true, {246, 21}, 15, 216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
    slider.SetHorizontal(c.horizontal);
    slider.resize(c.size);
    slider.Relayout();
    EXPECT_EQ(slider.GetArrowSize(), c.arrow);
    EXPECT_EQ(slider.GetSpan(), c.span);
  }
  // 50..100 over 164 pixels: thumbs at 32 and 64, stored shrunk by the frame.
  slider.SetHorizontal(true);
  slider.resize(200, 24);
  slider.Relayout();
  // The right thumb is drawn one arrow size further along, so that the thumbs don't overlap when
  // both values are equal: 64 + 18 = 82, stored as 83. An 18 pixel thumb less one pixel on each
  // side leaves 16, hence 33..48 and 83..98.
  const CRangeSlider::Box l = slider.GetLeftThumb(), r = slider.GetRightThumb();
  EXPECT_EQ(QRect(QPoint(l.left, l.top), QPoint(l.right, l.bottom)), QRect(QPoint(33, 1), QPoint(48, 22)));
  EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), QRect(QPoint(83, 1), QPoint(98, 22)));
}

TEST_F(RangeSliderTest, DraggingEachPartMovesItsValuesAndReports) {
  struct Case {
    const char* what;
    QPoint press;  // the part's centre
    int toX;
    // Expected values turn the pointer's pixel back into a value, less the offset of the part's
    // centre: 9 for the left thumb, 18 + 9 = 27 for the right, 18 for the bar. Moving the left
    // thumb to 60 gives (60 - 9) / 164 * 255, about 79.3. The bar moved to 100 is centred on 127.5
    // and keeps its width of 50, giving 102.5..152.5.
    double left, right;
    int which;
  };
  const Case cases[] = {
      {"left thumb", {40, 11}, 60, (60 - 9) / 164.0 * 255, 100, 0},
      {"left thumb past the right", {40, 11}, 190, 100, 100, 0},
      {"left thumb before min", {40, 11}, 0, 0, 100, 0},
      {"right thumb", {90, 11}, 120, 50, (120 - 27) / 164.0 * 255, 1},
      {"right thumb past max", {90, 11}, 199, 50, 255, 1},
      {"right thumb before the left", {90, 11}, 5, 50, 50, 1},
      {"bar", {65, 12}, 100, (100 - 18) / 164.0 * 255 - 25, (100 - 18) / 164.0 * 255 + 25, 2},
      {"bar against max keeps its width", {65, 12}, 300, 205, 255, 2},
      {"bar against min keeps its width", {65, 12}, -50, 0, 50, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The press points hit the named parts only while the range is 50..100, so each case restores
    // it before pressing.
    slider.SetRange(50, 100);
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    QTest::mousePress(&slider, Qt::LeftButton, {}, c.press);
    ASSERT_TRUE(slider.IsTracking());
    QTest::mouseMove(&slider, QPoint(c.toX, c.press.y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(c.toX, c.press.y()));
    EXPECT_FALSE(slider.IsTracking());
    EXPECT_NEAR(slider.GetLeft(), c.left, 1e-9);
    EXPECT_NEAR(slider.GetRight(), c.right, 1e-9);
    // Exactly one report per drag: the single move sends it, and neither the press nor the release
    // adds another.
    EXPECT_EQ(Which(spy), std::vector<int>{c.which});
  }
}

TEST_F(RangeSliderTest, RightThumbReportsZeroWhenAMoveDoesNotChangeIt) {
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(90, 11));
  QTest::mouseMove(&slider, QPoint(120, 11));
  // The spy starts after the first move, which did change the value, so it sees only the repeated
  // move to the same pixel. Code listening for 1 can't count on it for every move of the right
  // thumb.
  QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
  QTest::mouseMove(&slider, QPoint(120, 11));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(120, 11));
  EXPECT_EQ(Which(spy), std::vector<int>{0});
}

TEST_F(RangeSliderTest, PressOutsideThePartsDoesNotTrack) {
  QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
  // The right thumb ends at pixel 98, so 150 hits neither a thumb nor the bar. The later move to
  // 10 must not pick up a part either, since tracking can begin only with the press.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 11));
  EXPECT_FALSE(slider.IsTracking());
  QTest::mouseMove(&slider, QPoint(10, 11));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(10, 11));
  EXPECT_TRUE(spy.isEmpty());
  EXPECT_EQ(slider.GetLeft(), 50.0);
}

TEST_F(RangeSliderTest, ArrowKeysStepByOnePixelAndShiftMovesOnlyTheRightEnd) {
  // 255 pixels over 0..255: one step is one value.
  slider.resize(255 + 2 * 18, 24);
  slider.Relayout();
  // The exact one-value steps expected below hold only if a pixel equals a value, so the test
  // stops here if the layout differs.
  ASSERT_EQ(slider.GetSpan(), 255);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    double left, right;  // from 10..20
    // The number does not name the end that moved here: a Shift step changes only the right end
    // yet reports 0, while a plain step moves both ends and reports 2.
    std::vector<int> notified;
  };
  const Case cases[] = {
      {Qt::Key_Right, Qt::ShiftModifier, 10, 21, {0}},
      {Qt::Key_Right, Qt::NoModifier, 11, 21, {2}},
      {Qt::Key_Left, Qt::ShiftModifier, 10, 19, {0}},
      {Qt::Key_Left, Qt::NoModifier, 9, 19, {2}},
      {Qt::Key_Right, Qt::ControlModifier, 10, 20, {}},
      {Qt::Key_Up, Qt::NoModifier, 10, 20, {}},  // not an axis key when horizontal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << int(c.mods));
    slider.SetRange(10, 20);
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    QTest::keyClick(&slider, c.key, c.mods);
    EXPECT_NEAR(slider.GetLeft(), c.left, 1e-9);
    EXPECT_NEAR(slider.GetRight(), c.right, 1e-9);
    EXPECT_EQ(Which(spy), c.notified);
  }
  // At the ends a step is refused, but still reported.
  slider.SetRange(0, 5);
  QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
  QTest::keyClick(&slider, Qt::Key_Left);
  // The range is not squeezed against the limit: both ends stay, so its width of 5 survives.
  EXPECT_EQ(slider.GetLeft(), 0.0);
  EXPECT_EQ(slider.GetRight(), 5.0);
  EXPECT_EQ(Which(spy), std::vector<int>{2});
  // Shift never narrows the range past its left end.
  slider.SetRange(7, 7);
  QTest::keyClick(&slider, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(slider.GetRight(), 7.0);
}

TEST_F(RangeSliderTest, VerticalSliderUsesDownAndUp) {
  slider.SetHorizontal(false);
  slider.resize(24, 255 + 36);
  slider.Relayout();
  slider.SetRange(10, 20);
  // Down raises the values as Right does on a horizontal slider, giving 11..21; Shift with Up then
  // lowers only the right end, back to 20.
  QTest::keyClick(&slider, Qt::Key_Down);
  EXPECT_NEAR(slider.GetLeft(), 11, 1e-9);
  QTest::keyClick(&slider, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NEAR(slider.GetRight(), 20, 1e-9);
}

TEST_F(RangeSliderTest, EmptyValueRangeOrNoRoomKeepsValuesAndPaints) {
  struct Case {
    const char* what;
    double min, max;
    QSize size;
  };
  // Each case leaves nothing to divide by or scale with: the first has a value range of zero, the
  // second is 30 pixels long where two 18 pixel thumbs need 36.
  const Case cases[] = {{"max equals min", 5, 5, {200, 24}}, {"no room for the thumbs", 0, 255, {30, 24}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slider.resize(c.size);
    slider.SetMinMax(c.min, c.max);
    slider.SetRange(c.min, c.max);
    const double left = slider.GetLeft(), right = slider.GetRight();
    QSignalSpy spy(&slider, &CRangeSlider::rangeChanged);
    // Grabbing renders the widget, so the paint code runs with the degenerate range as well.
    EXPECT_FALSE(slider.grab().isNull());
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(5, 11));
    QTest::mouseMove(&slider, QPoint(25, 11));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(25, 11));
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.GetLeft(), left);
    EXPECT_EQ(slider.GetRight(), right);
    EXPECT_TRUE(spy.isEmpty());
  }
}

TEST_F(RangeSliderTest, PaintsThumbsBarAndVisualRange) {
  slider.SetVisualMinMax(60, 80);
  slider.SetVisualMode(true);
  const QImage img = slider.grab().toImage();
  // 50..100: the bar runs from pixel 51 to 82; 60..80 shaded inside it.
  const int shadeFrom = 18 + int(164 * 60 / 255.0 + 0.5), shadeTo = 18 + int(164 * 80 / 255.0 + 0.5);
  EXPECT_EQ(img.pixelColor((shadeFrom + shadeTo) / 2, 12), QColor(255, 255, 150));
  EXPECT_EQ(img.pixelColor(shadeFrom - 2, 12), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(190, 12), QColor(128, 128, 128));  // beyond the right thumb
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));          // the background's edge
}

}  // namespace
