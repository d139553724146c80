// The design document's image commands: what each stores and does, undo,
// enable rules, the hair-layer variants and the parameter dialogs.
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "workspace/DesignHost.h"
#include "workspace/operations/ImageCommands.h"
#include "workspace/dialogs/ImageDialogs.h"

using namespace wstest;

namespace {

// Exercises the image commands on two levels. The lower one calls imagecmd::RunOperation on a
// picture with a record of five integers and compares the result with pixels worked out by hand or
// by the kit. The upper one sends a command to the document, which may open a parameter dialog,
// turns the fields into the record, runs on the worker or at once, and leaves an undo step or
// changes the hair layer instead of the photo. Dialogs are answered by a globally installed
// handler and messages go to scripted prompts, so both must be in place before a command runs and
// removed afterwards.
bool Enabled(CProcessDoc* doc, UINT id) {
  CCmdUI ui(id);
  doc->OnCmdMsg(id, CmdCode::Update, &ui);
  return ui.IsEnabled();
}

// Sends the command, then runs the event loop for up to ten seconds until the document is no
// longer busy. The ASSERT leaves this helper only, so after a timeout the caller carries on with
// its own checks.
void RunAndWait(CProcessDoc* doc, UINT id) {
  doc->OnCmdMsg(id, CmdCode::Execute, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
}

// Answers every parameter dialog through fill (which may change fields) and
// then OK, as a user would; records the captions.
struct DialogAnswers {
  // The installed handler captures this, so the object must stay where it is while dialogs can
  // open; the destructor removes the handler. An empty fill accepts the dialog with its initial
  // values.
  explicit DialogAnswers(std::function<void(CImageParamDialog&)> fill = {}) {
    SetParameterDialogHandler([this, fill](CImageParamDialog& d) {
      captions.push_back(d.windowTitle().toStdString());
      if (fill) fill(d);
      // accept goes through the dialog's own validation, so a refused value leaves the result
      // different from Accepted and the command sees a cancelled dialog.
      d.accept();
      return d.result() == QDialog::Accepted;
    });
  }
  ~DialogAnswers() { SetParameterDialogHandler(nullptr); }
  std::vector<std::string> captions;
};

void SetText(QLineEdit* edit, const QString& text) {
  // setText does not emit textEdited, so the signal is sent by hand. Without it, the fields that
  // follow the edited one would stay as they were.
  edit->setText(text);
  emit edit->textEdited(text);
}

// Adds the depth and the presence of an alpha plane to the pixel comparison, so a palette picture
// that shows the same colours as a 24 bit one does not count as equal.
bool SameDepthAndPixels(const CxImage& a, const CxImage& b) {
  return a.GetBpp() == b.GetBpp() && SamePixels(a, b) && a.AlphaIsValid() == b.AlphaIsValid();
}

class ImageCommandTest : public DesignViewTest {};

}  // namespace

// Unique colours in a 3 x 2 picture (a b c / d e f on screen) catch turns and
// flips that run the wrong way on the bottom-up rows.
TEST(ImageCommandGeometry, ExactnessOnUniqueColours) {
  const CxImage src = Gradient(3, 2);
  // Expected screen rows as (column, row) of the source on screen.
  using Grid = std::vector<std::vector<std::pair<long, long>>>;
  // With the source a b c / d e f, a right turn reads d a / e b / f c and a left turn c f / b e /
  // a d. Mirror gives c b a / f e d, and flip gives d e f / a b c.
  const Grid right = {{{0, 1}, {0, 0}}, {{1, 1}, {1, 0}}, {{2, 1}, {2, 0}}};
  const Grid left = {{{2, 0}, {2, 1}}, {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}};
  const Grid mirror = {{{2, 0}, {1, 0}, {0, 0}}, {{2, 1}, {1, 1}, {0, 1}}};
  const Grid flip = {{{0, 1}, {1, 1}, {2, 1}}, {{0, 0}, {1, 0}, {2, 0}}};
  struct Case {
    const char* name;
    UINT id;
    std::array<int, 5> params;
    Grid rows;
  } cases[] = {
      {"mirror", ID_IMAGE_MIRROR, {}, mirror},
      {"flip", ID_IMAGE_FLIP, {}, flip},
      {"rotate right", ID_IMAGE_ROTATER, {}, right},
      {"rotate left", ID_IMAGE_ROTATEL, {}, left},
      // Rotate 90 degrees, nearest neighbour, black fill, size not kept.
      {"rotate 90", ID_IMAGE_ROTATE, {90000, 0, 1, 0, 0}, right},
      {"rotate -90", ID_IMAGE_ROTATE, {-90000, 0, 1, 0, 0}, left},
      {"rotate 450", ID_IMAGE_ROTATE, {450000, 3, 0, 0, 0}, right},
  };
  // The last case turns by 450 degrees with another method and fill than the first and must still
  // match the right turn exactly: a quarter turn moves pixels without blending, and whole turns
  // drop out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img(src);
    ASSERT_TRUE(imagecmd::RunOperation(c.id, img, c.params));
    // The size is asserted before the pixels, since the loops below take their bounds from the
    // expected rows.
    ASSERT_EQ(img.GetHeight(), c.rows.size());
    ASSERT_EQ(img.GetWidth(), c.rows[0].size());
    for (size_t r = 0; r < c.rows.size(); ++r)
      for (size_t x = 0; x < c.rows[r].size(); ++x)
        EXPECT_TRUE(Same(TopDown(img, long(x), long(r)), TopDown(src, c.rows[r][x].first, c.rows[r][x].second)))
            << r << "," << x;
  }
  // With "Reserve Size" a quarter turn keeps the size.
  CxImage kept(src);
  ASSERT_TRUE(imagecmd::RunOperation(ID_IMAGE_ROTATE, kept, {90000, 0, 1, 1, 0}));
  EXPECT_EQ(kept.GetWidth(), 3u);
  EXPECT_EQ(kept.GetHeight(), 2u);
}

TEST(ImageCommandGeometry, RotateListsMapByName) {
  // Nearest, bilinear, bilinear 2, bicubic, bicubic 2, B-spline; fills.
  const int interp[] = {IM_NEAREST_NEIGHBOUR, IM_BILINEAR, IM_BILINEAR, IM_BICUBIC, IM_BICUBIC2, IM_BSPLINE};
  // The argument is a position in the dialog's list, not one of the kit's constants, and positions
  // 1 and 2 both lead to bilinear.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(imagecmd::RotateInterpolation(i), interp[i]) << i;
  // The first three fills share the background mode, so the colour handed over with them has to
  // tell them apart; the checks below show this for fills 0 and 1.
  const int overflow[] = {OM_BACKGROUND, OM_BACKGROUND, OM_BACKGROUND, OM_WRAP, OM_REPEAT, OM_MIRROR, OM_TRANSPARENT};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(imagecmd::RotateOverflow(i), overflow[i]) << i;
  // Fill 1 is black; fill 0 the picture's own bottom-left pixel.
  CxImage img = Gradient(20, 10);
  // Rows are stored from the bottom up, so (0, 0) is the bottom-left pixel. It is read before the
  // turns.
  const RGBQUAD corner = img.GetPixelColor(0, 0, false);
  CxImage black(img), own(img);
  // At 30 degrees with the size kept, the corner lies outside the turned picture and shows the
  // fill.
  ASSERT_TRUE(imagecmd::RunOperation(ID_IMAGE_ROTATE, black, {30000, 1, 1, 1, 0}));
  ASSERT_TRUE(imagecmd::RunOperation(ID_IMAGE_ROTATE, own, {30000, 1, 0, 1, 0}));
  EXPECT_TRUE(Same(black.GetPixelColor(0, 0, false), RGBQUAD{0, 0, 0, 0}));
  EXPECT_TRUE(Same(own.GetPixelColor(0, 0, false), corner));
}

TEST(ImageCommandGeometry, SquareToCircleKeepsTheAxesAndClearsTheCorners) {
  CxImage img = Gradient(8, 8);
  img.SetBkColor(RGBQUAD{1, 2, 3, 0});
  const CxImage src(img);
  ASSERT_TRUE(imagecmd::RemapSquareToCircle(img));
  // These points lie on column 4 or row 4, the axes through the centre of the 8 x 8 picture, where
  // the square and the circle coincide.
  for (auto [x, y] : {std::pair{4L, 4L}, {0L, 4L}, {4L, 0L}, {7L, 4L}, {4L, 7L}})
    EXPECT_TRUE(Same(img.GetPixelColor(x, y, false), src.GetPixelColor(x, y, false))) << x << "," << y;
  // The corners are farther from the centre than the circle reaches, so they take the background
  // colour set above.
  for (auto [x, y] : {std::pair{0L, 0L}, {7L, 0L}, {0L, 7L}, {7L, 7L}})
    EXPECT_TRUE(Same(img.GetPixelColor(x, y, false), RGBQUAD{1, 2, 3, 0})) << x << "," << y;
}

TEST(ImageCommandGeometry, BadRecordsChangeNothing) {
  const CxImage src = Gradient(30, 20);
  struct Case {
    const char* name;
    UINT id;
    std::array<int, 5> params;
  } cases[] = {
      {"resample to 0", ID_IMAGE_RESAMPLE, {0, 10, 2, 0, 0}},
      {"resample too wide", ID_IMAGE_RESAMPLE, {40000, 10, 2, 0, 0}},
      {"resample too many pixels", ID_IMAGE_RESAMPLE, {30000, 30000, 0, 0, 0}},
      {"gamma 0", ID_IMAGE_GAMMA, {0, 0, 0, 0, 0}},
      {"gamma below 0", ID_IMAGE_GAMMA, {-1000, 0, 0, 0, 0}},
      {"dither method 9", ID_IMAGE_DITHER, {9, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img(src);
    EXPECT_FALSE(imagecmd::RunOperation(c.id, img, c.params));
    EXPECT_TRUE(SameDepthAndPixels(img, src));
  }
}

// Every worker command and the document's own operations on pictures of every
// depth, with alpha, a selection or a transparent index, down to one pixel:
// each gives a valid picture (or refuses and leaves it whole).
TEST(ImageCommandGeometry, EveryOperationOnEveryKindOfPicture) {
  std::vector<std::pair<std::string, CxImage>> pictures;
  for (DWORD bpp : {1u, 4u, 8u, 24u})
    for (auto [w, h] : {std::pair{1u, 1u}, {2u, 3u}, {17u, 5u}}) {
      // The widths 1, 2 and 17 leave partly filled bytes or padded rows at the low depths, where
      // an operation that works by bytes instead of pixels goes wrong.
      CxImage img;
      img.Create(w, h, bpp);
      for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x) img.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(x * 40), BYTE(y * 70), BYTE(x + y), 0});
      pictures.emplace_back(std::to_string(bpp) + " bits " + std::to_string(w) + "x" + std::to_string(h), img);
    }
  CxImage alpha = Gradient(9, 7);
  alpha.AlphaCreate();
  // One clear pixel in the plane, so that operations meet more than one alpha value.
  alpha.AlphaSet(3, 3, 0);
  pictures.emplace_back("alpha", alpha);
  CxImage selected = Gradient(9, 7);
  selected.SelectionCreate();
  selected.SelectionAddRect(RECT{2, 1, 6, 5});
  pictures.emplace_back("selection", selected);
  CxImage trans;
  trans.Create(6, 4, 8);
  trans.SetTransIndex(0);
  // Gives entry 1 an alpha of its own next to the transparent index 0, so the picture carries both
  // kinds of palette transparency.
  trans.SetPaletteColor(1, 10, 20, 30, 100);
  pictures.emplace_back("transparent index", trans);
  // The same records go to each command, whatever it reads into them. For a rotation {17000, 2, 6,
  // 0, 1} means 17 degrees, the second bilinear method and the transparent fill; a command that
  // cannot use a record may refuse it.
  const std::array<int, 5> records[] = {{}, {17000, 2, 6, 0, 1}, {3, 2, 1, 16, 0}, {8, 1, 1, 200, 1}, {4, 1, 0, 16, 0}};
  for (const auto& [name, src] : pictures) {
    for (const UINT id : imagecmd::WorkerCommandIds())
      for (const auto& record : records) {
        CxImage img(src);
        std::array<int, 5> p = record;
        // A zero size and a zero gamma are refused, as BadRecordsChangeNothing shows. Usable
        // values take their place so that these two commands really run for such records.
        if (id == ID_IMAGE_RESAMPLE && p[0] == 0) p = {3, 2, 4, 0, 0};
        if (id == ID_IMAGE_GAMMA && p[0] == 0) p[0] = 500;
        if (!imagecmd::RunOperation(id, img, p)) continue;
        ASSERT_TRUE(img.IsValid()) << name << " " << id;
        ASSERT_GT(img.GetWidth(), 0u);
      }
    using Own = bool (*)(CxImage&);
    // The casts give the list one element type. The result of the call is ignored, because the
    // picture must be valid whether the operation worked or refused.
    for (Own op : {Own(imagecmd::RemapSquareToCircle), Own(imagecmd::CreateAlphaFromLightness), Own(imagecmd::PseudoColor)}) {
      CxImage img(src);
      op(img);
      ASSERT_TRUE(img.IsValid()) << name;
    }
    CxImage cropped(src);
    // No outline and no box are passed, so the crop has just the picture's own selection to go by;
    // a refusal is accepted.
    if (imagecmd::CropToSelection(cropped, {}, false)) EXPECT_TRUE(cropped.IsValid());
  }
}

// A w x h picture of mid-range colours with structure in every direction, so
// that every filter, histogram operation and warp changes it.
static CxImage MidTones(DWORD w, DWORD h, DWORD bpp = 24) {
  // The picture is drawn in 24 bits and reduced afterwards, so fixtures of different depths start
  // from the same colours. Blue runs from 40 to 159, green from 60 to 159 and red from 50 to 159,
  // which keeps the drawn values off both ends of the range, where a change could be cut off.
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(40 + (x * 5 + y * 3) % 120), BYTE(60 + (x * x + y * 7) % 100),
                                                  BYTE(50 + ((x * 11) ^ (y * 13)) % 110), 0});
  if (bpp != 24) img.DecreaseBpp(bpp, false, nullptr, 0);
  return img;
}

// The record each worker command gets in the tests below (its dialog's kind of values).
static std::array<int, 5> RecordFor(UINT id) {
  // Real numbers are stored as thousandths: 17000 is 17 degrees, 1230 a gamma of 1.23, and 27 and
  // -50 are slopes of 0.027 and -0.05. Commands without a case here get a record of zeros.
  switch (id) {
    case ID_IMAGE_ROTATE: return {17000, 1, 0, 0, 0};
    case ID_IMAGE_RESAMPLE: return {80, 60, 4, 0, 0};
    case ID_IMAGE_DECREASEBPP: return {8, 1, 1, 200, 0};
    case ID_IMAGE_INCREASEBPP: return {24, 0, 0, 0, 0};
    case ID_IMAGE_DITHER: return {2, 0, 0, 0, 0};
    case ID_IMAGE_THRESHOLD: return {100, 0, 0, 0, 0};
    case ID_IMAGE_COLORIZE: return {1, 12, 50, 50, 0};
    case ID_IMAGE_GAMMA: return {1230, 0, 0, 0, 0};
    case ID_IMAGE_SKEW: return {27, -50, 0, 0, 1};
    default: return {};
  }
}

// Every worker command changes the photo, then Undo gives the same pixels,
// size, depth and alpha back.
TEST_F(ImageCommandTest, UndoAfterEveryWorkerCommandGivesThePictureBack) {
  // Replaces the fixture's photo with mid-range colours, on which the commands have a visible
  // effect. At 160 x 120 the resample record of 80 x 60 is a real change as well.
  doc->SetImage(std::make_unique<CxImage>(MidTones(160, 120)));
  for (const UINT id : imagecmd::WorkerCommandIds()) {
    SCOPED_TRACE(id);
    const CxImage before(*doc->GetImage());
    // The test does here what the document does around a command: it stores the undo step first,
    // then runs the operation under the image lock. Without the step, OnEditUndo would have
    // nothing to return to.
    ASSERT_TRUE(doc->SubmitUndo());
    {
      // The inner block releases the lock before the undo further down.
      std::lock_guard<std::mutex> hold(doc->ImageLock());
      EXPECT_TRUE(imagecmd::RunOperation(id, *doc->GetImage(), RecordFor(id)));
    }
    const CxImage& after = *doc->GetImage();
    const bool changed = !SameDepthAndPixels(after, before);
    // Raising a true-colour photo to 24 bits leaves it as it is; the kit-call
    // table below runs it on a palette picture.
    if (id == ID_IMAGE_INCREASEBPP)
      EXPECT_FALSE(changed);
    else
      EXPECT_TRUE(changed) << "the command did nothing to the photo";
    doc->OnEditUndo();
    // The picture is fetched from the document again rather than through after, since the undo may
    // have put another object in its place.
    EXPECT_TRUE(SameDepthAndPixels(*doc->GetImage(), before));
    EXPECT_EQ(doc->GetImage()->GetWidth(), before.GetWidth());
  }
}

// Decrease Bpp's kit call: the optimised palette's colour count goes with the
// call at every depth (at 1 bit without a palette), the standard palette's never.
TEST(ImageCommandTable, DecreaseBppPassesTheColourCountOfAnOptimisedPalette) {
  // The record holds the depth, whether the palette is optimised, whether errors are diffused, and
  // the colour count. At 4 bits a count of 200 is cut to 16; at 8 bits the palette has its 256
  // entries while the count stays 200.
  const CxImage picture = MidTones(31, 23);
  struct Case {
    std::array<int, 5> record;
    DWORD bits;
    size_t paletteSize;
    DWORD colours;
    bool diffusion;
  } cases[] = {
      {{1, 1, 0, 2, 0}, 1, 0, 2, false},    {{1, 0, 1, 2, 0}, 1, 0, 0, true},
      {{4, 1, 0, 16, 0}, 4, 16, 16, false}, {{4, 1, 0, 200, 0}, 4, 16, 16, false},
      {{8, 1, 1, 200, 0}, 8, 256, 200, true}, {{8, 0, 0, 200, 0}, 8, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record[0]) + " bits, optimised " + std::to_string(c.record[1]));
    // Looks at the arguments before the kit is called, so a wrong colour count shows even where
    // the resulting pixels would happen to agree.
    const imagecmd::DecreaseBppCall call = imagecmd::DecreaseBppArguments(picture, c.record);
    EXPECT_EQ(call.bits, c.bits);
    EXPECT_EQ(call.palette.size(), c.paletteSize);
    EXPECT_EQ(call.colours, c.colours);
    EXPECT_EQ(call.errorDiffusion, c.diffusion);
  }
}

// Each worker command id with the kit call it makes and a pixel that shows
// the call: the command's result equals the call's on the same picture.
TEST(ImageCommandTable, EachCommandMakesItsKitCall) {
  using Call = std::function<bool(CxImage&)>;
  // The kernel is captured by value, because the vector passed in is gone long before the row is
  // run. The values are the kernel row by row, its side length, the divisor and the offset.
  const auto filter = [](std::vector<long> kernel, long size, long divisor, long offset) {
    return Call([=](CxImage& im) { return im.Filter(kernel.data(), size, divisor, offset); });
  };
  struct Row {
    UINT id;
    const char* call;
    Call kit;
    std::array<int, 5> record;
    QPoint shows;  // a pixel (rows from the top) the call changes
    // Raising to 24 bits uses 8 here: a picture that already has 24 bits would show no change.
    // That row gives (-1, -1) as its pixel and is judged by depth instead.
    DWORD bpp = 24;
  };
  const std::vector<Row> rows = {
      {ID_IMAGE_MIRROR, "Mirror", [](CxImage& im) { return im.Mirror(); }, {}, {5, 4}},
      {ID_IMAGE_FLIP, "Flip", [](CxImage& im) { return im.Flip(); }, {}, {5, 4}},
      {ID_IMAGE_NEGATIVE, "Negative", [](CxImage& im) { return im.Negative(); }, {}, {5, 4}},
      {ID_IMAGE_GRAYSCALE, "GrayScale", [](CxImage& im) { return im.GrayScale(); }, {}, {5, 4}},
      {ID_IMAGE_ROTATE, "Rotate2(30, bilinear, background pixel (0,0))",
       [](CxImage& im) {
         // Fill 0 of the record stands for the picture's own corner pixel, so the expected call
         // reads it before the turn moves it.
         const RGBQUAD fill = im.GetPixelColor(0, 0, true);
         return im.Rotate2(30.0f, nullptr, IM_BILINEAR, OM_BACKGROUND, &fill, true, false);
       },
       {30000, 1, 0, 0, 0}, {5, 4}},
      {ID_IMAGE_RESAMPLE, "Resample(15, 11, nearest)", [](CxImage& im) { return im.Resample(15, 11, 1); }, {15, 11, 0, 0, 0}, {5, 4}},
      {ID_IMAGE_DECREASEBPP, "DecreaseBpp(4, no diffusion, standard palette)",
       [](CxImage& im) { return im.DecreaseBpp(4, false, nullptr, 0); }, {4, 0, 0, 16, 0}, {5, 4}},
      {ID_IMAGE_INCREASEBPP, "IncreaseBpp(24)", [](CxImage& im) { return im.IncreaseBpp(24); }, {24, 0, 0, 0, 0}, {-1, -1}, 8},
      {ID_IMAGE_DITHER, "Dither(1)", [](CxImage& im) { return im.Dither(1); }, {1, 0, 0, 0, 0}, {5, 4}},
      {ID_IMAGE_THRESHOLD, "Threshold(100)", [](CxImage& im) { return im.Threshold(100); }, {100, 0, 0, 0, 0}, {5, 4}},
      {ID_IMAGE_COLORIZE, "Colorize(12, 50, 0.5)", [](CxImage& im) { return im.Colorize(12, 50, 0.5f); }, {1, 12, 50, 50, 0}, {5, 4}},
      {ID_IMAGE_LIGHTEN, "Light(20, 0)", [](CxImage& im) { return im.Light(20, 0); }, {}, {5, 4}},
      {ID_IMAGE_DARKEN, "Light(-20, 0)", [](CxImage& im) { return im.Light(-20, 0); }, {}, {5, 4}},
      {ID_IMAGE_CONTRAST, "Light(0, 25)", [](CxImage& im) { return im.Light(0, 25); }, {}, {5, 4}},
      {ID_IMAGE_LESSCONTRAST, "Light(0, -25)", [](CxImage& im) { return im.Light(0, -25); }, {}, {5, 4}},
      {ID_IMAGE_EMBOSS, "Filter(emboss)", filter({0, 0, -1, 0, 0, 0, 1, 0, 0}, 3, 0, 127), {}, {5, 4}},
      {ID_IMAGE_BLUR, "Filter(blur)", filter({1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 9, 0), {}, {5, 4}},
      {ID_IMAGE_SOFTEN, "Filter(soften)", filter({1, 1, 1, 1, 8, 1, 1, 1, 1}, 3, 16, 0), {}, {5, 4}},
      {ID_IMAGE_SHARPEN, "Filter(sharpen)", filter({-1, -1, -1, -1, 15, -1, -1, -1, -1}, 3, 7, 0), {}, {5, 4}},
      {ID_IMAGE_EDGE, "Filter(edge)", filter({-1, -1, -1, -1, 8, -1, -1, -1, -1}, 3, -1, 255), {}, {5, 4}},
      {ID_IMAGE_GAUSSIAN3, "Filter(gaussian 3x3)", filter({1, 2, 1, 2, 4, 2, 1, 2, 1}, 3, 16, 0), {}, {5, 4}},
      {ID_IMAGE_GAUSSIAN5, "Filter(gaussian 5x5)",
       filter({0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0}, 5, 52, 0), {}, {5, 4}},
      {ID_IMAGE_ERODE, "Erode(2)", [](CxImage& im) { return im.Erode(2); }, {}, {5, 4}},
      {ID_IMAGE_DILATE, "Dilate(2)", [](CxImage& im) { return im.Dilate(2); }, {}, {5, 4}},
      {ID_IMAGE_ROTATEL, "RotateLeft", [](CxImage& im) { return im.RotateLeft(); }, {}, {5, 4}},
      {ID_IMAGE_ROTATER, "RotateRight", [](CxImage& im) { return im.RotateRight(); }, {}, {5, 4}},
      {ID_IMAGE_GAMMA, "Gamma(1.23)", [](CxImage& im) { return im.Gamma(1.23f); }, {1230, 0, 0, 0, 0}, {5, 4}},
      {ID_IMAGE_MEDIAN, "Median(3)", [](CxImage& im) { return im.Median(3); }, {}, {5, 4}},
      {ID_IMAGE_NOISE, "Noise(50)", [](CxImage& im) { return im.Noise(50); }, {}, {5, 4}},
      {ID_HISTOGRAM_STRETCH, "HistogramStretch(0)", [](CxImage& im) { return im.HistogramStretch(0); }, {}, {5, 4}},
      {ID_HISTOGRAM_EQUALIZE, "HistogramEqualize", [](CxImage& im) { return im.HistogramEqualize(); }, {}, {5, 4}},
      {ID_HISTOGRAM_NORMALIZE, "HistogramNormalize", [](CxImage& im) { return im.HistogramNormalize(); }, {}, {5, 4}},
      {ID_HISTOGRAM_LOG, "HistogramLog", [](CxImage& im) { return im.HistogramLog(); }, {}, {5, 4}},
      {ID_HISTOGRAM_ROOT, "HistogramRoot", [](CxImage& im) { return im.HistogramRoot(); }, {}, {5, 4}},
      {ID_IMAGE_CONTOUR, "Contour", [](CxImage& im) { return im.Contour(); }, {}, {5, 4}},
      {ID_IMAGE_JITTER, "Jitter(2)", [](CxImage& im) { return im.Jitter(2); }, {}, {5, 4}},
      {ID_IMAGE_PINCH, "CircleTransform(1, 0, 100)", [](CxImage& im) { return im.CircleTransform(1, 0, 100); }, {}, {12, 8}},
      {ID_IMAGE_PUNCH, "CircleTransform(0, 0, 100)", [](CxImage& im) { return im.CircleTransform(0, 0, 100); }, {}, {12, 8}},
      {ID_IMAGE_TWIRL, "CircleTransform(2, 0, 100)", [](CxImage& im) { return im.CircleTransform(2, 0, 100); }, {}, {12, 8}},
      {ID_IMAGE_CYLINDER, "CircleTransform(3, 0, 100)", [](CxImage& im) { return im.CircleTransform(3, 0, 100); }, {}, {12, 8}},
      {ID_IMAGE_BATHROOM, "CircleTransform(4, 0, 1)", [](CxImage& im) { return im.CircleTransform(4, 0, 1); }, {}, {12, 8}},
      {ID_HISTOGRAM_STRETCH1, "HistogramStretch(1)", [](CxImage& im) { return im.HistogramStretch(1); }, {}, {5, 4}},
      {ID_HISTOGRAM_STRETCH2, "HistogramStretch(2)", [](CxImage& im) { return im.HistogramStretch(2); }, {}, {5, 4}},
      {ID_IMAGE_MORPH_EDGE, "Edge(2)", [](CxImage& im) { return im.Edge(2); }, {}, {5, 4}},
      {ID_IMAGE_SKEW, "Skew(0.027, -0.05, 3, 2, interpolated)",
       [](CxImage& im) { return im.Skew(0.027f, -0.05f, 3, 2, true); }, {27, -50, 3, 2, 1}, {20, 4}},
  };
  // Collects the ids that have a row, for the check for completeness after the loop.
  std::set<UINT> covered;
  std::map<UINT, CxImage> results;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    covered.insert(row.id);
    // The odd sizes 31 and 23 give padded rows and a picture that is not square, so swapped sides
    // or a wrong row length become visible.
    const CxImage fixture = MidTones(31, 23, row.bpp);
    CxImage byCommand(fixture), byCall(fixture);
    ASSERT_TRUE(imagecmd::RunOperation(row.id, byCommand, row.record));
    ASSERT_TRUE(row.kit(byCall));
    // Noise and jitter are in the table as well, so the kit has to give the same result twice for
    // the same picture; a generator that runs on between calls would break this row.
    EXPECT_TRUE(SameDepthAndPixels(byCommand, byCall));
    EXPECT_EQ(byCommand.GetWidth(), byCall.GetWidth());
    EXPECT_EQ(byCommand.GetHeight(), byCall.GetHeight());
    // Guards the comparison above against being empty: if the kit call left the fixture alone, a
    // command that does nothing would pass too.
    if (row.shows.x() >= 0) {
      EXPECT_FALSE(Same(TopDown(byCall, row.shows.x(), row.shows.y()), TopDown(fixture, row.shows.x(), row.shows.y())))
          << "pixel " << row.shows.x() << "," << row.shows.y() << " does not show the call";
    } else {
      EXPECT_NE(byCall.GetBpp(), fixture.GetBpp());
    }
    results[row.id] = byCall;
  }
  // A worker command added without a row fails here, and so does a row for an id that is not a
  // worker command.
  EXPECT_EQ(covered, std::set<UINT>(imagecmd::WorkerCommandIds().begin(), imagecmd::WorkerCommandIds().end()));
  // Commands easily swapped give different pictures, so a swap fails above.
  for (auto [a, b] : std::initializer_list<std::pair<UINT, UINT>>{{ID_IMAGE_SOFTEN, ID_IMAGE_SHARPEN}, {ID_IMAGE_PINCH, ID_IMAGE_PUNCH},
                      {ID_IMAGE_LIGHTEN, ID_IMAGE_DARKEN}, {ID_IMAGE_CONTRAST, ID_IMAGE_LESSCONTRAST},
                      {ID_IMAGE_ROTATEL, ID_IMAGE_ROTATER}, {ID_IMAGE_ERODE, ID_IMAGE_DILATE},
                      {ID_IMAGE_BLUR, ID_IMAGE_GAUSSIAN3}, {ID_IMAGE_MIRROR, ID_IMAGE_FLIP}}) {
    SCOPED_TRACE(std::to_string(a) + " / " + std::to_string(b));
    // Compares the kit's results, not the commands'. If the two calls of a pair gave the same
    // picture, mixing up the commands would go unnoticed in the rows above.
    EXPECT_FALSE(SameDepthAndPixels(results[a], results[b]));
  }
}

// The real path: a dialog, the worker, the progress, then Undo.
TEST_F(ImageCommandTest, DialogCommandsRunOnTheWorkerAndUndo) {
  // The photo is 160 x 120. A factor of 0.5 gives 80 x 60, and a turn of -270 degrees is a quarter
  // turn, which swaps the sides to 120 x 160. Gamma has no fill, so the dialog's initial 1.23
  // arrives as 1230.
  struct Case {
    UINT id;
    std::function<void(CImageParamDialog&)> fill;
    std::array<int, 5> record;
    DWORD width, height;
  } cases[] = {
      {ID_IMAGE_RESAMPLE, [](CImageParamDialog& d) { SetText(static_cast<DlgResample&>(d).m_pFactor, "0.5"); },
       {80, 60, 2, 0, 0}, 80, 60},
      {ID_IMAGE_ROTATE,
       [](CImageParamDialog& d) {
         auto& r = static_cast<DlgRotate&>(d);
         r.m_pAngle->setText("-270");
         r.m_pMethod->setCurrentIndex(0);
         r.m_pFill->setCurrentIndex(1);
         r.m_pKeepSize->setChecked(false);
       },
       {-270000, 0, 1, 0, 0}, 120, 160},
      {ID_IMAGE_GAMMA, nullptr, {1230, 0, 0, 0, 0}, 160, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Made anew each round, so captions counts the dialogs of this command alone, and exactly one
    // must have opened.
    DialogAnswers answers(c.fill);
    const CxImage before(*doc->GetImage());
    RunAndWait(doc, c.id);
    EXPECT_EQ(answers.captions.size(), 1u);
    // The id and the record stay readable after the command has ended, which lets the test check
    // what the worker was given.
    EXPECT_EQ(doc->GetCommandId(), c.id);
    EXPECT_EQ(doc->GetCommandParams(), c.record);
    EXPECT_EQ(doc->GetImage()->GetWidth(), c.width);
    EXPECT_EQ(doc->GetImage()->GetHeight(), c.height);
    doc->OnEditUndo();
    EXPECT_TRUE(SameDepthAndPixels(*doc->GetImage(), before));
  }
}

TEST_F(ImageCommandTest, CancelledDialogRunsNothing) {
  // Plays a user who presses Cancel. It is installed without DialogAnswers, so it has to be
  // removed by hand after the loop.
  SetParameterDialogHandler([](CImageParamDialog& d) {
    d.reject();
    return false;
  });
  // Taken before the loop: an undo step stored before the dialog was answered would raise the
  // level.
  const int level = doc->GetUndoLevel();
  for (UINT id : {ID_IMAGE_ROTATE, ID_IMAGE_RESAMPLE, ID_IMAGE_SKEW, ID_ALPHA_OPACITY, ID_IMAGE_REPAIR, ID_IMAGE_OPTIONS}) {
    doc->OnCmdMsg(id, CmdCode::Execute, nullptr);
    EXPECT_FALSE(doc->IsBusy());
  }
  SetParameterDialogHandler(nullptr);
  EXPECT_EQ(doc->GetUndoLevel(), level);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  // Opacity is among the cancelled commands, and it must not leave an alpha plane behind.
  EXPECT_FALSE(doc->GetImage()->AlphaIsValid());
}

// A size the kit cannot take is refused with a message before anything runs.
TEST_F(ImageCommandTest, ResampleToAnImpossibleSizeIsRefused) {
  // On the 160 x 120 photo a factor of 300 asks for 48000 x 36000, and a factor of 0 for an empty
  // picture.
  for (const char* factor : {"300", "0"}) {
    DialogAnswers answers([factor](CImageParamDialog& d) { SetText(static_cast<DlgResample&>(d).m_pFactor, factor); });
    prompts.clear();
    doc->OnCmdMsg(ID_IMAGE_RESAMPLE, CmdCode::Execute, nullptr);
    EXPECT_FALSE(doc->IsBusy());
    ASSERT_EQ(prompts.records().size(), 1u) << factor;
    EXPECT_EQ(prompts.records()[0].text, imagecmd::kBadSizeMessage);
    // The refusal comes before the undo step is stored, so the user has nothing to undo.
    EXPECT_EQ(doc->GetUndoLevel(), 0);
  }
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

TEST_F(ImageCommandTest, SkewStoresThousandthsOfTheSlopes) {
  CxImage small = Gradient(200, 100);
  doc->SetImage(std::make_unique<CxImage>(small));
  // The checks inside the lambda run while the command has the dialog open, so they see the values
  // it starts with. The angle is the arc tangent of the slope: atan(0.0275) is 1.5752 degrees.
  DialogAnswers answers([](CImageParamDialog& d) {
    auto& s = static_cast<DlgSkew&>(d);
    EXPECT_EQ(s.m_pSlopeX->text(), "0.0275");
    EXPECT_NEAR(s.m_pAngleX->text().toDouble(), 1.5752, 0.001);
    EXPECT_EQ(s.m_pSlopeY->text(), "-0.05");
  });
  RunAndWait(doc, ID_IMAGE_SKEW);
  // 0.0275 is 27.5 thousandths and is cut to 27, not rounded up.
  EXPECT_EQ(doc->GetCommandParams(), (std::array<int, 5>{27, -50, 0, 0, 1}));
}

TEST_F(ImageCommandTest, EnableRulesFollowThePicture) {
  CxImage* im = doc->GetImage();
  struct Case {
    UINT id;
    std::function<void(CxImage&)> make;  // makes the command applicable
  } cases[] = {
      {ID_IMAGE_CROP, [](CxImage& i) { i.SelectionCreate(); i.SelectionAddRect(RECT{0, 0, 4, 4}); }},
      {ID_ALPHA_REMOVE, [](CxImage& i) { i.AlphaCreate(); }},
      {ID_ALPHA_INVERT, [](CxImage& i) { i.AlphaCreate(); }},
      {ID_ALPHA_STRIP, [](CxImage& i) { i.AlphaCreate(); }},
      {ID_IMAGE_REMOVETRANSPARENCY, [](CxImage& i) { i.SetTransIndex(3); }},
      {ID_ALPHA_PALETTETOGGLE,
       [](CxImage& i) {
         // A palette picture alone is not enough; one entry needs an alpha value of its own before
         // the toggle applies.
         i.DecreaseBpp(8, false);
         i.SetPaletteColor(1, 1, 2, 3, 128);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The picture is restored by assigning to the same object, so im stays valid for the whole
    // table and one case's alpha or selection does not enable the next.
    const CxImage keep(*im);
    EXPECT_FALSE(Enabled(doc, c.id));
    c.make(*im);
    EXPECT_TRUE(Enabled(doc, c.id));
    *im = keep;
  }
  // Every command waits while nothing is open and while a command runs.
  for (UINT id : {ID_IMAGE_BLUR, ID_IMAGE_OPTIONS, ID_ALPHA_FROM_LIGHTNESS, ID_IMAGE_SQUARE_TO_CIRCLE})
    EXPECT_TRUE(Enabled(doc, id)) << id;
}

TEST_F(ImageCommandTest, SynchronousCommandsAreUndoSteps) {
  // The expected values follow from what was prepared: alpha 10 inverted is 255 - 10 = 245, a
  // fully clear pixel stripped of its alpha turns white, and the selection from (10, 20) to (50,
  // 100) crops to 40 x 80. The lightness case allows a difference of 1 for rounding.
  struct Case {
    UINT id;
    std::function<void(CxImage&)> prepare;
    std::function<bool(const CxImage&)> done;
  } cases[] = {
      {ID_ALPHA_FROM_LIGHTNESS, nullptr,
       [](const CxImage& i) {
         // Dark pixels become opaque, light ones clear.
         return i.AlphaIsValid() && std::abs(int(i.AlphaGet(0, 0)) - (255 - int(i.GetPixelGray(0, 0)))) <= 1 &&
                std::abs(int(i.AlphaGet(100, 100)) - (255 - int(i.GetPixelGray(100, 100)))) <= 1;
       }},
      {ID_ALPHA_INVERT, [](CxImage& i) { i.AlphaCreate(); i.AlphaSet(0, 0, 10); },
       [](const CxImage& i) { return i.AlphaGet(0, 0) == 245; }},
      {ID_ALPHA_REMOVE, [](CxImage& i) { i.AlphaCreate(); }, [](const CxImage& i) { return !i.AlphaIsValid(); }},
      {ID_ALPHA_STRIP, [](CxImage& i) { i.AlphaCreate(); i.AlphaSet(0, 0, 0); },
       [](const CxImage& i) { return !i.AlphaIsValid() && Same(i.GetPixelColor(0, 0, false), RGBQUAD{255, 255, 255, 0}); }},
      {ID_IMAGE_REMOVETRANSPARENCY, [](CxImage& i) { i.SetTransIndex(2); },
       [](const CxImage& i) { return i.GetTransIndex() == -1; }},
      {ID_IMAGE_PSEUDOCOLOR, nullptr, [](const CxImage& i) { return i.GetBpp() == 8 && !i.IsGrayScale(); }},
      {ID_IMAGE_SQUARE_TO_CIRCLE, nullptr, [](const CxImage& i) { return i.GetWidth() == 160; }},
      {ID_IMAGE_CROP, [](CxImage& i) { i.SelectionCreate(); i.SelectionAddRect(RECT{10, 20, 50, 100}); },
       [](const CxImage& i) { return i.GetWidth() == 40 && i.GetHeight() == 80; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Preparation works on the picture directly and stores no undo step. The copy is taken after
    // it, so undo has to lead back to the prepared picture, not to the plain photo.
    if (c.prepare) c.prepare(*doc->GetImage());
    const CxImage before(*doc->GetImage());
    const int level = doc->GetUndoLevel();
    doc->OnCmdMsg(c.id, CmdCode::Execute, nullptr);
    EXPECT_TRUE(c.done(*doc->GetImage()));
    EXPECT_EQ(doc->GetUndoLevel(), level + 1);
    doc->OnEditUndo();
    EXPECT_TRUE(SameDepthAndPixels(*doc->GetImage(), before));
    // Takes away what the preparation added, which the undo has just brought back.
    doc->SetImage(std::make_unique<CxImage>(photo));
  }
}

TEST_F(ImageCommandTest, CropOfAShiftBoxTakesTheTurnedRectangle) {
  // The outline is closed and counts rows from the top: x from 10 to 110 and y from 50 to 90.
  doc->Selection() = {{10, 50}, {110, 50}, {110, 90}, {10, 90}, {10, 50}};
  doc->SetBoxSelection(true);
  doc->GetImage()->SelectionCreate();
  // The same area in stored rows, counted from the bottom: with a height of 120, the screen rows
  // 50 to 89 are rows 69 down to 30. Its width of 101 differs from the outline's 100, so the
  // crop's width shows which of the two was used.
  doc->GetImage()->SelectionAddRect(RECT{10, 30, 111, 70});
  doc->OnCmdMsg(ID_IMAGE_CROP, CmdCode::Execute, nullptr);
  ASSERT_EQ(doc->GetImage()->GetWidth(), 100u);
  ASSERT_EQ(doc->GetImage()->GetHeight(), 40u);
  EXPECT_TRUE(Same(TopDown(*doc->GetImage(), 0, 0), TopDown(photo, 10, 50)));
  // The last pixel (99, 39) comes from (109, 89), which means the right and bottom edges of the
  // outline are left out.
  EXPECT_TRUE(Same(TopDown(*doc->GetImage(), 99, 39), TopDown(photo, 109, 89)));
  // The outline refers to positions in the old picture, so it has to go with the crop.
  EXPECT_TRUE(doc->Selection().empty());
}

TEST_F(ImageCommandTest, OptionsAreWrittenBackAndReachTheSavedFile) {
  struct Host : CDesignHost {
    void SetJpegQuality(int q) override { quality = q; }
    int quality = -1;
  } host;
  // The host lives in this function, so the global pointer is cleared straight after the command,
  // before an ASSERT could leave the test early.
  pel::setDesignHost(&host);
  DialogAnswers answers([](CImageParamDialog& d) {
    auto& o = static_cast<DlgOptions&>(d);
    EXPECT_EQ(o.m_pQuality->text(), "90");
    o.m_pQuality->setText("15");
    o.m_pXdpi->setText("300");
    // The buttons' ids are the option values themselves, so button 32773 ends up as codec option
    // 32773.
    o.m_pTiff->button(32773)->setChecked(true);
    o.m_pJpeg->button(CXIMAGE_JPEG_PROGRESSIVE)->setChecked(true);
    o.m_pOptimize->setChecked(true);
  });
  doc->OnCmdMsg(ID_IMAGE_OPTIONS, CmdCode::Execute, nullptr);
  pel::setDesignHost(nullptr);
  const CxImage& im = *doc->GetImage();
  EXPECT_EQ(im.GetJpegQuality(), 15);
  EXPECT_EQ(im.GetXDPI(), 300);
  EXPECT_EQ(im.GetCodecOption(CXIMAGE_TYPE_TIF), 32773u);
  // The progressive choice and the optimise box are separate fields that are joined into one set
  // of flags.
  EXPECT_EQ(im.GetCodecOption(CXIMAGE_TYPE_JPG), CXIMAGE_JPEG_PROGRESSIVE | CXIMAGE_JPEG_OPTIMIZE);
  EXPECT_EQ(host.quality, 15);
  // The options do not touch the pixels, so they are no undo step.
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  // The saved file carries the quality: a low quality gives a smaller file.
  QTemporaryDir dir;
  const QString low = dir.filePath("low.jpg"), high = dir.filePath("high.jpg");
  ASSERT_TRUE(doc->DoSave(low, false));
  doc->GetImage()->SetJpegQuality(95);
  ASSERT_TRUE(doc->DoSave(high, false));
  // Quality 15 against 95 leaves a wide gap, so the low file must be less than half the size of
  // the high one. This fails if DoSave writes with a fixed quality.
  EXPECT_LT(QFileInfo(low).size() * 2, QFileInfo(high).size());
}

TEST_F(ImageCommandTest, RotateLeftOnAHairLayerTurnsItByHalfTheStep) {
  struct Host : CDesignHost {
    TOOL_SETTINGS GetToolSettings() const override {
      TOOL_SETTINGS t;
      t.nRotateStep = 4;
      return t;
    }
  } host;
  pel::setDesignHost(&host);
  CxImage hair = HairPicture(41, 41);
  // A white bar to the right of the centre, in the middle row of the 41 x 41 picture. It makes the
  // direction of the turn visible, which an even shape could hide.
  for (long x = 30; x < 40; ++x) hair.SetPixelColor(x, 20, RGBQUAD{255, 255, 255, 0});
  view->SetHairImage(&hair);
  CxImage* layer = view->GetHairEditImage();
  ASSERT_NE(layer, nullptr);
  // Copied from the layer itself, not from hair, so whatever the view did while taking the picture
  // over is part of the expectation.
  CxImage expected(*layer);
  const RGBQUAD fill = expected.GetPixelColor(0, 0, true);
  // Half of the step of 4 is 2 degrees, and a negative angle turns left. The last argument keeps
  // the size, so the layer stays 41 pixels wide.
  expected.Rotate2(-2.0f, nullptr, IM_BICUBIC2, OM_BACKGROUND, &fill, true, true);
  doc->OnCmdMsg(ID_IMAGE_ROTATEL, CmdCode::Execute, nullptr);
  pel::setDesignHost(nullptr);
  EXPECT_FALSE(doc->IsBusy());
  // The layer is asked for again after the command instead of using the earlier pointer, which may
  // no longer be the current picture.
  EXPECT_TRUE(SamePixels(*view->GetHairEditImage(), expected));
  EXPECT_EQ(view->GetHairEditImage()->GetWidth(), 41u);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  // With a hair layer the command neither runs on the worker nor adds to the document's undo
  // steps; the photo stays as it was.
  EXPECT_EQ(doc->GetUndoLevel(), 0);
}

TEST_F(ImageCommandTest, RotateWithAHairLayerTurnsTheLayerWithTheDialogValues) {
  CxImage hair = HairPicture(30, 20);
  view->SetHairImage(&hair);
  CxImage expected(*view->GetHairEditImage());
  // The record is the one the dialog answers below amount to: 90 degrees, nearest neighbour, black
  // fill, size not kept.
  ASSERT_TRUE(imagecmd::RotateByRecord(expected, {90000, 0, 1, 0, 0}));
  DialogAnswers answers([](CImageParamDialog& d) {
    auto& r = static_cast<DlgRotate&>(d);
    r.m_pAngle->setText("90");
    r.m_pMethod->setCurrentIndex(0);
    r.m_pFill->setCurrentIndex(1);
    r.m_pKeepSize->setChecked(false);
  });
  doc->OnCmdMsg(ID_IMAGE_ROTATE, CmdCode::Execute, nullptr);
  EXPECT_FALSE(doc->IsBusy());
  // The 30 x 20 layer is 20 wide after the quarter turn.
  EXPECT_EQ(view->GetHairEditImage()->GetWidth(), 20u);
  EXPECT_TRUE(SamePixels(*view->GetHairEditImage(), expected));
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

// ---------------------------------------------------------------- dialogs

TEST(ImageDialogs, ResampleFieldsFollowEachOther) {
  pel::ScriptedPrompts prompts;
  // These tests have no fixture, so they register the prompts themselves and must clear the
  // pointer before the local object ends.
  pel::setPrompts(&prompts);
  DlgResample d(400, 300);
  // 100 divided by the single-precision ratio 1.3333334 is just below 75.
  EXPECT_EQ(d.m_pWidth->text(), "100");
  EXPECT_EQ(d.m_pHeight->text(), "74");
  EXPECT_TRUE(d.m_pByFactor->isChecked());
  // Typing 3. or 3.0 leaves the size fields alone. The factor -2 recalculates both and counts
  // without its sign: 400 x 2 = 800 and 300 x 2 = 600.
  SetText(d.m_pFactor, "3.");
  EXPECT_EQ(d.m_pWidth->text(), "100");
  SetText(d.m_pFactor, "3.0");
  EXPECT_EQ(d.m_pWidth->text(), "100");
  SetText(d.m_pFactor, "-2");
  EXPECT_EQ(d.m_pWidth->text(), "800");
  EXPECT_EQ(d.m_pHeight->text(), "600");
  SetText(d.m_pWidth, "200");
  EXPECT_EQ(d.m_pHeight->text(), "149");  // just below 150, as the first height
  // Editing a size field switches the dialog from factor to size, which is why m_mode is 0 in the
  // end.
  EXPECT_TRUE(d.m_pBySize->isChecked());
  SetText(d.m_pHeight, "30");
  // 30 times the ratio 1.3333334 is just above 40 and is cut to 40, so this direction loses
  // nothing.
  EXPECT_EQ(d.m_pWidth->text(), "40");
  d.m_pKeepRatio->setChecked(false);
  // With the ratio released, a new height no longer pulls the width along.
  SetText(d.m_pHeight, "31");
  EXPECT_EQ(d.m_pWidth->text(), "40");
  // Moves the texts into the members and validates them; the members hold the new values only
  // after it has succeeded.
  ASSERT_TRUE(d.Exchange());
  EXPECT_EQ(d.m_mode, 0);
  EXPECT_EQ(d.m_width, 40u);
  EXPECT_EQ(d.m_height, 31u);
  pel::setPrompts(nullptr);
}

TEST(ImageDialogs, DecreaseBppColourCaps) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  // The depth limits the count: 100 colours at 4 bits become 16, and 1 bit always gives 2. Without
  // the limit box the text does not matter, so 3 at 8 bits still gives 256.
  struct Case {
    int bitsRadio;  // 0 "1", 1 "4", 2 "8"
    bool limit;
    const char* colours;
    int bits;
    long expected;
  } cases[] = {{1, true, "100", 4, 16}, {1, false, "100", 4, 16}, {2, true, "100", 8, 100},
               {2, false, "3", 8, 256}, {0, true, "200", 1, 2},   {0, false, "256", 1, 2}};
  for (const Case& c : cases) {
    DlgDecBpp d;
    d.m_pBits[c.bitsRadio]->setChecked(true);
    d.m_pLimit->setChecked(c.limit);
    d.m_pColours->setText(c.colours);
    ASSERT_TRUE(d.Exchange());
    EXPECT_EQ(d.m_bits, c.bits);
    EXPECT_EQ(d.m_colours, c.expected) << c.colours;
  }
  pel::setPrompts(nullptr);
}

// A refused value keeps the dialog open with the framework's message.
TEST(ImageDialogs, RefusedValuesKeepTheDialogOpen) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  // Each case spoils one field and leaves the others at their initial values, so the single
  // message belongs to that field. 1e999 is too large for a double and counts as no number, just
  // like plain text.
  struct Case {
    const char* name;
    std::function<CImageParamDialog*()> make;
    std::function<QLineEdit*(CImageParamDialog&)> field;
    const char* text;
    std::string message;
  } cases[] = {
      {"threshold 256", [] { return new DlgLevel("Threshold", "Level [0 ... 255]", 10); },
       [](CImageParamDialog& d) { return static_cast<DlgLevel&>(d).m_pLevel; }, "256", EnterIntegerBetween(0, 255)},
      {"opacity -1", [] { return new DlgLevel("Opacity", "Level [0 ... 255]", 10); },
       [](CImageParamDialog& d) { return static_cast<DlgLevel&>(d).m_pLevel; }, "-1", EnterIntegerBetween(0, 255)},
      {"rotate text", [] { return new DlgRotate; },
       [](CImageParamDialog& d) { return static_cast<DlgRotate&>(d).m_pAngle; }, "twelve", kEnterNumber},
      {"rotate infinite", [] { return new DlgRotate; },
       [](CImageParamDialog& d) { return static_cast<DlgRotate&>(d).m_pAngle; }, "1e999", kEnterNumber},
      {"colours 1", [] { return new DlgDecBpp; },
       [](CImageParamDialog& d) { return static_cast<DlgDecBpp&>(d).m_pColours; }, "1", EnterIntegerBetween(2, 256)},
      {"iterations 51", [] { return new DlgRepair; },
       [](CImageParamDialog& d) { return static_cast<DlgRepair&>(d).m_pIterations; }, "51", EnterIntegerBetween(1, 50)},
      {"gamma 0", [] { return new DlgGamma; },
       [](CImageParamDialog& d) { return static_cast<DlgGamma&>(d).m_pGamma; }, "0",
       "Please enter a number greater than 0."},
      {"width negative", [] { return new DlgResample(40, 30); },
       [](CImageParamDialog& d) { return static_cast<DlgResample&>(d).m_pWidth; }, "-5", kEnterPositive},
      {"red shift text", [] { return new DlgColorize; },
       [](CImageParamDialog& d) { return static_cast<DlgColorize&>(d).m_pRed; }, "1.5", kEnterInteger},
      {"quality 0", [] { return new DlgOptions(CxExifInfo{}); },
       [](CImageParamDialog& d) { return static_cast<DlgOptions&>(d).m_pQuality; }, "0", EnterIntegerBetween(1, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CImageParamDialog> d(c.make());
    // The options dialog gets a separate Load before it opens; the other dialogs are used as
    // constructed.
    if (auto* o = dynamic_cast<DlgOptions*>(d.get())) o->Load();
    // open shows the dialog without waiting for it, so the test can go on to fill and accept it.
    d->open();
    c.field(*d)->setText(c.text);
    prompts.clear();
    d->accept();
    // accept has to return with the dialog still on screen, so the user can correct the value.
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, c.message);
    d->reject();
  }
  pel::setPrompts(nullptr);
}

TEST(ImageDialogs, ColorizeColoursStartFromTheEnteredValues) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  DlgColorize d;
  // Hue 0 at full saturation is pure red, the colour the chooser must start from.
  d.m_pHue->setText("0");
  d.m_pSat->setText("255");
  // The colour is packed with red in the low byte, then green, then blue, so 0x00FF00 is green and
  // 0x0000FF below is red.
  prompts.push(pel::PromptAnswer{pel::IDOK, {}, 0, 0x00FF00});  // green chosen
  d.findChild<QAbstractButton*>("colors")->click();
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].kind, "color");
  EXPECT_EQ(prompts.records()[0].text, std::to_string(0x0000FF));  // pure red
  const RGBQUAD hsl = CxImage::RGBtoHSL(RGBQUAD{0, 255, 0, 0});
  // RGBtoHSL returns its result in an RGBQUAD, with the hue in rgbRed and the saturation in
  // rgbGreen.
  EXPECT_EQ(d.m_pHue->text().toInt(), hsl.rgbRed);
  EXPECT_EQ(d.m_pSat->text().toInt(), hsl.rgbGreen);
  // RGB mode starts from the shifts' low bytes and takes the chosen colour.
  d.m_pRgb->setChecked(true);
  d.m_pRed->setText("50");
  d.m_pGreen->setText("0");
  // A chooser cannot show a negative shift, so its low byte is used: -50 becomes 256 - 50 = 206,
  // placed in the blue byte of the expected start colour.
  d.m_pBlue->setText("-50");
  prompts.clear();
  // Red 1, green 2 and blue 3 in the packed order, three different values, so swapped channels
  // would show in the fields.
  prompts.push(pel::PromptAnswer{pel::IDOK, {}, 0, 0x030201});
  d.findChild<QAbstractButton*>("colors")->click();
  EXPECT_EQ(prompts.records()[0].text, std::to_string((206u << 16) | 50u));
  EXPECT_EQ(d.m_pRed->text(), "1");
  EXPECT_EQ(d.m_pGreen->text(), "2");
  EXPECT_EQ(d.m_pBlue->text(), "3");
  pel::setPrompts(nullptr);
}

TEST(ImageDialogs, ExifSummaryTexts) {
  // Values that are not set leave their line out; what remains are the size, the colour, flash and
  // encoding lines and the closing empty line.
  CxExifInfo none;
  EXPECT_EQ(ExifSummary(none),
            "Width x Height   : 0 x 0\n"
            "Color/bw     : Black and white\n"
            "Flash used   : No\n"
            "Encoding      : Unknown\n"
            "\n");
  CxExifInfo e;
  e.CameraMake = "Maker";
  e.CameraModel = "M1";
  e.DateTime = "2006:07:01 10:00:00";
  e.Version = "0220";
  e.Width = 640;
  e.Height = 480;
  e.IsColor = 1;
  e.FlashUsed = 1;
  e.FocalLength = 7.4f;
  // Used with the focal length for the 35 mm figure, which scales to a frame 36 mm wide: 7.4 /
  // 5.27 x 36 = 50.55, shown as 51.
  e.CCDWidth = 5.27f;
  // Shown as seconds and as a fraction as well: 1 / 0.008 = 125.
  e.ExposureTime = 0.008f;
  e.ApertureFNumber = 2.8f;
  // A negative distance stands for infinity and is printed as a word.
  e.Distance = -1;
  e.ISOequivalent = 100;
  e.Whitebalance = 2;
  e.MeteringMode = 5;
  e.ExposureProgram = 2;
  e.CompressionLevel = 4;
  e.Process = 194;
  e.Xresolution = 72;
  e.Yresolution = 72;
  e.ResolutionUnit = 1;
  e.Orientation = 6;
  // Each line of the comment gets its own Comment line, and the final line break does not add an
  // empty one.
  e.Comments = "first\nsecond\n";
  EXPECT_EQ(ExifSummary(e),
            "Camera make  : Maker\n"
            "Camera model : M1\n"
            "Date/Time    : 2006:07:01 10:00:00\n"
            "Exif version : 0220\n"
            "Width x Height   : 640 x 480\n"
            "X resolution (dpi) :  72.0\n"
            "Y resolution (dpi) :  72.0\n"
            "Orientation  : 6\n"
            "Flash used   : Yes\n"
            "Focal length :  7.4mm  (35mm equivalent: 51mm)\n"
            "CCD width    : 5.27mm\n"
            "Exposure time: 0.008 s  (1/125)\n"
            "Aperture     : f/2.8\n"
            "Focus dist.  : Infinite\n"
            "ISO equiv.   : 100\n"
            "Whitebalance : fluorescent\n"
            "Metering Mode: matrix\n"
            "Exposure     : program (auto)\n"
            "Jpeg Quality : fine\n"
            "Encoding      : Progressive\n"
            "Comment      : first\n"
            "Comment      : second\n"
            "\n");
}

// Extreme values of a file give figures held at the ends of int's range, never
// a wrapped or undefined conversion.
TEST(ImageDialogs, ExifSummaryOfExtremeValues) {
  struct Case {
    const char* name;
    float focal, ccd, exposure;
    const char* line;  // the line the summary must hold
  };
  // The inverse of the first exposure is 4294967295, beyond int, and is held at 2147483647. 2^30
  // still fits and is printed exactly, so the limit does not touch ordinary large values. The tiny
  // sensor drives the 35 mm figure far past both ends of the range.
  const Case cases[] = {
      {"shortest exposure", 0, 0, 1.0f / 4294967295.0f, "Exposure time: 0.000 s  (1/2147483647)\n"},
      {"exposure of 2^-30 s", 0, 0, 1.0f / 1073741824.0f, " (1/1073741824)\n"},
      {"35 mm of a tiny sensor", 4294967295.0f, 1e-6f, 0, "  (35mm equivalent: 2147483647mm)\n"},
      {"35 mm of a negative focal length", -4294967295.0f, 1e-6f, 0, "  (35mm equivalent: -2147483648mm)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxExifInfo e;
    // A colour picture has no Color/bw line, as in the full summary above.
    e.IsColor = 1;
    e.FocalLength = c.focal;
    e.CCDWidth = c.ccd;
    e.ExposureTime = c.exposure;
    const std::string summary = ExifSummary(e);
    // Looks for the one line within the summary, so the case does not depend on the lines around
    // it.
    EXPECT_NE(summary.find(c.line), std::string::npos) << summary;
  }
}
