// The design view's picture commands: where a hair layer lands, cut to layer,
// red-eye removal, light and colour, the undo order of hair and photo steps,
// saving the rendering, dropped files and the progress text.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/DesignHost.h"
#include "framework/FileDrops.h"
#include "framework/FrameworkIds.h"
#include "workspace/document/ImageCommandRunner.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/dialogs/ImageDialogs.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace wstest;

namespace {

// Drives a design view through its command routing, mouse, key and drop events, then compares
// layer rectangles, photo pixels, undo stack sizes and prompt records with fixed numbers.
// ViewCommandsTest takes the document, view and photo from DesignViewTest and adds helpers to
// query a command, run it and list its results; ViewHostTest puts a recording host underneath to
// catch calls that leave the view. Many tests build on one another's steps in order: place a hair
// layer, change it, then walk the undo stack back and forth. Image commands started through the
// document finish later, so their tests wait until it is no longer busy.
constexpr UINT kRedEye = 37023;
// The red-eye test compares the prompt with this text as a whole, so a change in wording must be
// made in both places.
const char* const kRedEyeMessage = "Please use select tool to set the red eye area first";

// Takes two corners, not a size: Box(20, 20, 60, 40) is 40 wide and 20 high. The QRect and QRectF
// values written out elsewhere give width and height as their last two numbers, so the two forms
// must not be mixed up when an expectation is edited.
QRectF Box(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

class ViewCommandsTest : public DesignViewTest {
protected:
  // A new design window on the photo at `zoom`, its view made current.
  void NewViewAt(float zoom) {
    // Replaces the fixture's doc and view, so a test can call this once per case and start with no
    // layers and no undo steps from the case before. A failed ASSERT in here ends only this
    // helper, not the test that called it.
    doc = design.NewWith(photo);
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    doc->SetZoom(zoom);
    // The layer editor takes over the document's zoom when the views are updated, so setting the
    // zoom alone would leave the view at its earlier one.
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  }
  bool Enabled(UINT id) {
    // Asks the way a menu does: the Update code carries a CCmdUI which the handler marks, and the
    // answer is read back from it.
    CCmdUI ui(id);
    view->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.IsEnabled();
  }
  // Executes without asking Enabled first, so a test can also run a command that its update
  // handler would grey out, as the cut without a tracker does.
  void Run(UINT id) { view->OnCmdMsg(id, CmdCode::Execute, nullptr); }
  std::vector<std::string> Messages() const {
    // Keeps just the prompts of kind "message", in the order they were recorded. Tests that expect
    // an exact list clear the recorder first, or earlier messages would be counted too.
    std::vector<std::string> texts;
    for (const pel::PromptRecord& r : prompts.records())
      if (r.kind == "message") texts.push_back(r.text);
    return texts;
  }
  // The layers of type "Image" (cut pieces).
  std::vector<CDiagramImage*> Pieces() const {
    // The hair layer is a CDiagramImage as well, so the cast alone would let it in; the comparison
    // with kType keeps it out. The result follows the editor's object order, which is why front()
    // is the first piece cut. The pointers still belong to the editor and are fetched afresh after
    // steps that may add or remove layers.
    std::vector<CDiagramImage*> out;
    for (int i = 0; i < view->GetEditor().GetObjectCount(); ++i)
      if (auto* e = dynamic_cast<CDiagramImage*>(view->GetEditor().GetObjectA(i)); e && e->GetType() == CDiagramImage::kType)
        out.push_back(e);
    return out;
  }
};

// ------------------------------------------------------------- placement

TEST_F(ViewCommandsTest, PlacementAndDefaultRectangleFollowTheLayerZoom) {
  // Placement edges are multiplied by 0.67, divided by the zoom and cut to whole numbers: at 0.8
  // the left edge is 100 * 0.67 / 0.8 = 83.75, so 83. The default rectangle fits a different rule,
  // where the corner and the size are cut separately: at 2.0 its top is -7 / 2, so -3, and its
  // height 412 / 2 = 206 puts the bottom at 203, not at 202.
  struct Case {
    float zoom;
    QRectF placed;   // of placement (100, 50, 400, 450)
    QRectF fallback; // the default hair rectangle
  };
  const Case cases[] = {
      {1.0f, Box(67, 33, 268, 301), Box(44, -7, 356, 405)},
      {0.9f, Box(67, 33, 268, 301), Box(44, -7, 356, 405)},   // counted as 1
      {1.15f, Box(67, 33, 268, 301), Box(44, -7, 356, 405)},  // counted as 1
      {0.8f, Box(83, 41, 335, 376), Box(55, -8, 445, 507)},   // the bound itself divides
      {1.2f, Box(55, 27, 223, 251), Box(36, -5, 296, 338)},
      {2.0f, Box(33, 16, 134, 150), Box(22, -3, 178, 203)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    CxImage hair = HairPicture(30, 40);
    NewViewAt(c.zoom);
    view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{100, 50, 400, 450, 1.0});
    ASSERT_NE(view->GetHairLayer(), nullptr);
    EXPECT_EQ(view->GetHairLayer()->GetRect(), c.placed);
    // The placement is remembered as it was handed in, before the 0.67 and the zoom are applied.
    // The next hairstyle is worked out against these raw numbers.
    EXPECT_EQ(view->GetRememberedPlacement().right, 400);

    // A second new window is needed because a hair layer already in place would be replaced, and
    // the default rectangle would not be what is tested.
    NewViewAt(c.zoom);
    view->SetHairImage(&hair);
    ASSERT_NE(view->GetHairLayer(), nullptr);
    EXPECT_EQ(view->GetHairLayer()->GetRect(), c.fallback);
    EXPECT_EQ(view->GetRememberedPlacement().right, 0) << "a picture without placement remembers none";
    EXPECT_EQ(view->GetRememberedPlacement().scale, 1.0);
  }
}

TEST_F(ViewCommandsTest, AReplacingHairstyleKeepsTheUsersMoveAndScale) {
  // The scale comes from the layer's present size against the remembered placement, 201 / 300 =
  // 0.67, and the shift from how far the layer has left its computed corner, 77 - 67 = 10. The new
  // left edge is therefore 120 * 0.67 = 80 plus 10, giving 90, and the top 60 * 0.67 = 40 plus 10,
  // giving 50.
  CxImage first = HairPicture(30, 40), second = HairPicture(20, 20);
  view->SetHairImageWithPlacement(&first, tagHAIR_IMAGE_INFOR{100, 50, 400, 450, 1.0});
  CDiagramImage* layer = view->GetHairLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->GetRect(), Box(67, 33, 268, 301));
  layer->SetRect(layer->GetRect().translated(10, 10));  // the user moves it
  view->SetHairImageWithPlacement(&second, tagHAIR_IMAGE_INFOR{120, 60, 420, 460, 1.0});
  EXPECT_EQ(view->GetHairLayer(), layer) << "the layer is replaced in place";
  EXPECT_EQ(layer->GetRect(), Box(90, 50, 291, 318));
  EXPECT_EQ(layer->GetSourceImage()->GetWidth(), 20u);

  // Doubled by the user (to 2 x 0.67 of the placement): the next hairstyle
  // comes at that scale too.
  layer->SetRect(Box(90, 50, 492, 586));
  // The layer is now 402 wide for a remembered width of 300, a factor of 1.34. The new placement
  // is 150 by 200, so it becomes 201 by 268, and its corner stays at (90, 50) because the
  // placement's own corner has not changed since the last one.
  view->SetHairImageWithPlacement(&first, tagHAIR_IMAGE_INFOR{120, 60, 270, 260, 1.0});
  EXPECT_EQ(layer->GetRect(), Box(90, 50, 291, 318));
}

TEST_F(ViewCommandsTest, AHairstyleAfterOneWithoutPlacementIsShiftedByTheLayer) {
  CxImage hair = HairPicture(30, 40);
  view->SetHairImage(&hair);
  ASSERT_EQ(view->GetHairLayer()->GetRect(), Box(44, -7, 356, 405));
  // No remembered placement: factors 1, shifted by the layer's top-left.
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{10, 20, 110, 220, 1.0});
  // The layer's corner is (44, -7), so the left edge is 10 + 44 = 54 and the top 20 - 7 = 13. The
  // size stays 100 by 200, as no 0.67 is applied on this path.
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(54, 13, 154, 213));
}

TEST_F(ViewCommandsTest, StretchedPhotoLeavesTheLayersAtTheirLastOriginAndZoom) {
  // A zoom other than 1 is set first, so that a paint in stretch mode that reset the layers' zoom
  // would show up as a changed value.
  doc->SetZoom(0.5f);
  doc->UpdateAllViews(nullptr, 0);
  ASSERT_DOUBLE_EQ(view->GetEditor().GetZoom(), 0.5);
  view->resize(900, 700);
  doc->OnCmdMsg(ID_VIEW_STRETCH, CmdCode::Execute, nullptr);
  ASSERT_TRUE(doc->IsStretch());
  // Grabbing the canvas forces a paint at once. The origin and zoom are checked after it because
  // painting is the moment at which the stretched photo could disturb them.
  view->GetCanvas()->grab();  // a paint
  EXPECT_DOUBLE_EQ(view->GetEditor().GetZoom(), 0.5);
  EXPECT_EQ(view->GetEditor().GetOrigin(), QPoint(0, 0));
  // The same command toggles, so this second call turns stretching off again before the new zoom
  // is tried.
  doc->OnCmdMsg(ID_VIEW_STRETCH, CmdCode::Execute, nullptr);
  doc->SetZoom(2.0f);
  doc->UpdateAllViews(nullptr, 0);
  EXPECT_DOUBLE_EQ(view->GetEditor().GetZoom(), 2.0);
}

TEST_F(ViewCommandsTest, ALayerCommandOnTheHairShowsAtTheNextPaint) {
  // Left half kHair, right half white (opaque), 40 x 20 at (20, 20).
  CxImage hair = HairPicture(40, 20);
  for (long y = 0; y < 20; ++y)
    for (long x = 20; x < 40; ++x) hair.SetPixelColor(x, y, RGBQUAD{255, 255, 255, 0});
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  ASSERT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
  const QColor hairColour(kHair.rgbRed, kHair.rgbGreen, kHair.rgbBlue);
  // This first grab also makes the view paint the unmirrored hair once. Without it, the test could
  // not tell whether a picture kept from an earlier paint is refreshed after the command.
  EXPECT_EQ(view->GetCanvas()->grab().toImage().pixelColor(30, 30), hairColour);
  doc->OnCmdMsg(ID_IMAGE_MIRROR, CmdCode::Execute, nullptr);
  const QImage drawn = view->GetCanvas()->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(30, 30), QColor(Qt::white));
  EXPECT_EQ(drawn.pixelColor(50, 30), hairColour);
}

// ------------------------------------------------------------- undo order

TEST_F(ViewCommandsTest, HairAndPhotoStepsUndoAndRedoInTheirOrder) {
  CxImage first = HairPicture(30, 40), second = HairPicture(20, 20);
  view->SetHairImageWithPlacement(&first, tagHAIR_IMAGE_INFOR{30, 30, 90, 90, 1.0});  // step 1
  const QRectF placed = view->GetHairLayer()->GetRect();
  EXPECT_EQ(view->AdjustLightAndColor(40, 0, 0, 0, 0), 1);                           // step 2
  // A copy of the lightened photo, since the document's own image changes again with undo and
  // redo. The next line makes sure the step had a visible effect; otherwise the checks for two or
  // more steps would prove nothing.
  CxImage lighter(*doc->GetImage());
  ASSERT_FALSE(SamePixels(lighter, photo));
  view->SetHairColor(RGB(40, 160, 60));                                                 // step 3
  view->SetHairImageWithPlacement(&second, tagHAIR_IMAGE_INFOR{60, 30, 120, 90, 1.0});  // step 4
  const QRectF replaced = view->GetHairLayer()->GetRect();

  // Each check describes the state after that many steps.
  auto expectState = [&](int steps) {
    SCOPED_TRACE(steps);
    CDiagramImage* layer = view->GetHairLayer();
    EXPECT_TRUE(SamePixels(*doc->GetImage(), steps >= 2 ? lighter : photo));
    if (steps == 0) {
      EXPECT_EQ(layer, nullptr);
      EXPECT_EQ(view->GetEditor().GetObjectCount(), 0);
      return;
    }
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(view->GetEditor().GetObjectCount(), 1);
    // The tint set in step 3 must still be there at step 4, so replacing the hairstyle keeps the
    // colour the user chose.
    EXPECT_EQ(layer->GetTint(), steps >= 3 ? RGB(40, 160, 60) : 0u);
    EXPECT_EQ(layer->GetSourceImage()->GetWidth(), steps >= 4 ? 20u : 30u);
    EXPECT_EQ(layer->GetRect(), steps >= 4 ? replaced : placed);
  };
  for (int steps = 4; steps > 0; --steps) {
    expectState(steps);
    doc->OnEditUndo();
  }
  expectState(0);
  // Four undos have to empty the stack. A step that had recorded more than one entry would leave
  // something here.
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  for (int steps = 1; steps <= 4; ++steps) {
    doc->OnEditRedo();
    expectState(steps);
  }
  // The tinted hair shows in the rendering again.
  CxImage out;
  ASSERT_TRUE(view->RenderToImage(out));
  const QPoint mid = replaced.center().toPoint();
  // Compared with the lightened photo rather than with a colour: if the layer were missing from
  // the rendering, the pixel at its centre would be equal to the photo's.
  EXPECT_FALSE(Same(TopDown(out, mid.x(), mid.y()), TopDown(lighter, mid.x(), mid.y())));
}

TEST_F(ViewCommandsTest, ANewHairstyleAfterUndoingTheFirstStartsAFreshLayer) {
  CxImage hair = HairPicture(30, 40);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 90, 1.0});
  doc->OnEditUndo();
  ASSERT_EQ(view->GetHairLayer(), nullptr);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{60, 30, 120, 90, 1.0});
  // With the first layer undone there is nothing to replace, so the second hairstyle is placed by
  // the plain rule: (60, 30, 120, 90) times 0.67 gives (40, 20, 80, 60). Adding it also drops the
  // undone step from the redo side, and the undo and redo below act on the new layer alone.
  EXPECT_EQ(view->GetEditor().GetObjectCount(), 1);
  EXPECT_FALSE(doc->GetActionManager().CanRedo(1));
  doc->OnEditUndo();
  EXPECT_EQ(view->GetEditor().GetObjectCount(), 0);
  doc->OnEditRedo();
  ASSERT_NE(view->GetHairLayer(), nullptr);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(40, 20, 80, 60));
}

// Cut to layer and a laid-over picture are undo steps in the same order as the
// hair and photo steps; a new step after undoing a cut drops the cut for good.
TEST_F(ViewCommandsTest, CutAndAddedLayersAreUndoStepsInTheirOrder) {
  CxImage hair = HairPicture(30, 40), laid = HairPicture(10, 10);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 90, 1.0});  // step 1
  view->SetTrackerRect(QRect(5, 5, 20, 20));
  Run(ID_EDIT_CUT);                                                                     // step 2
  EXPECT_EQ(view->AdjustLightAndColor(40, 0, 0, 0, 0), 1);                             // step 3
  const CxImage lighter(*doc->GetImage());
  view->AddImageLayer(&laid);                                                           // step 4
  struct State {
    bool hair;
    size_t pieces;
    bool lighter;
  };
  // Indexed by the number of steps done, so the five entries run from the untouched view to all
  // four steps. The order has to match the numbered steps above.
  const State states[] = {{false, 0, false}, {true, 0, false}, {true, 1, false}, {true, 1, true}, {true, 2, true}};
  auto expectState = [&](int steps) {
    SCOPED_TRACE(steps);
    const State& s = states[steps];
    EXPECT_EQ(view->GetHairLayer() != nullptr, s.hair);
    EXPECT_EQ(Pieces().size(), s.pieces);
    EXPECT_TRUE(SamePixels(*doc->GetImage(), s.lighter ? lighter : photo));
    // Counts objects of whatever type as well, so a layer left behind by an undo is noticed even
    // if it is neither the hair layer nor a piece.
    EXPECT_EQ(view->GetEditor().GetObjectCount(), int(s.pieces) + (s.hair ? 1 : 0));
  };
  for (int steps = 4; steps > 0; --steps) {
    expectState(steps);
    ASSERT_TRUE(doc->GetActionManager().CanUndo(1));
    doc->OnEditUndo();
  }
  expectState(0);
  for (int steps = 1; steps <= 4; ++steps) {
    doc->OnEditRedo();
    expectState(steps);
  }
  // The cut piece came back where it was cut.
  ASSERT_FALSE(Pieces().empty());
  EXPECT_EQ(Pieces().front()->GetRect(), QRectF(5, 5, 20, 20));
  // Undo the last two, then a new cut: the undone steps cannot be redone.
  doc->OnEditUndo();
  doc->OnEditUndo();
  expectState(2);
  view->SetTrackerRect(QRect(40, 40, 10, 10));
  Run(ID_EDIT_CUT);
  EXPECT_FALSE(doc->GetActionManager().CanRedo(1));
  EXPECT_EQ(Pieces().size(), 2u);
  doc->OnEditUndo();
  expectState(2);
  doc->OnEditRedo();
  // Two pieces prove that the redo brought back the new cut. The old step 3 was the light change,
  // and redoing that would have left one piece.
  EXPECT_EQ(Pieces().size(), 2u);
}

TEST_F(ViewCommandsTest, LightAndColourWithoutAPictureChangesNothing) {
  CProcessDoc* empty = design.New();
  ASSERT_NE(empty, nullptr);
  auto* bare = dynamic_cast<CHairRetrieveView*>(empty->GetViews().front());
  ASSERT_NE(bare, nullptr);
  // The call returns 1 here too, just as it does with a photo, so the result does not tell a
  // caller that anything changed. The empty undo stack does.
  EXPECT_EQ(bare->AdjustLightAndColor(40, 0, 0, 0, 0), 1);
  EXPECT_FALSE(empty->GetActionManager().CanUndo(1));
}

// ------------------------------------------------------------- cut

TEST_F(ViewCommandsTest, CutCopiesTheSelectionIntoAVisibleLayerWhereItWas) {
  // Which area gets cut depends on what is set: a photo selection or a box wins over the tracker.
  // Those cases carry a small 5 by 5 tracker, so a cut that used the tracker instead would give
  // the wrong rectangle. The photo is 160 by 120, which is why the tracker at (140, 100) with 40
  // by 40 leaves a piece of 20 by 20.
  struct Case {
    const char* name;
    QRect tracker;
    QRect photoSelection;  // top-down; empty: none
    std::vector<POINT> box;  // Shift box corners; empty: none
    QRect expected;          // the new layer; empty: none added
  };
  const Case cases[] = {
      {"tracker", QRect(20, 30, 40, 25), {}, {}, QRect(20, 30, 40, 25)},
      {"photo selection", QRect(0, 0, 5, 5), QRect(50, 10, 30, 20), {}, QRect(50, 10, 30, 20)},
      {"clipped to the photo", QRect(140, 100, 40, 40), {}, {}, QRect(140, 100, 20, 20)},
      {"outside the photo", QRect(300, 300, 10, 10), {}, {}, QRect()},
      {"no tracker", QRect(), {}, {}, QRect()},
      {"upright box", QRect(0, 0, 5, 5), {}, {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}}, QRect(10, 10, 40, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewViewAt(1.0f);
    view->SetTrackerRect(c.tracker);
    if (!c.photoSelection.isEmpty()) {
      const QRect& s = c.photoSelection;
      // The kit's rows run bottom-up.
      doc->GetImage()->SelectionAddRect(RECT{s.left(), 119 - s.top(), s.left() + s.width(), 119 - s.top() - s.height()});
    }
    if (!c.box.empty()) {
      doc->Selection() = c.box;
      doc->SetBoxSelection(true);
    }
    // The tracker alone decides whether the command is offered. It is therefore enabled for the
    // tracker outside the photo, although running it then adds no layer.
    EXPECT_EQ(Enabled(ID_EDIT_CUT), !c.tracker.isEmpty());
    Run(ID_EDIT_CUT);
    const std::vector<CDiagramImage*> pieces = Pieces();
    EXPECT_TRUE(SamePixels(*doc->GetImage(), photo)) << "the photo is not changed";
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_EQ(pieces.size(), 1u);
    CDiagramImage* piece = pieces.front();
    EXPECT_TRUE(piece->IsDrawable());
    EXPECT_EQ(piece->GetRect(), QRectF(c.expected));
    // Moved 3 pixels right, the piece shows the photo's pixels it was cut from.
    piece->SetRect(piece->GetRect().translated(3, 0));
    CxImage out;
    ASSERT_TRUE(view->RenderToImage(out));
    int wrong = 0;
    for (int y = c.expected.top(); y <= c.expected.bottom(); ++y)
      for (int x = c.expected.left(); x <= c.expected.right() && x + 3 < 160; ++x)
        wrong += !Same(TopDown(out, x + 3, y), TopDown(photo, x, y));
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(ViewCommandsTest, CutOfATurnedBoxIsAnUprightPieceCentredOnTheBox) {
  view->SetTrackerRect(QRect(0, 0, 5, 5));
  // A square standing on a corner: sides of 42.4 pixels at 45 degrees.
  doc->Selection() = {{40, 10}, {70, 40}, {40, 70}, {10, 40}, {40, 10}};
  doc->SetBoxSelection(true);
  Run(ID_EDIT_CUT);
  const std::vector<CDiagramImage*> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  // The side is the square root of 30 * 30 + 30 * 30, about 42.4, cut to 42. Centred on (40, 40)
  // it starts at 40 - 21 = 19. The bounds of the corners would instead have been 60 by 60 from
  // (10, 10).
  EXPECT_EQ(pieces.front()->GetRect(), QRectF(19, 19, 42, 42));
  EXPECT_EQ(pieces.front()->GetSourceImage()->GetWidth(), 42u);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

// ------------------------------------------------------------- red eye

TEST_F(ViewCommandsTest, RedEyeTakesRedFromBlueAndGreenInsideThePolygonOnly) {
  CxImage* image = doc->GetImage();
  image->AlphaCreate();
  const long insideX = 40, insideY = 35;  // top-down
  // One pixel inside the polygon gets an alpha value of its own, so the test can tell if the
  // command writes alpha along with red. Stored rows run bottom-up, hence row 119 - 35 = 84.
  image->AlphaSet(insideX, 119 - insideY, 77);
  // Copied after the alpha is set, so the comparison after the undo has the same starting point as
  // the command. The later checks read through the image pointer taken before the command, and so
  // count on the command changing the document's image in place.
  const CxImage before(*image);
  doc->SetToolMode(TOOL_SELECT);
  doc->Selection() = {{20, 20}, {60, 20}, {60, 50}, {20, 50}};
  ASSERT_TRUE(Enabled(kRedEye));
  Run(kRedEye);

  EXPECT_TRUE(Messages().empty());
  for (long y = 0; y < 120; ++y)
    for (long x = 0; x < 160; ++x) {
      const RGBQUAD was = TopDown(before, x, y), now = TopDown(*image, x, y);
      // Points on the polygon's outline count as inside, on all four sides. For those pixels red
      // becomes the mean of blue and green in whole numbers: blue 31 and green 40 give 71 / 2 =
      // 35.
      const bool inside = x >= 20 && x <= 60 && y >= 20 && y <= 50;
      RGBQUAD want = was;
      if (inside) want.rgbRed = BYTE((was.rgbBlue + was.rgbGreen) / 2);
      if (!Same(now, want)) {
        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside");
        // Stops at the first wrong pixel, as a shifted polygon would otherwise report thousands of
        // failures.
        return;
      }
    }
  EXPECT_EQ(image->AlphaGet(insideX, 119 - insideY), 77) << "alpha is not touched";
  EXPECT_TRUE(image->SelectionIsValid()) << "the polygon stays the selection";
  EXPECT_FALSE(image->SelectionIsInside(100, 119 - 80));

  EXPECT_TRUE(doc->GetActionManager().CanUndo(1));
  // One step, not two: the selection made from the polygon must not become an undo entry beside
  // the pixel change.
  EXPECT_FALSE(doc->GetActionManager().CanUndo(2));
  doc->OnEditUndo();
  EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
}

TEST_F(ViewCommandsTest, RedEyeWithoutAPolygonSaysSoAndChangesNothing) {
  // The polygon counts only in the TOOL_SELECT mode and needs an area: the first two cases have a
  // full polygon in another mode, the last two the right mode with two corners or none.
  struct Case {
    int mode;
    std::vector<POINT> polygon;
  };
  const Case cases[] = {
      {TOOL_MOVE, {{20, 20}, {60, 20}, {60, 50}, {20, 50}}},
      {TOOL_SELECT_RECT, {{20, 20}, {60, 20}, {60, 50}, {20, 50}}},
      {TOOL_SELECT, {{20, 20}, {60, 20}}},
      {TOOL_SELECT, {}},
  };
  for (const Case& c : cases) {
    // Packs mode and corner count into one number, because two of the cases share a mode and the
    // mode alone would not say which one failed.
    SCOPED_TRACE(c.mode * 100 + int(c.polygon.size()));
    prompts.clear();
    doc->SetToolMode(c.mode);
    doc->Selection() = c.polygon;
    Run(kRedEye);
    EXPECT_EQ(Messages(), std::vector<std::string>{kRedEyeMessage});
    EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
    EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  }
}

// ------------------------------------------------------------- rendering

TEST_F(ViewCommandsTest, SavedRenderingHoldsTheLayersAndFallsBackToPng) {
  CxImage hair = HairPicture(30, 40);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 90, 1.0});  // at (20, 20, 60, 60)
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    int type;
    int stored;
  };
  // A type that cannot be written as asked is stored as PNG while the file keeps the name it was
  // given: kept.wmf is expected to load as a PNG picture. The pixel (40, 40) lies in the hair
  // layer and (100, 100) outside it, so both the layer and the photo are checked.
  for (const Case& c : {Case{"kept.png", CXIMAGE_TYPE_PNG, CXIMAGE_TYPE_PNG}, Case{"kept.bmp", CXIMAGE_TYPE_BMP, CXIMAGE_TYPE_BMP},
                        Case{"kept.wmf", CXIMAGE_TYPE_WMF, CXIMAGE_TYPE_PNG}}) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(view->SaveRenderedImage(path, c.type));
    CxImage saved;
    ASSERT_TRUE(saved.Load(path.toStdString()));
    EXPECT_EQ(saved.GetType(), c.stored);
    EXPECT_EQ(saved.GetWidth(), 160u);
    EXPECT_TRUE(Same(TopDown(saved, 40, 40), kHair));
    EXPECT_TRUE(Same(TopDown(saved, 100, 100), TopDown(photo, 100, 100)));
  }
  EXPECT_FALSE(view->SaveRenderedImage(QString(), CXIMAGE_TYPE_PNG));
}

TEST_F(ViewCommandsTest, WithoutAPhotoTheLayersRenderOn800By600) {
  CProcessDoc* empty = design.New();
  auto* bare = dynamic_cast<CHairRetrieveView*>(empty->GetViews().front());
  ASSERT_NE(bare, nullptr);
  CxImage out;
  // With neither a photo nor a layer the call fails. One layer is enough to make it succeed, on
  // the 800 by 600 area.
  EXPECT_FALSE(bare->RenderToImage(out)) << "nothing to render";
  CxImage hair = HairPicture(30, 40);
  bare->SetHairImage(&hair);
  ASSERT_TRUE(bare->RenderToImage(out));
  EXPECT_EQ(out.GetWidth(), 800u);
  EXPECT_EQ(out.GetHeight(), 600u);
  // The default hair rectangle runs from (44, -7) to (356, 405), so (200, 200) is well inside it.
  // Its top lies above the area, which must not stop the rendering.
  EXPECT_TRUE(Same(TopDown(out, 200, 200), kHair));
}

// ------------------------------------------------------------- layers and the photo's commands

// A turned layer takes the bounds of its turned picture (same centre, same
// scale) and shows at once; the turn survives a tint; undo gives it back.
TEST_F(ViewCommandsTest, ATurnedHairLayerTakesTheBoundsOfItsNewPictureAndRepaintsAtOnce) {
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  ASSERT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
  CProcessChildFrame* frame = dynamic_cast<CProcessChildFrame*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  // A widget that is not on screen gets no paint events, so the frame has to be shown and exposed
  // before paints can be counted.
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  int paints = 0;
  // Counts paint events on the canvas and returns false, so that each event still reaches the
  // canvas and the painting takes place.
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  view->GetCanvas()->installEventFilter(&counter);
  // Lets the paints caused by showing the window run out first. They would otherwise be counted as
  // the repaint after the turn.
  QTest::qWait(20);
  paints = 0;

  // The command with a quarter turn from its dialog.
  struct Rotate90 {
    Rotate90() {
      SetParameterDialogHandler([](CImageParamDialog& d) {
        auto& r = static_cast<DlgRotate&>(d);
        r.m_pAngle->setText("90");
        r.m_pMethod->setCurrentIndex(0);
        r.m_pFill->setCurrentIndex(1);
        r.m_pKeepSize->setChecked(false);
        d.accept();
        return true;
      });
    }
    ~Rotate90() { SetParameterDialogHandler(nullptr); }
  } answer;
  const int stepsBefore = int(doc->GetActionManager().GetStackSize(CActionManager::UndoStack));
  paints = 0;
  doc->OnCmdMsg(ID_IMAGE_ROTATE, CmdCode::Execute, nullptr);
  ASSERT_FALSE(doc->IsBusy());
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), stepsBefore + 1);
  EXPECT_EQ(view->GetHairLayer()->GetSourceImage()->GetWidth(), 20u);
  // The layer was 40 by 20 around (40, 30). A quarter turn makes it 20 by 40 around the same
  // point, so it runs from 30 to 50 across and from 10 to 50 down.
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(30, 10, 50, 50));
  QTest::qWait(50);
  EXPECT_GT(paints, 0) << "the view repaints at once";
  // The whole turned hairstyle shows: its top and bottom rows are inside the new box.
  const QImage drawn = view->GetCanvas()->grab().toImage();
  const QColor hairColour(kHair.rgbRed, kHair.rgbGreen, kHair.rgbBlue);
  // Rows 14 and 45 lie outside the old box, which ended at 20 and 40. They show hair only if the
  // layer is drawn with its new bounds.
  EXPECT_EQ(drawn.pixelColor(40, 14), hairColour);
  EXPECT_EQ(drawn.pixelColor(40, 45), hairColour);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));

  // A tint keeps the turn.
  view->SetHairColor(RGB(40, 160, 60));
  // Both the source picture and the edited one must be 20 wide, which shows that the tint was
  // worked out from the turned picture and not from the one first loaded.
  EXPECT_EQ(view->GetHairLayer()->GetSourceImage()->GetWidth(), 20u);
  EXPECT_EQ(view->GetHairLayer()->GetEditImage()->GetWidth(), 20u);
  doc->OnEditUndo();  // the tint
  doc->OnEditUndo();  // the turn
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
  EXPECT_EQ(view->GetHairLayer()->GetSourceImage()->GetWidth(), 40u);
  view->GetCanvas()->removeEventFilter(&counter);
}

// A layer command the kit refuses leaves the hairstyle and the undo order as
// they were, and says so in one message.
TEST_F(ViewCommandsTest, ARefusedLayerTransformChangesNothingAndSaysSo) {
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
  prompts.clear();
  // A resample to zero size is what the kit refuses here. The function still returns true, so its
  // result does not say whether the layer was changed; the message and the unchanged undo stack
  // do.
  EXPECT_TRUE(view->TransformHairLayer([](CxImage& layer) { return layer.Resample(0, 0, 1); }));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
  EXPECT_EQ(view->GetHairLayer()->GetSourceImage()->GetWidth(), 40u);
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this tests the beginning
  // of the message and lets more text follow it.
  EXPECT_EQ(messages[0].rfind("The hair layer was left as it was: the command could not be carried out on it.", 0), 0u)
      << messages[0];
}

// Resample (any size) keeps every layer where it sits on the face, in the
// same undo step as the photo's.
TEST_F(ViewCommandsTest, ResampleScalesTheLayersWithThePhotoInOneUndoStep) {
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  view->SetTrackerRect(QRect(10, 30, 20, 16));
  Run(ID_EDIT_CUT);
  ASSERT_EQ(Pieces().size(), 1u);
  const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
  struct Case {
    int w, h;
    QRectF hairRect, pieceRect;
  } cases[] = {{80, 60, Box(10, 10, 30, 20), QRectF(5, 15, 10, 8)}, {320, 180, Box(40, 30, 120, 60), QRectF(20, 45, 40, 24)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_RESAMPLE, {c.w, c.h, 2, 0, 0}));
    // The command finishes after StartImageCommand has returned, so the test keeps events running
    // for up to ten seconds. Reading the size or the layers before the document stops being busy
    // would see the old state. The processEvents call after it delivers what is still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(doc->GetImage()->GetWidth(), DWORD(c.w));
    EXPECT_EQ(view->GetHairLayer()->GetRect(), c.hairRect);
    EXPECT_EQ(Pieces().front()->GetRect(), c.pieceRect);
    EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 1);
    // The hairstyle is drawn over the same part of the face.
    CxImage out;
    ASSERT_TRUE(view->RenderToImage(out));
    const QPoint mid = c.hairRect.center().toPoint();
    // The centre of the hair is clear of the cut piece in both cases: in the larger one it is at x
    // = 80, while the piece ends at x = 60. The colour found there can therefore be expected to be
    // the hair's.
    EXPECT_TRUE(Same(TopDown(out, mid.x(), mid.y()), kHair));
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetImage()->GetWidth(), 160u);
    EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
    EXPECT_EQ(Pieces().front()->GetRect(), QRectF(10, 30, 20, 16));
    doc->OnEditRedo();
    EXPECT_EQ(view->GetHairLayer()->GetRect(), c.hairRect);
    EXPECT_EQ(Pieces().front()->GetRect(), c.pieceRect);
    doc->OnEditUndo();
  }
}

// A layer drag under way when a command starts ends there: the mouse moves
// no layer while the command runs or after it, and a resample scales the
// layer from where the drag left it.
TEST_F(ViewCommandsTest, ACommandEndsTheLayerDragUnderWayAndAResampleScalesTheLayer) {
  struct Case {
    const char* name;
    bool movedBefore;  // the drag moved the layer before the command
    QRectF scaled;     // the layer after the resample to half size
  } cases[] = {{"moved", true, Box(15, 15, 35, 25)}, {"pressed only", false, Box(10, 10, 30, 20)}};
  // sendEvent runs the handler before it returns, so the mouse events and the command take effect
  // in exactly the order written. That is what puts one move before the command, one while it runs
  // and one after it.
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), view->GetCanvas()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view->GetCanvas(), &e);
  };
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
    const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
    send(QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    if (c.movedBefore) send(QEvent::MouseMove, QPoint(50, 40), Qt::LeftButton);
    ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_RESAMPLE, {80, 60, 2, 0, 0}));
    EXPECT_FALSE(view->GetEditor().IsDragging());
    send(QEvent::MouseMove, QPoint(60, 50), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
    QCoreApplication::processEvents();
    send(QEvent::MouseMove, QPoint(70, 60), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(70, 60), Qt::NoButton);
    ASSERT_EQ(doc->GetImage()->GetWidth(), 80u);
    EXPECT_EQ(view->GetHairLayer()->GetRect(), c.scaled);
    // The drag's step (when it moved the layer) and the command's, in that order.
    EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + (c.movedBefore ? 2 : 1));
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetImage()->GetWidth(), 160u);
    EXPECT_EQ(view->GetHairLayer()->GetRect(), c.movedBefore ? Box(30, 30, 70, 50) : Box(20, 20, 60, 40));
    if (c.movedBefore) doc->OnEditUndo();
  }
}

// Undo counts and enables on every step: a hairstyle's move is one.
TEST_F(ViewCommandsTest, UndoCountsLayerStepsAsWellAsPhotoSteps) {
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  CCmdUI ui(ID_EDIT_UNDO);
  doc->OnCmdMsg(ID_EDIT_UNDO, CmdCode::Update, &ui);
  EXPECT_TRUE(ui.IsEnabled());
  EXPECT_EQ(doc->GetUndoMenuText().toStdString(), "Undo (1)\tCtrl+Z");
  // The arrow key moves the selected layer, so the hair layer has to be selected before the key
  // press can count as a step.
  view->GetEditor().SelectObject(view->GetHairLayer()->GetId());
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  ASSERT_TRUE(view->OnCanvasKeyPress(&right));
  EXPECT_EQ(doc->GetUndoMenuText().toStdString(), "Undo (2)\tCtrl+Z");
  // Adds a photo step on top of the two layer steps, and the menu text must count all three
  // together. Two undos then take back this one and the key move, leaving the hairstyle itself.
  ASSERT_TRUE(doc->SubmitUndo());
  EXPECT_EQ(doc->GetUndoMenuText().toStdString(), "Undo (3)\tCtrl+Z");
  doc->OnEditUndo();
  doc->OnEditUndo();
  EXPECT_EQ(doc->GetUndoMenuText().toStdString(), "Undo (1)\tCtrl+Z");
  EXPECT_TRUE(Enabled(ID_EDIT_REDO));
}

// A cut piece's move or size, with the mouse or the keys, is an undo step as
// the hair layer's is.
TEST_F(ViewCommandsTest, MovingOrSizingACutPieceIsAnUndoStep) {
  view->SetTrackerRect(QRect(40, 40, 40, 30));
  Run(ID_EDIT_CUT);
  ASSERT_EQ(Pieces().size(), 1u);
  // The pointer is kept through the undos below, which works because none of them goes back as far
  // as the cut that created the piece.
  CDiagramImage* piece = Pieces().front();
  const QRectF cut(40, 40, 40, 30);
  const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), view->GetCanvas()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view->GetCanvas(), &e);
  };
  // A drag from the middle.
  send(QEvent::MouseButtonPress, QPoint(60, 55), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(65, 58), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(70, 60), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(70, 60), Qt::NoButton);
  ASSERT_EQ(piece->GetRect(), cut.translated(10, 5));
  // A key step (the piece stays selected).
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  ASSERT_TRUE(view->OnCanvasKeyPress(&down));
  ASSERT_EQ(piece->GetRect(), cut.translated(10, 6));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 2);
  doc->OnEditUndo();
  EXPECT_EQ(piece->GetRect(), cut.translated(10, 5));
  doc->OnEditUndo();
  EXPECT_EQ(piece->GetRect(), cut);
  doc->OnEditRedo();
  EXPECT_EQ(piece->GetRect(), cut.translated(10, 5));
  doc->OnEditRedo();
  EXPECT_EQ(piece->GetRect(), cut.translated(10, 6));
  EXPECT_EQ(Pieces().size(), 1u);
}

// ------------------------------------------------------------- drops and progress

struct RecordingHost : CDesignHost {
  // Records the path and opens nothing, so the drop test can use paths that need not exist on the
  // disk.
  void OpenImageFile(const QString& path) override { opened << path; }
  void SetStatusPaneText(int pane, const QString& text) override {
    // The progress text goes to pane 0; text set in other panes is ignored so that it cannot
    // overwrite what the test reads.
    if (pane == 0) status = text;
  }
  void ShowToolSettings() override { ++settingsShown; }
  QStringList opened;
  QString status;
  int settingsShown = 0;
};

class ViewHostTest : public ViewCommandsTest {
protected:
  void SetUp() override {
    // The host is set before the base class builds its window and cleared after the base class has
    // torn it down, so calls made while the window opens or closes also find a live host.
    pel::setDesignHost(&host);
    ViewCommandsTest::SetUp();
  }
  void TearDown() override {
    ViewCommandsTest::TearDown();
    pel::setDesignHost(nullptr);
  }
  RecordingHost host;
};

TEST_F(ViewHostTest, DroppedFilesOpenAndThumbnailDragsAreRefused) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
    bool thumbnail;
    QStringList opened;  // empty: refused
  };
  const QUrl a = QUrl::fromLocalFile("/tmp/a.jpg"), b = QUrl::fromLocalFile("/tmp/b.png");
  const QUrl web(QStringLiteral("http://example.invalid/c.jpg"));
  const Case cases[] = {
      {"files", {a, b}, false, {"/tmp/a.jpg", "/tmp/b.png"}},
      {"files from a thumbnail view", {a, b}, true, {}},
      {"no files", {}, false, {}},
      {"a web address only", {web}, false, {}},
      {"a file and a web address", {web, a}, false, {"/tmp/a.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.opened.clear();
    QMimeData mime;
    // Without addresses the data gets plain text instead, so that case is a real drag with nothing
    // in it to open.
    if (!c.urls.isEmpty()) mime.setUrls(c.urls);
    else mime.setText(QStringLiteral("some text"));
    if (c.thumbnail) mime.setData(QString::fromLatin1(pel::kThumbnailDragFormat), "1");
    const bool wanted = !c.opened.isEmpty();

    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_EQ(enter.isAccepted(), wanted);
    if (wanted) {
      // The source offers both copy and move. The view has to choose copy, since a source that is
      // told its files were moved may delete them.
      EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    }

    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drop is sent even when the drag was refused on entering, so the drop handler has to make
    // the same decision on its own.
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_EQ(drop.isAccepted(), wanted);
    EXPECT_EQ(host.opened, c.opened);
  }
}

// Choosing a paint tool shows its settings (the Setup bar); other tools do not.
TEST_F(ViewHostTest, PaintToolsShowTheirSettings) {
  struct Case {
    UINT id;
    int shown;
  } cases[] = {{ID_TOOL_RECT_MODE, 0}, {ID_TOOL_PAINT, 1}, {ID_TOOL_PENCIL, 2}, {ID_TOOL_CUT_HAIR, 3}, {ID_TOOL_FILL, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Run(c.id);
    EXPECT_EQ(host.settingsShown, c.shown);
  }
  doc->OnCmdMsg(ID_TOOL_SELECT, CmdCode::Execute, nullptr);
  EXPECT_EQ(host.settingsShown, 4);
}

TEST_F(ViewHostTest, ProgressOfACommandShowsInTheStatusBarUntilItIsDone) {
  // The signals are emitted by hand, so no image command runs and the percentage is known. Events
  // are processed before the check in case the text is set through a queued call. The text must be
  // seen at 42 % first, because an empty status is also what the recorder starts with.
  emit doc->GetRunner().processProgress(42);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.status, QStringLiteral("42 %"));
  emit doc->GetRunner().processDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(host.status, QString());
}

}  // namespace
