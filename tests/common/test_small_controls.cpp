/*
 * Tests a set of small, independent interface helpers: a font with Windows-style settings, an
 * off-screen drawing surface, regions made from pictures, a hyperlink label and the background of
 * an MDI area. The fixture does no more than make sure that the application object exists. The
 * hyperlink tests route the opening of addresses into a recorder, so no browser starts.
 */
#include "common/AutoFont.h"
#include "common/BackgroudMainWnd.h"
#include "common/BitmapDC.h"
#include "common/MyHyperLink.h"
#include "common/Regions.h"
#include "framework/ScriptedPrompts.h"

#include "tests/common/QtTestApp.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTest>

namespace {

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override { testApp(); }
};

TEST_F(ControlsTest, AutoFontDefaultsAndSetters) {
  // The checks on this one font build on each other, because each setter returns the value it
  // replaces. Moving a line changes what the next ones must return.
  CAutoFont f;
  const CAutoFont::LogFont& lf = f.GetLogFont();
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(f.family(), "Liberation Serif");
  // A negative height gives the character size itself, so -12 becomes 12 pixels. A positive one
  // includes the space above and below the characters, as tested further down.
  EXPECT_EQ(f.pixelSize(), 12);
  EXPECT_FALSE(f.bold());

  EXPECT_EQ(f.SetBold(TRUE), FALSE);
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.GetLogFont().lfWeight, 700);
  EXPECT_EQ(f.SetBold(FALSE), TRUE);
  EXPECT_FALSE(f.bold());
  EXPECT_EQ(f.SetWeight(500), 400);
  EXPECT_EQ(f.SetBold(TRUE), TRUE);  // 500 counts as bold

  // A positive height is the cell height.
  EXPECT_EQ(f.SetHeight(36), -12);
  EXPECT_NEAR(QFontMetrics(f).height(), 36, 2);
  EXPECT_EQ(f.SetHeight(-20), 36);
  EXPECT_EQ(f.pixelSize(), 20);

  CAutoFont arial(QStringLiteral("Arial"));
  EXPECT_EQ(arial.family(), "Liberation Sans");
  EXPECT_EQ(arial.SetFaceName(QStringLiteral("Impact")), "Arial");
  EXPECT_EQ(arial.family(), "DejaVu Sans");
  EXPECT_TRUE(arial.bold());
  EXPECT_EQ(arial.SetItalic(TRUE), FALSE);
  EXPECT_TRUE(arial.italic());
  EXPECT_EQ(arial.SetUnderline(TRUE), FALSE);
  EXPECT_TRUE(arial.underline());
}

TEST_F(ControlsTest, BitmapDCHandsOverItsPicture) {
  QImage img;
  {
    CBitmapDC dc(30, 20, nullptr, RGB(10, 20, 30));
    dc->fillRect(QRect(5, 5, 2, 2), Qt::black);
    img = dc.Close();
    // Close hands the picture over once; a second call has nothing left and returns a null image.
    EXPECT_TRUE(dc.Close().isNull());
  }
  ASSERT_EQ(img.size(), QSize(30, 20));
  EXPECT_EQ(img.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(img.pixel(29, 19), qRgb(10, 20, 30));
  EXPECT_EQ(img.pixel(6, 6), qRgb(0, 0, 0));
  CBitmapDC unused(4, 4);  // destroyed without Close
}

TEST_F(ControlsTest, RegionsFromPictures) {
  QImage img(6, 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setPixel(0, 0, qRgb(0, 0, 0));
  img.setPixel(5, 3, qRgb(0, 0, 0));
  img.setPixel(2, 1, qRgb(250, 252, 255));  // near white
  img.setPixel(3, 1, qRgb(0, 0, 0));
  const QRegion strict = BitmapToRegion(img, RGB(255, 255, 255));
  EXPECT_TRUE(strict.contains(QPoint(0, 0)));
  EXPECT_TRUE(strict.contains(QPoint(5, 3)));
  EXPECT_TRUE(strict.contains(QPoint(2, 1)));
  EXPECT_TRUE(strict.contains(QPoint(3, 1)));
  EXPECT_FALSE(strict.contains(QPoint(1, 1)));
  // The region holds the pixels that differ from the given colour. The neighbours (2,1) and (3,1)
  // join into one rectangle, so four pixels make three.
  EXPECT_EQ(strict.rectCount(), 3);  // (0,0); (2..3,1); (5,3)

  // Tolerance widens the see-through colours upwards from the colour given.
  const QRegion tolerant = BitmapToRegion(img, RGB(240, 240, 240), RGB(20, 20, 20));
  // Each channel matches from 240 up to 240 + 20, so (250,252,255) now counts as see-through,
  // while black stays in the region.
  EXPECT_FALSE(tolerant.contains(QPoint(2, 1)));
  EXPECT_TRUE(tolerant.contains(QPoint(3, 1)));

  const QRegion grown = InflateRegion(QRegion(QRect(5, 5, 1, 1)), 1, 1);
  EXPECT_EQ(grown, QRegion(QRect(4, 4, 3, 3)));
  EXPECT_TRUE(InflateRegion(QRegion(), 1, 1).isEmpty());
  const QRegion two = InflateRegion(strict, 1, 1);
  // Growing is not clipped to the 6x4 picture: pixel (0,0) reaches (-1,-1), and (5,3) reaches
  // (6,4).
  EXPECT_TRUE(two.contains(QPoint(-1, -1)));
  EXPECT_TRUE(two.contains(QPoint(6, 4)));
  EXPECT_FALSE(two.contains(QPoint(3, 3)) && !two.contains(QPoint(4, 2)));
}

TEST_F(ControlsTest, HyperLinkOpensItsAddressAndTurnsVisited) {
  pel::ScriptedPrompts prompts;
  // The recorder is a local object set as the global prompt handler, so the handler is set back to
  // null before the test ends and the recorder goes away.
  pel::setPrompts(&prompts);
  CMyHyperLink link(QStringLiteral("www.pelmont.example"));
  link.SetURL(QStringLiteral("https://www.pelmont.example/"));
  link.resize(150, 20);
  link.show();
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(link.CurrentColour(), RGB(0, 0, 255));

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // The event is sent directly, so the hover colour does not depend on where the real mouse
  // pointer is.
  QCoreApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.CurrentColour(), RGB(255, 0, 0));
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].kind, "shell");
  EXPECT_EQ(prompts.records()[0].caption, "open");
  EXPECT_EQ(prompts.records()[0].text, "https://www.pelmont.example/");
  EXPECT_TRUE(link.GetVisited());
  // The pointer is still over the link here, so the visited colour takes precedence over the hover
  // colour. That is why leaving changes nothing.
  EXPECT_EQ(link.CurrentColour(), RGB(5, 34, 143));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&link, &leave);
  EXPECT_EQ(link.CurrentColour(), RGB(5, 34, 143));
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(5, 34, 143));
  pel::setPrompts(nullptr);
}

TEST_F(ControlsTest, HyperLinkNotifiesItsParentInstead) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  CMyHyperLink link(QStringLiteral("link"));
  link.SetColours(RGB(255, 0, 0), RGB(0, 13, 0), RGB(0, 0, 255));
  // With this switch a click emits linkClicked with the control's ID, and nothing is opened. The
  // link still turns visited, which shows that the second colour given above is the visited one.
  link.SetNotifyParent(TRUE);
  link.SetDlgCtrlID(1001);
  link.resize(100, 20);
  QSignalSpy spy(&link, &CMyHyperLink::linkClicked);
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1001);
  EXPECT_TRUE(prompts.records().empty());
  EXPECT_EQ(link.CurrentColour(), RGB(0, 13, 0));

  // The tooltip text changes only while the tooltip is enabled.
  link.SetToolTipText(QStringLiteral("ignored"));
  EXPECT_EQ(link.toolTip(), "");
  link.EnableToolTip(true);
  link.SetToolTipText(QStringLiteral("Visit us"));
  EXPECT_EQ(link.toolTip(), "Visit us");
  link.EnableToolTip(false);
  EXPECT_EQ(link.toolTip(), "");
  pel::setPrompts(nullptr);
}

TEST_F(ControlsTest, MdiBackgroundGradientOrDarkGrey) {
  QImage img(40, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The painter's block ends before the pixels are read. OnEraseBkgnd is static, so the drawing
    // can be tested without a window.
    QPainter p(&img);
    EXPECT_EQ(CBackgroudMainWnd::OnEraseBkgnd(&p, img.rect(), 32770), TRUE);
  }
  const QColor tab = CBackgroudMainWnd::DefaultTabColour();
  // Two columns of the last row are compared: the gradient runs from top to bottom and a row has
  // one colour.
  EXPECT_EQ(QColor(img.pixel(20, 99)).rgb(), img.pixel(0, 99));  // rows are even
  EXPECT_GT(qGray(img.pixel(20, 0)), qGray(img.pixel(20, 99)));   // lighter at the top
  EXPECT_NEAR(qRed(img.pixel(20, 99)), tab.red(), 2);
  {
    QPainter p(&img);
    CBackgroudMainWnd::OnEraseBkgnd(&p, img.rect(), 32769);
  }
  for (int y : {0, 50, 99}) EXPECT_EQ(img.pixel(7, y), qRgb(50, 50, 50));

  QMdiArea area;
  area.resize(300, 200);
  // Declared after the area it attaches to, so it is destroyed first.
  CBackgroudMainWnd bg;
  bg.SubclassWindow(&area);
  EXPECT_EQ(area.background().style(), Qt::LinearGradientPattern);
  // The new style reaches the attached area at once, without a repaint or a second SubclassWindow.
  bg.SetSkinStyle(32769);
  EXPECT_EQ(area.background().color(), QColor(50, 50, 50));
}

}  // namespace
