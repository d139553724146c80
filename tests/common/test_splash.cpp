/*
 * Tests the start-up splash window: its shape cut out by a key colour, its centred position, its
 * status text, and the ways in which it goes away. Most tests build it through one helper that
 * repeats the start-up sequence and stores it in the global g_pSplash. That pointer becomes null
 * as soon as the splash is dismissed, while the object itself is deleted a little later, so tests
 * that care about both watch them separately.
 */
#include "common/AppBitmaps.h"
#include "common/DrawText.h"
#include "common/SplashScreenEx.h"

#include "tests/common/QtTestApp.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

constexpr short kKeyR = 255, kKeyG = 0, kKeyB = 254;
const QRgb kKey = qRgb(255, 0, 254);

class SplashTest : public ::testing::Test {
protected:
  void SetUp() override { testApp(); }
  void TearDown() override {
    // Deleting a null pointer does nothing, so tests whose splash has already gone need no special
    // case.
    delete g_pSplash.data();
    waitUntil([] { return true; }, 0);
  }
  // Start-up's splash: bitmap 237 keyed on RGB(255,0,254), style 15.
  CSplashScreenEx* startupSplash(DWORD timeout = 2000, DWORD style = 15) {
    // The global is overwritten without deleting what it pointed to. A test that calls this twice
    // has to get rid of the first splash before the second call.
    g_pSplash = new CSplashScreenEx;
    EXPECT_EQ(g_pSplash->Create(nullptr, QString(), timeout, style), TRUE);
    EXPECT_EQ(g_pSplash->SetBitmap(IDB_SPLASH, kKeyR, kKeyG, kKeyB), TRUE);
    g_pSplash->Show();
    g_pSplash->SetTextFont(QStringLiteral("Impact"), 100, 0);
    // SetBitmap makes the whole bitmap the text rectangle, as the Defaults test shows, so the
    // narrower status band is set after it.
    g_pSplash->SetTextRect(RECT{0, 250, 360, 275});
    g_pSplash->SetTextColor(RGB(0, 0, 0));
    g_pSplash->SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return g_pSplash;
  }
};

TEST_F(SplashTest, Defaults) {
  CSplashScreenEx s;
  EXPECT_EQ(s.GetTimeout(), 2000u);
  EXPECT_EQ(s.GetStyle(), 0u);
  EXPECT_EQ(s.GetTextFormat(), 21u);
  EXPECT_EQ(s.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(s.GetTextRect(), (RECT{0, 0, 0, 0}));
  // An unknown bitmap number and a null image are both refused with FALSE.
  EXPECT_EQ(s.SetBitmap(9999, kKeyR, kKeyG, kKeyB), FALSE);
  EXPECT_EQ(s.SetBitmap(QImage(), kKeyR, kKeyG, kKeyB), FALSE);
  ASSERT_EQ(s.Create(nullptr, QStringLiteral("first"), 0, 0), TRUE);
  EXPECT_EQ(s.GetText(), "first");
  ASSERT_EQ(s.SetBitmap(IDB_SPLASH), TRUE);
  EXPECT_EQ(s.GetTextRect(), (RECT{0, 0, 360, 280}));
  EXPECT_TRUE(s.GetShape().isEmpty());  // no see-through colour given
}

TEST_F(SplashTest, StartupSplashIsCentredAndShapedByItsKeyColour) {
  CSplashScreenEx* s = startupSplash();
  EXPECT_TRUE(s->isVisible());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The offset of the available area is added because that area need not begin at (0,0), for
  // instance beside a task bar.
  EXPECT_EQ(s->geometry(), QRect(area.x() + (area.width() - 360) / 2, area.y() + (area.height() - 280) / 2, 360, 280));

  const QImage bmp = LoadAppBitmap(IDB_SPLASH);
  ASSERT_EQ(bmp.size(), QSize(360, 280));
  const QRegion shape = s->GetShape();
  int outside = 0;
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) {
      // The top byte is alpha, which is masked off so that the colours alone are compared.
      const bool key = (bmp.pixel(x, y) & 0xFFFFFF) == (kKey & 0xFFFFFF);
      ASSERT_EQ(shape.contains(QPoint(x, y)), !key) << x << "," << y;
      outside += key;
    }
  // Rounded corners are see-through; the status band is not.
  EXPECT_GT(outside, 0);
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(359, 279)));
  // Row 262 is the middle of the status band, rows 250 to 274.
  for (int x = 12; x < 348; ++x) EXPECT_TRUE(shape.contains(QPoint(x, 262))) << x;
}

TEST_F(SplashTest, KeyPixelsAnywhereAreOutsideTheWindow) {
  QImage img(17, 9, QImage::Format_RGB32);
  img.fill(qRgb(10, 200, 30));
  for (int y = 0; y < 9; ++y) img.setPixel(16, y, kKey);  // the whole last column
  img.setPixel(0, 0, kKey);
  img.setPixel(8, 4, kKey);
  // The key must match exactly; a difference of 1 in blue is enough to keep the pixel in the
  // window.
  img.setPixel(5, 8, qRgb(255, 0, 253));  // one step off the key: kept
  CSplashScreenEx s;
  s.Create(nullptr, {}, 0, 0);
  ASSERT_EQ(s.SetBitmap(img, kKeyR, kKeyG, kKeyB), TRUE);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(s.GetShape().contains(QPoint(x, y)), img.pixel(x, y) != kKey);
    }
}

TEST_F(SplashTest, StatusTextIsDrawnCentredInItsRectangle) {
  // A timeout of 0 keeps the splash open, so it cannot vanish between the two pictures. Whatever
  // differs between them is the text.
  CSplashScreenEx* s = startupSplash(0);
  const QImage before = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
  s->SetText(QStringLiteral("Init Hair Library"));
  EXPECT_EQ(s->GetText(), "Init Hair Library");
  const QImage after = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(before.size(), after.size());
  // The limits start beyond the picture, so the first changed pixel replaces them. If maxX is
  // still -1 afterwards, nothing was drawn.
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1, darkest = 255;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      ASSERT_TRUE(y >= 250 && y < 275) << "changed outside the text rectangle at " << x << "," << y;
      darkest = std::min(darkest, qGray(after.pixel(x, y)));
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  ASSERT_GE(maxX, 0) << "no text drawn";
  // The rectangle's centre is (0 + 360) / 2 = 180 across and (250 + 275) / 2 = 262.5 down. The 3
  // pixels of tolerance allow for ink that is not symmetrical within the line of text.
  EXPECT_NEAR((minX + maxX) / 2.0, 180.0, 3.0);
  EXPECT_NEAR((minY + maxY) / 2.0, 262.5, 3.0);
  EXPECT_LT(darkest, 60) << "black text";
}

TEST_F(SplashTest, TimeoutClosesTheSplashAndClearsThePointer) {
  // A pointer of its own is needed to see the object's end, because g_pSplash is cleared when the
  // splash closes and so says nothing about the deletion.
  QPointer<CSplashScreenEx> watch = startupSplash(60);
  ASSERT_TRUE(g_pSplash);
  EXPECT_TRUE(waitUntil([] { return g_pSplash.isNull(); }, 3000));
  EXPECT_TRUE(waitUntil([&] { return watch.isNull(); }, 1000)) << "the object deletes itself";
  // Status texts after it went find no splash.
  if (g_pSplash) g_pSplash->SetText(QStringLiteral("later"));
}

TEST_F(SplashTest, WithoutTimeoutItStaysUntilDeleted) {
  startupSplash(0);
  // The condition is never true, so this simply lets events run for the given time. If a timeout
  // of 0 were taken as a delay of 0, the splash would close during this wait.
  waitUntil([] { return false; }, 150);
  ASSERT_TRUE(g_pSplash);
  EXPECT_TRUE(g_pSplash->isVisible());
  delete g_pSplash.data();
  EXPECT_TRUE(g_pSplash.isNull());
}

TEST_F(SplashTest, ClickHidesOnlyWithItsStyleBit) {
  startupSplash(0, 15);
  QTest::mouseClick(g_pSplash.data(), Qt::LeftButton, {}, QPoint(100, 100));
  waitUntil([] { return false; }, 50);
  ASSERT_TRUE(g_pSplash) << "style 15 has no hide-on-click";
  delete g_pSplash.data();

  startupSplash(0, 15 | CSplashScreenEx::HideOnClick);
  // The right button dismisses the splash as well, and g_pSplash is null directly after the click,
  // with no waiting.
  QTest::mouseClick(g_pSplash.data(), Qt::RightButton, {}, QPoint(100, 100));
  EXPECT_TRUE(g_pSplash.isNull());

  QPointer<CSplashScreenEx> s = startupSplash(0, CSplashScreenEx::HideOnClick);
  // The same style bit makes the Escape key close the splash.
  QTest::keyClick(s.data(), Qt::Key_Escape);
  EXPECT_TRUE(g_pSplash.isNull());
  EXPECT_TRUE(waitUntil([&] { return s.isNull(); }, 1000));
}

TEST_F(SplashTest, TextFonts) {
  CSplashScreenEx s;
  struct {
    QString face;
    int size, style;
    QString family;
    bool bold, italic, underline;
    QFont::Stretch stretch;
  } cases[] = {
      {"Impact", 100, 0, "DejaVu Sans", true, false, false, QFont::Condensed},
      {"Arial", 120, 1 | 2 | 4, "Liberation Sans", true, true, true, QFont::AnyStretch},
      {"Times New Roman", 90, 0, "Liberation Serif", false, false, false, QFont::AnyStretch},
  };
  // One splash serves the three cases, so each call has to replace the previous font completely:
  // after the bold, italic and underlined Arial, Times New Roman must come out plain.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face.toStdString());
    s.SetTextFont(c.face, c.size, c.style);
    const QFont& f = s.GetTextFont();
    EXPECT_EQ(f.family(), c.family);
    // Sizes are given in tenths of a point: 100 means 10.0 points.
    EXPECT_DOUBLE_EQ(f.pointSizeF(), c.size / 10.0);
    EXPECT_EQ(f.bold(), c.bold);
    EXPECT_EQ(f.italic(), c.italic);
    EXPECT_EQ(f.underline(), c.underline);
    EXPECT_EQ(f.stretch(), c.stretch);
  }
}

}  // namespace
