// The rulers and the corner box, checked on the pixels they draw.
#include "panels/designer/Rulers.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kLength = 400;

bool IsDark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 100; }
bool IsWhite(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); }

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

template <typename Ruler>
struct RulerFixture {
  Ruler ruler;
  explicit RulerFixture(bool horizontal) {
    if (horizontal)
      ruler.resize(kLength, rulers::kThickness);
    else
      ruler.resize(rulers::kThickness, kLength);
  }
};

// The part of a horizontal ruler's label band around x (the major mark's
// own column left out), as a picture to compare.
QImage LabelBand(const QImage& image, int x) { return image.copy(x - 10, 5, 21, 14); }

TEST(Rulers, InchesAt96DpiHaveMajorsEvery96AndMinorsEvery12Pixels) {
  RulerFixture<CHorzRuler> f(true);
  if (f.ruler.logicalDpiX() != 96) GTEST_SKIP() << "the screen is not 96 dpi";
  f.ruler.SetMeasurements(1);
  const QImage image = Grab(f.ruler);
  for (int x = 12; x < kLength - 4; ++x) {
    SCOPED_TRACE(x);
    const bool minor = x % 12 == 0;
    const int fromMajor = std::min(x % 96, 96 - x % 96);
    // Minor marks cross the middle: rows 11 and 12 only. The labels, centred
    // on the major marks, cover the middle near them.
    if (minor || fromMajor > 8) {
      EXPECT_EQ(IsDark(image, x, 11), minor);
      EXPECT_EQ(IsDark(image, x, 12), minor);
    }
    if (minor && fromMajor > 8) {
      EXPECT_TRUE(IsWhite(image, x, 10));
      EXPECT_TRUE(IsWhite(image, x, 13));
    }
    if (fromMajor == 0) {
      // A major mark runs from row 5 to row 18.
      EXPECT_TRUE(IsDark(image, x, 5));
      EXPECT_TRUE(IsDark(image, x, 18));
      EXPECT_TRUE(IsWhite(image, x, 4));
      EXPECT_TRUE(IsWhite(image, x, 19));
    } else if (fromMajor > 8) {
      EXPECT_TRUE(IsWhite(image, x, 5));
      EXPECT_TRUE(IsWhite(image, x, 18));
    }
  }
}

TEST(Rulers, VerticalRulerDrawsShortMajorMarksAtBothSides) {
  RulerFixture<CVertRuler> f(false);
  if (f.ruler.logicalDpiY() != 96) GTEST_SKIP() << "the screen is not 96 dpi";
  f.ruler.SetMeasurements(1);
  const QImage image = Grab(f.ruler);
  for (int y : {96, 192, 288}) {
    SCOPED_TRACE(y);
    // From left + 3 and right - 5, two pixels each; the border is drawn over
    // the outer one of each pair.
    EXPECT_TRUE(IsDark(image, 4, y));
    EXPECT_TRUE(IsDark(image, 19, y));
    EXPECT_TRUE(IsWhite(image, 5, y));
    EXPECT_TRUE(IsWhite(image, 18, y));
    EXPECT_TRUE(IsWhite(image, 5, y - 10));  // no long line above the label
    EXPECT_TRUE(IsDark(image, 11, y + 12)); // a minor mark
    EXPECT_TRUE(IsDark(image, 12, y + 12));
    EXPECT_TRUE(IsWhite(image, 13, y + 12));
  }
}

TEST(Rulers, AScrolledRulerLabelsTheMajorPositionsItCounted) {
  // Start 150 in pixels: major positions at -150 (0), -50 (1), 50 (2), 150 (3)...
  RulerFixture<CHorzRuler> scrolled(true);
  scrolled.ruler.SetMeasurements(0);
  scrolled.ruler.SetStartPos(150);
  RulerFixture<CHorzRuler> unscrolled(true);
  unscrolled.ruler.SetMeasurements(0);
  const QImage a = Grab(scrolled.ruler), b = Grab(unscrolled.ruler);
  EXPECT_TRUE(IsDark(a, 50, 5));
  EXPECT_TRUE(IsDark(a, 150, 5));
  EXPECT_TRUE(IsWhite(a, 100, 5));  // between majors
  // The label at 50 is the "2" that the unscrolled ruler draws at 200, not its "1" at 100.
  EXPECT_EQ(LabelBand(a, 50), LabelBand(b, 200));
  EXPECT_NE(LabelBand(a, 50), LabelBand(b, 100));
  EXPECT_EQ(LabelBand(a, 150), LabelBand(b, 300));
  // Minor marks every 10 pixels from -150 on.
  for (int x = 10; x < 390; x += 10) EXPECT_TRUE(IsDark(a, x, 11)) << x;
}

TEST(Rulers, UnknownUnitsDrawOnlyTheWhiteAreaAndTheBorder) {
  for (int units : {5, -1, 3}) {
    SCOPED_TRACE(units);
    RulerFixture<CHorzRuler> f(true);
    f.ruler.SetMeasurements(units);
    const QImage image = Grab(f.ruler);
    for (int y = 4; y < rulers::kThickness - 4; ++y)
      for (int x = 4; x < kLength - 4; ++x) ASSERT_TRUE(IsWhite(image, x, y)) << x << "," << y;
    EXPECT_FALSE(IsWhite(image, 0, 10));  // the outer border
    EXPECT_FALSE(IsWhite(image, 3, 10));  // the inner border
  }
}

TEST(Rulers, AChangeOfZoomUnitsOrStartHidesThePointer) {
  struct Case {
    const char* what;
    void (*change)(CRulerBase&);
    bool hides;
  };
  const Case cases[] = {
      {"zoom", [](CRulerBase& r) { r.SetZoom(2.0); }, true},
      {"units", [](CRulerBase& r) { r.SetMeasurements(6); }, true},
      {"start", [](CRulerBase& r) { r.SetStartPos(30); }, true},
      {"same zoom", [](CRulerBase& r) { r.SetZoom(1.0); }, false},
      {"same units", [](CRulerBase& r) { r.SetMeasurements(5); }, false},
      {"same start", [](CRulerBase& r) { r.SetStartPos(0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RulerFixture<CHorzRuler> f(true);
    f.ruler.SetMeasurements(5);  // no scale: only the pointer draws inside
    f.ruler.SetPointerPos(100);
    QImage image = Grab(f.ruler);
    // The pointer's top edge: from x - 2 to x + 2 on row bottom - 8.
    for (int x = 98; x <= 102; ++x) EXPECT_TRUE(IsDark(image, x, 16)) << x;
    c.change(f.ruler);
    image = Grab(f.ruler);
    EXPECT_EQ(f.ruler.GetPointerPos(), c.hides ? -1 : 100);
    EXPECT_EQ(IsDark(image, 100, 16), !c.hides);
  }
}

TEST(Rulers, ThePointerOfTheVerticalRulerPointsRight) {
  RulerFixture<CVertRuler> f(false);
  f.ruler.SetMeasurements(5);
  f.ruler.SetPointerPos(60);
  const QImage image = Grab(f.ruler);
  EXPECT_TRUE(IsDark(image, 16, 58));  // (right - 8, y - 2)
  EXPECT_TRUE(IsDark(image, 16, 62));  // (right - 8, y + 2)
  EXPECT_TRUE(IsDark(image, 16, 60));  // the closing side
  f.ruler.SetPointerPos(-1);
  EXPECT_TRUE(IsWhite(Grab(f.ruler), 16, 60));
}

TEST(Rulers, AZoomTooSmallForAStepDrawsNoScaleAndEnds) {
  RulerFixture<CHorzRuler> f(true);
  f.ruler.SetMeasurements(0);
  f.ruler.SetZoom(0.001);  // a step of 0 pixels
  const QImage image = Grab(f.ruler);
  for (int x = 4; x < kLength - 4; ++x) ASSERT_TRUE(IsWhite(image, x, 11)) << x;
}

TEST(Rulers, ScaleFollowsZoom) {
  // Centimetres at zoom 2: a major every trunc(2 * 37.795 + 0.5) = 76 pixels, two parts of 38.
  RulerFixture<CHorzRuler> f(true);
  if (f.ruler.logicalDpiX() != 96) GTEST_SKIP() << "the screen is not 96 dpi";
  f.ruler.SetMeasurements(2);
  f.ruler.SetZoom(2.0);
  const QImage image = Grab(f.ruler);
  for (int x : {38, 76, 114, 152, 228}) EXPECT_TRUE(IsDark(image, x, 11)) << x;
  for (int x : {76, 152, 228}) EXPECT_TRUE(IsDark(image, x, 5)) << x;
  EXPECT_TRUE(IsWhite(image, 114, 5));
  EXPECT_TRUE(IsWhite(image, 39, 11));
}

TEST(Rulers, CornerBoxKeepsItsUnitsAndDrawsARaisedEdge) {
  CCornerBox box;
  box.resize(rulers::kThickness, rulers::kThickness);
  EXPECT_EQ(box.GetMeasurements(), 1);
  box.SetMeasurements(2);
  EXPECT_EQ(box.GetMeasurements(), 2);
  const QImage image = Grab(box);
  const QPalette pal = box.palette();
  EXPECT_EQ(QColor(image.pixel(0, 0)).rgb(), pal.color(QPalette::Button).rgb());
  EXPECT_EQ(QColor(image.pixel(2, 10)).rgb(), pal.color(QPalette::Light).rgb());
  EXPECT_EQ(QColor(image.pixel(10, 2)).rgb(), pal.color(QPalette::Light).rgb());
  EXPECT_EQ(QColor(image.pixel(21, 10)).rgb(), pal.color(QPalette::Dark).rgb());
  EXPECT_EQ(QColor(image.pixel(10, 21)).rgb(), pal.color(QPalette::Dark).rgb());
}

}  // namespace
