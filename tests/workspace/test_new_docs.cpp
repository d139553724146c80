// The design document's commands that make new pictures in new windows:
// titles and the new-picture counter, what each picture holds, the source
// lists (busy documents left out), sources of different sizes, the dialogs.
#include "tests/workspace/WorkspaceTestSupport.h"
#include "tests/imagekit/TestPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "framework/ChildFrame.h"
#include "workspace/DesignHost.h"
#include "workspace/dialogs/ImageDialogs.h"
#include "workspace/commands/ImageMenus.h"
#include "workspace/commands/NewDocCommands.h"
#include "workspace/dialogs/NewDocDialogs.h"

using namespace wstest;

namespace {

constexpr UINT kHeldCommand = 40101;
std::atomic<bool> g_release{false};

// A worker command that runs until released (or stopped), so a document stays busy.
void RegisterHeldCommand() {
  CProcessDoc::RegisterImageCommand(kHeldCommand, [](CxImage& im, const std::array<int, 5>&) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_release && !im.GetEscape() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

CxImage Flat(DWORD w, DWORD h, RGBQUAD c) {
  CxImage p;
  p.Create(w, h, 24);
  for (long y = 0; y < long(h); ++y)
    for (long x = 0; x < long(w); ++x) p.SetPixelColor(x, y, c);
  return p;
}

// Answers every parameter dialog: fill may set fields, then OK.
struct Answer {
  explicit Answer(std::function<void(CImageParamDialog&)> fill = {}) {
    SetParameterDialogHandler([fill](CImageParamDialog& d) {
      if (fill) fill(d);
      d.accept();
      return d.result() == QDialog::Accepted;
    });
  }
  ~Answer() { SetParameterDialogHandler(nullptr); }
};

// The entry of a document list that carries doc (lists with "(None)" first when withNone).
int EntryOf(const std::vector<CProcessDoc*>& docs, const CProcessDoc* doc, bool withNone) {
  for (size_t i = 0; i < docs.size(); ++i)
    if (docs[i] == doc) return int(i) + (withNone ? 1 : 0);
  return -1;
}

class NewDocTest : public DesignViewTest {
protected:
  void SetUp() override {
    DesignViewTest::SetUp();
    RegisterHeldCommand();
    g_release = false;
    savedCounter = pel::designHost().NewImageCounter();
  }
  void TearDown() override {
    g_release = true;
    for (CDocument* d : design.tmpl.GetDocuments())
      if (auto* p = dynamic_cast<CProcessDoc*>(d)) {
        EXPECT_TRUE(QTest::qWaitFor([p] { return !p->IsBusy(); }, 10000));
      }
    pel::designHost().NewImageCounter() = savedCounter;
    DesignViewTest::TearDown();
  }
  void Run(UINT id, CProcessDoc* on = nullptr) { (on ? on : doc)->OnCmdMsg(id, CmdCode::Execute, nullptr); }
  bool Enabled(UINT id) {
    CCmdUI ui(id);
    doc->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.IsEnabled();
  }
  // The documents opened since the template held `before` of them.
  std::vector<CProcessDoc*> Since(size_t before) const {
    std::vector<CProcessDoc*> out;
    const auto& docs = design.tmpl.GetDocuments();
    for (size_t i = before; i < docs.size(); ++i) out.push_back(dynamic_cast<CProcessDoc*>(docs[i]));
    return out;
  }
  size_t Count() const { return design.tmpl.GetDocuments().size(); }
  CProcessDoc* Busy(const CxImage& picture) {
    CProcessDoc* d = design.NewWith(picture);
    EXPECT_TRUE(d && d->StartImageCommand(kHeldCommand));
    return d;
  }

  int savedCounter = 1;
};

}  // namespace

// Every new-picture command: its titles, and the counter before and after.
// Copy and Combine use the counter and then count on; the others count on
// first and use the new value (all parts of one split share it).
TEST_F(NewDocTest, TitlesFollowTheNewPictureCounter) {
  doc->GetImage()->AlphaCreate();
  const QString t = doc->GetTitle();
  // FFT needs a source chosen; the others take their dialogs' defaults.
  const auto realSource = [this](CImageParamDialog& d) {
    if (auto* fft = dynamic_cast<DlgFFT*>(&d)) fft->m_pReal->setCurrentIndex(EntryOf(fft->m_docs, doc, true));
  };
  const auto magnitude = [&](CImageParamDialog& d) {
    realSource(d);
    if (auto* fft = dynamic_cast<DlgFFT*>(&d)) fft->m_pMagnitude->setChecked(true);
  };
  struct Case {
    UINT id;
    int counterBefore;
    std::function<void(CImageParamDialog&)> fill;
    QStringList titles;
    int counterAfter;
  } cases[] = {
      {ID_SPLIT_RGB, 4, {}, {"Red Channel 5 from " + t, "Green Channel 5 from " + t, "Blue Channel 5 from " + t}, 5},
      {ID_WINDOW_COPY, 5, {}, {"Copy 5 of " + t}, 6},
      {ID_SPLIT_YUV, 1, {}, {"Y Channel 2 from " + t, "U Channel 2 from " + t, "V Channel 2 from " + t}, 2},
      {ID_SPLIT_HSL, 2, {}, {"Hue Channel 3 from " + t, "Saturation Channel 3 from " + t, "Lightness Channel 3 from " + t}, 3},
      {ID_SPLIT_YIQ, 3, {}, {"Y Channel 4 from " + t, "I Channel 4 from " + t, "Q Channel 4 from " + t}, 4},
      {ID_SPLIT_XYZ, 9, {}, {"X Channel 10 from " + t, "Y Channel 10 from " + t, "Z Channel 10 from " + t}, 10},
      {ID_SPLIT_CMYK, 6, {}, {"C Channel 7 from " + t, "M Channel 7 from " + t, "Y Channel 7 from " + t, "K Channel 7 from " + t}, 7},
      {ID_ALPHA_SPLIT, 7, {}, {"Alpha Channel 8 from " + t}, 8},
      {ID_IMAGE_COMBINE, 7, {}, {"NewImage7"}, 8},
      {ID_IMAGE_FFT, 7, realSource, {"FFT Imag 8", "FFT Real 8"}, 8},
      {ID_IMAGE_FFT, 8, magnitude, {"FFT Phase 9", "FFT Magnitude 9"}, 9},
      {ID_IMAGE_MIX, 11, {}, {"Mix 12"}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles.front().toStdString());
    Answer answer(c.fill);
    pel::designHost().NewImageCounter() = c.counterBefore;
    const size_t before = Count();
    Run(c.id);
    QStringList titles;
    for (CProcessDoc* d : Since(before)) {
      titles << d->GetTitle();
      ASSERT_TRUE(d->GetImage() && d->GetImage()->IsValid());
      // The new window shows its own title.
      for (CView* v : d->GetViews()) EXPECT_EQ(v->GetParentFrame()->windowTitle(), d->GetTitle());
    }
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(pel::designHost().NewImageCounter(), c.counterAfter);
  }
  // The JPEG round trip names the quality and the encoded size.
  Answer answer;
  pel::designHost().NewImageCounter() = 3;
  const size_t before = Count();
  Run(ID_IMAGE_JPEG);
  ASSERT_EQ(Since(before).size(), 1u);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Jpeg compr\\. 4, q = 50, size = [1-9][0-9]*$"))
                  .match(Since(before)[0]->GetTitle())
                  .hasMatch())
      << Since(before)[0]->GetTitle().toStdString();
  // The photo itself never changes.
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

// Split, then Combine of the three parts (as grey sources) in the same colour
// space: the original again, within the rounding of the formulas. (The
// photo's colours stay where YIQ's I and XYZ's Z fit into a byte.)
TEST_F(NewDocTest, SplitThenCombineOfTheWindowsGivesThePhotoBack) {
  CxImage moderate;
  moderate.Create(48, 40, 24);
  for (long y = 0; y < 40; ++y)
    for (long x = 0; x < 48; ++x) moderate.SetPixelColor(x, y, RGBQUAD{BYTE(x * 4), BYTE(y * 5), BYTE(40 + x + y), 0});
  doc = design.NewWith(moderate);
  photo = moderate;
  struct Case {
    UINT split;
    int space;
    int tolerance;
  } cases[] = {{ID_SPLIT_RGB, CS_RGB, 0}, {ID_SPLIT_HSL, CS_HSL, 3}, {ID_SPLIT_YUV, CS_YUV, 3},
               {ID_SPLIT_YIQ, CS_YIQ, 4}, {ID_SPLIT_XYZ, CS_XYZ, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    const size_t before = Count();
    Run(c.split);
    const std::vector<CProcessDoc*> parts = Since(before);
    ASSERT_EQ(parts.size(), 3u);
    Answer answer([&](CImageParamDialog& d) {
      auto& dlg = dynamic_cast<DlgCombine&>(d);
      for (int k = 0; k < 3; ++k) {
        dlg.m_pSource[k]->setCurrentIndex(EntryOf(dlg.m_docs, parts[size_t(k)], false));
        dlg.m_pSelector[k]->setCurrentIndex(0);
      }
      dlg.m_pSpace->setCurrentIndex(c.space);
    });
    const size_t beforeCombine = Count();
    Run(ID_IMAGE_COMBINE);
    ASSERT_EQ(Since(beforeCombine).size(), 1u);
    const CxImage& back = *Since(beforeCombine)[0]->GetImage();
    ASSERT_EQ(back.GetWidth(), photo.GetWidth());
    EXPECT_LE(testpics::MaxDifference(back, photo), c.tolerance);
  }
}

TEST_F(NewDocTest, FftOfARealOnlySourceUsesAZeroImaginaryPicture) {
  // A flat grey source: its whole spectrum is the real value at frequency 0.
  CxImage flat;
  flat.Create(8, 4, 8);
  flat.Clear(2);
  CProcessDoc* src = design.NewWith(flat);
  struct Case {
    const char* name;
    bool magnitude;
    int imagEverywhere;  // imaginary part or phase
  } cases[] = {{"real and imaginary", false, 0}, {"magnitude and phase", true, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer([&](CImageParamDialog& d) {
      auto& dlg = dynamic_cast<DlgFFT&>(d);
      dlg.m_pReal->setCurrentIndex(EntryOf(dlg.m_docs, src, true));
      dlg.m_pMagnitude->setChecked(c.magnitude);
      dlg.m_pForce->setChecked(false);
    });
    const size_t before = Count();
    Run(ID_IMAGE_FFT);
    const auto out = Since(before);
    ASSERT_EQ(out.size(), 2u);
    const CxImage& imag = *out[0]->GetImage();
    const CxImage& real = *out[1]->GetImage();
    EXPECT_EQ(real.GetWidth(), 8u);
    EXPECT_EQ(imag.GetHeight(), 4u);
    EXPECT_EQ(TopDown(real, 0, 0).rgbRed, 11);  // 2 x 32 / sqrt(32) = 11.3
    for (long y = 0; y < 4; ++y)
      for (long x = 0; x < 8; ++x) {
        EXPECT_EQ(TopDown(imag, x, y).rgbRed, c.imagEverywhere) << x << "," << y;
        if (x || y) {
          EXPECT_EQ(TopDown(real, x, y).rgbRed, 0) << x << "," << y;
        }
      }
  }
  // With both lists at "(None)" the dialog stays open and nothing happens.
  DlgFFT none(newdoc::ReadableDocuments(&design.tmpl));
  EXPECT_FALSE(none.Exchange());
  EXPECT_TRUE(prompts.records().empty());
}

// Mix at known weights: the blend averages; with the source's alpha the
// source counts by that alpha; the offset places the source and leaves the
// rest of the destination as it was.
TEST_F(NewDocTest, MixGivesTheWeightedPixels) {
  CxImage a = Flat(40, 30, RGBQUAD{30, 20, 10, 0});
  CxImage b = Flat(40, 30, RGBQUAD{130, 120, 110, 0});
  CxImage translucent(a);
  translucent.AlphaCreate();
  translucent.AlphaSet(BYTE(51));
  CProcessDoc* src = design.NewWith(a);
  CProcessDoc* srcAlpha = design.NewWith(translucent);
  CProcessDoc* dst = design.NewWith(b);
  struct Case {
    const char* name;
    CProcessDoc* src;
    int op;
    bool alpha;
    long x, y;
    RGBQUAD inside;
  } cases[] = {
      {"blend", src, OpSrcBlend, false, 0, 0, RGBQUAD{80, 70, 60, 0}},
      {"blend at an offset", src, OpSrcBlend, false, 10, 5, RGBQUAD{80, 70, 60, 0}},
      {"copy through alpha 51", srcAlpha, OpSrcCopy, true, 0, 0, RGBQUAD{110, 100, 90, 0}},
      {"add", src, OpAdd, false, 0, 0, RGBQUAD{160, 140, 120, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer([&](CImageParamDialog& d) {
      auto& dlg = dynamic_cast<DlgMix&>(d);
      dlg.m_pSrc->setCurrentIndex(EntryOf(dlg.m_docs, c.src, false));
      dlg.m_pDst->setCurrentIndex(EntryOf(dlg.m_docs, dst, false));
      dlg.m_pOp->setCurrentIndex(dlg.m_pOp->findData(c.op));
      dlg.m_pX->setText(QString::number(c.x));
      dlg.m_pY->setText(QString::number(c.y));
      dlg.m_pAlpha->setChecked(c.alpha);
    });
    const size_t before = Count();
    Run(ID_IMAGE_MIX);
    ASSERT_EQ(Since(before).size(), 1u);
    const CxImage& m = *Since(before)[0]->GetImage();
    ASSERT_EQ(m.GetWidth(), 40u);
    EXPECT_TRUE(Same(m.GetPixelColor(c.x + 2, c.y + 2, false), c.inside));
    if (c.x > 0) {
      // Picture coordinates: left of the source and below it the destination shows.
      EXPECT_TRUE(Same(m.GetPixelColor(c.x - 1, 20, false), b.GetPixelColor(0, 0, false)));
      EXPECT_TRUE(Same(m.GetPixelColor(20, c.y - 1, false), b.GetPixelColor(0, 0, false)));
    }
  }
}

TEST_F(NewDocTest, JpegCompressionAtTwoQualities) {
  struct Result {
    CxImage picture;
    long size = 0;
    double error = 0;  // mean absolute difference to the photo
  };
  const auto compress = [&](int quality, bool jpeg2000) {
    Answer answer([&](CImageParamDialog& d) {
      auto& dlg = dynamic_cast<DlgJpeg&>(d);
      dlg.m_pQuality->setText(QString::number(quality));
      (jpeg2000 ? dlg.m_pJpeg2000 : dlg.m_pJpeg)->setChecked(true);
    });
    const size_t before = Count();
    Run(ID_IMAGE_JPEG);
    Result r;
    if (Since(before).size() != 1u) return r;
    CProcessDoc* out = Since(before)[0];
    r.picture = *out->GetImage();
    r.size = out->GetTitle().section(QStringLiteral("size = "), 1).toLong();
    double sum = 0;
    for (long y = 0; y < long(photo.GetHeight()); ++y)
      for (long x = 0; x < long(photo.GetWidth()); ++x) {
        const RGBQUAD p = r.picture.GetPixelColor(x, y, false), q = photo.GetPixelColor(x, y, false);
        sum += std::abs(p.rgbRed - q.rgbRed) + std::abs(p.rgbGreen - q.rgbGreen) + std::abs(p.rgbBlue - q.rgbBlue);
      }
    r.error = sum / (3.0 * photo.GetWidth() * photo.GetHeight());
    return r;
  };
  for (bool jpeg2000 : {false, true}) {
    SCOPED_TRACE(jpeg2000 ? "JPEG 2000" : "JPEG");
    const Result low = compress(5, jpeg2000), high = compress(95, jpeg2000);
    ASSERT_TRUE(low.picture.IsValid() && high.picture.IsValid());
    EXPECT_EQ(low.picture.GetWidth(), photo.GetWidth());
    EXPECT_EQ(low.picture.GetHeight(), photo.GetHeight());
    EXPECT_EQ(high.picture.GetWidth(), photo.GetWidth());
    EXPECT_LT(high.size, low.size * 10 + 1);
    EXPECT_GT(high.size, low.size);
    EXPECT_GT(low.error, high.error + 1.0);
  }
  // The quality is 0..255; 256 is refused and the dialog stays open.
  DlgJpeg dlg;
  dlg.m_pQuality->setText(QStringLiteral("256"));
  EXPECT_FALSE(dlg.Exchange());
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, EnterIntegerBetween(0, 255));
}

// A document whose command runs owns its photo: it is left out of the lists,
// and one that starts a command after the list was made is reported, not read.
TEST_F(NewDocTest, BusyDocumentsAreLeftOut) {
  CProcessDoc* busy = Busy(Gradient(16, 16, 9));
  CProcessDoc* other = design.NewWith(Gradient(16, 16, 3));
  bool checked = false;
  {
    Answer answer([&](CImageParamDialog& d) {
      auto& dlg = dynamic_cast<DlgCombine&>(d);
      EXPECT_EQ(EntryOf(dlg.m_docs, busy, false), -1);
      EXPECT_NE(EntryOf(dlg.m_docs, other, false), -1);
      EXPECT_NE(EntryOf(dlg.m_docs, doc, false), -1);
      checked = true;
      // Now `other` starts a command of its own, and is chosen.
      for (QComboBox* box : dlg.m_pSource) box->setCurrentIndex(EntryOf(dlg.m_docs, other, box == dlg.m_pSource[3]));
      EXPECT_TRUE(other->StartImageCommand(kHeldCommand));
    });
    const size_t before = Count();
    Run(ID_IMAGE_COMBINE);
    EXPECT_TRUE(checked);
    EXPECT_EQ(Count(), before);
  }
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text,
            QString::asprintf(newdoc::kSourceBusy, other->GetTitle().toUtf8().constData()).toStdString());
  // The Mix and FFT lists leave it out too; the dialogs' lists are the same.
  const std::vector<CProcessDoc*> readable = newdoc::ReadableDocuments(&design.tmpl);
  EXPECT_EQ(EntryOf(readable, busy, false), -1);
  EXPECT_EQ(EntryOf(readable, other, false), -1);
  // While this document's own command runs, none of its new-picture commands is enabled.
  EXPECT_TRUE(doc->StartImageCommand(kHeldCommand));
  for (UINT id : {ID_WINDOW_COPY, ID_SPLIT_RGB, ID_SPLIT_CMYK, ID_IMAGE_COMBINE, ID_IMAGE_FFT, ID_IMAGE_MIX, ID_IMAGE_JPEG})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(NewDocTest, EnableRulesAndDialogDefaults) {
  for (UINT id : {ID_WINDOW_COPY, ID_SPLIT_RGB, ID_SPLIT_YUV, ID_SPLIT_HSL, ID_SPLIT_YIQ, ID_SPLIT_XYZ, ID_SPLIT_CMYK,
                  ID_IMAGE_COMBINE, ID_IMAGE_FFT, ID_IMAGE_MIX, ID_IMAGE_JPEG})
    EXPECT_TRUE(Enabled(id)) << id;
  // Alpha split only with an alpha channel.
  EXPECT_FALSE(Enabled(ID_ALPHA_SPLIT));
  doc->GetImage()->AlphaCreate();
  EXPECT_TRUE(Enabled(ID_ALPHA_SPLIT));

  CProcessDoc* second = design.NewWith(Gradient(10, 10));
  const std::vector<CProcessDoc*> docs = newdoc::ReadableDocuments(&design.tmpl);
  ASSERT_EQ(docs.size(), 2u);
  DlgCombine combine(docs);
  ASSERT_TRUE(combine.Exchange());
  EXPECT_EQ(combine.m_source[0], 0);
  EXPECT_EQ(combine.m_source[2], 0);
  EXPECT_EQ(combine.m_source[3], -1);
  EXPECT_EQ(combine.m_pSource[3]->itemText(0), QStringLiteral("(None)"));
  EXPECT_EQ(combine.m_selector[0], 1);
  EXPECT_EQ(combine.m_selector[2], 3);
  EXPECT_EQ(combine.m_selector[3], 0);
  DlgMix mix(docs);
  ASSERT_TRUE(mix.Exchange());
  EXPECT_EQ(mix.m_src, 0);
  EXPECT_EQ(mix.m_dst, 1);
  EXPECT_EQ(mix.m_op, OpAnd);
  EXPECT_EQ(mix.m_pDst->currentText(), second->GetTitle());
  QStringList ops;
  for (int i = 0; i < mix.m_pOp->count(); ++i) ops << mix.m_pOp->itemText(i);
  EXPECT_EQ(ops.join(','), QStringLiteral("OpAdd,OpAnd,OpXor,OpOr,OpScreen,OpMask,OpSrcCopy,OpDstCopy,OpSub,OpSrcBlend"));
  // The preview is at most 200 pixels a side.
  ASSERT_TRUE(mix.GetPreview().IsValid());
  EXPECT_EQ(mix.GetPreview().GetWidth(), 10u);
  DlgFFT fft(docs);
  EXPECT_EQ(fft.m_pReal->currentText(), QStringLiteral("(None)"));
  EXPECT_TRUE(fft.m_pForce->isChecked());
}

// Sources of different sizes: Combine takes the red source's size (what a
// smaller source lacks counts as 0); FFT fits the imaginary source to the
// real one; Mix keeps the destination's size.
TEST_F(NewDocTest, SourcesOfDifferentSizesAreHandled) {
  CProcessDoc* big = design.NewWith(Flat(50, 40, RGBQUAD{200, 200, 200, 0}));
  CProcessDoc* small = design.NewWith(Flat(7, 3, RGBQUAD{100, 100, 100, 0}));
  struct Case {
    const char* name;
    UINT id;
    std::function<void(CImageParamDialog&)> fill;
    DWORD w, h;
  } cases[] = {
      {"combine, red the big one", ID_IMAGE_COMBINE,
       [&](CImageParamDialog& d) {
         auto& dlg = dynamic_cast<DlgCombine&>(d);
         dlg.m_pSource[0]->setCurrentIndex(EntryOf(dlg.m_docs, big, false));
         dlg.m_pSource[1]->setCurrentIndex(EntryOf(dlg.m_docs, small, false));
         dlg.m_pSource[2]->setCurrentIndex(EntryOf(dlg.m_docs, small, false));
         dlg.m_pSource[3]->setCurrentIndex(EntryOf(dlg.m_docs, small, true));
       },
       50, 40},
      {"combine, red the small one", ID_IMAGE_COMBINE,
       [&](CImageParamDialog& d) {
         auto& dlg = dynamic_cast<DlgCombine&>(d);
         dlg.m_pSource[0]->setCurrentIndex(EntryOf(dlg.m_docs, small, false));
         dlg.m_pSource[1]->setCurrentIndex(EntryOf(dlg.m_docs, big, false));
       },
       7, 3},
      {"fft", ID_IMAGE_FFT,
       [&](CImageParamDialog& d) {
         auto& dlg = dynamic_cast<DlgFFT&>(d);
         dlg.m_pReal->setCurrentIndex(EntryOf(dlg.m_docs, small, true));
         dlg.m_pImag->setCurrentIndex(EntryOf(dlg.m_docs, big, true));
         dlg.m_pForce->setChecked(false);
       },
       7, 3},
      {"mix, the source larger", ID_IMAGE_MIX,
       [&](CImageParamDialog& d) {
         auto& dlg = dynamic_cast<DlgMix&>(d);
         dlg.m_pSrc->setCurrentIndex(EntryOf(dlg.m_docs, big, false));
         dlg.m_pDst->setCurrentIndex(EntryOf(dlg.m_docs, small, false));
         dlg.m_pX->setText(QStringLiteral("-20"));
       },
       7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer(c.fill);
    const size_t before = Count();
    Run(c.id);
    const auto out = Since(before);
    ASSERT_FALSE(out.empty());
    for (CProcessDoc* d : out) {
      EXPECT_EQ(d->GetImage()->GetWidth(), c.w);
      EXPECT_EQ(d->GetImage()->GetHeight(), c.h);
    }
  }
}

// The Mix preview keeps at least one pixel a side, however thin the pictures.
TEST(MixPreview, ThinPicturesKeepAPixel) {
  struct Case {
    DWORD dw, dh, sw, sh;
    DWORD pw, ph;
  } cases[] = {
      {1000, 2, 1000, 2, 200, 1}, {2, 1000, 3, 1, 1, 200}, {100, 50, 4000, 1, 100, 50}, {2000, 1600, 1, 1, 200, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dw << "x" << c.dh);
    CxImage out, dst, src;
    dst.Create(c.dw, c.dh, 24);
    src.Create(c.sw, c.sh, 24);
    ASSERT_TRUE(newdoc::MixPreview(dst, src, OpAdd, 3, 3, false, out));
    EXPECT_EQ(out.GetWidth(), c.pw);
    EXPECT_EQ(out.GetHeight(), c.ph);
  }
  CxImage out, empty;
  EXPECT_FALSE(newdoc::MixPreview(empty, Gradient(4, 4), OpAdd, 0, 0, false, out));
}

// The menu entries and their texts, from the design window's rows.
TEST(NewDocMenus, EntriesAndTexts) {
  // Text of the entry for id in the popups, searched in depth, with the popup it sits in.
  std::function<bool(const std::vector<MenuItemDef>&, UINT, const std::string&, std::string&, std::string&)> find =
      [&](const std::vector<MenuItemDef>& items, UINT id, const std::string& popup, std::string& text,
          std::string& where) {
        for (const MenuItemDef& item : items) {
          if (item.IsPopup() && find(item.items, id, item.text, text, where)) return true;
          if (!item.IsPopup() && item.id == id) {
            const CommandInfo* row = pel::FindCommand(IDR_PROCESSTYPE, id);
            text = item.text.empty() && row ? row->text : item.text;
            where = popup;
            return true;
          }
        }
        return false;
      };
  pel::RegisterCommands(IDR_PROCESSTYPE, DesignCommandRows());
  struct Case {
    UINT id;
    bool context;
    const char* text;
    const char* popup;
  } cases[] = {
      {ID_SPLIT_RGB, false, "Split to RGB", "Process"},   {ID_SPLIT_YUV, false, "Split to YUV", "Process"},
      {ID_SPLIT_HSL, false, "Split to HSL", "Process"},   {ID_SPLIT_YIQ, false, "Split to YIQ", "Process"},
      {ID_SPLIT_XYZ, false, "Split to XYZ", "Process"},   {ID_SPLIT_CMYK, false, "Split to CMYK", "Process"},
      {ID_IMAGE_COMBINE, false, "Combine ...", "Process"}, {ID_IMAGE_COMBINE, true, "Picture Combine...", "Process"},
      {ID_IMAGE_FFT, false, "FFT...", "Process"},          {ID_ALPHA_SPLIT, false, "Split", "Alpha Channel"},
      {ID_HISTOGRAM_STRETCH, false, "Stretch", "Histogram"}, {ID_HISTOGRAM_EQUALIZE, false, "Equalize", "Histogram"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text, where;
    ASSERT_TRUE(find(ImageMenuPopups(c.context), c.id, "", text, where));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(where, c.popup);
  }
  // Mix and JPEG compression have no menu entry.
  for (UINT id : {ID_IMAGE_MIX, ID_IMAGE_JPEG}) {
    std::string text, where;
    EXPECT_FALSE(find(ImageMenuPopups(false), id, "", text, where)) << id;
  }
}
