// The page-layout editor widget: hit tests, moving, sizing, aligning, undo,
// the shared clipboard, zoom and wheel, signals, adding objects and printing.
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EditorTestUtil.h"
#include "ruvex/UnitConversion.h"

using editortest::EditorRig;

namespace {

// Writes a rectangle as its two corners, so a failed comparison prints readable coordinates. The
// corners are not normalised: a line drawn right to left keeps its start first, and a lost
// direction shows up as a difference.
std::string Str(const QRect& r) {
  return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom()).toStdString();
}

// Sends a key press without a release. sendEvent delivers before it returns, so the event can live
// on the stack and the effect can be checked right after the call.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(w, &press);
}

// Turns the wheel over the fixed viewport point (100, 100). Qt counts 120 units for one notch, and
// positive values turn away from the user. The event goes to the viewport, since a scroll area
// receives its wheel input there.
void SendWheel(EditorRig& rig, int notches) {
  QWidget* vp = rig.editor->viewport();
  const QPointF at(100, 100);
  QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(vp, &wheel);
}

class EditorTest : public ::testing::Test {
protected:
  // Must stay declared before rig, which is given its address: members are destroyed in reverse
  // order, so the handler outlives the editor and the data that use it.
  CDiagramClipboardHandler clipboard;
  EditorRig rig{&clipboard};
};

// ------------------------------------------------------------- hit tests

struct HitCase {
  const char* label;
  double zoom;
  QPointF page;  // the page point clicked
  int expected;  // object index, -1 none
};

// Asks for the object under a view point at several zooms. The objects are added once, and the
// later one counts as lying on top where two overlap.
TEST_F(EditorTest, HitTestFindsTopmostObjectAtEveryZoom) {
  rig.Add("box", QRect(QPoint(100, 100), QPoint(200, 150)));        // 0
  rig.Add("box", QRect(QPoint(150, 120), QPoint(250, 200)));        // 1, over 0
  rig.Add("line", QRect(QPoint(300, 100), QPoint(400, 200)));       // 2, diagonal
  rig.Add("line", QRect(QPoint(300, 300), QPoint(500, 300)));       // 3, horizontal
  // The line cases pin the reach down in view pixels, not page pixels. At zoom 0.5 a point 6 page
  // pixels off is 3 on screen and hits; at zoom 2 a point 4 page pixels off is 8 on screen and
  // misses.
  const HitCase cases[] = {
      {"inside lower box only", 1.0, {110, 110}, 0},
      {"overlap: upper box wins", 1.0, {160, 130}, 1},
      {"upper box only", 1.0, {240, 190}, 1},
      {"empty page", 1.0, {50, 50}, -1},
      {"right edge of box is inside", 1.0, {200, 105}, 0},
      {"one past the right edge", 1.0, {201.5, 105}, -1},
      {"on the diagonal line", 1.0, {350, 150}, 2},
      {"diagonal's box corner, far from the line", 1.0, {390, 110}, -1},
      {"near a horizontal line", 1.0, {400, 302}, 3},
      {"too far from a horizontal line", 1.0, {400, 310}, -1},
      {"zoom 0.5 inside", 0.5, {110, 110}, 0},
      {"zoom 0.5 overlap", 0.5, {160, 130}, 1},
      {"zoom 0.5 near line (tolerance grows in page pixels)", 0.5, {400, 306}, 3},
      {"zoom 2 inside", 2.0, {240, 190}, 1},
      {"zoom 2 near line is tighter", 2.0, {400, 304}, -1},
      {"zoom 3 empty", 3.0, {50, 50}, -1},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.label);
    rig.editor->SetZoom(c.zoom);
    // ToView uses the editor's current zoom, so the zoom has to be set before the point is
    // converted.
    EXPECT_EQ(rig.editor->HitTest(rig.ToView(c.page)), c.expected);
  }
}

TEST_F(EditorTest, HitTestFollowsScrolling) {
  rig.Add("box", QRect(QPoint(100, 600), QPoint(200, 700)));
  rig.editor->verticalScrollBar()->setValue(500);
  // A scroll bar clamps its value to its range. If 500 were out of reach, the two hit tests below
  // would probe other page points than intended.
  ASSERT_EQ(rig.editor->verticalScrollBar()->value(), 500);
  // View y 150 plus the scroll of 500 is page y 650, inside the box from 600 to 700. View y 650 is
  // page y 1150, well below it.
  EXPECT_EQ(rig.editor->HitTest(QPoint(150, 150)), 0);
  EXPECT_EQ(rig.editor->HitTest(QPoint(150, 650)), -1);
}

// Checks which handle lies under a view point for a single selected object. A box offers eight
// handles around its edge, a line only its two ends, named by the order in which it was drawn.
TEST_F(EditorTest, HandleHitTestAtZooms) {
  const int box = rig.Add("box", QRect(QPoint(100, 100), QPoint(200, 160)));
  const int line = rig.Add("line", QRect(QPoint(300, 400), QPoint(250, 350)));  // drawn right to left
  struct Case {
    CDiagramEditor::Handle handle;
    QPointF page;
  };
  // The last entry is the box's centre, which must stay free for moving. At zoom 0.5 the box is
  // only 50x30 on screen, so handles reaching 15 pixels inwards would cover it.
  const Case boxCases[] = {
      {CDiagramEditor::HANDLE_TOPLEFT, {100, 100}},  {CDiagramEditor::HANDLE_TOP, {150, 100}},
      {CDiagramEditor::HANDLE_TOPRIGHT, {200, 100}}, {CDiagramEditor::HANDLE_RIGHT, {200, 130}},
      {CDiagramEditor::HANDLE_BOTTOMRIGHT, {200, 160}}, {CDiagramEditor::HANDLE_BOTTOM, {150, 160}},
      {CDiagramEditor::HANDLE_BOTTOMLEFT, {100, 160}}, {CDiagramEditor::HANDLE_LEFT, {100, 130}},
      {CDiagramEditor::HANDLE_NONE, {150, 130}},
  };
  const Case lineCases[] = {
      {CDiagramEditor::HANDLE_LINE_START, {300, 400}},
      {CDiagramEditor::HANDLE_LINE_END, {250, 350}},
      {CDiagramEditor::HANDLE_NONE, {300, 350}},  // the bounding box's corner is no handle of a line
  };
  for (double zoom : {0.5, 1.0, 2.0}) {
    rig.editor->SetZoom(zoom);
    rig.editor->Reset();
    // Handles exist only for a single selected object, so each group of probes selects its own
    // object first.
    rig.SelectOnly(box);
    for (const Case& c : boxCases) {
      SCOPED_TRACE(testing::Message() << "box, zoom " << zoom << ", handle " << c.handle);
      EXPECT_EQ(rig.editor->HitTestHandle(rig.ToView(c.page)), c.handle);
    }
    rig.SelectOnly(line);
    for (const Case& c : lineCases) {
      SCOPED_TRACE(testing::Message() << "line, zoom " << zoom << ", handle " << c.handle);
      EXPECT_EQ(rig.editor->HitTestHandle(rig.ToView(c.page)), c.handle);
    }
  }
  // No handles with two objects selected.
  rig.At(box)->Select(true);
  EXPECT_EQ(rig.editor->HitTestHandle(rig.ToView({100, 100})), CDiagramEditor::HANDLE_NONE);
}

// ------------------------------------------------------------------ moving

struct MoveCase {
  const char* label;
  bool snap;
  int restraint;
  QRect start;
  QPoint delta;  // page pixels the pointer travels
  QRect expected;
};

// Drags one box per case and compares its final corners. The size must survive each rule: snapping
// places the top-left corner and the opposite corner follows, and a restraint shifts the whole box
// instead of cutting it.
TEST_F(EditorTest, DragMovesWithSnapAndRestraints) {
  // With a grid of 10, a corner at (103, 47) moved by (20, 20) reaches (123, 67) and snaps to
  // (120, 70). In the last case 62 - 30 = 32 would snap to 30, but the margin holds it at 50,
  // while 64 + 13 = 77 snaps to 80.
  const MoveCase cases[] = {
      {"free", false, CDiagramEditor::RESTRAINT_NONE, QRect(QPoint(103, 47), QPoint(153, 77)), {20, 20},
       QRect(QPoint(123, 67), QPoint(173, 97))},
      {"snap puts the corner on the grid", true, CDiagramEditor::RESTRAINT_NONE, QRect(QPoint(103, 47), QPoint(153, 77)),
       {20, 20}, QRect(QPoint(120, 70), QPoint(170, 100))},
      {"snap, a small move rounds back to the nearest line", true, CDiagramEditor::RESTRAINT_NONE,
       QRect(QPoint(100, 50), QPoint(150, 80)), {4, -4}, QRect(QPoint(100, 50), QPoint(150, 80))},
      {"free may leave the page", false, CDiagramEditor::RESTRAINT_NONE, QRect(QPoint(20, 20), QPoint(60, 60)),
       {-50, -40}, QRect(QPoint(-30, -20), QPoint(10, 20))},
      {"page restraint stops at the top-left", false, CDiagramEditor::RESTRAINT_VIRTUAL,
       QRect(QPoint(20, 20), QPoint(60, 60)), {-50, -40}, QRect(QPoint(0, 0), QPoint(40, 40))},
      {"page restraint stops at the bottom-right", false, CDiagramEditor::RESTRAINT_VIRTUAL,
       QRect(QPoint(700, 900), QPoint(780, 950)), {100, 100}, QRect(QPoint(720, 950), QPoint(800, 1000))},
      {"margin restraint", false, CDiagramEditor::RESTRAINT_MARGIN, QRect(QPoint(60, 60), QPoint(100, 100)),
       {-50, -50}, QRect(QPoint(50, 50), QPoint(90, 90))},
      {"margin restraint, bottom-right", false, CDiagramEditor::RESTRAINT_MARGIN,
       QRect(QPoint(700, 900), QPoint(740, 940)), {100, 100}, QRect(QPoint(710, 910), QPoint(750, 950))},
      {"free stops where a template's coordinates end", false, CDiagramEditor::RESTRAINT_NONE,
       QRect(QPoint(99900, 10), QPoint(99980, 40)), {100, 0}, QRect(QPoint(99920, 10), QPoint(100000, 40))},
      {"snap and restraint together", true, CDiagramEditor::RESTRAINT_MARGIN, QRect(QPoint(62, 64), QPoint(102, 104)),
       {-30, 13}, QRect(QPoint(50, 80), QPoint(90, 120))},
  };
  // The page is 800x1000, so margins of 50 leave 50 to 750 across and 50 to 950 down. Only the
  // cases with the margin restraint are held to that.
  rig.editor->SetMargins(50, 50, 50, 50);
  rig.editor->SetGridSize(QSize(10, 10));
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Leaves the box of this round as the only object, so an earlier result cannot catch the
    // pointer.
    rig.data.Clear();
    const int i = rig.Add("box", c.start);
    rig.editor->Reset();
    rig.editor->SetSnapToGrid(c.snap);
    rig.editor->SetRestraints(c.restraint);
    // Not the middle but a point 10 pixels in from the top-left corner, which lies inside each of
    // the boxes used here.
    const QPointF centre(c.start.left() + 10, c.start.top() + 10);
    rig.Drag(rig.ToView(centre), rig.ToView(centre + QPointF(c.delta)));
    EXPECT_EQ(Str(rig.At(i)->GetRect()), Str(c.expected));
    // The box was not selected beforehand; pressing on it to drag must select it as well.
    EXPECT_TRUE(rig.At(i)->IsSelected());
  }
}

// Selects two of three objects with clicks, then drags one of them. The plain press that starts
// the drag must not reduce the selection to the object under the pointer, or the second would stay
// behind.
TEST_F(EditorTest, DragMovesTheWholeSelectionAtZoomTwo) {
  const int a = rig.Add("box", QRect(QPoint(10, 10), QPoint(50, 40)));
  const int b = rig.Add("ellipse", QRect(QPoint(100, 100), QPoint(140, 130)));
  const int c = rig.Add("box", QRect(QPoint(200, 10), QPoint(240, 40)));
  rig.editor->SetZoom(2.0);
  rig.editor->Reset();
  rig.Press(rig.ToView({20, 20}));
  rig.Release(rig.ToView({20, 20}));
  rig.Press(rig.ToView({120, 120}), Qt::ControlModifier);
  rig.Release(rig.ToView({120, 120}), Qt::ControlModifier);
  // Stops here if the clicks failed, since the drag would then test a different selection.
  ASSERT_EQ(rig.editor->GetSelectCount(), 2);
  // 30 device pixels at zoom 2 are 15 page pixels.
  rig.Drag(rig.ToView({20, 20}), rig.ToView({20, 20}) + QPoint(30, 30));
  EXPECT_EQ(Str(rig.At(a)->GetRect()), Str(QRect(QPoint(25, 25), QPoint(65, 55))));
  EXPECT_EQ(Str(rig.At(b)->GetRect()), Str(QRect(QPoint(115, 115), QPoint(155, 145))));
  // The third box was never selected and must keep its place.
  EXPECT_EQ(Str(rig.At(c)->GetRect()), Str(QRect(QPoint(200, 10), QPoint(240, 40))));
}

// Follows one selection through a chain of clicks: a plain click selects, Shift adds, Ctrl takes a
// selected object out again and an empty spot clears. Each step depends on the state the one
// before it left.
TEST_F(EditorTest, ClickSelectsCtrlClickTogglesRubberBandSelects) {
  const int a = rig.Add("box", QRect(QPoint(10, 10), QPoint(50, 40)));
  const int b = rig.Add("box", QRect(QPoint(100, 100), QPoint(140, 130)));
  const int c = rig.Add("label", QRect(QPoint(300, 300), QPoint(400, 330)));
  // Presses and releases at the same point, so the editor sees a click and no drag.
  auto click = [&](QPointF page, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    rig.Press(rig.ToView(page), mods);
    rig.Release(rig.ToView(page), mods);
  };
  click({20, 20});
  EXPECT_TRUE(rig.At(a)->IsSelected());
  click({120, 120}, Qt::ShiftModifier);
  EXPECT_TRUE(rig.At(a)->IsSelected());
  EXPECT_TRUE(rig.At(b)->IsSelected());
  click({20, 20}, Qt::ControlModifier);
  EXPECT_FALSE(rig.At(a)->IsSelected());
  EXPECT_TRUE(rig.At(b)->IsSelected());
  click({600, 600});  // empty page clears
  EXPECT_EQ(rig.editor->GetSelectCount(), 0);
  // A band around a and b, not wholly around c.
  rig.Drag(rig.ToView({5, 5}), rig.ToView({350, 200}));
  EXPECT_TRUE(rig.At(a)->IsSelected());
  EXPECT_TRUE(rig.At(b)->IsSelected());
  EXPECT_FALSE(rig.At(c)->IsSelected());
  EXPECT_FALSE(rig.editor->CanUndo()) << "selecting is no change";
}

// ------------------------------------------------------------------ sizing

// The page point of a handle of a rectangle.
QPointF HandlePoint(const QRect& r, CDiagramEditor::Handle h) {
  // Dividing by 2.0 keeps half pixels when the corners add up to an odd number. For the box from
  // (100, 100) to (200, 160) the middle is (150, 130).
  const double cx = (r.left() + r.right()) / 2.0, cy = (r.top() + r.bottom()) / 2.0;
  switch (h) {
    case CDiagramEditor::HANDLE_TOPLEFT: return QPointF(r.left(), r.top());
    case CDiagramEditor::HANDLE_TOP: return QPointF(cx, r.top());
    case CDiagramEditor::HANDLE_TOPRIGHT: return QPointF(r.right(), r.top());
    case CDiagramEditor::HANDLE_RIGHT: return QPointF(r.right(), cy);
    case CDiagramEditor::HANDLE_BOTTOMRIGHT: return QPointF(r.right(), r.bottom());
    case CDiagramEditor::HANDLE_BOTTOM: return QPointF(cx, r.bottom());
    case CDiagramEditor::HANDLE_BOTTOMLEFT: return QPointF(r.left(), r.bottom());
    case CDiagramEditor::HANDLE_LEFT: return QPointF(r.left(), cy);
    // The remaining values, such as no handle or the ends of a line, give the centre.
    default: return QPointF(cx, cy);
  }
}

// One drag of a handle to the page point in to, with the rectangle it must leave.
struct ResizeCase {
  CDiagramEditor::Handle handle;
  QPointF to;
  QRect expected;
};

// Drags each handle of the same box. A corner handle follows the pointer on both axes, while an
// edge handle uses one and ignores the other: the right handle dropped at (260, 10) moves the
// right edge to 260 and leaves top and bottom alone.
TEST_F(EditorTest, ResizeByEachHandle) {
  const QRect start(QPoint(100, 100), QPoint(200, 160));
  // In the turned-over cases the dragged edge passes the fixed one: the left edge dropped at 260,
  // beyond the right edge at 200, gives a box from 200 to 260.
  const ResizeCase cases[] = {
      {CDiagramEditor::HANDLE_TOPLEFT, {80, 90}, QRect(QPoint(80, 90), QPoint(200, 160))},
      {CDiagramEditor::HANDLE_TOP, {170, 70}, QRect(QPoint(100, 70), QPoint(200, 160))},
      {CDiagramEditor::HANDLE_TOPRIGHT, {230, 120}, QRect(QPoint(100, 120), QPoint(230, 160))},
      {CDiagramEditor::HANDLE_RIGHT, {260, 10}, QRect(QPoint(100, 100), QPoint(260, 160))},
      {CDiagramEditor::HANDLE_BOTTOMRIGHT, {250, 200}, QRect(QPoint(100, 100), QPoint(250, 200))},
      {CDiagramEditor::HANDLE_BOTTOM, {0, 300}, QRect(QPoint(100, 100), QPoint(200, 300))},
      {CDiagramEditor::HANDLE_BOTTOMLEFT, {120, 150}, QRect(QPoint(120, 100), QPoint(200, 150))},
      {CDiagramEditor::HANDLE_LEFT, {60, 500}, QRect(QPoint(60, 100), QPoint(200, 160))},
      // Past the opposite edge the rectangle turns over and stays normalised.
      {CDiagramEditor::HANDLE_LEFT, {260, 130}, QRect(QPoint(200, 100), QPoint(260, 160))},
      {CDiagramEditor::HANDLE_TOP, {150, 190}, QRect(QPoint(100, 160), QPoint(200, 190))},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "handle " << c.handle << " to " << c.to.x() << "," << c.to.y());
    rig.data.Clear();
    const int i = rig.Add("box", start);
    rig.editor->Reset();
    // The box has to be selected first, because an unselected object has no handles and the drag
    // would move it instead.
    rig.SelectOnly(i);
    const QPoint from = rig.ToView(HandlePoint(start, c.handle));
    // Makes sure the drag starts on the intended handle, so a wrong rectangle below points at the
    // sizing and not at the hit test.
    ASSERT_EQ(rig.editor->HitTestHandle(from), c.handle);
    rig.Drag(from, rig.ToView(c.to));
    EXPECT_EQ(Str(rig.At(i)->GetRect()), Str(c.expected));
  }
}

// Drags first the start and then the end of a line that runs from right to left. Unlike a box, a
// line must not be normalised, since swapping its corners would exchange start and end.
TEST_F(EditorTest, LineEndsMoveSeparatelyAndKeepDirection) {
  const int i = rig.Add("line", QRect(QPoint(300, 200), QPoint(100, 100)));
  rig.SelectOnly(i);
  rig.Drag(rig.ToView({300, 200}), rig.ToView({320, 260}));
  EXPECT_EQ(Str(rig.At(i)->GetRect()), Str(QRect(QPoint(320, 260), QPoint(100, 100))));
  // Grabs the end at its old place, which works only because the first drag left it untouched.
  rig.Drag(rig.ToView({100, 100}), rig.ToView({50, 40}));
  EXPECT_EQ(Str(rig.At(i)->GetRect()), Str(QRect(QPoint(320, 260), QPoint(50, 40))));
}

// Drags the bottom-right corner under each rule. A restraint stops the moving corner at the limit
// while the opposite one stays at (100, 100), so here the box gets smaller than asked for and is
// not shifted.
TEST_F(EditorTest, ResizeKeepsRestraintAndSnaps) {
  struct Case {
    const char* label;
    bool snap;
    int restraint;
    QPointF to;
    QRect expected;
  } cases[] = {
      {"snapped corner", true, CDiagramEditor::RESTRAINT_NONE, {233, 187}, QRect(QPoint(100, 100), QPoint(230, 190))},
      {"page edge", false, CDiagramEditor::RESTRAINT_VIRTUAL, {900, 1200}, QRect(QPoint(100, 100), QPoint(800, 1000))},
      {"margin edge", false, CDiagramEditor::RESTRAINT_MARGIN, {900, 1200}, QRect(QPoint(100, 100), QPoint(770, 960))},
  };
  // The four margins differ so that a mix-up would show. The expected corner (770, 960) is 800 -
  // 30 and 1000 - 40, so the third value is the right margin and the fourth the bottom one.
  rig.editor->SetMargins(10, 20, 30, 40);
  rig.editor->SetGridSize(QSize(10, 10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rig.data.Clear();
    const int i = rig.Add("box", QRect(QPoint(100, 100), QPoint(200, 160)));
    rig.editor->Reset();
    rig.SelectOnly(i);
    rig.editor->SetSnapToGrid(c.snap);
    rig.editor->SetRestraints(c.restraint);
    rig.Drag(rig.ToView({200, 160}), rig.ToView(c.to));
    EXPECT_EQ(Str(rig.At(i)->GetRect()), Str(c.expected));
  }
}

// ------------------------------------------------------------------- align

TEST_F(EditorTest, AlignMovesSelectedToOutermostEdge) {
  struct Case {
    const char* label;
    // A pointer to the align command, so one loop body can run the four of them on the same
    // starting boxes.
    void (CDiagramEditor::*align)();
    // Where the two selected boxes must end up. For the right edge the larger of 50 and 110
    // counts: box a moves by 60 to span 70 to 110 and keeps its width, and box b, already there,
    // stays.
    QRect a, b;
  } cases[] = {
      {"left", &CDiagramEditor::LeftAlignSelected, QRect(QPoint(10, 10), QPoint(50, 30)),
       QRect(QPoint(10, 100), QPoint(90, 150))},
      {"right", &CDiagramEditor::RightAlignSelected, QRect(QPoint(70, 10), QPoint(110, 30)),
       QRect(QPoint(30, 100), QPoint(110, 150))},
      {"top", &CDiagramEditor::TopAlignSelected, QRect(QPoint(10, 10), QPoint(50, 30)),
       QRect(QPoint(30, 10), QPoint(110, 60))},
      {"bottom", &CDiagramEditor::BottomAlignSelected, QRect(QPoint(10, 130), QPoint(50, 150)),
       QRect(QPoint(30, 100), QPoint(110, 150))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rig.data.Clear();
    const int a = rig.Add("box", QRect(QPoint(10, 10), QPoint(50, 30)));
    const int b = rig.Add("box", QRect(QPoint(30, 100), QPoint(110, 150)));
    // Stays unselected. It lies further right and down than the others, so it would change the
    // right and bottom results if it were counted.
    const int other = rig.Add("box", QRect(QPoint(400, 400), QPoint(420, 420)));
    rig.At(a)->Select(true);
    rig.At(b)->Select(true);
    (rig.editor.get()->*c.align)();
    EXPECT_EQ(Str(rig.At(a)->GetRect()), Str(c.a));
    EXPECT_EQ(Str(rig.At(b)->GetRect()), Str(c.b));
    EXPECT_EQ(Str(rig.At(other)->GetRect()), Str(QRect(QPoint(400, 400), QPoint(420, 420))));
    // One undo step brings both back.
    rig.editor->Undo();
    // Checks both boxes after a single undo, so a step that covered only one of them would fail
    // here.
    EXPECT_EQ(Str(rig.At(a)->GetRect()), Str(QRect(QPoint(10, 10), QPoint(50, 30))));
    EXPECT_EQ(Str(rig.At(b)->GetRect()), Str(QRect(QPoint(30, 100), QPoint(110, 150))));
  }
}

// A lone object already is its own outermost edge, so the command must leave neither an undo step
// nor the modified mark behind.
TEST_F(EditorTest, AlignWithOneSelectedIsNoChange) {
  const int a = rig.Add("box", QRect(QPoint(10, 10), QPoint(50, 30)));
  rig.Add("box", QRect(QPoint(30, 100), QPoint(110, 150)));
  rig.SelectOnly(a);
  // Clears the mark first, so that one found afterwards can only come from the align command.
  rig.data.SetModified(false);
  rig.editor->LeftAlignSelected();
  EXPECT_FALSE(rig.editor->CanUndo());
  EXPECT_FALSE(rig.editor->IsModified());
}

// -------------------------------------------------------------------- undo

TEST_F(EditorTest, EachChangeIsOneUndoStep) {
  // Each case is a function applied to a fresh pair of objects: index 0 is the box and index 1 the
  // label.
  struct Case {
    const char* label;
    std::function<void(EditorRig&)> change;
  } cases[] = {
      {"drag in many moves",
       [](EditorRig& r) { r.Drag(r.ToView({60, 60}), r.ToView({160, 130}), 12); }},
      {"resize", [](EditorRig& r) {
         // Selecting first brings up the handles, so the press on the corner (100, 80) sizes the
         // box instead of moving it.
         r.SelectOnly(0);
         r.Drag(r.ToView({100, 80}), r.ToView({170, 120}), 6);
       }},
      {"add", [](EditorRig& r) { r.editor->AddObject(std::make_unique<CReportEntityEllipse>()); }},
      {"delete key", [](EditorRig& r) {
         r.SelectOnly(1);
         SendKey(r.editor.get(), Qt::Key_Delete);
       }},
      {"arrow key", [](EditorRig& r) {
         r.SelectOnly(1);
         SendKey(r.editor.get(), Qt::Key_Right);
       }},
      {"duplicate", [](EditorRig& r) {
         r.SelectOnly(0);
         r.editor->Duplicate();
       }},
      {"cut", [](EditorRig& r) {
         r.SelectOnly(1);
         r.editor->Cut();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rig.data.Clear();
    rig.Add("box", QRect(QPoint(50, 50), QPoint(100, 80)));
    rig.Add("label", QRect(QPoint(300, 300), QPoint(400, 330)));
    rig.editor->Reset();
    // The saved bytes stand for the whole content, so one comparison covers positions, order and
    // the number of objects.
    const QByteArray before = rig.data.SaveToBytes();
    c.change(rig);
    // Without this check a command that did nothing would match the old bytes after the undo and
    // seem to pass.
    EXPECT_NE(rig.data.SaveToBytes(), before) << "the change did nothing";
    EXPECT_TRUE(rig.editor->IsModified());
    ASSERT_TRUE(rig.editor->CanUndo());
    rig.editor->Undo();
    EXPECT_EQ(rig.data.SaveToBytes(), before);
    // The history must be empty after one undo. A drag that stored a step for each of its mouse
    // moves would still have some left.
    EXPECT_FALSE(rig.editor->CanUndo()) << "more than one undo step";
  }
}

// Calls undo in the middle of a drag. The editor has to drop the drag along with the change, so
// that the move and the release that still arrive find nothing to act on.
TEST_F(EditorTest, UndoDuringDragEndsTheDragSafely) {
  rig.Add("box", QRect(QPoint(50, 50), QPoint(100, 80)));
  const QByteArray before = rig.data.SaveToBytes();
  rig.Press(rig.ToView({60, 60}));
  rig.MoveTo(rig.ToView({90, 90}));
  rig.editor->Undo();  // an undo shortcut of the window while the button is down
  // If the drag were still alive, this move would shift the restored box again and the bytes would
  // differ at the end.
  rig.MoveTo(rig.ToView({120, 120}));
  rig.Release(rig.ToView({120, 120}));
  EXPECT_EQ(rig.data.SaveToBytes(), before);
}

// Escape takes back what the drag has done so far and ends it. Unlike an undo it must also leave
// no step in the history, as if the drag had not begun.
TEST_F(EditorTest, EscapeCancelsADrag) {
  rig.Add("box", QRect(QPoint(50, 50), QPoint(100, 80)));
  const QByteArray before = rig.data.SaveToBytes();
  rig.Press(rig.ToView({60, 60}));
  rig.MoveTo(rig.ToView({90, 90}));
  SendKey(rig.editor.get(), Qt::Key_Escape);
  rig.MoveTo(rig.ToView({120, 120}));
  rig.Release(rig.ToView({120, 120}));
  EXPECT_EQ(rig.data.SaveToBytes(), before);
  EXPECT_FALSE(rig.editor->CanUndo());
}

// ------------------------------------------------------------ keyboard

TEST_F(EditorTest, ArrowKeysNudgeByPixelOrGridWithinRestraint) {
  // The expected rectangles start from a box at (2, 5) to (42, 35), placed off the grid of 8.
  struct Case {
    const char* label;
    bool snap;
    int restraint;
    int key;
    QRect expected;
  } cases[] = {
      {"right by one", false, CDiagramEditor::RESTRAINT_NONE, Qt::Key_Right, QRect(QPoint(3, 5), QPoint(43, 35))},
      {"up by one", false, CDiagramEditor::RESTRAINT_NONE, Qt::Key_Up, QRect(QPoint(2, 4), QPoint(42, 34))},
      {"left by a grid step", true, CDiagramEditor::RESTRAINT_NONE, Qt::Key_Left,
       QRect(QPoint(-6, 5), QPoint(34, 35))},
      {"left stops at the page", true, CDiagramEditor::RESTRAINT_VIRTUAL, Qt::Key_Left,
       QRect(QPoint(0, 5), QPoint(40, 35))},
      {"down by a grid step", true, CDiagramEditor::RESTRAINT_VIRTUAL, Qt::Key_Down,
       QRect(QPoint(2, 13), QPoint(42, 43))},
  };
  // With snapping on, an arrow key moves by one grid step but does not pull the box onto a grid
  // line: 2 - 8 gives -6, not a multiple of 8. Under the page restraint the same key stops at 0
  // with the width kept.
  rig.editor->SetGridSize(QSize(8, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rig.data.Clear();
    const int i = rig.Add("box", QRect(QPoint(2, 5), QPoint(42, 35)));
    rig.SelectOnly(i);
    rig.editor->SetSnapToGrid(c.snap);
    rig.editor->SetRestraints(c.restraint);
    SendKey(rig.editor.get(), c.key);
    EXPECT_EQ(Str(rig.At(i)->GetRect()), Str(c.expected));
  }
}

// ------------------------------------------------------------ adding

TEST_F(EditorTest, AddedObjectsLandVisibleFreeAndSelected) {
  // Scrolls away from the top of the page, so an object placed at the page's corner would be out
  // of sight and fail.
  rig.editor->verticalScrollBar()->setValue(300);
  // The part of the page on screen, found by converting the two opposite corners of the viewport
  // into page coordinates.
  QRectF visible(rig.editor->ViewportToPage(QPointF(0, 0)),
                 rig.editor->ViewportToPage(QPointF(rig.editor->viewport()->width(), rig.editor->viewport()->height())));
  for (int n = 0; n < 6; ++n) {
    rig.editor->AddObject(std::make_unique<CReportEntityBox>());
    ASSERT_EQ(rig.data.GetSize(), n + 1);
    const CDiagramEntity* added = rig.At(n);
    EXPECT_TRUE(added->IsSelected());
    // Adding selects the new object alone, so the count stays at 1 even though the previous one
    // was selected a round earlier.
    EXPECT_EQ(rig.editor->GetSelectCount(), 1);
    EXPECT_TRUE(visible.contains(QRectF(added->GetRect()))) << Str(added->GetRect());
    // Compares the new object with each earlier one, as adding must find a free place and not
    // stack objects on one spot.
    for (int k = 0; k < n; ++k)
      EXPECT_FALSE(rig.At(k)->GetRect().intersects(added->GetRect())) << "object " << n << " covers " << k;
  }
}

// The label is 50x20 on a page of 60x40, so its left edge may lie only between 0 and 10 and its
// top between 0 and 20. The test accepts any place in that range.
TEST_F(EditorTest, AddedObjectKeepsRestraintOnATinyPage) {
  rig.editor->SetVirtualSize(QSize(60, 40));
  rig.editor->SetRestraints(CDiagramEditor::RESTRAINT_VIRTUAL);
  auto label = std::make_unique<CReportEntityLabel>();
  label->SetRect(QRect(QPoint(0, 0), QPoint(50, 20)));
  rig.editor->AddObject(std::move(label));
  ASSERT_EQ(rig.data.GetSize(), 1);
  const QRect r = rig.At(0)->GetRect();
  EXPECT_GE(r.left(), 0);
  EXPECT_GE(r.top(), 0);
  EXPECT_LE(r.right(), 60);
  EXPECT_LE(r.bottom(), 40);
}

TEST_F(EditorTest, AddingToAFullContainerDropsTheObject) {
  // Fills the container directly, past the editor, up to its limit.
  for (int i = 0; i < ruvex::kMaxEntities; ++i) rig.data.Add(std::make_unique<CReportEntityBox>());
  // Clears the history after filling, so an undo step found below could only come from the refused
  // object.
  rig.data.ClearUndo();
  rig.editor->AddObject(std::make_unique<CReportEntityBox>());
  EXPECT_EQ(rig.data.GetSize(), ruvex::kMaxEntities);
  EXPECT_FALSE(rig.editor->CanUndo());
}

// Runs the editor's commands on a template of two pages. Hit testing, placing, selecting and
// deleting must all keep to the page on display, though one container holds the objects of both.
TEST_F(EditorTest, OnlyThePageShownIsEdited) {
  ruvex::CTemplateHeader header = rig.data.GetHeader();
  // Changes a header taken from the data and hands it back through SetHeader, whose result shows
  // whether it was accepted.
  header.pages = 2;
  ASSERT_TRUE(rig.data.SetHeader(header));
  const int first = rig.Add("box", QRect(QPoint(40, 40), QPoint(140, 70)));
  rig.editor->SetCurrentPage(5);  // past the last page: the last
  EXPECT_EQ(rig.editor->GetCurrentPage(), 2);
  EXPECT_EQ(rig.editor->HitTest(rig.ToView({50, 50})), -1) << "an object of page 1 is not hit on page 2";

  rig.editor->AddObject(std::make_unique<CReportEntityBox>());
  ASSERT_EQ(rig.data.GetSize(), 2);
  EXPECT_EQ(rig.At(1)->GetPage(), 2);
  EXPECT_TRUE(rig.At(1)->GetRect().intersects(rig.At(first)->GetRect()))
      << "page 1's object does not keep the new one from its place on page 2";

  rig.editor->SelectAll();
  EXPECT_FALSE(rig.At(first)->IsSelected());
  EXPECT_TRUE(rig.At(1)->IsSelected());
  SendKey(rig.editor.get(), Qt::Key_Delete);
  // The deleted box came after page 1's, so the index in first still names the same object below.
  ASSERT_EQ(rig.data.GetSize(), 1) << "Delete removes only what the page shows";

  // Copied on page 1, pasted while page 2 is shown: lands on page 2.
  rig.editor->SetCurrentPage(1);
  rig.SelectOnly(first);
  rig.editor->Copy();
  rig.editor->SetCurrentPage(2);
  rig.editor->Paste();
  ASSERT_EQ(rig.data.GetSize(), 2);
  // The page comes from where the paste happens, not from the copied object, which was on page 1.
  EXPECT_EQ(rig.At(1)->GetPage(), 2);
  EXPECT_EQ(rig.editor->GetSelectCount(), 1);
}

// ---------------------------------------------------------- clipboard

TEST_F(EditorTest, CutCopyPasteBetweenTwoEditorsThroughTheSharedClipboard) {
  // A second editor with its own data but the same clipboard handler, which is the only link
  // between the two.
  EditorRig other(&clipboard);
  const int a = rig.Add("label", QRect(QPoint(40, 40), QPoint(140, 70)), QStringLiteral("title"));
  rig.Add("box", QRect(QPoint(200, 200), QPoint(300, 260)), QStringLiteral("frame"));

  // Nothing is selected yet, so there is nothing to copy, and the clipboard is still empty for the
  // other editor.
  EXPECT_FALSE(rig.editor->CanCopy());
  EXPECT_FALSE(other.editor->CanPaste());
  rig.SelectOnly(a);
  ASSERT_TRUE(rig.editor->CanCopy());
  ASSERT_TRUE(rig.editor->CanCut());
  rig.editor->Copy();
  EXPECT_EQ(rig.data.GetSize(), 2);
  EXPECT_FALSE(rig.editor->CanUndo()) << "copying is no change";
  ASSERT_TRUE(other.editor->CanPaste());
  other.editor->Paste();
  ASSERT_EQ(other.data.GetSize(), 1);
  EXPECT_EQ(other.At(0)->GetName(), QStringLiteral("title"));
  EXPECT_EQ(other.At(0)->GetKind(), QStringLiteral("label"));
  // Pasting selects what it brought in, and the cut that follows relies on this, as it selects
  // nothing itself.
  EXPECT_TRUE(other.At(0)->IsSelected());

  // Cut in the second editor, paste back into the first.
  other.editor->Cut();
  EXPECT_EQ(other.data.GetSize(), 0);
  // The cut object must come from the clipboard, since the second editor no longer holds it.
  rig.editor->Paste();
  ASSERT_EQ(rig.data.GetSize(), 3);
  EXPECT_EQ(rig.At(2)->GetName(), QStringLiteral("title"));
  EXPECT_EQ(rig.editor->GetSelectCount(), 1);

  // Each side undoes its own step.
  other.editor->Undo();
  EXPECT_EQ(other.data.GetSize(), 1);
  // Takes back the paste only: from three objects to the first two, untouched by the undo in the
  // other editor.
  rig.editor->Undo();
  EXPECT_EQ(rig.data.GetSize(), 2);
}

TEST_F(EditorTest, ClipboardCommandsWithoutAHandlerAreDisabled) {
  CDiagramEntityContainer lone;  // no clipboard handler
  CReportEditor editor;
  editor.Create(nullptr, QRect(0, 0, 300, 300), &lone);
  auto box = std::make_unique<CReportEntityBox>();
  // Selected, so the refusals below come from the missing handler and not from an empty selection.
  box->Select(true);
  lone.Add(std::move(box));
  EXPECT_FALSE(editor.CanCopy());
  EXPECT_FALSE(editor.CanCut());
  EXPECT_FALSE(editor.CanPaste());
  editor.Cut();
  EXPECT_EQ(lone.GetSize(), 1) << "a cut without a clipboard must not lose the object";
}

TEST_F(EditorTest, ContextMenuEnablesWhatCanBeDone) {
  const int a = rig.Add("box", QRect(QPoint(40, 40), QPoint(140, 70)));
  // Fills a new menu on each call and gives one digit per entry, 1 for enabled, skipping
  // separators. A string such as 1101 then shows the state of the whole menu in one comparison.
  auto states = [&] {
    QMenu menu;
    rig.editor->FillContextMenu(menu);
    QString s;
    for (QAction* act : menu.actions())
      if (!act->isSeparator()) s += act->isEnabled() ? u'1' : u'0';
    return s.toStdString();
  };
  EXPECT_EQ(states(), "0000");  // cut, copy, paste, properties
  rig.SelectOnly(a);
  // Only paste is off: there is a selection, but nothing has been copied yet.
  EXPECT_EQ(states(), "1101");
  rig.editor->Copy();
  EXPECT_EQ(states(), "1111");
  rig.editor->UnselectAll();
  // Paste depends on the clipboard alone, so it stays on, while the other entries need a
  // selection.
  EXPECT_EQ(states(), "0010");
}

// ------------------------------------------------------------ zoom, wheel

TEST_F(EditorTest, ZoomIsClampedAndIgnoresNonsense) {
  // The limits are 0.05 and 4.0 at the start. Infinity is treated as nonsense like NaN and gives
  // the minimum, although a plain clamp would give 4.0. The last case leaves the zoom at 2.0,
  // above the maximum set next.
  struct Case {
    double set;
    double expected;
  } cases[] = {{1.5, 1.5}, {0.01, 0.05}, {100.0, 4.0}, {-3, 0.05}, {std::nan(""), 0.05},
               {std::numeric_limits<double>::infinity(), 0.05}, {2.0, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    rig.editor->SetZoom(c.set);
    EXPECT_DOUBLE_EQ(rig.editor->GetZoom(), c.expected);
  }
  rig.editor->SetZoomMax(1.0);
  EXPECT_DOUBLE_EQ(rig.editor->GetZoom(), 1.0) << "a lower maximum clamps the current zoom";
  rig.editor->SetZoomMin(0.5);
  rig.editor->SetZoom(0.1);
  EXPECT_DOUBLE_EQ(rig.editor->GetZoom(), 0.5);
  rig.editor->SetZoomFactor(0);
  rig.editor->SetZoomFactor(-1);
  rig.editor->SetZoomFactor(std::nan(""));
  EXPECT_DOUBLE_EQ(rig.editor->GetZoomFactor(), 0.01) << "a step of 0 or less would make zooming do nothing";
}

TEST_F(EditorTest, WheelScrollsOrZoomsByMode) {
  // Each notch adds the factor to the zoom instead of multiplying by it: one notch gives 1 + 0.25,
  // two backwards 1 - 0.5. Forty would reach 11 and stop at 4.
  rig.editor->SetZoomFactor(0.25);
  struct Case {
    const char* label;
    int mode;
    int notches;
    double zoomAfter;
    bool scrolls;
  } cases[] = {
      {"scroll mode scrolls down", CDiagramEditor::WHEEL_SCROLL, -1, 1.0, true},
      {"zoom mode zooms in", CDiagramEditor::WHEEL_ZOOM, 1, 1.25, false},
      {"zoom mode zooms out two notches", CDiagramEditor::WHEEL_ZOOM, -2, 0.5, false},
      {"zoom mode stops at the maximum", CDiagramEditor::WHEEL_ZOOM, 40, 4.0, false},
      {"unknown mode scrolls", 7, -1, 1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Zoom and scroll position carry over between rounds, so both are put back before the wheel
    // turns.
    rig.editor->SetZoom(1.0);
    rig.editor->verticalScrollBar()->setValue(0);
    rig.editor->SetScrollWheelMode(c.mode);
    SendWheel(rig, c.notches);
    EXPECT_DOUBLE_EQ(rig.editor->GetZoom(), c.zoomAfter);
    // The position is checked only for the scrolling modes, because zooming may move the bars too,
    // to hold the page point under the pointer.
    if (c.scrolls) EXPECT_GT(rig.editor->verticalScrollBar()->value(), 0);
  }
}

TEST_F(EditorTest, WheelZoomKeepsThePointUnderThePointer) {
  rig.editor->SetZoom(2.0);
  rig.editor->horizontalScrollBar()->setValue(300);
  rig.editor->verticalScrollBar()->setValue(400);
  rig.editor->SetZoomFactor(0.5);
  rig.editor->SetScrollWheelMode(CDiagramEditor::WHEEL_ZOOM);
  // At zoom 2 with bars at 300 and 400 this is page point (200, 250). To keep it in place at zoom
  // 2.5, the bars must go to 200 * 2.5 - 100 = 400 and 250 * 2.5 - 100 = 525.
  const QPointF before = rig.editor->ViewportToPage(QPointF(100, 100));  // SendWheel's point
  SendWheel(rig, 1);
  ASSERT_DOUBLE_EQ(rig.editor->GetZoom(), 2.5);
  const QPointF after = rig.editor->ViewportToPage(QPointF(100, 100));
  // Scroll bars hold whole pixels, so the point may shift by a fraction; half a page pixel is
  // allowed.
  EXPECT_NEAR(after.x(), before.x(), 0.5);
  EXPECT_NEAR(after.y(), before.y(), 0.5);
}

TEST_F(EditorTest, ZoomToFitShowsTheWholePage) {
  rig.editor->ZoomToFitScreen();
  const QSize vp = rig.editor->viewport()->size();
  // The page is 800x1000. Both sides must fit into the viewport, with half a pixel of slack for
  // rounding.
  EXPECT_LE(800 * rig.editor->GetZoom(), vp.width() + 0.5);
  EXPECT_LE(1000 * rig.editor->GetZoom(), vp.height() + 0.5);
  // One side must also fill the viewport to within a pixel, otherwise a needlessly small zoom
  // would pass.
  EXPECT_TRUE(std::abs(800 * rig.editor->GetZoom() - vp.width()) < 1 ||
              std::abs(1000 * rig.editor->GetZoom() - vp.height()) < 1);
  EXPECT_EQ(rig.editor->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(rig.editor->verticalScrollBar()->value(), 0);
}

// ---------------------------------------------------------------- signals

TEST_F(EditorTest, SignalsReachTheRulers) {
  // Each spy records the emissions of one signal from here on. Taking the first entry also removes
  // it, so a later count starts from zero again.
  QSignalSpy h(rig.editor.get(), &CDiagramEditor::hScrolled);
  QSignalSpy v(rig.editor.get(), &CDiagramEditor::vScrolled);
  QSignalSpy zoom(rig.editor.get(), &CDiagramEditor::zoomChanged);
  QSignalSpy moved(rig.editor.get(), &CDiagramEditor::mouseMoved);
  QSignalSpy left(rig.editor.get(), &CDiagramEditor::mouseLeft);
  QSignalSpy units(rig.editor.get(), &CDiagramEditor::measurementUnitsChanged);

  // Rulers beside the editor line up with the page: no frame between them.
  EXPECT_EQ(rig.editor->viewport()->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(rig.editor->PageToViewport(QPointF(0, 0)), QPointF(0, 0));

  rig.editor->SetZoom(1.15);
  ASSERT_EQ(zoom.count(), 1);
  // The signal carries whole percent. 1.15 * 100 lies just below 115 in floating point, so the
  // value must be rounded, as cutting it off would give 114.
  EXPECT_EQ(zoom.takeFirst().at(0).toUInt(), 115u);
  rig.editor->SetZoom(1.15);
  EXPECT_EQ(zoom.count(), 0) << "no signal without a change";

  rig.editor->horizontalScrollBar()->setValue(40);
  rig.editor->verticalScrollBar()->setValue(70);
  // More than one signal per change is accepted; what counts is that the last one carries the
  // final position.
  ASSERT_GE(h.count(), 1);
  ASSERT_GE(v.count(), 1);
  EXPECT_EQ(h.last().at(0).toInt(), 40);
  EXPECT_EQ(v.last().at(0).toInt(), 70);

  rig.editor->SetZoom(2.0);
  rig.editor->horizontalScrollBar()->setValue(100);
  rig.editor->verticalScrollBar()->setValue(200);
  // Moves without a button held, as the rulers follow the pointer outside of drags too.
  rig.MoveTo(QPoint(50, 60), Qt::NoButton);
  ASSERT_EQ(moved.count(), 1);
  // The position along the rulers, which apply zoom and scrolling themselves.
  EXPECT_EQ(moved.takeFirst().at(0).toPoint(), QPoint(50, 60));
  EXPECT_EQ(rig.editor->ViewportToPage(QPointF(50, 60)), QPointF(75, 130));  // (50 + 100) / 2, (60 + 200) / 2

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(rig.editor->viewport(), &leave);
  EXPECT_EQ(left.count(), 1);

  rig.editor->SetMeasurementUnits(ruvex::UNITS_CENTIMETERS);
  ASSERT_EQ(units.count(), 1);
  EXPECT_EQ(units.takeFirst().at(0).toInt(), ruvex::UNITS_CENTIMETERS);
  // The unit is not kept by this editor alone but written to the shared settings as well.
  EXPECT_EQ(CReportEntitySettings::GetRESInstance().GetMeasurementUnits(), ruvex::UNITS_CENTIMETERS);
  rig.editor->SetMeasurementUnits(9);  // unknown: pixels, and the signal says so
  EXPECT_EQ(units.takeFirst().at(0).toInt(), ruvex::UNITS_PIXELS);
}

// ------------------------------------------------------------------ print

TEST_F(EditorTest, PrintDrawsObjectsButNoGridMarginsOrSelection) {
  auto box = std::make_unique<CReportEntityBox>();
  box->SetRect(QRect(QPoint(100, 100), QPoint(200, 150)));
  box->SetFill(QColor(255, 0, 0));
  box->SetPen(ruvex::CEntityPen{true, QColor(), 1});
  rig.data.Add(std::move(box));
  rig.Add("field", QRect(QPoint(300, 300), QPoint(400, 330)));  // empty: outlined on screen only
  // With all objects selected, the selection marks would show up in the print if it used the
  // screen's drawing.
  rig.data.SelectAll();
  rig.editor->ShowGrid(true);
  rig.editor->ShowMargin(true);
  rig.editor->SetMargins(20, 20, 20, 20);
  rig.editor->SetGridSize(QSize(10, 10));
  rig.editor->SetGridColor(QColor(0, 200, 0));
  rig.editor->SetMarginColor(QColor(0, 0, 255));

  // Larger than the print area and grey, so both show up: a background that was not painted white
  // inside, and anything drawn outside.
  QImage page(500, 600, QImage::Format_RGB32);
  page.fill(QColor(128, 128, 128));
  {
    // The inner block ends the painter before the pixels are read, so its drawing is finished by
    // then.
    QPainter painter(&page);
    // The 800x1000 page at scale 0.5 fills the 400x500 rectangle exactly.
    rig.editor->Print(painter, QRect(0, 0, 400, 500), 0.5);
  }
  const QRgb white = qRgb(255, 255, 255);
  // The box at half size: (50, 50)-(100, 75).
  EXPECT_EQ(page.pixel(75, 62), qRgb(255, 0, 0));
  // Nothing but background where the grid, the margins, the handles and the
  // empty field's outline would be on screen.
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 400; ++x) {
      const QRgb p = page.pixel(x, y);
      // Allows one pixel around the printed box for rounding at its edges. Selection handles
      // reaching further out would still be found.
      if (p == white || (x >= 49 && x <= 101 && y >= 49 && y <= 76)) continue;
      ADD_FAILURE() << "stray pixel at " << x << "," << y << ": " << std::hex << p;
      // Stops at the first stray pixel, since a printed grid would otherwise report thousands of
      // failures.
      return;
    }
  // Outside the rectangle nothing was drawn.
  EXPECT_EQ(page.pixel(450, 550), qRgb(128, 128, 128));
}

TEST_F(EditorTest, ScreenShowsGridAndSelectionHandles) {
  const int i = rig.Add("box", QRect(QPoint(100, 100), QPoint(200, 150)));
  rig.SelectOnly(i);
  rig.editor->ShowGrid(true);
  rig.editor->SetGridSize(QSize(10, 10));
  rig.editor->SetGridColor(QColor(0, 200, 0));
  // Renders the viewport into an image. The fixed format gives opaque pixels that can be compared
  // with qRgb values directly.
  const QImage shot = rig.editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixel(300, 300), qRgb(0, 200, 0)) << "grid line at page 300,300";
  // The point (100, 100) is at once the box's corner and a crossing of grid lines, so white here
  // means the handle is drawn over both.
  EXPECT_EQ(shot.pixel(100, 100), qRgb(255, 255, 255)) << "inside the top-left handle";
  // The frame lies 4 pixels outside the corner, so the handle is centred on the corner and extends
  // beyond the box.
  EXPECT_EQ(shot.pixel(96, 96), qRgb(0, 0, 0)) << "the handle's frame";
}

}  // namespace
