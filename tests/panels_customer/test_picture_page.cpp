// The picture-adjust page: what Apply sends, Cancel, the preview rectangle, a
// new picture resetting the values, and a picture that goes away.
#include "tests/panels_customer/CustomerFixture.h"

#include "panels/customer/ProcessFormView.h"

#include "imagekit/CxImageQt.h"
#include "panels/hairlib/ColorWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <array>

namespace {

// Drives the picture-adjust form with slider moves and button clicks, and records what it sends to
// its host. Slider values travel from the form to the host only on Apply, as five integers in the
// host's argument order, and each call appends one entry, so the tests can check both the values
// and the number of calls. The preview is checked through the form itself, against a solid grey
// picture whose expected colour is known at each pixel. A test has to give the form a picture,
// directly or through a source, before it expects a preview.
class RecordingAdjust : public IPictureAdjustHost {
public:
  void AdjustActiveImage(int b, int c, int r, int g, int bl) override { sent.push_back({b, c, r, g, bl}); }
  std::vector<std::array<int, 5>> sent;
};

class PicturePage : public ::testing::Test {
protected:
  void SetUp() override {
    page = std::make_unique<CProcessFormWnd>(&host);
    // The button and preview positions expected below are worked out from this 280 by 600 size, so
    // changing it means recalculating them.
    page->resize(280, 600);
    page->show();
    form = page->Form();
    picture = custtest::Solid(400, 300, 100, 100, 100);
  }
  // A user's move of a slider (it reaches the page as a scroll).
  void Move(CProcessFormView::SliderIndex i, int value) { form->Slider(i)->setValue(value); }

  // Declared before the page, which keeps its address: members are destroyed in reverse order, so
  // the host outlives the page.
  RecordingAdjust host;
  std::unique_ptr<CProcessFormWnd> page;
  // Borrowed from the page and valid only as long as it is.
  CProcessFormView* form = nullptr;
  CxImage picture;
};

TEST_F(PicturePage, SlidersRunFromMinus255To255WithTheirColours) {
  const std::pair<CProcessFormView::SliderIndex, COLORREF> rows[] = {
      {CProcessFormView::kContrast, RGB(192, 192, 192)}, {CProcessFormView::kBrightness, RGB(255, 255, 255)},
      {CProcessFormView::kRed, RGB(227, 91, 91)},        {CProcessFormView::kGreen, RGB(91, 227, 91)},
      {CProcessFormView::kBlue, RGB(91, 91, 227)}};
  for (const auto& [i, colour] : rows) {
    SCOPED_TRACE(i);
    EXPECT_EQ(form->Slider(i)->minimum(), -255);
    EXPECT_EQ(form->Slider(i)->maximum(), 255);
    EXPECT_EQ(form->Slider(i)->value(), 0);
    EXPECT_EQ(form->Slider(i)->pageStep(), 32);
    EXPECT_EQ(form->Slider(i)->BaseColor(), colour);
  }
  // Two buttons 50 wide with a gap of 20 take up 120, centred in the width of 280: Apply starts at
  // 80 and Cancel at 150. Their top, 570, lies 30 above the bottom of the page.
  EXPECT_EQ(form->ApplyButton()->geometry(), QRect((280 - 120) / 2, 570, 50, 20));
  EXPECT_EQ(form->CancelButton()->geometry(), QRect((280 - 120) / 2 + 70, 570, 50, 20));
}

// Every caption shows its whole text and no slider covers it, at the Tool
// Panel's width; the sliders stay inside the form.
TEST_F(PicturePage, CaptionsShowWholeBesideTheirSliders) {
  // Lets pending show and layout events run, so that the geometry read below is the final one.
  QCoreApplication::processEvents();
  const auto labels = form->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 5);
  for (QLabel* l : labels) {
    SCOPED_TRACE(l->text().toStdString());
    // Measured with the label's own font, so the check holds whichever font the platform supplies.
    EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
    for (int i = 0; i < 5; ++i) {
      const QRect slider = form->Slider(CProcessFormView::SliderIndex(i))->geometry();
      EXPECT_FALSE(l->geometry().intersects(slider)) << i;
      EXPECT_TRUE(form->rect().contains(slider)) << i;
      EXPECT_GE(slider.width(), 100) << i;
    }
  }
}

TEST_F(PicturePage, ApplySendsTheValuesInTheirOrderAndResets) {
  struct Case {
    std::vector<std::pair<CProcessFormView::SliderIndex, int>> moves;
    // The order is that of the host's arguments, which differs from the order of the moves: the
    // last case moves contrast first, yet its -30 is expected in second place.
    std::array<int, 5> sent;  // brightness, contrast, red, green, blue
  } cases[] = {
      {{{CProcessFormView::kBrightness, 100}}, {100, 0, 0, 0, 0}},
      {{}, {0, 0, 0, 0, 0}},
      {{{CProcessFormView::kContrast, -30}, {CProcessFormView::kRed, 5}, {CProcessFormView::kGreen, 6},
        {CProcessFormView::kBlue, -255}},
       {0, -30, 5, 6, -255}},
  };
  form->SetImage(&picture);
  for (const Case& c : cases) {
    // The three cases share one form and one picture. Only the record is cleared here; the sliders
    // start each case at 0 because the Apply before it reset them.
    host.sent.clear();
    for (const auto& [slider, value] : c.moves) Move(slider, value);
    QTest::mouseClick(form->ApplyButton(), Qt::LeftButton);
    // Exactly one call is expected even in the case without moves, where Apply still sends five
    // zeros.
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], c.sent);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form->Slider(CProcessFormView::SliderIndex(i))->value(), 0);
    // The preview stays empty until a slider moves.
    EXPECT_TRUE(form->NeedsResample());
  }
}

TEST_F(PicturePage, CancelShowsTheUnadjustedPreviewAndSendsNothing) {
  form->SetImage(&picture);
  Move(CProcessFormView::kBrightness, 120);
  ASSERT_TRUE(form->PreviewPicture().IsValid());
  const QImage brighter = ToQImage(form->PreviewPicture());
  // The source picture is 100 in each channel, so a brightness of 120 has to lift the red value
  // above 100. This shows that the preview was really adjusted before Cancel is tested.
  EXPECT_GT(brighter.pixelColor(5, 5).red(), 100);
  QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(form->Values(), (std::array<int, 5>{0, 0, 0, 0, 0}));
  // After Cancel the preview is still there, redrawn from the original grey; after Apply it waits
  // for the next slider move instead.
  EXPECT_EQ(ToQImage(form->PreviewPicture()).pixelColor(5, 5), QColor(100, 100, 100));
}

TEST_F(PicturePage, PreviewRectangleFitsThePictureInTheBand) {
  // The band is (5, 180)-(275, 550): 270 x 370.
  struct Case {
    int w, h;
    QRect box;
  } cases[] = {
      {2700, 100, QRect(5, 360, 270, 10)},   // very wide: the band's width, proportionally low
      {100, 3700, QRect(138, 180, 4, 370)},  // very tall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const QRect box = form->GetPreviewRect(custtest::Solid(c.w, c.h, 0, 0, 0));
    // The middle of the band is (5 + 275) / 2 = 140 across and (180 + 550) / 2 = 365 down. The
    // tolerance of 1 absorbs the integer rounding of the centre.
    EXPECT_NEAR(box.center().x(), 140, 1);
    EXPECT_NEAR(box.center().y(), 365, 1);
    EXPECT_LE(box.width(), 270);
    EXPECT_LE(box.height(), 370);
    // This split suits only clearly wide or clearly tall cases. A picture of 300 x 310 is taller
    // than wide, yet a proportional fit fills the width first, at 270 x 279, so it would not reach
    // the height of 370 demanded below.
    if (c.w > c.h) {
      EXPECT_EQ(box.left(), 5);
      EXPECT_EQ(box.width(), 270);
      // For 2700 x 100 this gives 270 * 100 / 2700 = 10, give or take 5.
      EXPECT_NEAR(box.height(), 270 * c.h / c.w, 5);
    } else {
      EXPECT_EQ(box.top(), 180);
      EXPECT_EQ(box.height(), 370);
    }
  }
}

TEST_F(PicturePage, ANewPictureResetsTheValuesItWouldApply) {
  form->SetImage(&picture);
  Move(CProcessFormView::kRed, 80);
  Move(CProcessFormView::kBrightness, 40);
  CxImage other = custtest::Solid(50, 50, 10, 20, 30);
  form->SetImage(&other);
  EXPECT_EQ(form->Slider(CProcessFormView::kRed)->value(), 0);
  form->OnApply();
  ASSERT_EQ(host.sent.size(), 1u);
  // The 80 and 40 were set for the first picture; sending them now would adjust the second one
  // with values never chosen for it.
  EXPECT_EQ(host.sent[0], (std::array<int, 5>{0, 0, 0, 0, 0}));
  // The next slider movement previews the new picture.
  Move(CProcessFormView::kGreen, 1);
  ASSERT_TRUE(form->PreviewPicture().IsValid());
  const QRect box = form->GetPreviewRect(other);
  EXPECT_EQ(int(form->PreviewPicture().GetWidth()), box.width());
}

TEST_F(PicturePage, APictureThatWentAwayIsNeverRead) {
  auto owned = std::make_unique<CxImage>(picture);
  CxImage* live = owned.get();
  // The lambda holds the pointer variable by reference, so assigning to it later changes what the
  // form gets the next time it asks.
  form->SetImageSource([&live] { return live; });
  Move(CProcessFormView::kBrightness, 10);
  ASSERT_TRUE(form->PreviewPicture().IsValid());
  form->OnApply();
  // The window closes: the source answers none, and the page reads nothing.
  owned.reset();
  live = nullptr;
  Move(CProcessFormView::kBrightness, 20);
  // Grabbing the page renders it, so the paint code runs too while there is no picture.
  page->grab();
  form->OnCancel();
  // The single entry is the Apply made while the picture existed; the later move and Cancel added
  // none.
  EXPECT_EQ(host.sent.size(), 1u);
}

}  // namespace
