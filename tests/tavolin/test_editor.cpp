// The editor without a window: coordinates, drawing, stacking, hit-testing,
// mouse drags as the host forwards them, keys, notifications and ids.
#include "tests/tavolin/TavolinTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <set>
#include <vector>

namespace {

using E = CGelChartEntity;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

// Records every notification the editor sends.
struct Recorder {
  // The vectors hold copies of each report, so a test can check a drag's rectangles after the drag
  // has ended or its entity has left the editor.
  std::vector<CChartDrag> begins;
  std::vector<CChartDrag> ends;
  // The id reported for each change of selection, in order; 0 means that nothing is selected any
  // more.
  std::vector<int> selections;
  // The handlers capture this Recorder by address, so it has to stay where it is, neither copied
  // elsewhere nor destroyed, for as long as the editor may still notify.
  void Attach(CChartEditor& editor) {
    editor.SetDragBeginHandler([this](const CChartDrag& d) { begins.push_back(d); });
    editor.SetDragEndHandler([this](const CChartDrag& d) { ends.push_back(d); });
    editor.SetSelectionChangedHandler([this](int id) { selections.push_back(id); });
  }
};

// Presses at `from`, sends `steps` evenly spaced moves and releases at `to`. Dividing a QPoint
// rounds each coordinate to the nearest integer: a drag by (10, 5) in 3 steps passes (3, 2) and
// (7, 3). The last step has i == steps and so lands exactly on `to`. With 0 steps the editor would
// see a press and a release but no move.
void Drag(CChartEditor& editor, QPoint from, QPoint to, int steps = 3) {
  editor.OnLButtonDown(kNone, from);
  for (int i = 1; i <= steps; ++i) {
    editor.OnMouseMove(kNone, from + (to - from) * i / steps);
  }
  editor.OnLButtonUp(kNone, to);
}

// Press and release at one point with no move between them, so the selection may change but no
// drag is reported.
void Click(CChartEditor& editor, QPoint at) {
  editor.OnLButtonDown(kNone, at);
  editor.OnLButtonUp(kNone, at);
}

// The middle of the entity as drawn at the present zoom and origin, rounded to a whole window
// pixel. The id must belong to an object in the editor, since the looked-up pointer is used
// unchecked.
QPoint Centre(const CChartEditor& editor, int id) {
  return editor.PhotoToWindow(editor.GetObjectById(id)->GetRect()).center().toPoint();
}

// Window = origin + photo * zoom. With zoom 2.88 and origin (37, -12), the photo point (40, 20)
// lands on (152.2, 45.6). The way back divides by the zoom, which is not exact for such factors,
// hence the tolerance. A rectangle's width and height scale with the zoom but do not depend on the
// origin.
TEST(ChartEditor, PhotoAndWindowCoordinatesAtEveryZoom) {
  const std::vector<double> zooms = {0.25, 0.5, 1.0, 1.5, 2.88, 3.0};
  const std::vector<QPoint> origins = {QPoint(0, 0), QPoint(37, -12)};
  for (double zoom : zooms) {
    for (QPoint origin : origins) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << " origin " << origin.x() << "," << origin.y());
      CChartEditor editor;
      editor.SetZoom(zoom);
      editor.SetOrigin(origin);
      const QPointF window = editor.PhotoToWindow(QPointF(40, 20));
      EXPECT_DOUBLE_EQ(window.x(), origin.x() + 40 * zoom);
      EXPECT_DOUBLE_EQ(window.y(), origin.y() + 20 * zoom);
      const QPointF back = editor.WindowToPhoto(window);
      EXPECT_NEAR(back.x(), 40, 1e-9);
      EXPECT_NEAR(back.y(), 20, 1e-9);
      const QRectF rect = editor.PhotoToWindow(QRectF(QPointF(8, 4), QPointF(48, 36)));
      EXPECT_DOUBLE_EQ(rect.width(), 40 * zoom);
      EXPECT_DOUBLE_EQ(rect.height(), 32 * zoom);
    }
  }
}

// The limits 0.05 and 4.0 are set first, and values on both sides of them are still kept exactly,
// so the limits do not act on SetZoom. Conversion uses the unclamped value too: 10 * 16.8 = 168.
TEST(ChartEditor, NeverClampsTheZoomTheHostSets) {
  CChartEditor editor;
  editor.SetZoomMin(0.05);
  editor.SetZoomMax(4.0);
  editor.SetZoom(16.8);
  EXPECT_EQ(editor.GetZoom(), 16.8);
  EXPECT_DOUBLE_EQ(editor.PhotoToWindow(QPointF(10, 0)).x(), 168.0);
  editor.SetZoom(0.01);
  EXPECT_EQ(editor.GetZoom(), 0.01);
  // A zoom of 0 is kept as set, and drawing and conversion use 1 meanwhile.
  editor.SetZoom(0.0);
  EXPECT_EQ(editor.GetZoom(), 0.0);
  EXPECT_EQ(editor.PhotoToWindow(QPointF(10, 7)), QPointF(10, 7));
}

TEST(ChartEditor, EntitiesLandOnTheWindowPixelsOfTheirPhotoRectangle) {
  const QPoint origin(13, 7);
  for (double zoom : {0.25, 0.5, 1.0, 2.0, 3.0}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    CChartEditor editor;
    AddSolid(editor, kRed, 8, 4, 48, 36);
    editor.SetZoom(zoom);
    editor.SetOrigin(origin);
    const QImage image = Render(editor, 200, 150);
    const int l = origin.x() + static_cast<int>(8 * zoom);
    const int t = origin.y() + static_cast<int>(4 * zoom);
    const int r = origin.x() + static_cast<int>(48 * zoom);  // exclusive
    const int b = origin.y() + static_cast<int>(36 * zoom);
    EXPECT_EQ(image.pixel(l, t), kRed);
    EXPECT_EQ(image.pixel(r - 1, b - 1), kRed);
    EXPECT_EQ(image.pixel(l - 1, t), kBackground);
    EXPECT_EQ(image.pixel(l, t - 1), kBackground);
    EXPECT_EQ(image.pixel(r, b - 1), kBackground);
    EXPECT_EQ(image.pixel(r - 1, b), kBackground);
  }
}

TEST(ChartEditor, DrawsOnlyEntitiesAndOnlyInsideTheClientRectangle) {
  CChartEditor editor;
  editor.SetBackgroundColor(0);  // stored, never painted
  AddSolid(editor, kRed, 10, 10, 90, 90);
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(kBackground);
  {
    // The client rectangle covers pixels 0 to 49. Pixel (60, 60) lies in the entity but outside
    // that rectangle, and (5, 5) lies in the rectangle but outside the entity; both must keep the
    // image's own colour. The inner block ends the painter before the pixels are read.
    QPainter painter(&image);
    editor.Draw(painter, QRect(0, 0, 50, 50));
  }
  EXPECT_EQ(image.pixel(49, 49), kRed);
  EXPECT_EQ(image.pixel(50, 49), kBackground);
  EXPECT_EQ(image.pixel(60, 60), kBackground);
  EXPECT_EQ(image.pixel(5, 5), kBackground);
}

TEST(ChartEditor, ListOrderIsStackingOrderAndCanBeChanged) {
  CChartEditor editor;
  const int red = AddSolid(editor, kRed, 10, 10, 50, 50);
  const int green = AddSolid(editor, kGreen, 30, 30, 70, 70);
  const int blue = AddSolid(editor, kBlue, 35, 35, 45, 45);
  // Renders anew on each call, so it shows the order at that moment. Nothing is selected in this
  // test, so no markers cover the colours.
  const auto topAt = [&](QPoint p) { return Render(editor, 100, 100).pixel(p); };
  EXPECT_EQ(topAt({40, 40}), kBlue);
  EXPECT_EQ(topAt({32, 32}), kGreen);
  // The list runs from bottom to top. From red, green, blue this gives green, blue, red;
  // SendBackward(red) then gives green, red, blue; SendToBack(blue) gives blue, green, red; and
  // BringForward(green) gives blue, red, green, the order read back by index below.
  EXPECT_TRUE(editor.BringToFront(red));
  EXPECT_EQ(topAt({32, 32}), kRed);
  EXPECT_EQ(topAt({40, 40}), kRed);
  EXPECT_FALSE(editor.BringToFront(red));  // already there
  EXPECT_TRUE(editor.SendBackward(red));
  EXPECT_EQ(editor.GetObjectIndex(red), 1);
  EXPECT_EQ(topAt({40, 40}), kBlue);
  EXPECT_TRUE(editor.SendToBack(blue));
  EXPECT_TRUE(editor.BringForward(green));
  EXPECT_EQ(editor.GetObjectA(0)->GetId(), blue);
  EXPECT_EQ(editor.GetObjectA(1)->GetId(), red);
  EXPECT_EQ(editor.GetObjectA(2)->GetId(), green);
  // A call that would change nothing returns false, as does one with an unknown id, so the result
  // tells whether the order changed.
  EXPECT_FALSE(editor.BringForward(green));
  EXPECT_FALSE(editor.SendBackward(blue));
  EXPECT_FALSE(editor.BringToFront(99));
  // An index below the range is taken as 0 instead of being refused, whereas GetObjectA answers an
  // index outside the list with a null pointer.
  EXPECT_TRUE(editor.SetObjectIndex(green, -5));
  EXPECT_EQ(editor.GetObjectIndex(green), 0);
  EXPECT_EQ(editor.GetObjectA(3), nullptr);
  EXPECT_EQ(editor.GetObjectA(-1), nullptr);
}

TEST(ChartEditor, AClickSelectsTheTopmostEntityUnderIt) {
  CChartEditor editor;
  Recorder rec;
  rec.Attach(editor);
  const int red = AddSolid(editor, kRed, 10, 10, 50, 50);
  const int green = AddSolid(editor, kGreen, 30, 30, 70, 70);
  int code = -1;
  // Both entities cover (40, 40); the search has to start from the top of the stack to find green.
  // HitTest itself selects nothing, and the press after it does.
  EXPECT_EQ(editor.HitTest({40, 40}, &code)->GetId(), green);
  EXPECT_EQ(code, E::kHitBody);
  EXPECT_TRUE(editor.OnLButtonDown(kNone, {40, 40}));
  editor.OnLButtonUp(kNone, {40, 40});
  EXPECT_EQ(editor.GetSelectedObject()->GetId(), green);
  EXPECT_TRUE(editor.GetObjectById(green)->IsSelected());
  Click(editor, {15, 15});
  EXPECT_EQ(editor.GetSelectedObject()->GetId(), red);
  EXPECT_FALSE(editor.GetObjectById(green)->IsSelected());
  // The overlap still goes to the upper entity, even though red is selected.
  Click(editor, {40, 40});
  EXPECT_EQ(editor.GetSelectedObject()->GetId(), green);
  // Empty space clears the selection.
  EXPECT_FALSE(editor.OnLButtonDown(kNone, {90, 90}));
  editor.OnLButtonUp(kNone, {90, 90});
  EXPECT_EQ(editor.GetSelectedObject(), nullptr);
  EXPECT_EQ(editor.HitTest({90, 90}, &code), nullptr);
  EXPECT_EQ(code, E::kHitNone);
  // One entry for each of the four clicks, since each of them changed the selection; the final 0
  // is the click on empty space.
  EXPECT_EQ(rec.selections, (std::vector<int>{green, red, green, 0}));
  EXPECT_TRUE(rec.begins.empty());  // clicks move nothing
  EXPECT_TRUE(rec.ends.empty());
}

TEST(ChartEditor, TheSelectedEntitysMarkersWinOverAnEntityAboveIt) {
  CChartEditor editor;
  const int red = AddSolid(editor, kRed, 10, 10, 50, 50);
  const int green = AddSolid(editor, kGreen, 30, 30, 70, 70);
  ASSERT_TRUE(editor.SelectObject(red));
  int code = 0;
  // The point (51, 51) is just outside red's corner at (50, 50) and inside green. Red's marker is
  // found first because red is selected. Only the markers have this priority: at (40, 40), inside
  // both bodies, the upper entity is still found.
  EXPECT_EQ(editor.HitTest({51, 51}, &code)->GetId(), red);
  EXPECT_EQ(code, E::kHitBottomRight);
  EXPECT_EQ(editor.HitTest({40, 40}, &code)->GetId(), green);
  // And they are drawn above it.
  EXPECT_EQ(Render(editor, 100, 100).pixel(51, 51), 0xFF0080FFu);
  editor.UnselectAll();
  EXPECT_EQ(Render(editor, 100, 100).pixel(51, 51), kGreen);
  EXPECT_EQ(Render(editor, 100, 100).pixel(8, 8), kBackground);  // no markers without a selection
}

TEST(ChartEditor, TheClickThatSelectsAnEntityMovesItEvenOnACorner) {
  CChartEditor editor;
  const int id = AddSolid(editor, kRed, 10, 10, 50, 50);
  // (11, 11) is close enough to the corner to hit a marker, but the entity is not selected at the
  // time of the press, so the drag by (10, 5) moves it whole. The second drag starts equally close
  // to the new corner (20, 15); the bottom-right corner (60, 55) then stays fixed and the size
  // grows to 50 x 45.
  Drag(editor, {11, 11}, {21, 16});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(20, 15, 40, 40));
  // Now selected, the same corner sizes it.
  Drag(editor, {21, 16}, {11, 11});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(10, 10, 50, 45));
}

TEST(ChartEditor, DraggingTheBodyMovesByWholePhotoPixelsAtEveryZoom) {
  struct Case {
    double zoom;
    QPointF moved;
  };
  // The window drag is (+30, -12); the photo move is that divided by the zoom, rounded.
  const std::vector<Case> cases = {
      {0.25, {120, -48}}, {0.5, {60, -24}}, {1.0, {30, -12}}, {2.0, {15, -6}}, {3.0, {10, -4}}, {2.88, {10, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
    CChartEditor editor;
    Recorder rec;
    rec.Attach(editor);
    editor.SetZoom(c.zoom);
    editor.SetOrigin({20, 10});
    const int id = AddSolid(editor, kRed, 40, 40, 80, 80);
    // Adding an object sets the modified flag, so it is cleared here; otherwise the IsModified
    // check below would pass without the drag.
    editor.SetModified(false);
    const QPoint from = Centre(editor, id);
    // The move has to be worked out from the start of the drag, not added up step by step. At zoom
    // 3 the five steps move y by -2, -3, -2, -3 and -2 window pixels; rounding each of them to
    // photo pixels would give -1 five times, -5 in all, where -12 / 3 is -4.
    Drag(editor, from, from + QPoint(30, -12), 5);
    const QRectF expected = QRectF(40, 40, 40, 40).translated(c.moved);
    EXPECT_EQ(editor.GetObjectById(id)->GetRect(), expected);
    EXPECT_TRUE(editor.IsModified());
    // Five moves still make a single begin and a single end, so a host can treat the pair as one
    // step.
    ASSERT_EQ(rec.begins.size(), 1u);
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.begins[0].id, id);
    EXPECT_EQ(rec.begins[0].hitCode, E::kHitBody);
    EXPECT_EQ(rec.begins[0].oldRect, QRectF(40, 40, 40, 40));
    EXPECT_EQ(rec.ends[0].oldRect, QRectF(40, 40, 40, 40));
    EXPECT_EQ(rec.ends[0].newRect, expected);
    EXPECT_FALSE(rec.ends[0].cancelled);
    EXPECT_FALSE(editor.IsDragging());
  }
}

// At zoom 2 the entity (50,50)-(100,90) is drawn at (100,100)-(200,180); each
// marker is grabbed at its centre and dragged by (+20, +10) window pixels,
// (+10, +5) photo pixels.
TEST(ChartEditor, DraggingAMarkerSizesTheEntityOnItsSide) {
  struct Case {
    int marker;
    QPoint grab;
    // The corner markers move two edges, the middle ones a single edge: dragging the top marker
    // shifts the top from 50 to 55 and ignores the horizontal 10 photo pixels.
    QRectF expected;
  };
  const std::vector<Case> cases = {
      {E::kHitTopLeft, {100, 100}, QRectF(QPointF(60, 55), QPointF(100, 90))},
      {E::kHitTop, {150, 100}, QRectF(QPointF(50, 55), QPointF(100, 90))},
      {E::kHitTopRight, {200, 100}, QRectF(QPointF(50, 55), QPointF(110, 90))},
      {E::kHitBottomLeft, {100, 180}, QRectF(QPointF(60, 50), QPointF(100, 95))},
      {E::kHitBottom, {150, 180}, QRectF(QPointF(50, 50), QPointF(100, 95))},
      {E::kHitBottomRight, {200, 180}, QRectF(QPointF(50, 50), QPointF(110, 95))},
      {E::kHitLeft, {100, 140}, QRectF(QPointF(60, 50), QPointF(100, 90))},
      {E::kHitRight, {200, 140}, QRectF(QPointF(50, 50), QPointF(110, 90))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "marker " << c.marker);
    CChartEditor editor;
    Recorder rec;
    rec.Attach(editor);
    editor.SetZoom(2.0);
    const int id = AddSolid(editor, kRed, 50, 50, 100, 90);
    // Selects the entity by its middle first. Without this the press on the marker would be the
    // selecting click, and the drag would move the entity instead of sizing it.
    Click(editor, {150, 140});
    int code = 0;
    // Makes sure that the grab point really hits the marker under test, so that a wrong rectangle
    // below is a fault of the sizing and not of the hit test.
    ASSERT_EQ(editor.HitTest(c.grab, &code), editor.GetObjectById(id));
    ASSERT_EQ(code, c.marker);
    Drag(editor, c.grab, c.grab + QPoint(20, 10));
    EXPECT_EQ(editor.GetObjectById(id)->GetRect(), c.expected);
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.ends[0].hitCode, c.marker);
    EXPECT_EQ(rec.ends[0].newRect, c.expected);
  }
}

TEST(ChartEditor, SizingPastTheOppositeEdgeNormalisesAndKeepsOnePixel) {
  struct Case {
    const char* what;
    QPoint grab;
    QPoint to;
    // The smallest size allowed, in photo pixels; -1 sets no minimum in that direction, and a
    // floor of one pixel remains.
    QSize minimum;
    QRectF expected;
  };
  // Entity (50,50)-(100,90) at zoom 2, as above.
  const std::vector<Case> cases = {
      {"right edge past the left one", {200, 140}, {60, 140}, {-1, -1}, QRectF(QPointF(30, 50), QPointF(50, 90))},
      {"bottom-right past the top-left", {200, 180}, {40, 60}, {-1, -1}, QRectF(QPointF(20, 30), QPointF(50, 50))},
      {"right edge onto the left one", {200, 140}, {100, 140}, {-1, -1}, QRectF(QPointF(50, 50), QPointF(51, 90))},
      {"top edge onto the bottom one", {150, 100}, {150, 180}, {-1, -1}, QRectF(QPointF(50, 89), QPointF(100, 90))},
      {"minimum width on this side", {200, 140}, {120, 140}, {20, -1}, QRectF(QPointF(50, 50), QPointF(70, 90))},
      {"minimum width past the edge", {200, 140}, {80, 140}, {20, -1}, QRectF(QPointF(30, 50), QPointF(50, 90))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CChartEditor editor;
    editor.SetZoom(2.0);
    const int id = AddSolid(editor, kRed, 50, 50, 100, 90);
    editor.GetObjectById(id)->SetMinimumSize(c.minimum);
    editor.SelectObject(id);
    // The grabbed edge goes to the window position divided by 2. At x = 60 the right edge lands on
    // 30, left of the fixed edge 50, and the two swap to 30..50. At x = 120 it lands on 60, only
    // 10 wide, so the minimum of 20 pushes it out to 70. At x = 80 it lands on 40, past the fixed
    // edge, and the minimum then extends to the left, giving 30..50.
    Drag(editor, c.grab, c.to);
    EXPECT_EQ(editor.GetObjectById(id)->GetRect(), c.expected);
  }
}

TEST(ChartEditor, TheCursorFollowsTheMarkerAfterCrossingTheOppositeEdge) {
  CChartEditor editor;
  editor.SetZoom(2.0);
  const int id = AddSolid(editor, kRed, 50, 50, 100, 90);
  editor.SelectObject(id);
  editor.OnLButtonDown(kNone, {200, 100});  // top-right marker
  EXPECT_EQ(editor.GetCursorAt({200, 100})->shape(), Qt::SizeBDiagCursor);
  // The right edge moves to 60 / 2 = 30 and crosses the fixed left edge at 50. Going back to 190
  // below puts it at 95, so the marker in hand has to be found again on each move from the side on
  // which the edge now lies.
  editor.OnMouseMove(kNone, {60, 100});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(30, 50), QPointF(50, 90)));
  // Now the grabbed edge is the left one: top-left, whatever lies under the point.
  EXPECT_EQ(editor.GetCursorAt({500, 500})->shape(), Qt::SizeFDiagCursor);
  editor.OnMouseMove(kNone, {190, 100});
  EXPECT_EQ(editor.GetCursorAt({190, 100})->shape(), Qt::SizeBDiagCursor);
  editor.OnLButtonUp(kNone, {190, 100});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(50, 50), QPointF(95, 90)));
}

TEST(ChartEditor, ArrowKeysMoveTheSelectionByPhotoPixels) {
  CChartEditor editor;
  Recorder rec;
  rec.Attach(editor);
  editor.SetZoom(3.0);
  const int id = AddSolid(editor, kRed, 10, 10, 20, 20);
  EXPECT_FALSE(editor.OnKeyDown(Qt::Key_Right, 1, kNone));  // nothing selected
  EXPECT_TRUE(rec.ends.empty());
  editor.SelectObject(id);
  struct Case {
    int key;
    int repeat;
    Qt::KeyboardModifiers modifiers;
    QPointF step;
  };
  const std::vector<Case> cases = {
      {Qt::Key_Right, 1, Qt::NoModifier, {1, 0}},   {Qt::Key_Left, 1, Qt::NoModifier, {-1, 0}},
      {Qt::Key_Down, 1, Qt::NoModifier, {0, 1}},    {Qt::Key_Up, 1, Qt::NoModifier, {0, -1}},
      {Qt::Key_Down, 1, Qt::ShiftModifier, {0, 10}}, {Qt::Key_Left, 3, Qt::NoModifier, {-3, 0}},
      {Qt::Key_Right, 2, Qt::ShiftModifier, {20, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " x" << c.repeat);
    const QRectF before = editor.GetObjectById(id)->GetRect();
    rec.ends.clear();
    // The step is the repeat count times 1, or times 10 with Shift, in photo pixels: Right with a
    // repeat of 2 and Shift moves by 20. The zoom of 3 set above does not divide it, unlike a
    // mouse drag.
    EXPECT_TRUE(editor.OnKeyDown(c.key, c.repeat, c.modifiers));
    EXPECT_EQ(editor.GetObjectById(id)->GetRect(), before.translated(c.step));
    ASSERT_EQ(rec.ends.size(), 1u);  // one key press, one step
    EXPECT_EQ(rec.ends[0].oldRect, before);
    EXPECT_EQ(rec.ends[0].newRect, before.translated(c.step));
  }
  // `ends` is cleared for each case but `begins` is not, so this counts over the whole loop: each
  // key press sent exactly one begin.
  EXPECT_EQ(rec.begins.size(), cases.size());
  // No key deletes the layer the host holds.
  for (int key : {int(Qt::Key_Delete), int(Qt::Key_Backspace), int(Qt::Key_X)}) {
    // False leaves these keys to the host, which can act on them itself.
    EXPECT_FALSE(editor.OnKeyDown(key, 1, kNone));
  }
  EXPECT_EQ(editor.GetObjectCount(), 1);
  EXPECT_EQ(editor.GetSelectedObject()->GetId(), id);
}

// One layer at (10,10)-(50,50), zoom 1, with every notification recorded,
// dragged from (30,30) to `to` and still held.
class HeldDrag : public ::testing::Test {
 protected:
  // The press hits the middle of the layer, so the layer moves by `to` minus (30, 30). The button
  // stays down on return, and each test ends the drag in its own way.
  void Hold(QPoint to) {
    rec.Attach(editor);
    id = AddSolid(editor, kRed, 10, 10, 50, 50);
    editor.OnLButtonDown(kNone, {30, 30});
    editor.OnMouseMove(kNone, to);
  }
  CChartEditor editor;
  Recorder rec;
  int id = 0;
};

TEST_F(HeldDrag, EscapeCancelsADragAndPutsTheEntityBack) {
  Hold({60, 45});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(40, 25, 40, 40));
  // True although nothing moves: the key is consumed so that the host does not act on it in the
  // middle of a drag.
  EXPECT_TRUE(editor.OnKeyDown(Qt::Key_Right, 1, kNone));  // swallowed during the drag
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(40, 25, 40, 40));
  EXPECT_TRUE(editor.OnKeyDown(Qt::Key_Escape, 1, kNone));
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(10, 10, 40, 40));
  EXPECT_FALSE(editor.IsDragging());
  // The real button is still down after Escape, so moves and a release keep arriving; they must
  // neither move the entity nor send a second end.
  editor.OnMouseMove(kNone, {70, 70});
  editor.OnLButtonUp(kNone, {70, 70});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(10, 10, 40, 40));
  ASSERT_EQ(rec.begins.size(), 1u);
  ASSERT_EQ(rec.ends.size(), 1u);
  EXPECT_TRUE(rec.ends[0].cancelled);
  EXPECT_EQ(rec.ends[0].newRect, rec.ends[0].oldRect);
  EXPECT_FALSE(editor.OnKeyDown(Qt::Key_Escape, 1, kNone));  // left to the host without a drag
}

TEST_F(HeldDrag, AMoveWithoutTheButtonEndsADragWhoseReleaseWasNotForwarded) {
  Hold({40, 45});
  // The drag finishes at the last position seen with the button held, a move by (10, 15), and the
  // point (80, 80) is not applied. It counts as completed, not cancelled. Calls without the third
  // argument are treated as having the button held.
  EXPECT_FALSE(editor.OnMouseMove(kNone, {80, 80}, Qt::NoButton));
  EXPECT_FALSE(editor.IsDragging());
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(20, 25, 40, 40));
  ASSERT_EQ(rec.ends.size(), 1u);
  EXPECT_FALSE(rec.ends[0].cancelled);
  EXPECT_EQ(rec.ends[0].newRect, QRectF(20, 25, 40, 40));
  editor.OnMouseMove(kNone, {90, 90}, Qt::NoButton);
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(20, 25, 40, 40));
}

TEST(ChartEditor, ADragFollowsThePhotoWhenTheHostScrollsMeanwhile) {
  CChartEditor editor;
  const int id = AddSolid(editor, kRed, 10, 10, 50, 50);
  editor.SetZoom(2.0);
  editor.OnLButtonDown(kNone, {60, 60});
  // The press was at photo point (30, 30). With the new origin the same window point is photo x
  // (60 + 30) / 2 = 45, so the entity moves by 15 although the mouse stood still. The start of the
  // drag therefore has to be kept in photo coordinates, not window ones.
  editor.SetOrigin({-30, 0});  // scrolled 30 window pixels to the right
  editor.OnMouseMove(kNone, {60, 60});
  editor.OnLButtonUp(kNone, {60, 60});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(25, 10, 40, 40));
}

TEST_F(HeldDrag, RemovingTheDraggedEntityEndsTheDrag) {
  Hold({40, 40});
  // The drag is cancelled before the entity is handed over, so the caller gets it at its old
  // place, not at (20, 20), and unselected. The drag is over from then on: later mouse events send
  // no further end, and a second removal finds nothing.
  auto removed = editor.RemoveObject(id);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->GetRect(), QRectF(10, 10, 40, 40));
  EXPECT_FALSE(removed->IsSelected());
  EXPECT_EQ(editor.GetSelectedObject(), nullptr);
  ASSERT_EQ(rec.ends.size(), 1u);
  EXPECT_TRUE(rec.ends[0].cancelled);
  EXPECT_EQ(rec.selections.back(), 0);
  editor.OnMouseMove(kNone, {50, 50});
  editor.OnLButtonUp(kNone, {50, 50});
  EXPECT_EQ(rec.ends.size(), 1u);
  EXPECT_EQ(editor.RemoveObject(id), nullptr);
}

TEST(ChartEditor, HandlersMayRemoveTheEntityTheyAreToldAbout) {
  CChartEditor editor;
  int ends = 0;
  const int id = AddSolid(editor, kRed, 10, 10, 50, 50);
  std::unique_ptr<CGelChartEntity> taken;
  // The handler takes ownership while the editor is still inside its own mouse or key processing.
  // After a begin handler returns, the editor therefore cannot assume that the dragged entity is
  // still in its list. The begin is still matched by one end, and the entity keeps its old
  // rectangle.
  editor.SetDragBeginHandler([&](const CChartDrag& d) { taken = editor.RemoveObject(d.id); });
  editor.SetDragEndHandler([&](const CChartDrag&) { ++ends; });
  Drag(editor, {30, 30}, {60, 60});
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetRect(), QRectF(10, 10, 40, 40));
  EXPECT_EQ(editor.GetObjectCount(), 0);
  EXPECT_EQ(ends, 1);
  // Keys too.
  editor.SetDragBeginHandler([&](const CChartDrag& d) { taken = editor.RemoveObject(d.id); });
  editor.AddObject(std::move(taken));
  // Selecting by the old id works because an entity given back keeps it. The key press below
  // returns false, since the handler has taken the entity away before it could move, but its end
  // is still sent.
  editor.SelectObject(id);
  EXPECT_FALSE(editor.OnKeyDown(Qt::Key_Left, 1, kNone));
  EXPECT_EQ(ends, 2);
}

TEST(ChartEditor, IdsAreStableAndAnEntityGivenBackKeepsItsId) {
  CChartEditor editor;
  const int a = AddSolid(editor, kRed, 0, 0, 10, 10);
  const int b = AddSolid(editor, kGreen, 0, 0, 10, 10);
  const int c = AddSolid(editor, kBlue, 0, 0, 10, 10);
  EXPECT_EQ(std::set<int>({a, b, c}).size(), 3u);
  // Ids start above 0 because 0 stands for no object, both in selection reports and as the result
  // of a failed AddObject.
  EXPECT_GT(a, 0);
  editor.SendToBack(c);
  EXPECT_EQ(editor.GetObjectById(c)->GetType(), "Solid");
  EXPECT_EQ(static_cast<SolidEntity*>(editor.GetObjectById(c))->colour(), kBlue);
  auto removed = editor.RemoveObject(b);
  EXPECT_EQ(editor.GetObjectById(b), nullptr);
  EXPECT_EQ(editor.GetObjectIndex(b), -1);
  // b is free in this editor since the removal, so the entity gets it back; the object added
  // afterwards must not be given it too.
  EXPECT_EQ(editor.InsertObject(1, std::move(removed)), b);
  EXPECT_EQ(editor.GetObjectIndex(b), 1);
  const int d = AddSolid(editor, kRed, 0, 0, 10, 10);
  EXPECT_NE(d, a);
  EXPECT_NE(d, b);
  EXPECT_NE(d, c);
  // An id already used here is replaced by a fresh one.
  CChartEditor other;
  for (int i = 0; i < 5; ++i) {
    AddSolid(other, kRed, 0, 0, 1, 1);
  }
  // Five objects are added so that `other` hands out an id equal to `a` as well; the assertion
  // guards that assumption. Here that id is still in use, so the incoming entity is renumbered.
  auto foreign = other.RemoveObject(a);
  ASSERT_NE(foreign, nullptr);
  const int e = editor.AddObject(std::move(foreign));
  EXPECT_NE(e, a);
  EXPECT_EQ(editor.GetObjectCount(), 5);
  // The cast selects the raw-pointer overload. A null entity adds nothing and returns 0.
  EXPECT_EQ(editor.AddObject(static_cast<CGelChartEntity*>(nullptr)), 0);
  // Selected first, so that RemoveAllObjects has a selection to drop; the old id must not be
  // selectable afterwards.
  editor.SelectObject(d);
  editor.RemoveAllObjects();
  EXPECT_EQ(editor.GetObjectCount(), 0);
  EXPECT_EQ(editor.GetSelectedObject(), nullptr);
  EXPECT_FALSE(editor.SelectObject(d));
}

TEST(ChartEditor, SetCursorOnlyWhenTheSelectedEntityIsUnderTheMouse) {
  QWidget host;
  CChartEditor editor;
  ASSERT_TRUE(editor.Create(0, QRect(0, 0, 100, 100), &host));
  const int red = AddSolid(editor, kRed, 10, 10, 50, 50);
  AddSolid(editor, kGreen, 40, 40, 80, 80);
  // OnSetCursor takes no position: it goes by the last point given to OnMouseMove, so each check
  // needs a move before it. False leaves the cursor to the host.
  editor.OnMouseMove(kNone, {20, 20});
  EXPECT_FALSE(editor.OnSetCursor(nullptr));  // nothing selected
  editor.SelectObject(red);
  EXPECT_TRUE(editor.OnSetCursor(nullptr));
  EXPECT_EQ(host.cursor().shape(), Qt::SizeAllCursor);
  editor.OnMouseMove(kNone, {50, 30});  // right-middle marker
  EXPECT_TRUE(editor.OnSetCursor(nullptr));
  EXPECT_EQ(host.cursor().shape(), Qt::SizeHorCursor);
  // The point is in red's body but away from its markers, so the entity above it counts and the
  // selected one gets no cursor.
  editor.OnMouseMove(kNone, {45, 45});  // red, but green covers it here
  EXPECT_FALSE(editor.OnSetCursor(nullptr));
  editor.OnMouseMove(kNone, {90, 90});
  EXPECT_FALSE(editor.OnSetCursor(nullptr));
  QWidget other;
  editor.OnMouseMove(kNone, {10, 10});
  // A widget passed in receives the cursor; with nullptr it goes to the parent given to Create.
  EXPECT_TRUE(editor.OnSetCursor(&other));
  EXPECT_EQ(other.cursor().shape(), Qt::SizeFDiagCursor);
}

TEST(ChartEditor, KeepsTheSetUpValuesItIsGiven) {
  CChartEditor editor;
  editor.SetZoomFactor(0.01);
  editor.SetVirtualSize(QSize(768, 1056));
  editor.SetMargins(1, 2, 3, 4);
  editor.SetGridColor(0xDEDEDE);
  editor.SetMarginColor(0xFF0000);
  editor.SetGridSize(QSize(16, 16));
  editor.SetScrollWheelMode(1);
  EXPECT_EQ(editor.GetZoomFactor(), 0.01);
  EXPECT_EQ(editor.GetVirtualSize(), QSize(768, 1056));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(editor.GetMargins(), (RECT{1, 2, 3, 4}));
  EXPECT_EQ(editor.GetGridColor(), 0xDEDEDEu);
  EXPECT_EQ(editor.GetMarginColor(), 0xFF0000u);
  EXPECT_EQ(editor.GetGridSize(), QSize(16, 16));
  EXPECT_EQ(editor.GetScrollWheelMode(), 1);
  // None of the settings above counts as a change to the drawing; adding an object does.
  EXPECT_FALSE(editor.IsModified());
  AddSolid(editor, kRed, 0, 0, 1, 1);
  EXPECT_TRUE(editor.IsModified());
}

TEST(ChartEditor, AMovedEntityStaysGrabbableInsideTheKeepVisibleRectangle) {
  CChartEditor editor;
  Recorder rec;
  rec.Attach(editor);
  editor.SetZoom(2.0);  // 16 window pixels are 8 photo pixels
  const int id = AddSolid(editor, kRed, 10, 10, 50, 50);
  // Unbounded by default.
  Drag(editor, {60, 60}, {60 - 400, 60});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(-190, 10, 40, 40));
  editor.GetObjectById(id)->SetRect(10, 10, 50, 50);
  editor.SetKeepVisibleRect(QRectF(0, 0, 100, 80));
  // The drag asks for (-200, +300) photo pixels. At least 8 of them must stay inside on each axis,
  // so the right edge stops at 8 and the top at 80 - 8 = 72.
  Drag(editor, {60, 60}, {60 - 400, 60 + 600});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(-32, 72), QPointF(8, 112)));
  // Keys are held at the same edge, and a held key reports nothing.
  rec.ends.clear();
  // A key held back by the limit still returns true, so the host does not use it for something
  // else, but with no movement there is no drag to report.
  EXPECT_TRUE(editor.OnKeyDown(Qt::Key_Left, 1, kNone));
  EXPECT_TRUE(editor.OnKeyDown(Qt::Key_Down, 1, kNone));
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(-32, 72), QPointF(8, 112)));
  EXPECT_TRUE(rec.ends.empty());
  editor.OnKeyDown(Qt::Key_Up, 1, kNone);
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(-32, 71), QPointF(8, 111)));
  // An entity smaller than the margin stays whole inside; sizing is not bounded.
  editor.GetObjectById(id)->SetRect(10, 10, 14, 14);
  // The entity is 4 pixels wide, less than the margin of 8, so the limit becomes its own size and
  // it stops at 96..100.
  Drag(editor, {24, 24}, {400, 24});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(96, 10), QPointF(100, 14)));
  editor.GetObjectById(id)->SetRect(10, 10, 50, 50);
  Drag(editor, {100, 60}, {400, 60});  // right-middle marker
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(QPointF(10, 10), QPointF(200, 50)));
}

TEST(ChartEditor, TheSecondClickOfADoubleClickActsAsAPress) {
  CChartEditor editor;
  const int id = AddSolid(editor, kRed, 10, 10, 50, 50);
  Click(editor, {30, 30});
  // The double-click event arrives in place of the second press. If it did not start a drag, the
  // move that follows would be lost; here the entity goes 5 pixels to the right. On empty space it
  // clears the selection, as a press does.
  EXPECT_TRUE(editor.OnLButtonDblClk(kNone, {30, 30}));
  editor.OnMouseMove(kNone, {35, 30});
  editor.OnLButtonUp(kNone, {35, 30});
  EXPECT_EQ(editor.GetObjectById(id)->GetRect(), QRectF(15, 10, 40, 40));
  EXPECT_FALSE(editor.OnLButtonDblClk(kNone, {90, 90}));
  EXPECT_EQ(editor.GetSelectedObject(), nullptr);
}

}  // namespace
