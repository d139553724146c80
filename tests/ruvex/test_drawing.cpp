// One drawing routine per entity: objects land at their scaled place, pictures
// keep their proportions, and template font names map onto installed fonts.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/FontMap.h"
#include "ruvex/ReportEntities.h"
#include "tests/ruvex/RuvexTestUtil.h"
#include "ruvex/UnitConversion.h"

namespace {

using ruvextest::NearColor;

// Renders one page of c onto a white 400x400 image, so a pixel that no object touches stays white.
// With the default origin and a scale of 1, a template coordinate is also its pixel coordinate,
// which the later tests rely on.
QImage Draw(const CDiagramEntityContainer& c, double scale, QPointF origin = QPointF(0, 0), int page = 1,
           bool design = false) {
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ruvex::CDrawContext ctx;
  ctx.scale = scale;
  ctx.origin = origin;
  ctx.design = design;
  c.DrawPage(painter, ctx, page);
  return image;
}

TEST(RuvexDrawing, ObjectsLandAtTheirScaledPlace) {
  CDiagramEntityContainer c;
  ASSERT_TRUE(c.AddFromString(u"box name=b rect=10,10,50,30 pen=none fill=#FF0000"));
  ASSERT_TRUE(c.AddFromString(u"ellipse name=e rect=100,100,140,140 pen=none fill=#0000FF"));
  ASSERT_TRUE(c.AddFromString(u"line name=l rect=0,90,190,90 pen=#00FF00,2"));
  // Covers all the points probed below, so if page 1 also drew this box last, the probes would
  // read black.
  ASSERT_TRUE(c.AddFromString(u"box name=p2 rect=0,0,190,190 page=2 pen=none fill=#000000"));
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    const QImage image = Draw(c, scale, QPointF(5, 5));
    // Maps a template point to its pixel as origin plus scaled coordinate. At scale 2 the point
    // (30, 20) reads pixel (65, 45), inside the red box, which then spans 25 to 105 across.
    auto at = [&](double x, double y) { return image.pixelColor(int(5 + x * scale), int(5 + y * scale)); };
    EXPECT_TRUE(NearColor(at(30, 20), Qt::red));
    EXPECT_TRUE(NearColor(at(55, 20), Qt::white));
    EXPECT_TRUE(NearColor(at(120, 120), Qt::blue));
    EXPECT_TRUE(NearColor(at(101, 101), Qt::white));  // an ellipse leaves its corners
    EXPECT_TRUE(NearColor(at(150, 90), Qt::green));
    EXPECT_TRUE(NearColor(at(150, 80), Qt::white));  // page 2 is not drawn on page 1
  }
  EXPECT_TRUE(NearColor(Draw(c, 1.0, QPointF(0, 0), 2).pixelColor(150, 150), Qt::black));
}

TEST(RuvexDrawing, PicturesKeepTheirProportionsOrStretch) {
  CDiagramEntityContainer c;
  // Both fields are 200x100, so a square image tells the two modes apart: aspect gives a 100x100
  // picture from x 50 to 150, stretch fills the whole width.
  ASSERT_TRUE(c.AddFromString(u"picture name=a rect=0,0,200,100 pen=none fit=aspect"));
  ASSERT_TRUE(c.AddFromString(u"picture name=s rect=0,200,200,300 pen=none fit=stretch"));
  QImage square(50, 50, QImage::Format_RGB32);
  square.fill(Qt::magenta);
  for (int i = 0; i < 2; ++i) dynamic_cast<CReportEntityPicture*>(c.GetAt(i))->SetImage(square);
  const QImage image = Draw(c, 1.0);
  EXPECT_TRUE(NearColor(image.pixelColor(100, 50), Qt::magenta));
  EXPECT_TRUE(NearColor(image.pixelColor(20, 50), Qt::white));  // centred 100x100 leaves the sides
  EXPECT_TRUE(NearColor(image.pixelColor(20, 250), Qt::magenta));

  // A picture far larger than its field is drawn reduced, still filling it.
  QImage big(4000, 2000, QImage::Format_RGB32);
  // 4000x2000 has the field's own 2:1 ratio, so reducing it by 20 gives 200x100 and the aspect fit
  // leaves no white sides, even at x 5 and 195.
  big.fill(Qt::cyan);
  dynamic_cast<CReportEntityPicture*>(c.GetAt(0))->SetImage(big);
  const QImage again = Draw(c, 1.0);
  EXPECT_TRUE(NearColor(again.pixelColor(5, 50), Qt::cyan));
  EXPECT_TRUE(NearColor(again.pixelColor(195, 50), Qt::cyan));
}

TEST(RuvexDrawing, LabelsAndGridsDrawTheirText) {
  CDiagramEntityContainer c;
  ASSERT_TRUE(c.AddFromString(u"label name=t rect=0,0,300,60 text=WWWW font=Arial,30,700,0 color=#FF0000"));
  // The field is 60 high and a row 20, so three rows fit. The second column starts at x 150.
  ASSERT_TRUE(c.AddFromString(u"grid name=g rect=0,100,300,160 cols=2 widths=150,150 rowh=20 font=Arial,9,400,0"));
  const QImage blankGrid = Draw(c, 1.0);
  // Reports whether at least one pixel of the rectangle comes close to the colour. Searching an
  // area keeps the test independent of exact glyph positions.
  auto darkIn = [](const QImage& image, QRect r, QColor color) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (NearColor(image.pixelColor(x, y), color, 60)) return true;
    return false;
  };
  EXPECT_TRUE(darkIn(blankGrid, QRect(0, 0, 300, 60), Qt::red));
  // The searched area is one pixel inside the field on each side, so a border along its edge does
  // not count as text.
  EXPECT_FALSE(darkIn(blankGrid, QRect(1, 101, 298, 58), Qt::black));  // no rows: nothing printed

  auto* grid = dynamic_cast<CReportEntityGrid*>(c.GetAt(1));
  // Each string is one row, with a bar after each cell. Four rows are given for three places, to
  // show that the surplus one is dropped and not drawn below the field.
  grid->SetRows({QStringLiteral("L0C0|L0C1|"), QStringLiteral("L1C0|L1C1|"), QStringLiteral("L2C0|L2C1|"),
                 QStringLiteral("L3C0|L3C1|")});
  const QImage withRows = Draw(c, 1.0);
  EXPECT_TRUE(darkIn(withRows, QRect(4, 104, 60, 12), Qt::black));   // first cell's text
  // Column two starts at 150 and row three at 140, so the area from (154, 144) lies inside that
  // one cell.
  EXPECT_TRUE(darkIn(withRows, QRect(154, 144, 60, 12), Qt::black));  // third row fits
  EXPECT_FALSE(darkIn(withRows, QRect(0, 162, 300, 30), Qt::black));  // the fourth does not
}

TEST(RuvexDrawing, EmptyPlacesShowOnTheEditorScreenOnly) {
  CDiagramEntityContainer c;
  ASSERT_TRUE(c.AddFromString(u"field name=f rect=10,10,190,40"));
  ASSERT_TRUE(c.AddFromString(u"label name=l rect=10,60,190,90"));
  ASSERT_TRUE(c.AddFromString(u"picture name=p rect=10,110,190,190 pen=none"));
  ASSERT_TRUE(c.AddFromString(u"grid name=g rect=210,10,390,190 cols=2 pen=none"));
  // Template corners are inclusive, so a field from 10 to 190 is 190 - 10 + 1 = 181 pixels wide.
  const QRect places[] = {QRect(10, 10, 181, 31), QRect(10, 60, 181, 31), QRect(10, 110, 181, 81),
                          QRect(210, 10, 181, 181)};
  for (bool design : {false, true}) {
    SCOPED_TRACE(design);
    const QImage image = Draw(c, 1.0, QPointF(0, 0), 1, design);
    for (const QRect& r : places) {
      // One pixel that is not pure white is enough to count as a mark, and the search then stops.
      bool marked = false;
      for (int y = r.top(); y <= r.bottom() && !marked; ++y)
        for (int x = r.left(); x <= r.right() && !marked; ++x) marked = image.pixel(x, y) != qRgb(255, 255, 255);
      // Ties both passes together: without design mode each empty place must stay blank, with it
      // each must show something.
      EXPECT_EQ(marked, design) << r.x() << "," << r.y();
    }
  }
}

TEST(RuvexDrawing, TemplateFontsMapOntoInstalledFonts) {
  // Covers a name in another letter case, a family name in Chinese, and an installed family that
  // must map to itself.
  const struct { const char* from; const char* to; } cases[] = {
      {"Arial", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Impact", "DejaVu Sans Condensed"},
      {"宋体", "WenQuanYi Micro Hei"},
      {"SimHei", "WenQuanYi Micro Hei"},
      {"Liberation Sans", "Liberation Sans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ruvex::MapFontFamily(QString::fromUtf8(c.from)), QString::fromUtf8(c.to));
    ruvex::CEntityFont font;
    font.family = QString::fromUtf8(c.from);
    // QFontInfo reports the font Qt really picked, not the one asked for, so this fails on a
    // machine that lacks the target family.
    EXPECT_EQ(QFontInfo(ruvex::MakeFont(font, 20)).family(), QString::fromUtf8(c.to));  // installed
  }
  // Starts as false, so a true afterwards can only come from the mapping, which replaces Impact
  // with a condensed family plus a bold flag.
  bool bold = false;
  ruvex::MapFontFamily(QStringLiteral("Impact"), &bold);
  EXPECT_TRUE(bold);
}

TEST(RuvexUnits, ConversionAndSharedSettings) {
  // Sets the resolution the conversions below depend on: 192 pixels / 96 per inch = 2 inches, and
  // 96 pixels are one inch or 2.54 cm. Pixel units pass through unchanged.
  CUnitConversion::Init(96);
  EXPECT_DOUBLE_EQ(CUnitConversion::PixelsToUnits(192, ruvex::UNITS_INCHES), 2.0);
  EXPECT_DOUBLE_EQ(CUnitConversion::PixelsToUnits(96, ruvex::UNITS_CENTIMETERS), 2.54);
  EXPECT_DOUBLE_EQ(CUnitConversion::UnitsToPixels(2.54, ruvex::UNITS_CENTIMETERS), 96);
  EXPECT_DOUBLE_EQ(CUnitConversion::PixelsToUnits(17, ruvex::UNITS_PIXELS), 17);
  CUnitConversion::Init(0);  // ignored
  EXPECT_EQ(CUnitConversion::GetDotsPerInch(), 96);

  CReportEntitySettings& settings = CReportEntitySettings::GetRESInstance();
  settings.SetMeasurementUnits(ruvex::UNITS_CENTIMETERS);
  // Fetches the instance again to show that the setting is shared and not held by one caller's
  // copy.
  EXPECT_EQ(CReportEntitySettings::GetRESInstance().GetMeasurementUnits(), 2);
  // The setting is 2 at this point, so reading 0 afterwards shows that an unknown unit resets it
  // to pixels and is not just ignored.
  settings.SetMeasurementUnits(-3);
  EXPECT_EQ(settings.GetMeasurementUnits(), 0);
  settings.SetMeasurementUnits(7);
  EXPECT_EQ(settings.GetMeasurementUnits(), 0);
}

}  // namespace
