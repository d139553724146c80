// The colour-range dialog and the document's segmentation: opening ranges
// from the picked pixel, live preview on the work picture, coalesced runs,
// colour spaces, OK and Cancel, the chart's range and the histograms.
#include "tests/workspace/WorkspaceTestSupport.h"

#include "imagekit/CxImageQt.h"
#include "workspace/dialogs/DlgColorSegment.h"
#include "workspace/charts/RangeSlider.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace wstest;

namespace {

// The in-range test of one pixel, written out from the definition.
bool InRange(RGBQUAD c, const int low[3], const int high[3], int space) {
  // The converters return the three components in the red, green and blue fields, so one
  // comparison serves each space. Space 0, like any value outside 1 to 4, compares the colour as
  // it is.
  switch (space) {
    case 1: c = CxImage::RGBtoHSL(c); break;
    case 2: c = CxImage::RGBtoYUV(c); break;
    case 3: c = CxImage::RGBtoYIQ(c); break;
    case 4: c = CxImage::RGBtoXYZ(c); break;
    default: break;
  }
  // The fields are read by name because RGBQUAD stores blue first; index 0 is then red, H, Y or X,
  // matching the order of the limits and captions.
  const int v[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
  // Both limits are inclusive: with 210..255, the values 210 and 255 are in range and 209 is not.
  for (int k = 0; k < 3; ++k)
    if (v[k] < low[k] || v[k] > high[k]) return false;
  return true;
}

// Checks work picture and mask against the definition for the photo.
void ExpectSegmented(const CProcessDoc& doc, const CxImage& photo, const int low[3], const int high[3], int space) {
  // The photo must be the picture as it was before segmentation. A failed ASSERT here leaves only
  // this helper, and the calling test runs on.
  const CxImage& work = *doc.GetWorkImage();
  ASSERT_TRUE(work.IsValid());
  ASSERT_EQ(work.GetWidth(), photo.GetWidth());
  ASSERT_EQ(work.GetBpp(), 24u);
  const long w = long(photo.GetWidth()), h = long(photo.GetHeight());
  // The mask has one byte per pixel without row padding. This check also keeps the indexing below
  // inside the vector, and catches a wrong height.
  ASSERT_EQ(doc.GetMask().size(), size_t(w * h));
  // Mismatches are counted and reported once, so a wrong segmentation gives one failure instead of
  // one for each pixel.
  int wrong = 0;
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x) {
      const RGBQUAD c = photo.GetPixelColor(x, y, false);
      const bool in = InRange(c, low, high, space);
      const RGBQUAD want = in ? c : RGBQUAD{255, 255, 255, 0};
      if (!Same(work.GetPixelColor(x, y, false), want)) ++wrong;
      // The kit counts rows from the bottom, the mask from the top. In the 32 x 24 photo, kit
      // pixel (3, 19) is mask row 24 - 1 - 19 = 4, index 4 * 32 + 3 = 131.
      if (doc.GetMask()[size_t(h - 1 - y) * size_t(w) + size_t(x)] != (in ? 255 : 0)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// Checks the document's live preview (at the photo's own size) against the definition.
void ExpectPreview(const CProcessDoc& doc, const CxImage& photo, const int low[3], const int high[3], int space) {
  const QImage* preview = doc.GetSegmentPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->size(), QSize(int(photo.GetWidth()), int(photo.GetHeight())));
  int wrong = 0;
  // QImage rows run from the top, so the photo is read through TopDown and not with kit
  // coordinates as in ExpectSegmented.
  for (int y = 0; y < preview->height(); ++y)
    for (int x = 0; x < preview->width(); ++x) {
      const RGBQUAD c = TopDown(photo, x, y);
      const QColor want = InRange(c, low, high, space) ? QColor(c.rgbRed, c.rgbGreen, c.rgbBlue) : QColor(Qt::white);
      if (preview->pixelColor(x, y) != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// The checks recompute their expectations from the photo member, so a test that replaces it must
// hand the new picture to the document as well.
class ColorSegmentTest : public DesignViewTest {
protected:
  void SetUp() override {
    photo = Gradient(32, 24);
    // The picked pixel (3, 4), rows from the top.
    photo.SetPixelColor(3, 24 - 1 - 4, RGBQUAD{100, 10, 250, 0});
    doc = design.NewWith(photo);
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    pel::setPrompts(&prompts);
  }
  // A fatal assertion cannot be used in a function that returns a value, so a refused dialog is
  // recorded as a failure and null still reaches the caller.
  CDlgColorSegment* Open(int x, int y) {
    CDlgColorSegment* dialog = doc->ShowColorSegmentDialog(x, y);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  // Call this while the dialog is open: accepting or rejecting ends it, and the limits are needed
  // afterwards to check the result.
  static void Ranges(const CDlgColorSegment& d, int low[3], int high[3]) {
    for (int k = 0; k < 3; ++k) {
      low[k] = d.GetLower(k);
      high[k] = d.GetUpper(k);
    }
  }
};

TEST_F(ColorSegmentTest, OpeningRangesComeFromThePickedPixel) {
  struct Case {
    QPoint at;
    int low[3], high[3];
  };
  // RGBQUAD lists blue, green, red, so the picked pixel is red 250, green 10, blue 100. Each range
  // is the value plus and minus 40, cut to 0..255: 210..290 becomes 210..255, -30..50 becomes
  // 0..50, and blue gives 60..140. Points outside the photo get fixed ranges instead; x = 32 and y
  // = 24 are the first column and row past its edge.
  const Case cases[] = {
      {{3, 4}, {210, 0, 60}, {255, 50, 140}},
      {{-1, 4}, {180, 0, 0}, {200, 255, 255}},  // beside the photo
      {{32, 0}, {180, 0, 0}, {200, 255, 255}},
      {{0, 24}, {180, 0, 0}, {200, 255, 255}},
  };
  // Each round ends with reject, because a document refuses a second dialog while one is open.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    CDlgColorSegment* dialog = Open(c.at.x(), c.at.y());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(doc->IsShowWorkImage());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("目标着色"));
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(dialog->GetLower(k), c.low[k]);
      EXPECT_EQ(dialog->GetUpper(k), c.high[k]);
      EXPECT_EQ(dialog->GetSlider(k)->GetLeft(), c.low[k]);
      EXPECT_EQ(dialog->GetSlider(k)->GetRight(), c.high[k]);
      EXPECT_EQ(dialog->GetLowEdit(k)->text().toInt(), c.low[k]);
      EXPECT_EQ(dialog->GetHighEdit(k)->text().toInt(), c.high[k]);
      EXPECT_EQ(dialog->GetCaption(k), QString(QLatin1Char("RGB"[k])));
    }
    // The preview is made at once and shown by the view.
    EXPECT_EQ(dialog->GetSegmentationRuns(), 1);
    ExpectSegmented(*doc, photo, c.low, c.high, 0);
    EXPECT_EQ(Shown(view).pixel(0, 0), Rgb32(ToQImage(*doc->GetWorkImage())).pixel(0, 0));
    dialog->reject();
    EXPECT_FALSE(doc->IsShowWorkImage());
  }
}

TEST_F(ColorSegmentTest, SliderMovesAreShownAtOnceAndSegmentedOncePerTurn) {
  CDlgColorSegment* dialog = Open(3, 4);
  dialog->show();
  CRangeSlider* red = dialog->GetSlider(0);
  red->setFocus();
  // Opening has already segmented once, so later runs are counted from here.
  const int runs = dialog->GetSegmentationRuns();
  // 210..255: one key step is one pixel of the slider's span.
  const double step = 255.0 / red->GetSpan();
  for (int i = 0; i < 50; ++i) QTest::keyClick(red, Qt::Key_Left);
  // A key step moves both ends by one slider pixel: each value is rounded to a pixel, shifted by
  // 50 and truncated back to a value. With a span of 510 the step is 0.5, so 210 goes from pixel
  // 420 to 370 and becomes 185, and 255 goes from 510 to 460 and becomes 230.
  const int left = int((std::lround(210 / step) - 50) * step), right = int((std::lround(255 / step) - 50) * step);
  EXPECT_EQ(dialog->GetLowEdit(0)->text(), QString::number(left));
  EXPECT_EQ(dialog->GetHighEdit(0)->text(), QString::number(right));
  EXPECT_EQ(dialog->GetSegmentationRuns(), runs);  // queued, not run
  EXPECT_TRUE(dialog->IsSegmentationQueued());
  // The queued segmentation runs from the event loop, so the fifty moves made before this call
  // cost a single run.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->GetSegmentationRuns(), runs + 1);
  EXPECT_FALSE(dialog->IsSegmentationQueued());
  int low[3], high[3];
  Ranges(*dialog, low, high);
  EXPECT_EQ(low[0], left);
  ExpectPreview(*doc, photo, low, high, 0);
  // The view draws the preview.
  QImage frame(view->GetCanvas()->size(), QImage::Format_RGB32);
  {
    QPainter painter(&frame);
    view->DrawPhoto(painter);
  }
  const QPoint at = view->GetPhotoRect().topLeft();
  // The images are compared pixel for pixel, which holds only while the photo is drawn unscaled.
  EXPECT_EQ(frame.copy(QRect(at, QSize(32, 24))), doc->GetSegmentPreview()->copy());
  dialog->reject();
  EXPECT_EQ(doc->GetSegmentPreview(), nullptr);
}

// A photo larger than its window: a slider step segments the part shown,
// and what a scroll brings into view is segmented before it is drawn.
TEST_F(ColorSegmentTest, APreviewLargerThanTheWindowShowsTheRangesWhereverItScrolls) {
  photo = Gradient(2600, 1700);  // larger than the view keeps whole: it draws the visible part
  // The document receives its own copy, so the photo member stays the untouched reference.
  doc->SetImage(std::make_unique<CxImage>(photo));
  // At zoom 1 a canvas pixel is a photo pixel, which expectShown relies on when it uses canvas
  // positions to read the photo.
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  view->GetParentFrame()->show();
  CDlgColorSegment* dialog = Open(3, 4);
  dialog->SetColorSpace(0);
  QCoreApplication::processEvents();  // the window first fits itself to the picture
  // Resizing comes after the events above; done earlier, the window's own fitting could replace
  // this size and leave nothing to scroll.
  view->GetParentFrame()->resize(400, 300);
  QCoreApplication::processEvents();
  QTest::keyClick(dialog->GetSlider(0), Qt::Key_Left);
  QCoreApplication::processEvents();
  int low[3], high[3];
  Ranges(*dialog, low, high);
  // Takes the limits by reference and can run again after scrolling. Its ASSERTs leave only the
  // lambda, not the test.
  auto expectShown = [&] {
    const QRect shown = view->GetVisibleCanvasRect();
    ASSERT_FALSE(shown.isEmpty());
    // Proves that only part of the photo is visible; otherwise the scrolling below would reveal
    // nothing new.
    ASSERT_LT(shown.width(), 2600);
    const QImage frame = view->GetCanvas()->grab(shown).toImage();
    int wrong = 0, white = 0;
    // Every seventh pixel in both directions is enough to notice an unsegmented area and keeps the
    // loop short.
    for (int y = 0; y < shown.height(); y += 7)
      for (int x = 0; x < shown.width(); x += 7) {
        const RGBQUAD c = TopDown(photo, shown.left() + x, shown.top() + y);
        const bool in = InRange(c, low, high, 0);
        white += !in;
        const QColor want = in ? QColor(c.rgbRed, c.rgbGreen, c.rgbBlue) : QColor(Qt::white);
        if (frame.pixelColor(x, y) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    // Without a pixel out of range, the plain photo would pass the comparison too.
    EXPECT_GT(white, 0);
  };
  expectShown();
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Only the scroll position changes here, not the ranges, so the second check fails if the newly
  // visible part is still unsegmented.
  scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  expectShown();
  dialog->reject();
}

TEST_F(ColorSegmentTest, AColourSpaceChangeRelabelsButSegmentsOnlyWithTheNextMove) {
  CDlgColorSegment* dialog = Open(3, 4);
  const int runs = dialog->GetSegmentationRuns();
  struct Case {
    int space;
    const char* captions;
  };
  // The list passes through RGB again and ends on HSL, the space in which the rest of the test
  // expects its segmentation.
  const Case cases[] = {{1, "HSL"}, {2, "YUV"}, {3, "YIQ"}, {4, "XYZ"}, {0, "RGB"}, {1, "HSL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions);
    dialog->SetColorSpace(c.space);
    EXPECT_EQ(dialog->GetColorSpace(), c.space);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dialog->GetCaption(k), QString(QLatin1Char(c.captions[k])));
    // The limits keep their numbers across a change of space; they are not converted to the new
    // one.
    EXPECT_EQ(dialog->GetLower(0), 210);
    EXPECT_EQ(dialog->GetUpper(2), 140);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->GetSegmentationRuns(), runs);
  // The next move segments in HSL.
  dialog->GetSlider(1)->SetRange(0, 255);
  dialog->OnRangeChanged(2);
  // Runs the queued segmentation now, so the preview can be checked without processing events.
  dialog->FlushSegmentation();
  int low[3], high[3];
  Ranges(*dialog, low, high);
  ExpectPreview(*doc, photo, low, high, 1);
  // OK segments the work picture in HSL too.
  dialog->accept();
  ExpectSegmented(*doc, photo, low, high, 1);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), *doc->GetWorkImage()));
}

TEST_F(ColorSegmentTest, OkCommitsTheLatestPreviewAsOneUndoStep) {
  CDlgColorSegment* dialog = Open(3, 4);
  dialog->GetSlider(2)->SetRange(0, 255);
  dialog->OnRangeChanged(2);  // queued when OK comes
  // Read before accept, which closes the dialog; these are the limits the committed picture must
  // match.
  int low[3], high[3];
  Ranges(*dialog, low, high);
  dialog->accept();
  EXPECT_EQ(doc->GetColorSegmentDialog(), nullptr);
  EXPECT_FALSE(doc->IsShowWorkImage());
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), *doc->GetWorkImage()));
  // The committed picture is the segmentation of the final ranges.
  ExpectSegmented(*doc, photo, low, high, 0);
  EXPECT_EQ(Shown(view).pixel(1, 1), Rgb32(ToQImage(*doc->GetImage())).pixel(1, 1));
  doc->OnEditUndo();
  // The step count alone would not show that undo brings back the pixels from before the dialog,
  // so they are compared too.
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

TEST_F(ColorSegmentTest, OkWithoutAMoveCommitsTheOpeningPreview) {
  CDlgColorSegment* dialog = Open(3, 4);
  dialog->accept();
  const int low[3] = {210, 0, 60}, high[3] = {255, 50, 140};
  CxImage committed(*doc->GetImage());
  ExpectSegmented(*doc, photo, low, high, 0);
  EXPECT_TRUE(SamePixels(committed, *doc->GetWorkImage()));
  // The picked pixel lies within its own opening ranges, 250 in 210..255, 10 in 0..50 and 100 in
  // 60..140, so it keeps its colour.
  EXPECT_TRUE(Same(TopDown(committed, 3, 4), RGBQUAD{100, 10, 250, 0}));
}

TEST_F(ColorSegmentTest, CancelLeavesThePhotoAndShowsItAgain) {
  CDlgColorSegment* dialog = Open(3, 4);
  // If the preview left this pixel unchanged, the comparison after reject could not tell the photo
  // from the work picture.
  ASSERT_NE(Shown(view).pixel(0, 0), Rgb32(ToQImage(photo)).pixel(0, 0));  // the preview whitened it
  dialog->reject();
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  EXPECT_EQ(Shown(view), Rgb32(ToQImage(photo)));
}

TEST_F(ColorSegmentTest, OnlyOneDialogAndOnlyWithAPhoto) {
  CDlgColorSegment* dialog = Open(3, 4);
  EXPECT_EQ(doc->ShowColorSegmentDialog(1, 1), nullptr);
  dialog->reject();
  CProcessDoc* empty = design.New();
  EXPECT_EQ(empty->ShowColorSegmentDialog(1, 1), nullptr);
  EXPECT_FALSE(empty->IsShowWorkImage());
}

TEST_F(ColorSegmentTest, ADocumentClosedWithoutAViewTakesItsDialogAlong) {
  auto lone = std::make_unique<CProcessDoc>();
  ASSERT_TRUE(lone->SetImage(std::make_unique<CxImage>(photo)));
  // QPointer turns null when its object is destroyed, so it can be tested after the document is
  // gone, where a raw pointer would dangle.
  QPointer<CDlgColorSegment> dialog = lone->ShowColorSegmentDialog(3, 4);
  ASSERT_FALSE(dialog.isNull());
  // No events are processed before the next check, so the dialog must be destroyed during this
  // call; a deferred deletion would leave the pointer set.
  lone.reset();
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(ColorSegmentTest, SegmentationMatchesItsDefinitionInEverySpace) {
  // A palette picture as well as a true-colour one.
  CxImage indexed(photo);
  ASSERT_TRUE(indexed.DecreaseBpp(8, false));
  const int low[3] = {40, 20, 60}, high[3] = {200, 180, 220};
  // The expectation for the palette picture is built from its own reduced colours, not from the
  // photo's, while the work picture must be 24-bit for both.
  for (const CxImage* source : {&photo, &indexed}) {
    CProcessDoc* d = design.NewWith(*source);
    for (int space = 0; space <= 4; ++space) {
      SCOPED_TRACE(testing::Message() << source->GetBpp() << " bits, space " << space);
      d->SegmentByColor(low, high, space);
      ExpectSegmented(*d, *source, low, high, space);
    }
  }
}

TEST_F(ColorSegmentTest, ChartRangeAndHistograms) {
  // 32 x 24 photo: no count reaches 100.
  CDlgColorSegment* dialog = Open(3, 4);
  // The chart's top does not fall below 100, however small the counts are; the larger picture
  // further down shows it following the highest count.
  EXPECT_EQ(dialog->GetChartTop(), 100.0f);
  float total = 0;
  for (float v : dialog->GetHistogram(0)) total += v;
  // Each of the 768 pixels falls into exactly one bin.
  EXPECT_EQ(total, 32.0f * 24.0f);
  dialog->reject();

  CxImage plain;
  plain.Create(20, 20, 24);
  for (long y = 0; y < 20; ++y)
    for (long x = 0; x < 20; ++x) plain.SetPixelColor(x, y, RGBQUAD{30, 20, 10, 0});
  std::array<std::array<float, 256>, 4> histo{};
  // The result is the highest count: all 20 * 20 pixels share one colour and so one bin per
  // channel.
  EXPECT_EQ(CDlgColorSegment::ComputeHistogram(plain, 0, histo), 400);
  EXPECT_EQ(histo[0][10], 400.0f);  // red
  EXPECT_EQ(histo[1][20], 400.0f);  // green
  EXPECT_EQ(histo[2][30], 400.0f);  // blue
  const RGBQUAD hsl = CxImage::RGBtoHSL(RGBQUAD{30, 20, 10, 0});
  CDlgColorSegment::ComputeHistogram(plain, 1, histo);
  EXPECT_EQ(histo[0][hsl.rgbRed], 400.0f);
  EXPECT_EQ(histo[2][hsl.rgbBlue], 400.0f);

  CProcessDoc* d = design.NewWith(plain);
  CDlgColorSegment* big = d->ShowColorSegmentDialog(0, 0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->GetChartTop(), 400.0f);
  // The dialog draws its chart: the three curves, each a spike in its colour.
  const QImage shown = big->grab().toImage();
  const QRect area = big->GetChartArea();
  int red = 0, green = 0, blue = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      // Only exact pure colours count, so pixels blended at a line's edge are left out.
      red += c == QColor(255, 0, 0);
      green += c == QColor(0, 255, 0);
      blue += c == QColor(0, 0, 255);
    }
  EXPECT_GT(red, 50);
  EXPECT_GT(green, 50);
  EXPECT_GT(blue, 50);
  big->reject();
}

// The dialog's histograms are the kit's, in every colour space and for
// palette pictures too.
TEST(ColorSegmentHistogram, TheKitsHistogramInEverySpace) {
  CxImage colour;
  colour.Create(23, 17, 24);
  // The colours spread over many bins: blue reaches 22 * 11 = 242 and green 16 * 15 = 240, while x
  // * y wraps in a byte, 22 * 16 = 352 becoming 96.
  for (long y = 0; y < 17; ++y)
    for (long x = 0; x < 23; ++x) colour.SetPixelColor(x, y, RGBQUAD{BYTE(x * 11), BYTE(y * 15), BYTE(x * y), 0});
  CxImage indexed(colour);
  ASSERT_TRUE(indexed.DecreaseBpp(8, false, nullptr, 0));
  for (const CxImage* picture : {&colour, &indexed}) {
    for (int space = 0; space <= 4; ++space) {
      SCOPED_TRACE(std::to_string(picture->GetBpp()) + " bits, space " + std::to_string(space));
      std::array<std::array<float, 256>, 4> histo{};
      const long top = CDlgColorSegment::ComputeHistogram(*picture, space, histo);
      std::array<std::array<int64_t, 256>, 4> kit{};
      picture->Histogram(kit[0].data(), kit[1].data(), kit[2].data(), kit[3].data(), space);
      int64_t drawnTop = 0;
      for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 256; ++i) {
          // The float comparison is exact, since no count can exceed the 23 * 17 = 391 pixels.
          ASSERT_EQ(histo[k][i], float(kit[k][i])) << k << " " << i;
          // The fourth histogram must match the kit's as well, but it does not count towards the
          // returned maximum.
          if (k < 3) drawnTop = std::max(drawnTop, kit[k][i]);
        }
      EXPECT_EQ(top, long(drawnTop));
    }
  }
}

}  // namespace
