// The designer's profile settings and the page it edits.
#include "panels/designer/DesignerSettings.h"

#include "framework/WinApp.h"
#include "tests/panels_designer/ProfileFixture.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Profile() returns a new QSettings for each call. A value stored through Put is still seen by the
// next read, because QSettings objects on the same file share their contents within a process.
class SettingsTest : public DesignerProfileTest {
protected:
  void Put(const QString& key, const QVariant& value) { Profile().setValue(key, value); }
  QVariant Get(const QString& key) { return Profile().value(key); }
};

TEST_F(SettingsTest, AnEmptyProfileGivesTheDefaults) {
  const designer::CDesignerSettings s = designer::CDesignerSettings::Read(*m_app, 96);
  EXPECT_EQ(s.restraint, 0);
  EXPECT_EQ(s.left + s.top + s.right + s.bottom, 0);
  EXPECT_EQ(s.width, -1);
  EXPECT_EQ(s.height, -1);
  EXPECT_EQ(designer::FromColorRef(s.colorBg), QColor(255, 255, 255));
  EXPECT_EQ(designer::FromColorRef(s.colorGrid), QColor(222, 222, 222));
  EXPECT_EQ(designer::FromColorRef(s.colorMargin), QColor(0, 0, 255));
  EXPECT_EQ(s.margin + s.grid + s.snap, 0);
  EXPECT_EQ(s.units, 0);
  EXPECT_DOUBLE_EQ(s.zoom, 1.0);
  EXPECT_DOUBLE_EQ(s.zoomStep, 0.01);
  // The default grid step is a sixth of an inch, so it follows the dpi handed to Read: 96 / 6 = 16
  // and 120 / 6 = 20.
  EXPECT_EQ(s.gridSize, 16);
  EXPECT_EQ(designer::CDesignerSettings::Read(*m_app, 120).gridSize, 20);
}

TEST_F(SettingsTest, StoredValuesAreReadWithinTheirBounds) {
  struct Case {
    const char* key;
    // Stored as text so that a non-number can be tried too; a row expects the defaults for the
    // settings it does not name.
    const char* stored;
    double zoom, step;
    int units, gridSize;
  };
  const Case cases[] = {
      {"Application/Units", "-3", 1.0, 0.01, 0, 16},
      {"Application/Units", "2", 1.0, 0.01, 2, 16},
      {"Application/ZoomLevel", "250", 2.5, 0.01, 0, 16},
      {"Application/ZoomLevel", "-5", 4.0, 0.01, 0, 16},      // a huge unsigned number
      {"Application/ZoomLevel", "100000", 4.0, 0.01, 0, 16},
      {"Application/ZoomLevel", "0", 0.05, 0.01, 0, 16},
      {"Application/ZoomLevel", "1", 0.05, 0.01, 0, 16},
      {"Application/ZoomLevel", "zoom!", 1.0, 0.01, 0, 16},   // not a number: the default
      {"Application/ZoomFactor", "10", 1.0, 0.1, 0, 16},
      {"Application/ZoomFactor", "0", 1.0, 0.01, 0, 16},
      {"Application/ZoomFactor", "-1", 1.0, 4.0, 0, 16},
      {"Application/GridSize", "8", 1.0, 0.01, 0, 8},
      {"Application/GridSize", "0", 1.0, 0.01, 0, 16},
      {"Application/GridSize", "-4", 1.0, 0.01, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    // Without an empty profile for each case, the Units of 2 would still be stored when the
    // ZoomLevel rows run, and these expect units 0.
    QSettings(QStringLiteral("Pelmont200607"), QStringLiteral("Velmora")).clear();
    Put(QLatin1String(c.key), QString::fromLatin1(c.stored));
    const designer::CDesignerSettings s = designer::CDesignerSettings::Read(*m_app, 96);
    // Zoom is a stored percentage held between 0.05 and 4.0: 250 gives 2.5, 0 is raised to 0.05
    // and 100000 is cut to 4.0. A grid size of 0 or less ends at the default instead of a bound.
    EXPECT_DOUBLE_EQ(s.zoom, c.zoom);
    EXPECT_DOUBLE_EQ(s.zoomStep, c.step);
    EXPECT_EQ(s.units, c.units);
    EXPECT_EQ(s.gridSize, c.gridSize);
  }
}

TEST_F(SettingsTest, ZoomIsWrittenTruncatedAndThePageSizeIsReadFromTheOtherSection) {
  designer::CDesignerSettings s;
  // 1.15 * 100 is 114.99999999999999 in a double, so truncation stores 114, while 0.07 * 100 lands
  // just above 7 and stores 7.
  s.zoom = 1.15;
  s.zoomStep = 0.07;
  s.width = 500;
  s.height = 700;
  s.units = 2;
  s.left = 3;
  s.colorBg = 0x00102030;
  s.Write(*m_app);
  EXPECT_EQ(Get(QStringLiteral("Application/ZoomLevel")).toInt(), 114);
  EXPECT_EQ(Get(QStringLiteral("Application/ZoomFactor")).toInt(), 7);
  EXPECT_EQ(Get(QStringLiteral("Application/Width")).toInt(), 500);
  EXPECT_EQ(Get(QStringLiteral("Application/Height")).toInt(), 700);
  EXPECT_FALSE(Get(QStringLiteral("Application2/Width")).isValid());
  // The grid size is not written, so its default keeps following the screen's dpi at the next
  // Read.
  EXPECT_FALSE(Get(QStringLiteral("Application/GridSize")).isValid());

  designer::CDesignerSettings back = designer::CDesignerSettings::Read(*m_app, 96);
  EXPECT_DOUBLE_EQ(back.zoom, 1.14);
  EXPECT_DOUBLE_EQ(back.zoomStep, 0.07);
  EXPECT_EQ(back.units, 2);
  EXPECT_EQ(back.left, 3);
  EXPECT_EQ(back.colorBg, 0x00102030u);
  EXPECT_EQ(back.width, -1);  // written to "Application", read from "Application2"
  Put(QStringLiteral("Application2/Width"), 640);
  Put(QStringLiteral("Application2/Height"), 480);
  back = designer::CDesignerSettings::Read(*m_app, 96);
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
}

TEST(DesignerPage, APrinterPageIsScaledToTheScreenAndTruncated) {
  // A4 at 600 dpi with a printable area 80 and 100 dots in, seen at 96 dpi (ratio 6.25).
  const designer::CPageSetup page =
      designer::PageFromPrinter(QSize(4960, 7016), QSize(4800, 6800), QPoint(80, 100), 600, 96);
  // Right and bottom margins are what the paper leaves over: 4960 - 4800 - 80 = 80 dots and 7016 -
  // 6800 - 100 = 116 dots. Divided by 6.25 they are 12.8 and 18.56, truncated to 12 and 18; the
  // paper's 793.6 x 1122.56 becomes 793 x 1122.
  EXPECT_EQ(page.size, QSize(793, 1122));
  EXPECT_EQ(page.left, 12);
  EXPECT_EQ(page.top, 16);
  EXPECT_EQ(page.right, 12);
  EXPECT_EQ(page.bottom, 18);

  const designer::CPageSetup same = designer::PageFromPrinter(QSize(816, 1056), QSize(816, 1056), QPoint(), 96, 96);
  EXPECT_EQ(same.size, QSize(816, 1056));
  EXPECT_EQ(same.left + same.top + same.right + same.bottom, 0);
}

TEST(DesignerPage, WithoutAPrinterThePageIsEightByElevenInches) {
  const designer::CPageSetup page = designer::FallbackPage(96);
  // 8 * 96 = 768 and 11 * 96 = 1056; the fallback has no margins.
  EXPECT_EQ(page.size, QSize(768, 1056));
  EXPECT_EQ(page.left + page.top + page.right + page.bottom, 0);
  EXPECT_EQ(designer::FallbackPage(120).size, QSize(960, 1320));
}

}  // namespace
