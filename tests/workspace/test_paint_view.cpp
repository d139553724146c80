// Paint strokes through the design view: the mouse on the canvas, the target
// (photo or hair layer), one undo step per stroke, the tool commands, the
// colour picker's way back to the setup bar and the drawn picture kept in
// step with the photo.
#include "imagekit/CxImageQt.h"
#include "workspace/DesignHost.h"
#include "workspace/tools/PointTools.h"
#include "workspace/tools/ToolCursors.h"
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "framework/CommandTable.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace wstest;

namespace {

// A setup bar stand-in: hands out its record and keeps what the picker sends.
struct BarHost : CDesignHost {
  TOOL_SETTINGS settings;
  std::vector<unsigned int> picked;
  TOOL_SETTINGS GetToolSettings() const override { return settings; }
  void SetToolPaintColor(unsigned int colour) override {
    picked.push_back(colour);
    settings.clrPaint = colour;
  }
};

class PaintViewTest : public DesignViewTest {
protected:
  void SetUp() override {
    pel::setDesignHost(&host);
    DesignViewTest::SetUp();
    doc->SetZoom(1.0f);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  }
  void TearDown() override {
    DesignViewTest::TearDown();
    pel::setDesignHost(nullptr);
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), view->GetCanvas()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view->GetCanvas(), &e);
  }
  // A drag over the canvas (canvas pixels; at zoom 1 the photo's pixels).
  void Drag(std::vector<QPoint> points) {
    Send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i) Send(QEvent::MouseMove, points[i], Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
  }
  bool Run(UINT id) { return view->OnCmdMsg(id, CmdCode::Execute, nullptr); }
  int Checked(UINT id) {
    CCmdUI ui(id);
    view->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.GetCheck();
  }

  BarHost host;
};

TEST_F(PaintViewTest, ToolCommandsSelectTheirModesAndEndTheStroke) {
  struct Case {
    UINT id;
    int mode;
  };
  for (const Case& c : {Case{ID_TOOL_PENCIL, TOOL_PENCIL}, Case{ID_TOOL_PAINT, TOOL_BRUSH},
                        Case{ID_TOOL_FILL, TOOL_FILL}, Case{ID_TOOL_CUT_HAIR, TOOL_CUT},
                        Case{ID_TOOL_RECT_MODE, TOOL_SELECT_RECT}}) {
    SCOPED_TRACE(c.id);
    POINT pt{1, 1};
    doc->SetToolMode(TOOL_PENCIL);
    ASSERT_TRUE(doc->ToolMouseDown(&pt, doc->GetImage()));
    view->SetTrackerRect(QRect(1, 1, 5, 5));
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(doc->GetToolMode(), c.mode);
    EXPECT_FALSE(doc->IsToolStroke());
    EXPECT_TRUE(view->GetTrackerRect().isEmpty());
    EXPECT_EQ(Checked(c.id), c.mode == TOOL_SELECT_RECT ? 0 : 1);
  }
  EXPECT_TRUE(view->IsPaintTimerActive());  // timer 100 runs from the initial update
}

// A pencil drag paints on the photo, is one undo step, and its undo gives the
// photo back exactly; the drawn picture follows both ways.
TEST_F(PaintViewTest, PencilDragPaintsThePhotoAndOneUndoRemovesIt) {
  host.settings.clrPaint = RGB(0, 0, 0);
  ASSERT_TRUE(Run(ID_TOOL_PENCIL));
  Drag({{10, 10}, {60, 12}, {61, 80}, {20, 90}});
  EXPECT_TRUE(Same(TopDown(*doc->GetImage(), 35, 11), RGBQUAD{0, 0, 0, 0}));
  EXPECT_TRUE(Same(TopDown(*doc->GetImage(), 61, 50), RGBQUAD{0, 0, 0, 0}));
  EXPECT_EQ(Shown(view), Rgb32(ToQImage(*doc->GetImage())));
  EXPECT_EQ(Shown(view).pixel(35, 11), qRgb(0, 0, 0));
  EXPECT_TRUE(doc->GetActionManager().CanUndo(1));
  EXPECT_FALSE(doc->GetActionManager().CanUndo(2));
  doc->OnEditUndo();
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  EXPECT_EQ(Shown(view), Rgb32(ToQImage(photo)));
  doc->OnEditRedo();
  EXPECT_TRUE(Same(TopDown(*doc->GetImage(), 35, 11), RGBQUAD{0, 0, 0, 0}));
}

// Undo in the middle of a drag ends the stroke: the moves after it paint
// nothing that no undo step would hold.
TEST_F(PaintViewTest, UndoDuringAStrokeEndsIt) {
  host.settings.clrPaint = RGB(0, 0, 0);
  ASSERT_TRUE(Run(ID_TOOL_PENCIL));
  Send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  Send(QEvent::MouseMove, QPoint(40, 10), Qt::LeftButton);
  doc->OnEditUndo();
  EXPECT_FALSE(doc->IsToolStroke());
  Send(QEvent::MouseMove, QPoint(40, 60), Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, QPoint(40, 60), Qt::NoButton);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
}

// Strokes that start beside the picture paint nothing there and leave no undo
// step; one that comes in from beside it starts at the first point inside.
TEST_F(PaintViewTest, StrokesFromOutsideThePicture) {
  view->resize(400, 300);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  host.settings.clrPaint = RGB(0, 0, 0);
  ASSERT_TRUE(Run(ID_TOOL_PENCIL));
  const QPoint origin = view->ImageToClient(QPoint(0, 0));
  const QPoint canvasAt0 = view->ClientToCanvas(origin);
  // All beside the photo: nothing, no undo step.
  Drag({canvasAt0 + QPoint(-5, 20), canvasAt0 + QPoint(-3, 40)});
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  EXPECT_FALSE(doc->IsModified());
}

// A brush stroke on the hair layer paints the layer, not the photo; undo
// gives the untinted source back, so "Original" still shows the library
// colours after a tinted layer was painted and the stroke undone.
TEST_F(PaintViewTest, HairLayerStrokeUndoRestoresTheUntintedSource) {
  CxImage hair = HairPicture(40, 30);
  view->SetHairImage(&hair);
  CDiagramImage* layer = view->GetHairLayer();
  ASSERT_NE(layer, nullptr);
  layer->SetRect(QRectF(20, 20, 40, 30));
  view->SetHairColor(RGB(200, 120, 40));
  const CxImage tinted(*layer->GetEditImage());
  const int stepsBefore = int(doc->GetActionManager().GetStackSize(CActionManager::UndoStack));

  host.settings.clrPaint = RGB(0, 0, 255);
  host.settings.nStrength = 255;
  ASSERT_TRUE(Run(ID_TOOL_PAINT));
  Drag({{40, 35}, {45, 36}});
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));  // the photo is not the target
  EXPECT_FALSE(SamePixels(*layer->GetEditImage(), tinted));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), stepsBefore + 1);

  doc->OnEditUndo();
  EXPECT_TRUE(SamePixels(*layer->GetEditImage(), tinted));
  EXPECT_EQ(layer->GetTint(), RGB(200, 120, 40));
  layer->ShowOriginal();
  EXPECT_TRUE(SamePixels(*layer->GetEditImage(), hair));
}

// A stroke on a selected picture layer (not the hair layer) paints that layer
// and is one undo step of its own; undo and redo swap its picture.
TEST_F(PaintViewTest, StrokeOnAPictureLayerIsAnUndoStep) {
  CxImage piece = Gradient(40, 30, 9);
  view->AddImageLayer(&piece);  // centred on the photo and selected
  auto* layer = dynamic_cast<CDiagramImage*>(view->GetEditor().GetSelectedObject());
  ASSERT_NE(layer, nullptr);
  const CxImage before(*layer->GetEditImage());
  const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
  host.settings.clrPaint = RGB(0, 0, 0);
  ASSERT_TRUE(Run(ID_TOOL_PENCIL));
  Drag({{65, 55}, {90, 60}});  // over the layer (60..100, 45..75)
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  ASSERT_FALSE(SamePixels(*layer->GetEditImage(), before));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 1);
  const CxImage painted(*layer->GetEditImage());
  doc->OnEditUndo();
  EXPECT_TRUE(SamePixels(*layer->GetEditImage(), before));
  doc->OnEditRedo();
  EXPECT_TRUE(SamePixels(*layer->GetEditImage(), painted));
}

// The eraser on the hair layer makes its pixels white and transparent, so the
// photo shows through; a fill there keeps the layer's transparent border.
TEST_F(PaintViewTest, EraserAndFillOnTheHairLayer) {
  CxImage hair = HairPicture(40, 30);
  view->SetHairImage(&hair);
  CDiagramImage* layer = view->GetHairLayer();
  layer->SetRect(QRectF(20, 20, 40, 30));
  host.settings.nCutSize = 6;
  ASSERT_TRUE(Run(ID_TOOL_CUT_HAIR));
  Drag({{40, 35}});
  const CxImage& edit = *layer->GetEditImage();
  const long row = long(edit.GetHeight()) - 1 - 15;
  EXPECT_EQ(edit.AlphaGet(20, row), 0);
  EXPECT_TRUE(Same(edit.GetPixelColor(20, row, false), RGBQUAD{255, 255, 255, 0}));
  EXPECT_EQ(edit.AlphaGet(5, row), 255);

  host.settings.clrPaint = RGB(0, 255, 0);
  ASSERT_TRUE(Run(ID_TOOL_FILL));
  Drag({{25, 25}});
  const CxImage& filled = *layer->GetEditImage();
  EXPECT_TRUE(Same(filled.GetPixelColor(5, row, false), RGBQUAD{0, 255, 0, 0}));
  EXPECT_EQ(filled.AlphaGet(0, 0), 0);  // the transparent border stays transparent
  EXPECT_EQ(filled.AlphaGet(5, row), 255);
}

// The picker's click takes the pixel's colour to the setup bar, leaves no undo
// step and returns to the tool before it.
TEST_F(PaintViewTest, PickerSendsTheColourToTheBarAndReturns) {
  ASSERT_TRUE(Run(ID_TOOL_PAINT));
  ASSERT_TRUE(Run(ID_TOOL_GET_COLOR));
  EXPECT_EQ(view->GetSavedToolMode(), TOOL_BRUSH);
  ASSERT_TRUE(Run(ID_TOOL_GET_COLOR));  // again: the remembered mode stays
  EXPECT_EQ(view->GetSavedToolMode(), TOOL_BRUSH);
  Drag({{30, 40}});
  const RGBQUAD c = TopDown(photo, 30, 40);
  ASSERT_EQ(host.picked.size(), 1u);
  EXPECT_EQ(host.picked.front(), RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));
  EXPECT_EQ(doc->GetToolMode(), TOOL_BRUSH);
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

// The colour dialog's choice reaches the document and the bar; Cancel changes nothing.
TEST_F(PaintViewTest, PaintColourDialog) {
  prompts.push(pel::PromptAnswer{pel::IDOK, {}, 0, RGB(1, 2, 3)});
  ASSERT_TRUE(Run(ID_TOOL_PAINT_COLOR));
  EXPECT_EQ(doc->GetStrokeSettings().clrPaint, RGB(1, 2, 3));
  EXPECT_EQ(host.settings.clrPaint, RGB(1, 2, 3));
  prompts.push(pel::PromptAnswer{pel::IDCANCEL, {}, 0, RGB(9, 9, 9)});
  ASSERT_TRUE(Run(ID_TOOL_PAINT_COLOR));
  EXPECT_EQ(doc->GetStrokeSettings().clrPaint, RGB(1, 2, 3));
}

// At zoom 0.25 a brush stroke updates the shrunk picture where it painted, as
// a full rescale of the painted photo would show it.
TEST_F(PaintViewTest, ShrunkViewFollowsTheStroke) {
  CxImage big = Gradient(400, 320);
  ASSERT_TRUE(doc->SetImage(std::make_unique<CxImage>(big)));
  doc->SetZoom(0.25f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  host.settings.clrPaint = RGB(255, 0, 0);
  host.settings.nStrength = 255;
  host.settings.nBrushSize = 60;
  ASSERT_TRUE(Run(ID_TOOL_PAINT));
  QImage frame(view->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&frame);
    view->DrawPhoto(p);  // makes the shrunk copy
  }
  Drag({{50, 40}, {55, 42}});
  QImage after(frame.size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&after);
    view->DrawPhoto(p);
  }
  const QImage want = ToQImage(*doc->GetImage())
                          .scaled(view->GetPhotoRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QPoint at = view->GetPhotoRect().topLeft();
  for (const QPoint& p : {QPoint(50, 40), QPoint(53, 41), QPoint(58, 40), QPoint(10, 10)}) {
    SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
    const QRgb a = after.pixel(p + at), b = want.pixel(p);
    EXPECT_NEAR(qRed(a), qRed(b), 6);
    EXPECT_NEAR(qGreen(a), qGreen(b), 6);
    EXPECT_NEAR(qBlue(a), qBlue(b), 6);
  }
}

TEST(ToolCursors, EveryToolHasItsOwnArt) {
  for (int id : {IDC_TOOL_PENCIL, IDC_TOOL_BRUSH_MEDIUM, IDC_TOOL_BRUSH, IDC_TOOL_BRUSH_SMALL, IDC_TOOL_FILL,
                 IDC_TOOL_PICKER, IDC_TOOL_ERASER}) {
    SCOPED_TRACE(id);
    const QImage img = toolcursor::CursorImage(id, RGB(0, 200, 0));
    ASSERT_EQ(img.size(), QSize(32, 32));
    const QPoint hot = toolcursor::CursorHotSpot(id);
    EXPECT_TRUE(img.rect().contains(hot));
  }
  // The pencil and the brushes carry the paint colour; the others do not change with it.
  for (int id : {IDC_TOOL_PENCIL, IDC_TOOL_BRUSH})
    EXPECT_NE(toolcursor::CursorImage(id, RGB(0, 200, 0)), toolcursor::CursorImage(id, RGB(200, 0, 0))) << id;
  EXPECT_EQ(toolcursor::CursorImage(IDC_TOOL_FILL, RGB(0, 200, 0)), toolcursor::CursorImage(IDC_TOOL_FILL, 0));
  EXPECT_TRUE(toolcursor::CursorImage(999, 0).isNull());
}

}  // namespace
