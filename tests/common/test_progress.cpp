/*
 * Drives CProgressWnd through its life: layout, percentage in the title, filling of the
 * glyph-shaped bar, closing, event pumping and modality. SetPos is the central call, since it
 * updates the title and the bar and brings a closed window back, while PeekAndPump lets waiting
 * events run until the user has cancelled. The fixture supplies a visible main window as parent;
 * the last two tests do without the fixture to see what happens when no parent is passed.
 */
#include "common/ProgressWnd.h"
#include "common/SuperProgressCtrl.h"

#include "tests/common/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString kTitle = QStringLiteral("Hairstyle Softare");
const QString kText = QStringLiteral("Importing,Please waiting...");

// Base classes are constructed before members and destroyed after them. AppFirst therefore has to
// stay a base: main is a QMainWindow, and Qt needs its application object before a widget is
// created.
class ProgressTest : public ::testing::Test, private AppFirst {
protected:
  void SetUp() override {
    main.resize(800, 600);
    main.show();
  }
  QMainWindow main;
};

TEST_F(ProgressTest, ImportWindowIsABarShapedLikeItsTextBesideClose) {
  CProgressWnd wnd(&main, kTitle, kText, QString(), 36);
  ASSERT_TRUE(wnd.HasWindow());
  EXPECT_TRUE(wnd.isVisible());
  EXPECT_EQ(wnd.windowTitle(), kTitle);
  EXPECT_EQ(wnd.Cancelled(), FALSE);

  CSuperProgressCtrl* bar = wnd.GetProgressCtrl();
  QPushButton* close = wnd.GetCancelButton();
  ASSERT_TRUE(bar && close);
  EXPECT_EQ(close->text(), "Close");
  EXPECT_EQ(bar->pos(), QPoint(10, 10));
  EXPECT_GT(bar->width(), 200);  // 27 characters at 36 pixels
  EXPECT_GE(bar->height(), 30);
  EXPECT_EQ(close->geometry().topLeft(), QPoint(10 + bar->width() + 10, 10));
  // The width is a margin of 10, the bar, a gap of 10, the button and a margin of 10, hence the
  // 30; the height has just the two margins.
  EXPECT_EQ(wnd.size(), QSize(bar->width() + close->width() + 30, bar->height() + 20));

  // The shape is the glyphs: much less than the bar's rectangle, and the
  // window's mask grows it by a pixel all round.
  const QRegion shape = bar->GetShape();
  int64_t area = 0;
  // The rectangles of a QRegion do not overlap, so their areas can simply be added.
  for (const QRect& r : shape) area += int64_t(r.width()) * r.height();
  EXPECT_GT(area, 500);
  EXPECT_LT(area, int64_t(bar->width()) * bar->height() / 2);
  const QRegion mask = bar->mask();
  EXPECT_TRUE(shape.subtracted(mask).isEmpty());
  // Each grown rectangle is clipped to the bar, because glyphs that touch its edge have no room
  // for the extra pixel there.
  for (const QRect& r : shape) EXPECT_TRUE(QRegion(r.adjusted(-1, -1, 1, 1) & bar->rect()).subtracted(mask).isEmpty());
  EXPECT_FALSE(mask.subtracted(shape).isEmpty());
}

TEST_F(ProgressTest, TitleShowsThePercentage) {
  CProgressWnd wnd(&main, kTitle, kText, QString(), 36);
  wnd.SetRange(0, 100, 1);
  const int count = 4;
  QStringList titles;
  for (int i = 1; i <= count; ++i) {
    // The positions are 25, 50, 75 and 100, so titles.at(1) belongs to 50 and titles.at(3) to 100.
    wnd.SetPos(i * 100 / count);
    wnd.PeekAndPump();
    titles << wnd.windowTitle();
  }
  EXPECT_EQ(titles.at(1), "Hairstyle Softare [50.0%]");
  EXPECT_EQ(titles.at(3), "Hairstyle Softare [100.0%]");
  EXPECT_EQ(wnd.SetPos(100), 100);  // the bar's previous position
  EXPECT_EQ(wnd.windowTitle(), "Hairstyle Softare [100.0%]");

  // A range that does not start at 0 still ends at 100%.
  wnd.SetRange(10, 20, 1);
  // The percentage is taken within the range: (15 - 10) / (20 - 10) is 50%.
  wnd.SetPos(15);
  EXPECT_EQ(wnd.windowTitle(), "Hairstyle Softare [50.0%]");
}

TEST_F(ProgressTest, GlyphsFillFromNothingToAll) {
  CProgressWnd wnd(&main, kTitle, kText, QString(), 36);
  CSuperProgressCtrl* bar = wnd.GetProgressCtrl();
  const QRegion shape = bar->GetShape();
  const QRgb background = bar->palette().color(QPalette::Button).rgb();

  // Counts the glyph pixels that differ from the bar's background, and puts the number of glyph
  // pixels into total. QRect's right() and bottom() are the last pixels inside, so the loops
  // include them.
  const auto filled = [&](const QImage& img, int& total) {
    int n = 0;
    total = 0;
    for (const QRect& r : shape)
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          ++total;
          n += img.pixel(x, y) != background;
        }
    return n;
  };
  int total = 0;
  wnd.SetPos(0);
  EXPECT_EQ(filled(bar->Render(), total), 0);
  wnd.SetPos(50);
  const int half = filled(bar->Render(), total);
  // The bounds are loose because the ink is not spread evenly over the text: half the width need
  // not hold half the pixels.
  EXPECT_GT(half, total / 4);
  EXPECT_LT(half, total * 3 / 4);
  wnd.SetPos(100);
  const QImage full = bar->Render();
  EXPECT_EQ(filled(full, total), total);
  // Blue at the left, turning red towards the right.
  const QRect b = shape.boundingRect();
  QRgb left = 0, right = 0;
  // A value of 0 means that no pixel has been found yet. The outermost columns of a bounding
  // rectangle hold at least one glyph pixel each, so the scan down them finds a colour for both
  // ends.
  for (int y = b.top(); y <= b.bottom(); ++y) {
    if (!left && shape.contains(QPoint(b.left(), y))) left = full.pixel(b.left(), y);
    if (!right && shape.contains(QPoint(b.right(), y))) right = full.pixel(b.right(), y);
  }
  EXPECT_GT(qBlue(left), qRed(left));
  EXPECT_GT(qRed(right), qBlue(right));
}

// Cancelled is a lasting flag, separate from visibility: pumping events leaves the closed window
// hidden, the next SetPos shows it again, and the flag stays TRUE throughout.
TEST_F(ProgressTest, CloseHidesUntilTheNextPosition) {
  CProgressWnd wnd(&main, kTitle, kText, QString(), 36);
  QSignalSpy spy(&wnd, &CProgressWnd::cancelPressed);
  wnd.SetPos(10);
  QTest::mouseClick(wnd.GetCancelButton(), Qt::LeftButton);
  EXPECT_EQ(wnd.Cancelled(), TRUE);
  EXPECT_FALSE(wnd.isVisible());
  EXPECT_EQ(spy.count(), 1);
  wnd.PeekAndPump();
  EXPECT_FALSE(wnd.isVisible());
  wnd.SetPos(20);
  EXPECT_TRUE(wnd.isVisible());
  EXPECT_EQ(wnd.Cancelled(), TRUE);
}

TEST_F(ProgressTest, PeekAndPumpRunsWaitingEventsUntilCancelled) {
  CProgressWnd wnd(&main, kTitle, kText, QString(), 36);
  bool fired = false;
  QTimer::singleShot(0, &main, [&] { fired = true; });
  wnd.PeekAndPump();
  EXPECT_TRUE(fired);

  QTest::mouseClick(wnd.GetCancelButton(), Qt::LeftButton);
  fired = false;
  QTimer::singleShot(0, &main, [&] { fired = true; });
  wnd.PeekAndPump();
  EXPECT_FALSE(fired);
  // The timer still refers to the local variable fired, so it gets the chance to run while that
  // variable exists.
  waitUntil([&] { return fired; }, 1000);
}

// While the import's window exists, no other window takes a click, a key
// press, a shortcut or a close request; hidden by "Close" too.
TEST_F(ProgressTest, ModalWindowKeepsCommandsOutUntilDestroyed) {
  auto* button = new QPushButton(QStringLiteral("Restore"));
  main.setCentralWidget(button);
  main.activateWindow();
  // The shortcut only works in an active window, so the test cannot start before main is one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  int clicks = 0, quits = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* quit = new QAction(QStringLiteral("Quit"), &main);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  main.addAction(quit);
  QObject::connect(quit, &QAction::triggered, [&] { ++quits; });

  const auto tryAll = [&] {
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(&main, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();
  };
  // This first round shows that the click and the shortcut do work. Without it, counts that stay
  // at 1 later would prove nothing.
  tryAll();
  ASSERT_EQ(clicks, 1);
  ASSERT_EQ(quits, 1);
  {
    // The dialog below is a child of this window but lives on the stack. It is declared later and
    // so destroyed first; in the other order the window would delete a child it does not own on
    // the heap.
    auto wnd = std::make_unique<CProgressWnd>(&main, kTitle, kText, QString(), 36);
    ASSERT_TRUE(wnd->IsModal());
    tryAll();
    wnd->PeekAndPump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(quits, 1);
    // A message box the operation opens over it can still be answered.
    QDialog box(wnd.get());
    box.setModal(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    int answers = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++answers; });
    box.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(answers, 1);
    box.hide();
    tryAll();
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(wnd->GetCancelButton(), Qt::LeftButton);  // its own button still works
    EXPECT_EQ(wnd->Cancelled(), TRUE);
    // Closing the window merely hides it. Input to main stays blocked until the object is
    // destroyed at the end of this block, after which both counts rise to 2.
    tryAll();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(quits, 1);
  }
  tryAll();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(quits, 2);

  // The last argument turns modality off, so the click gets through while this window exists.
  CProgressWnd modeless(&main, kTitle, kText, QString(), 36, false);
  tryAll();
  EXPECT_EQ(clicks, 3);
}

TEST(ProgressNoWindow, WithoutParentOrMainWindowNothingHappens) {
  testApp();
  CProgressWnd wnd(nullptr, kTitle, kText, QString(), 36);
  EXPECT_FALSE(wnd.HasWindow());
  EXPECT_FALSE(wnd.isVisible());
  wnd.SetRange(0, 10, 1);
  // With no window to report to, SetPos returns 0 and leaves the title alone.
  EXPECT_EQ(wnd.SetPos(5), 0);
  EXPECT_FALSE(wnd.isVisible());
  EXPECT_NE(wnd.windowTitle(), "Hairstyle Softare [50.0%]");
  wnd.PeekAndPump();
}

TEST(ProgressNoWindow, MainWindowIsTheDefaultParent) {
  testApp();
  QMainWindow main;
  main.show();
  CProgressWnd wnd(nullptr, QString(), QString(), QString(), 20);
  ASSERT_TRUE(wnd.HasWindow());
  // An empty title falls back to "Progress". SetRange is not called here, and position 25 still
  // reads as 25.0%.
  EXPECT_EQ(wnd.windowTitle(), "Progress");
  wnd.SetPos(25);
  EXPECT_EQ(wnd.windowTitle(), "Progress [25.0%]");
}

}  // namespace
