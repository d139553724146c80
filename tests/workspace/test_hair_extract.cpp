// Hair extraction on the design view: keeping, whitening and restoring the
// inside of the selection polygon, refining the polygon, their messages and
// undo, and picking a hair colour.
#include "tests/workspace/WorkspaceTestSupport.h"

#include "workspace/dialogs/DlgColorSegment.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace wstest;

namespace {

const char* const kNeedContour = "Please use select tool to set the contour";
const char* const kNeedHairArea = "Please use select tool to set the hair area";
constexpr RGBQUAD kPainted{7, 77, 177, 0};

// The square polygon (10,5)-(30,20), closed, in picture pixels from the top.
std::vector<POINT> Square() { return {{10, 5}, {30, 5}, {30, 20}, {10, 20}, {10, 5}}; }

class HairExtractTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    ASSERT_TRUE(dir.isValid());
    // A 40 x 30 photo with an alpha channel, opened from a file, so that the
    // document keeps an untouched copy.
    source = Gradient(40, 30);
    source.AlphaCreate();
    for (long y = 0; y < 30; ++y)
      for (long x = 0; x < 40; ++x) source.AlphaSet(x, y, BYTE(100 + x));
    path = dir.filePath(QStringLiteral("portrait.png"));
    ASSERT_TRUE(source.Save(path.toStdString(), CXIMAGE_TYPE_PNG));
    OpenView(design.Open(path));
    ASSERT_NE(doc->GetOriginal(), nullptr);
  }
  void TearDown() override {
    design.tmpl.CloseAllDocuments(false);
    pel::setPrompts(nullptr);
  }
  void OpenView(CProcessDoc* d) {
    doc = d;
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  }
  void Run(UINT id) { view->OnCmdMsg(id, CmdCode::Execute, nullptr); }
  void SetPolygon(std::vector<POINT> points, int mode = TOOL_SELECT) {
    doc->SetToolMode(mode);
    doc->Selection() = std::move(points);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const pel::PromptRecord& r : prompts.records())
      if (r.kind == "message") texts.push_back(r.text);
    return texts;
  }
  // Pixel (x, y), rows from the top, of the document's photo.
  RGBQUAD Photo(long x, long y) const { return TopDown(*doc->GetImage(), x, y); }
  BYTE Alpha(long x, long y) const { return doc->GetImage()->AlphaGet(x, long(doc->GetImage()->GetHeight()) - 1 - y); }

  QTemporaryDir dir;
  QString path;
  pel::ScriptedPrompts prompts;
  DesignTemplate design;
  CxImage source;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
};

TEST_F(HairExtractTest, PixelCommandsOnASquareWithUndo) {
  const RGBQUAD white{255, 255, 255, 0};
  struct Case {
    UINT id;
    bool paintFirst;       // the photo is painted over before the command
    bool insideOriginal;   // else white (or painted)
    bool insideWhite;
    bool outsideWhite;
  };
  const Case cases[] = {
      {ID_HAIR_FROM_CONTOUR, false, true, false, true},
      {ID_HAIR_REMOVE, false, false, true, false},
      {ID_HAIR_RECOVER_FROM_CONTOUR, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    OpenView(design.Open(path));
    if (c.paintFirst) {
      ASSERT_TRUE(doc->SubmitUndo());  // as every change of the photo does first
      CxImage* photo = doc->GetImage();
      for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 40; ++x) photo->SetPixelColor(x, y, kPainted, false);
    }
    const CxImage before(*doc->GetImage());
    const int level = doc->GetUndoLevel();
    SetPolygon(Square());
    Run(c.id);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(doc->GetUndoLevel(), level + 1);
    const RGBQUAD in = Photo(20, 12), out = Photo(2, 2), out2 = Photo(35, 25);
    if (c.insideOriginal) {
      EXPECT_TRUE(Same(in, TopDown(source, 20, 12)));
    }
    if (c.insideWhite) {
      EXPECT_TRUE(Same(in, white));
    }
    const RGBQUAD kept = c.paintFirst ? kPainted : TopDown(source, 2, 2);
    EXPECT_TRUE(Same(out, c.outsideWhite ? white : kept));
    EXPECT_TRUE(Same(out2, c.outsideWhite ? white : (c.paintFirst ? kPainted : TopDown(source, 35, 25))));
    // Alpha is never touched.
    EXPECT_EQ(Alpha(20, 12), 120);
    EXPECT_EQ(Alpha(2, 2), 102);
    // The polygon stays the photo's selection.
    EXPECT_TRUE(doc->GetImage()->SelectionIsValid());
    EXPECT_TRUE(doc->GetImage()->SelectionIsInside(20, 30 - 1 - 12));
    EXPECT_FALSE(doc->GetImage()->SelectionIsInside(2, 30 - 1 - 2));
    // One undo gives the whole picture back, its selection still set.
    doc->OnEditUndo();
    EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
    EXPECT_TRUE(doc->GetImage()->SelectionIsValid());
  }
}

// Opening copies nothing: the untouched copy is the photo until it first
// changes. No change of the photo, by any path, may reach it.
TEST_F(HairExtractTest, ChangesOfThePhotoNeverReachTheUntouchedCopy) {
  struct Change {
    const char* what;
    std::function<void()> run;
  };
  const Change changes[] = {
      {"light and colour", [&] { view->AdjustLightAndColor(60, 0, 30, 0, 0); }},
      {"worker command",
       [&] {
         ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_NEGATIVE));
         ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
       }},
      {"synchronous command", [&] { doc->OnCmdMsg(ID_IMAGE_SQUARE_TO_CIRCLE, CmdCode::Execute, nullptr); }},
      {"red eye",
       [&] {
         SetPolygon({{0, 0}, {39, 0}, {39, 29}, {0, 29}, {0, 0}});
         Run(ID_REDEYE_REMOVE);
       }},
      {"change, undo, redo",
       [&] {
         view->AdjustLightAndColor(-80, 0, 0, 0, 0);
         doc->OnEditUndo();
         doc->OnEditRedo();
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    OpenView(design.Open(path));
    ASSERT_TRUE(SamePixels(*doc->GetOriginal(), source));
    c.run();
    ASSERT_FALSE(SamePixels(*doc->GetImage(), source));  // the photo did change
    EXPECT_TRUE(SamePixels(*doc->GetOriginal(), source));
    // "Recover From Contour" brings the opened pixels back inside the polygon.
    SetPolygon(Square());
    Run(ID_HAIR_RECOVER_FROM_CONTOUR);
    EXPECT_TRUE(Same(Photo(20, 12), TopDown(source, 20, 12)));
    EXPECT_TRUE(Same(Photo(11, 6), TopDown(source, 11, 6)));
  }
}

TEST_F(HairExtractTest, WithoutAPolygonTheCommandsSaySoAndChangeNothing) {
  struct Setup {
    const char* what;
    int mode;
    std::vector<POINT> points;
  };
  const Setup setups[] = {
      {"move tool", TOOL_MOVE, Square()},
      {"two points", TOOL_SELECT, {{1, 1}, {20, 20}}},
      {"no points", TOOL_SELECT, {}},
  };
  struct Command {
    UINT id;
    const char* message;
  };
  const Command commands[] = {{ID_HAIR_FROM_CONTOUR, kNeedContour},
                              {ID_HAIR_RECOVER_FROM_CONTOUR, kNeedContour},
                              {ID_HAIR_CONTOUR_REFINE, kNeedContour},
                              {ID_HAIR_REMOVE, kNeedHairArea}};
  const CxImage before(*doc->GetImage());
  for (const Setup& s : setups)
    for (const Command& c : commands) {
      SCOPED_TRACE(testing::Message() << s.what << " " << c.id);
      prompts.clear();
      SetPolygon(s.points, s.mode);
      Run(c.id);
      EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
      EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
      EXPECT_EQ(doc->GetUndoLevel(), 0);
      EXPECT_EQ(doc->Selection(), s.points);
    }
}

TEST_F(HairExtractTest, WithoutAnUntouchedCopyRestoreAndRemoveDoNothing) {
  OpenView(design.NewWith(source));
  ASSERT_EQ(doc->GetOriginal(), nullptr);
  const CxImage before(*doc->GetImage());
  for (UINT id : {ID_HAIR_RECOVER_FROM_CONTOUR, ID_HAIR_REMOVE}) {
    SCOPED_TRACE(id);
    SetPolygon(Square());
    Run(id);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
    EXPECT_EQ(doc->GetUndoLevel(), 0);
  }
  // Keeping the inside needs no copy.
  Run(ID_HAIR_FROM_CONTOUR);
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  EXPECT_TRUE(Same(Photo(2, 2), RGBQUAD{255, 255, 255, 0}));
}

TEST_F(HairExtractTest, PolygonPointsOutsideThePictureStayPartOfIt) {
  // A triangle over the top-left corner, two corners outside the picture.
  SetPolygon({{-10, -10}, {50, -10}, {-10, 50}, {-10, -10}});
  Run(ID_HAIR_FROM_CONTOUR);
  EXPECT_TRUE(Same(Photo(0, 0), TopDown(source, 0, 0)));
  EXPECT_TRUE(Same(Photo(5, 5), TopDown(source, 5, 5)));
  EXPECT_TRUE(Same(Photo(39, 29), RGBQUAD{255, 255, 255, 0}));
}

TEST_F(HairExtractTest, RestoreOnAResizedPhotoReadsTheCopyWhereItHasPixels) {
  CxImage bigger;
  ASSERT_TRUE(bigger.Create(60, 40, 24));
  for (long y = 0; y < 40; ++y)
    for (long x = 0; x < 60; ++x) bigger.SetPixelColor(x, y, kPainted, false);
  ASSERT_TRUE(doc->SetImage(std::make_unique<CxImage>(bigger)));
  // Rows from the top 2..37 of the 40-row photo; columns 30..55.
  SetPolygon({{30, 2}, {55, 2}, {55, 37}, {30, 37}, {30, 2}});
  Run(ID_HAIR_RECOVER_FROM_CONTOUR);
  const CxImage& photo = *doc->GetImage();
  // Kit coordinates (rows from the bottom), the copy's at the same place.
  EXPECT_TRUE(Same(photo.GetPixelColor(35, 20, false), source.GetPixelColor(35, 20, false)));
  EXPECT_TRUE(Same(photo.GetPixelColor(50, 20, false), kPainted));  // beyond the copy's width
  EXPECT_TRUE(Same(photo.GetPixelColor(35, 35, false), kPainted));  // beyond its height
  EXPECT_TRUE(Same(photo.GetPixelColor(10, 20, false), kPainted));  // outside the polygon
}

// A 60 x 60 white picture with a dark square (20..39), opened in a new window.
CxImage EdgePicture() {
  CxImage img;
  img.Create(60, 60, 24);
  for (long y = 0; y < 60; ++y)
    for (long x = 0; x < 60; ++x) {
      const bool dark = x >= 20 && x < 40 && y >= 20 && y < 40;
      img.SetPixelColor(x, y, dark ? RGBQUAD{20, 20, 20, 0} : RGBQUAD{250, 250, 250, 0});
    }
  return img;
}

TEST_F(HairExtractTest, RefineTwiceKeepsThePointCountAndTheClosedOutline) {
  const CxImage edges = EdgePicture();
  OpenView(design.NewWith(edges));
  std::vector<POINT> circle;
  for (int i = 0; i < 24; ++i) {
    const double a = i * 2 * M_PI / 24;
    circle.push_back(POINT{LONG(std::lround(30 + 22 * std::cos(a))), LONG(std::lround(30 + 22 * std::sin(a)))});
  }
  circle.push_back(circle.front());
  SetPolygon(circle);
  Run(ID_HAIR_CONTOUR_REFINE);
  const std::vector<POINT> once = doc->Selection();
  ASSERT_EQ(once.size(), circle.size());
  EXPECT_NE(once, circle);  // the points moved towards the square's edges
  EXPECT_EQ(once.front().x, once.back().x);
  EXPECT_EQ(once.front().y, once.back().y);
  Run(ID_HAIR_CONTOUR_REFINE);
  const std::vector<POINT>& twice = doc->Selection();
  ASSERT_EQ(twice.size(), circle.size());
  EXPECT_EQ(twice.front().x, twice.back().x);
  EXPECT_EQ(twice.front().y, twice.back().y);
  // The photo, its selection and the undo history stay as they were.
  EXPECT_TRUE(SamePixels(*doc->GetImage(), edges));
  EXPECT_FALSE(doc->GetImage()->SelectionIsValid());
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(HairExtractTest, RefineBringsPointsOutsideThePictureInside) {
  SetPolygon({{-50, -20}, {200, 10}, {100, 300}, {5, 25}});
  Run(ID_HAIR_CONTOUR_REFINE);
  const std::vector<POINT>& refined = doc->Selection();
  ASSERT_EQ(refined.size(), 4u);
  for (const POINT& p : refined) {
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, 40);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.y, 30);
  }
}

TEST_F(HairExtractTest, CommandsNeedAPhotoThatNoCommandHolds) {
  auto enabled = [this](UINT id) {
    CCmdUI ui(id);
    view->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.IsEnabled();
  };
  const UINT ids[] = {ID_HAIR_FROM_CONTOUR, ID_HAIR_RECOVER_FROM_CONTOUR, ID_HAIR_REMOVE, ID_HAIR_CONTOUR_REFINE,
                      ID_HAIR_FROM_COLOR};
  for (UINT id : ids) EXPECT_TRUE(enabled(id)) << id;
  OpenView(design.New());
  for (UINT id : ids) EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(HairExtractTest, FromColourPicksTheClickedPixelForTheColourRange) {
  const CxImage photo = Gradient(40, 30);
  OpenView(design.NewWith(photo));
  view->resize(300, 200);
  Run(ID_HAIR_FROM_COLOR);
  EXPECT_EQ(doc->GetToolMode(), TOOL_PICK_HAIR_COLOR);
  EXPECT_EQ(view->GetCanvas()->cursor().shape(), Qt::BitmapCursor);
  const QPoint pixel(12, 7);
  QTest::mouseClick(view->GetCanvas(), Qt::LeftButton, {}, view->GetPhotoRect().topLeft() + pixel);
  EXPECT_EQ(doc->GetToolMode(), TOOL_MOVE);
  CDlgColorSegment* dialog = doc->GetColorSegmentDialog();
  ASSERT_NE(dialog, nullptr);
  const RGBQUAD c = TopDown(photo, pixel.x(), pixel.y());
  const int v[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(dialog->GetLower(k), std::max(0, v[k] - 40)) << k;
    EXPECT_EQ(dialog->GetUpper(k), std::min(255, v[k] + 40)) << k;
  }
  dialog->reject();
  // The next click is an ordinary one.
  QTest::mouseClick(view->GetCanvas(), Qt::LeftButton, {}, view->GetPhotoRect().topLeft() + pixel);
  EXPECT_EQ(doc->GetColorSegmentDialog(), nullptr);
}

TEST_F(HairExtractTest, FromColourWithoutAPhotoIgnoresTheClick) {
  OpenView(design.New());
  view->OnHairFromColor();
  QTest::mouseClick(view->GetCanvas(), Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(doc->GetToolMode(), TOOL_PICK_HAIR_COLOR);
  EXPECT_EQ(doc->GetColorSegmentDialog(), nullptr);
}

}  // namespace
