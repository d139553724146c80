// The chart: number labels, boxes and scales, x-axis ticks, drawing through
// an off-screen picture or straight into the target.
#include "workspace/charts/Graphics.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The format is a number of decimals, with trailing zeros dropped: 0.5 at two decimals gives 0.5,
// and 3.0 gives 3. Nine decimals still print only five. The value -0.25 is exact in binary, so its
// tie at one decimal goes to the even digit, -0.2.
TEST(Chart, FormatNumberTable) {
  struct Case {
    int format;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0, 25.6f, "26"},   {0, 256.0f, "256"},  {0, -3.4f, "-3"},     {2, 0.5f, "0.5"},   {2, 0.001f, "0."},
      {1, 12.5f, "12.5"}, {3, 0.0f, "0"},      {2, 3.0f, "3"},       {4, 1.25f, "1.25"}, {9, 0.123456f, "0.12346"},
      {1, -0.25f, "-0.2"}, {2, 1234.567f, "1234.57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.value);
    EXPECT_EQ(CGraphics::FormatNumber(c.format, c.value).toStdString(), c.text);
  }
}

TEST(Chart, PlotRectGivesAxesBoxScalesAndFont) {
  CGraphics chart;
  chart.SetWorld(0, 0, 256, 208);
  chart.SetMargins(0, 0, 1, 1);
  chart.SetPlotRect(QRect(10, 20, 328, 124));
  EXPECT_EQ(chart.GetPlotBox(), QRect(10, 20, 328, 124));
  // The axes box is the plot box less 20 pixels at the bottom, 124 - 20 = 104, which makes the y
  // scale 208 / 104 = 2 world units a pixel.
  EXPECT_EQ(chart.GetAxesBox(), QRect(10, 20, 328, 104));
  EXPECT_EQ(chart.GetSmallestSide(), 104);
  EXPECT_EQ(chart.AxisFontPixels(), 10);
  EXPECT_DOUBLE_EQ(chart.GetXScale(), 256.0 / 328);
  EXPECT_DOUBLE_EQ(chart.GetYScale(), 2.0);
  EXPECT_DOUBLE_EQ(chart.WorldToX(128), 10 + 164);
  // World y grows upwards while pixels grow downwards: 0 lies at the bottom of the axes box, 20 +
  // 104, and 208 at its top.
  EXPECT_DOUBLE_EQ(chart.WorldToY(0), 124);
  EXPECT_DOUBLE_EQ(chart.WorldToY(208), 20);

  // Margins are fractions of the area; a big area gets a bigger font.
  chart.SetMargins(0.1, 0.2, 0.9, 0.8);
  chart.SetPlotRect(QRect(0, 0, 1000, 800));
  // The two-point QRect includes both corners, so 0.9 * 1000 and 0.8 * 800 end at 899 and 639. The
  // box is 800 x 480, and taking 20 off the height gives the 460 used for the font.
  EXPECT_EQ(chart.GetPlotBox(), QRect(QPoint(100, 160), QPoint(899, 639)));
  EXPECT_EQ(chart.AxisFontPixels(), 18);  // 460 * 0.04
}

TEST(Chart, XAxisTicksAndLabels) {
  CGraphics chart;
  chart.SetWorld(0, 0, 256, 100);
  chart.SetPlotRect(QRect(0, 0, 328, 124));
  const std::vector<CGraphics::Tick> ticks = chart.XAxisTicks();
  // Fifty intervals have 51 ends. Every fifth tick has a label, so tick 5 stands for 256 * 5 / 50
  // = 25.6 and reads 26.
  ASSERT_EQ(ticks.size(), 51u);
  QStringList labels;
  for (const CGraphics::Tick& t : ticks)
    if (!t.label.isEmpty()) labels << t.label;
  EXPECT_EQ(labels.join(QLatin1Char(' ')), QStringLiteral("0 26 51 77 102 128 154 179 205 230 256"));
  // Whole-number division: 1640 / 50 is 32, not 32.8.
  EXPECT_EQ(ticks[5].x, 328 * 5 / 50);
  EXPECT_EQ(ticks[5].end, 104 + 2);  // major: 20 / 7
  EXPECT_EQ(ticks[6].end, 104 + 1);  // minor: 20 / 14
}

TEST(Chart, FewTicksAreAllMajorAndNoneDrawNothing) {
  CGraphics chart;
  chart.SetWorld(0, 0, 10, 10);
  chart.SetPlotRect(QRect(0, 0, 200, 100));
  chart.SetTickCounts(5, 3);
  const std::vector<CGraphics::Tick> few = chart.XAxisTicks();
  // Five intervals give six ticks, so the first count is the one for the x axis.
  ASSERT_EQ(few.size(), 6u);
  for (const CGraphics::Tick& t : few) EXPECT_FALSE(t.label.isEmpty());
  chart.SetTickCounts(0, 0);
  // With no intervals, even the tick at the origin is left out.
  EXPECT_TRUE(chart.XAxisTicks().empty());
  // Drawing with either count does not fail.
  QImage target(200, 100, QImage::Format_RGB32);
  QPainter p(&target);
  for (int n : {0, 1, 5, 9}) {
    chart.SetTickCounts(n, n);
    chart.BeginDraw(p);
    chart.DrawAxes();
    chart.EndDraw(p);
  }
}

TEST(Chart, DoubleBufferedDrawingTouchesOnlyTheChartAreaAndFreesItsPicture) {
  QImage target(300, 200, QImage::Format_RGB32);
  target.fill(QColor(10, 20, 30));
  CGraphics chart;
  chart.SetWorld(0, 0, 256, 100);
  chart.SetPlotRect(QRect(50, 40, 200, 120));
  // The second round shows that the same chart can make its off-screen picture again after EndDraw
  // has freed it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QPainter p(&target);
    chart.BeginDraw(p);
    EXPECT_TRUE(chart.HasOffscreen());
    chart.DrawGrid();
    chart.EndDraw(p);
    EXPECT_FALSE(chart.HasOffscreen());
  }
  // The area covers x 50 to 249 and y 40 to 159, so this point and (260, 100) lie outside it and
  // must keep the fill colour.
  EXPECT_EQ(target.pixelColor(10, 10), QColor(10, 20, 30));
  EXPECT_EQ(target.pixelColor(50, 40), QColor(Qt::black));   // the border
  EXPECT_EQ(target.pixelColor(52, 42), QColor(Qt::white));   // the background
  EXPECT_EQ(target.pixelColor(260, 100), QColor(10, 20, 30));
}

TEST(Chart, DirectDrawingPutsTheFrameOnThePlotBox) {
  QImage target(400, 300, QImage::Format_RGB32);
  target.fill(Qt::gray);
  CGraphics chart;
  chart.SetWorld(0, 0, 256, 100);
  QPainter p(&target);
  const QRect area(20, 30, 328, 124);
  // This call comes before BeginDraw, which then makes no off-screen picture; EndDraw ends the
  // direct mode again.
  chart.SetDeviceScale(p, area);
  EXPECT_TRUE(chart.IsDirect());
  EXPECT_EQ(chart.GetDeviceScale(), 0);  // smaller than the picture
  chart.BeginDraw(p);
  EXPECT_FALSE(chart.HasOffscreen());
  chart.SetMargins(0, 0, 1, 1);
  chart.SetPlotRect(area);
  // Colours are COLORREF values with red in the lowest byte, so 0x0000FF is red.
  chart.DrawFrame(0x0000FF, 2);
  chart.EndDraw(p);
  EXPECT_FALSE(chart.IsDirect());
  // The painter is ended before the pixels are read, so that all drawing has reached the image.
  p.end();
  EXPECT_EQ(target.pixelColor(20 + 100, 30), QColor(Qt::red));   // top edge
  EXPECT_EQ(target.pixelColor(20, 30 + 60), QColor(Qt::red));    // left edge
  EXPECT_EQ(target.pixelColor(20 + 100, 30 + 60), QColor(Qt::white));
}

TEST(Chart, CurvesAndLegendDrawInTheirColours) {
  QImage target(328, 124, QImage::Format_RGB32);
  target.fill(Qt::gray);
  CLinear<float> chart;
  chart.SetWorld(0, 0, 256, 100);
  chart.SetPlotRect(target.rect());
  QPainter p(&target);
  chart.BeginDraw(p);
  // Two points at the same height make a level line across the whole world width, so any x away
  // from the ends can be sampled.
  const float x[2] = {0, 256}, y[2] = {50, 50};
  chart.Lines(x, y, 2, 0x00FF00);
  chart.Legend(0xFF0000, 1, QStringLiteral("B"));
  chart.EndDraw(p);
  p.end();
  // y 50 of 0..100 lies half-way down the 104-pixel axes box.
  EXPECT_EQ(target.pixelColor(100, 52), QColor(0, 255, 0));
  // The legend's line: 30 pixels below the top, 38 to 34 pixels left of the right edge.
  EXPECT_EQ(target.pixelColor(328 - 36, 30), QColor(0, 0, 255));
}

}  // namespace
