// The histogram bar (counts, curves drawn offscreen, the document's cache) and
// the icon button (looks, check and radio behaviour, mouse and keys).
#include "WorkspaceTestSupport.h"

#include "common/AppIcons.h"
#include "common/TargetButton.h"
#include "workspace/dialogs/DlgHisto.h"

#include <QCheckBox>
#include <QImage>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using wstest::DesignTemplate;

// w x h, 24 bits: pixel i of the picture (in row order) has red i % 4, green 7, blue i % 2 * 200.
CxImage Known(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  // The counter runs on across row ends, so with an odd width the pattern shifts from row to row:
  // at width 7 the pixel (0, 1) has i = 7, which gives red 3 and blue 200. RGBQUAD lists blue
  // first.
  long i = 0;
  for (long y = 0; y < long(h); ++y)
    for (long x = 0; x < long(w); ++x, ++i) img.SetPixelColor(x, y, RGBQUAD{BYTE(i % 2 * 200), 7, BYTE(i % 4), 0});
  return img;
}

TEST(Histogram, CountsEachChannelAndGrey) {
  struct Case {
    const char* name;
    DWORD w, h;
  };
  // At 24 bits a row of 8 pixels takes exactly 24 bytes, while 7 pixels take 21 and are padded to
  // 24. A count that ran into the padding would show up in the odd case.
  const Case cases[] = {{"even width", 8, 5}, {"odd width", 7, 3}, {"one pixel", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CxImage img = Known(c.w, c.h);
    // h starts uninitialised, so it can equal expected only if Histogram clears the four arrays
    // itself.
    std::array<std::array<int64_t, 256>, 4> h;
    std::array<std::array<int64_t, 256>, 4> expected{};
    for (long y = 0; y < long(c.h); ++y)
      for (long x = 0; x < long(c.w); ++x) {
        const RGBQUAD p = img.GetPixelColor(x, y, false);
        ++expected[0][p.rgbRed];
        ++expected[1][p.rgbGreen];
        ++expected[2][p.rgbBlue];
        // Integer weights that add up to 1000, with the fraction dropped. Red 1, green 7, blue 200
        // gives (299 + 4109 + 22800) / 1000 = 27.
        ++expected[3][(299 * p.rgbRed + 587 * p.rgbGreen + 114 * p.rgbBlue) / 1000];
      }
    const int64_t max = img.Histogram(h[0].data(), h[1].data(), h[2].data(), h[3].data());
    EXPECT_EQ(h, expected);
    EXPECT_EQ(max, int64_t(c.w) * c.h);  // every pixel has green 7
  }
  CxImage empty;
  // Also uninitialised: an empty picture must still clear the array it is given, and null stands
  // for channels that are not wanted.
  int64_t r[256];
  EXPECT_EQ(empty.Histogram(r, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r[0], 0);
}

TEST(Histogram, PalettePicturesCountTheirColours) {
  CxImage img;
  ASSERT_TRUE(img.Create(5, 4, 4));
  img.SetPaletteColor(0, 10, 20, 30);
  img.SetPaletteColor(3, 200, 100, 0);
  // The first column takes entry 3 and the other four columns entry 0, so the 20 pixels split into
  // 4 and 16.
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 5; ++x) img.SetPixelIndex(x, y, BYTE(x == 0 ? 3 : 0));
  std::array<std::array<int64_t, 256>, 4> h;
  EXPECT_EQ(img.Histogram(h[0].data(), h[1].data(), h[2].data(), h[3].data()), 16);
  EXPECT_EQ(h[0][10], 16);
  EXPECT_EQ(h[0][200], 4);
  // Blue 0 can come from entry 3 alone, as entry 0 has blue 30.
  EXPECT_EQ(h[2][0], 4);
  // The weighted sum is 59800 + 58700 = 118500, so the four pixels land at grey 118.
  EXPECT_EQ(h[3][(299 * 200 + 587 * 100) / 1000], 4);
}

TEST(HistoBar, CurveYTable) {
  // A bar 187 pixels high: y0 = 177, height 137.
  struct Case {
    int64_t count, max;
    bool log;
    int y;
  };
  // The two half-height results differ by one pixel because of where the fraction is dropped. The
  // linear curve cuts 68.5 to 68 before subtracting, which gives 109; the log curve subtracts
  // first and cuts 108.5 to 108.
  const Case cases[] = {
      {0, 10000, false, 177},      {10000, 10000, false, 40},  {5000, 10000, false, 177 - 68},  // half the height
      {0, 10000, true, 177},       {10000, 10000, true, 40},
      {99, 9999, true, 108},  // log10(100) / log10(10000) = 1/2 of 137: 177 - 68.5 = 108.5, truncated
      // Counts whose product with the height passes 64 bits are still exact.
      {int64_t(1) << 60, int64_t(1) << 61, false, 177 - 68},
      {int64_t(1) << 40, int64_t(1) << 40, false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.log ? " log" : " linear"));
    EXPECT_EQ(DlgHisto::CurveY(c.count, c.max, 187, 0, c.log), c.y);
  }
}

// The bar fetches its document through a callback, so a test switches documents by assigning
// current and painting again.
class HistoBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    bar.SetDocumentSource([this] { return current; });
    // Sets the four curves explicitly, so the drawing tests do not depend on the constructor's
    // defaults. Those are checked on a fresh bar in StartsWithAllCurvesAndLogScale.
    bar.m_bShow[0] = bar.m_bShow[1] = bar.m_bShow[2] = bar.m_bShow[3] = TRUE;
  }
  void TearDown() override { pel::setPrompts(nullptr); }

  // Paints the bar twice (the first paint counts, the second draws).
  QImage Grab() {
    (void)bar.grab();
    // RGB32 has no alpha that could differ, so the colours can be compared exactly.
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  static bool Has(const QImage& img, QColor colour, int x, int y) { return img.pixelColor(x, y) == colour; }
  static int CountColour(const QImage& img, QColor colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == colour;
    return n;
  }

  pel::ScriptedPrompts prompts;
  DesignTemplate design;
  // Declared after prompts and design, so the bar is destroyed before both of them.
  DlgHisto bar;
  CProcessDoc* current = nullptr;
};

TEST_F(HistoBarTest, DrawsTheCurvesOfAKnownPicture) {
  // 100 x 100: red 0..3 25 % each, green 7 everywhere, blue 0 and 200 half each.
  current = design.NewWith(Known(100, 100));
  ASSERT_NE(current, nullptr);
  bar.GetLogBox()->setChecked(false);  // linear
  const QImage img = Grab();
  const int b = DlgHisto::kHeight;
  // Holds only after Grab, because the count is made while painting. The maximum is the number of
  // pixels, as green is 7 in each of them.
  ASSERT_EQ(current->GetHistogramMax(), 10000);
  const QColor red = DlgHisto::CurveColor(DlgHisto::kRed), green = DlgHisto::CurveColor(DlgHisto::kGreen),
               blue = DlgHisto::CurveColor(DlgHisto::kBlue);
  // Green: the full height at level 7.
  EXPECT_TRUE(Has(img, green, 10 + 7, DlgHisto::CurveY(10000, 10000, b, 0, false)));
  // Red: a quarter at levels 1 and 2 (0 may be covered by later curves).
  EXPECT_TRUE(Has(img, red, 10 + 1, DlgHisto::CurveY(2500, 10000, b, 0, false)));
  EXPECT_TRUE(Has(img, red, 10 + 2, DlgHisto::CurveY(2500, 10000, b, 0, false)));
  // Blue: half the height at level 200.
  EXPECT_TRUE(Has(img, blue, 10 + 200, DlgHisto::CurveY(5000, 10000, b, 0, false)));
  // Spells out the bar's geometry apart from CurveY: the base line lies 10 pixels above the bottom
  // and a full curve is b - 50 high.
  EXPECT_EQ(DlgHisto::CurveY(5000, 10000, b, 0, false), b - 10 - (b - 50) / 2);

  // Log scale: the same counts higher up.
  bar.GetLogBox()->setChecked(true);
  EXPECT_TRUE(bar.m_bLog);
  const QImage logImg = Grab();
  const int yLog = DlgHisto::CurveY(5000, 10000, b, 0, true);
  // A smaller y is higher up. On the log scale 5000 of 10000 reaches log(5001) / log(10001), about
  // 0.92 of the height instead of half.
  EXPECT_LT(yLog, DlgHisto::CurveY(5000, 10000, b, 0, false));
  EXPECT_TRUE(Has(logImg, blue, 10 + 200, yLog));

  // Unchecking G hides the green curve at once; the others stay.
  QTest::mouseClick(bar.GetButton(DlgHisto::kGreen), Qt::LeftButton);
  EXPECT_FALSE(bar.m_bShow[DlgHisto::kGreen]);
  // One paint is enough here: the click changed which curves are shown, not the counts, so the
  // cached histogram still holds.
  const QImage noGreen = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Cuts out the plot. Row 38 starts below the buttons, which end above row 35, and 258 columns
  // from x = 9 cover the 256 levels at x = 10 to 265 with a pixel to spare on both sides.
  EXPECT_EQ(CountColour(noGreen.copy(9, 38, 258, b - 47), green), 0);
  EXPECT_GT(CountColour(noGreen, blue), 0);
  EXPECT_GT(CountColour(noGreen, red), 0);
}

TEST_F(HistoBarTest, ChangedPictureShowsNoCurveFirstThenTheNewOne) {
  current = design.NewWith(Known(40, 30));
  ASSERT_NE(current, nullptr);
  const QColor green = DlgHisto::CurveColor(DlgHisto::kGreen);
  EXPECT_GT(CountColour(Grab(), green), 0);
  // 40 x 30 pixels, all with green 7.
  EXPECT_EQ(current->GetHistogramMax(), 1200);

  // A change of the photo (an undo step and the views updated) makes the cache stale.
  ASSERT_TRUE(current->SubmitUndo());
  current->GetImage()->Negative();
  current->UpdateAllViews(nullptr, 0);
  // Asking for the maximum does not count again; 0 means the cache is stale until a paint or
  // UpdateHistogram fills it.
  EXPECT_EQ(current->GetHistogramMax(), 0);
  // Grabbed singly rather than with Grab, whose first paint would hide the empty state checked
  // next.
  const QImage first = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(CountColour(first, green), 0);  // counted, not drawn yet
  const QImage second = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Negative: green 248 everywhere.
  EXPECT_TRUE(Has(second, green, 10 + 248, DlgHisto::CurveY(1200, 1200, DlgHisto::kHeight, 0, true)));

  // Another document: its own photo's curves.
  CProcessDoc* other = design.NewWith(Known(10, 10));
  current = other;
  (void)Grab();
  EXPECT_EQ(other->GetHistogramMax(), 100);
  // Without a document or photo: the grid only.
  current = nullptr;
  EXPECT_EQ(CountColour(bar.grab().toImage().convertToFormat(QImage::Format_RGB32), green), 0);
}

TEST_F(HistoBarTest, BusyDocumentIsNotRead) {
  // Static, so the captureless command can reach them and they outlive the test body, which the
  // registered command does as well. Atomic, because the worker and the test thread share them.
  static std::atomic<bool> release{false}, started{false};
  constexpr UINT kHeld = 40111;
  CProcessDoc::RegisterImageCommand(kHeld, [](CxImage&, const std::array<int, 5>&) {
    started = true;
    // The deadline frees the worker even if a failed assertion leaves the test before release is
    // set.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!release && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // Both flags keep their values when the test is repeated in one process. They must be reset
  // before the command starts, or the worker would see the old release and finish at once.
  release = false;
  started = false;
  current = design.NewWith(Known(40, 30));
  ASSERT_TRUE(current->StartImageCommand(kHeld));
  // Waits until the worker is really inside the command; before that, a result of 0 would not show
  // that a running command is respected.
  for (int i = 0; i < 10000 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(started);
  // Must return at once with 0: the worker holds on until release is set further down on this same
  // thread.
  EXPECT_EQ(current->UpdateHistogram(), 0);
  const QImage img = Grab();
  EXPECT_EQ(current->GetHistogramMax(), 0);  // left stale
  EXPECT_EQ(CountColour(img, DlgHisto::CurveColor(DlgHisto::kGreen)), 0);
  release = true;
  // qWait runs the event loop, so that the end of the command can reach the document. Sleeping
  // alone would leave it busy.
  QElapsedTimer t;
  t.start();
  while (current->IsBusy() && t.elapsed() < 10000) QTest::qWait(5);
  ASSERT_FALSE(current->IsBusy());
  // The held command leaves the picture alone, so the count is again 40 x 30.
  EXPECT_EQ(current->UpdateHistogram(), 1200);
  // The lock held elsewhere (a command about to start): not waited for either.
  current->InvalidateHistogram();
  {
    // The cache was made stale just before, so there is something to count and the 0 comes from
    // the held lock. The block releases the lock at its end.
    std::lock_guard<std::mutex> hold(current->ImageLock());
    EXPECT_EQ(current->UpdateHistogram(), 0);
  }
}

TEST_F(HistoBarTest, StartsWithAllCurvesAndLogScale) {
  // A new bar, since the fixture's SetUp has already written to the m_bShow of its own.
  DlgHisto fresh;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(fresh.m_bShow[i]);
    CxTargetButton* b = fresh.GetButton(i);
    EXPECT_TRUE(b->GetCheck());
    EXPECT_EQ(b->GetKind(), CxTargetButton::kCheck);
    EXPECT_TRUE(b->IsFlat());
    // Buttons start at x = 10, 60, 110 and 160; a width of 49 on a step of 50 leaves a gap of one
    // pixel.
    EXPECT_EQ(b->geometry(), QRect(10 + 50 * i, 8, 49, 27));
    EXPECT_EQ(b->IconAlign(), CxTargetButton::kIconLeft);
  }
  EXPECT_EQ(fresh.GetButton(0)->text(), QStringLiteral("R"));
  EXPECT_EQ(fresh.GetButton(3)->text(), QStringLiteral("gray"));
  EXPECT_TRUE(fresh.m_bLog);
  EXPECT_TRUE(fresh.GetLogBox()->isChecked());
}

// ---------------------------------------------------------------- CxTargetButton

class TargetButtonTest : public ::testing::Test {
protected:
  void SetUp() override { parent.resize(300, 100); }
  // The parent owns the button and deletes it unless the test does so first. Push buttons are made
  // push-like, the other kinds are not.
  CxTargetButton* Make(int kind, int x = 0) {
    auto* b = new CxTargetButton(QStringLiteral("B"), &parent);
    b->SetButtonStyle(kind, kind == CxTargetButton::kPush, false);
    b->setGeometry(x, 0, 60, 30);
    return b;
  }
  QWidget parent;
};

TEST_F(TargetButtonTest, RadioCheckedUnchecksTheOthersOfItsGroup) {
  CxTargetButton* a = Make(CxTargetButton::kRadio, 0);
  CxTargetButton* b = Make(CxTargetButton::kRadio, 70);
  CxTargetButton* c = Make(CxTargetButton::kRadio, 140);
  CxTargetButton* check = Make(CxTargetButton::kCheck, 210);
  CxTargetButton* otherGroup = Make(CxTargetButton::kRadio, 0);
  // The group is changed before anything is checked; in the default group, checking a later would
  // uncheck this button.
  otherGroup->SetGroup(1);
  check->SetCheck(TRUE);
  otherGroup->SetCheck(TRUE);
  a->SetCheck(TRUE);
  EXPECT_TRUE(a->GetCheck());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->GetCheck());
  EXPECT_FALSE(a->GetCheck());
  EXPECT_FALSE(c->GetCheck());
  EXPECT_TRUE(check->GetCheck());       // not a radio button
  EXPECT_TRUE(otherGroup->GetCheck());  // another group
  // A radio button clicked again stays checked.
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->GetCheck());
}

TEST_F(TargetButtonTest, ClicksKeysAndReleasesOutside) {
  struct Case {
    const char* name;
    int kind;
    bool releaseInside;
    bool space;
    BOOL expected;
    int clicks;
  };
  const Case cases[] = {
      {"check clicked", CxTargetButton::kCheck, true, false, TRUE, 1},
      {"check released outside", CxTargetButton::kCheck, false, false, FALSE, 0},
      {"check space", CxTargetButton::kCheck, true, true, TRUE, 1},
      {"radio space", CxTargetButton::kRadio, true, true, TRUE, 1},
      {"push clicked", CxTargetButton::kPush, true, false, FALSE, 1},
      {"push released outside", CxTargetButton::kPush, false, false, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxTargetButton* b = Make(c.kind);
    int clicks = 0;
    // The lambda refers to the local counter. That holds because b, and the connection with it, is
    // deleted at the end of the same round.
    QObject::connect(b, &QAbstractButton::clicked, [&] { ++clicks; });
    if (c.space) {
      QTest::keyClick(b, Qt::Key_Space);
    } else {
      QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
      EXPECT_TRUE(b->IsPressed());
      // In the button's own coordinates, well outside its 60 x 30 area.
      const QPoint out(200, 80);
      if (!c.releaseInside) {
        // Built by hand with the left button held: Qt's buttons follow a move only while the left
        // button is down.
        QMouseEvent move(QEvent::MouseMove, QPointF(out), b->mapToGlobal(QPointF(out)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(b, &move);
        EXPECT_FALSE(b->IsPressed());  // the pushed look follows the mouse
      }
      QTest::mouseRelease(b, Qt::LeftButton, {}, c.releaseInside ? QPoint(10, 10) : out);
      EXPECT_FALSE(b->IsPressed());
    }
    // A push button reports a click but stays unchecked, so the two expectations are independent.
    EXPECT_EQ(b->GetCheck(), c.expected);
    EXPECT_EQ(clicks, c.clicks);
    delete b;
  }
}

TEST_F(TargetButtonTest, StyleRulesAndTooltips) {
  CxTargetButton* b = Make(CxTargetButton::kCheck);
  EXPECT_FALSE(b->IsPushLike());
  EXPECT_FALSE(b->HasBorder());  // not push-like: no border
  // The first text belongs to the unchecked state and the second to the checked one; SetCheck has
  // to swap them.
  b->SetTooltipText(QStringLiteral("show"), QStringLiteral("hide"));
  EXPECT_EQ(b->toolTip(), QStringLiteral("show"));
  b->SetCheck(TRUE);
  EXPECT_EQ(b->toolTip(), QStringLiteral("hide"));
  // The button is checked at this point, so the change of style itself must clear the check.
  b->SetButtonStyle(CxTargetButton::kPush, true, false);
  EXPECT_FALSE(b->GetCheck());  // a push button is unchecked
  b->SetCheck(TRUE);
  EXPECT_FALSE(b->GetCheck());
  b->SetButtonStyle(CxTargetButton::kPush, true, false, Qt::AlignLeft);
  EXPECT_EQ(b->TextAlign(), Qt::AlignLeft);
}

TEST_F(TargetButtonTest, IconPlacementAndLooks) {
  CxTargetButton* b = Make(CxTargetButton::kCheck);
  b->resize(60, 30);
  struct Case {
    int align;
    QRect rect;
  };
  // The button is 60 x 30 and the icon 16 x 16. Left and right keep a margin of 3 and centre the
  // icon vertically at (30 - 16) / 2 = 7; centred, it starts at (60 - 16) / 2 = 22 and sits at the
  // top edge.
  const Case cases[] = {{CxTargetButton::kIconLeft, QRect(3, 7, 16, 16)},
                        {CxTargetButton::kIconRight, QRect(60 - 16 - 3, 7, 16, 16)},
                        {CxTargetButton::kIconCentre, QRect(22, 0, 16, 16)}};
  for (const Case& c : cases) {
    b->SetIcon(IDI_OK, c.align);
    EXPECT_EQ(b->IconRect(), c.rect) << c.align;
  }
  EXPECT_FALSE(LoadAppIcon(IDI_CANCEL).isNull());
  EXPECT_TRUE(LoadAppIcon(183).isNull());

  // Unchecked: button face; checked: the pressed face (away from the icon and text).
  b->SetIcon(IDI_OK, CxTargetButton::kIconLeft);
  b->setText(QString());
  // Right of the icon, which ends at x = 18, and with the text emptied nothing else is drawn
  // there.
  const QPoint probe(52, 4);
  EXPECT_EQ(b->grab().toImage().pixelColor(probe), b->palette().color(QPalette::Button));
  b->SetCheck(TRUE);
  EXPECT_EQ(b->grab().toImage().pixelColor(probe), CxTargetButton::PressedFace(b->palette()));
  // The icon is drawn where its rectangle is: not the face colour at its middle.
  EXPECT_NE(b->grab().toImage().pixelColor(b->IconRect().center()), CxTargetButton::PressedFace(b->palette()));
  b->setEnabled(false);
  // The button is still checked, yet while disabled it shows the plain face.
  EXPECT_EQ(b->grab().toImage().pixelColor(probe), b->palette().color(QPalette::Button));
}

}  // namespace
