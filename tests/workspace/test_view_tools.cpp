// The design view's mouse tools: client <-> picture coordinates (zoomed,
// scrolled, stretched), the polygon and Shift box with their right drags, the
// marching outline, the rectangle tracker, zoom and text clicks, the status
// text, cursors, the context menu and the keys.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/DesignHost.h"
#include "framework/ScriptedPrompts.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

using namespace wstest;

namespace {

// Records the status panes and hands out the text settings.
struct RecordingHost : CDesignHost {
  void SetStatusPaneText(int pane, const QString& text) override { panes[pane] = text; }
  CxImage::tagCxTextInfo GetTextInfo() const override { return text; }
  int GetSkinStyle() const override { return skin; }
  std::map<int, QString> panes;
  int skin = 32770;
  CxImage::tagCxTextInfo text;
};

// A browser that offers one file either way.
struct OneFileBrowser : IImageFolderBrowser {
  QString GetNextImagePath(const QString&) override { return next; }
  QString GetPrevImagePath(const QString&) override { return prev; }
  QString next, prev;
};

bool IsSelected(const CxImage& image, QPoint topDown) {
  return image.SelectionIsValid() &&
         image.SelectionIsInside(topDown.x(), long(image.GetHeight()) - 1 - topDown.y());
}

constexpr UINT kHeldCommand = 40101;
std::atomic<bool> g_release{false};

class ViewToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    pel::setDesignHost(&host);
    photo = Gradient(200, 100);
    doc = design.NewWith(photo);
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    scroll = view->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    view->GetParentFrame()->show();
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    SetClient(QSize(400, 300));
  }
  void TearDown() override {
    design.tmpl.CloseAllDocuments(false);
    pel::setDesignHost(nullptr);
    pel::setPrompts(nullptr);
  }

  // Resizes the design window until the visible area has the wanted size.
  void SetClient(QSize want) {
    QWidget* frame = view->GetParentFrame();
    for (int i = 0; i < 4 && view->GetClientSize() != want; ++i) {
      frame->resize(frame->size() + want - view->GetClientSize());
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(view->GetClientSize(), want);
  }
  void SetZoom(float zoom) {
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, 0);
    QCoreApplication::processEvents();
  }
  void SetStretch(bool on) {
    if (doc->IsStretch() != on) doc->OnCmdMsg(ID_VIEW_STRETCH, CmdCode::Execute, nullptr);
    QCoreApplication::processEvents();
  }

  QWidget* Canvas() const { return view->GetCanvas(); }
  // A picture pixel's place on the canvas (the first canvas pixel showing it).
  QPoint At(QPoint picture) const { return view->ImageToClient(picture) - Canvas()->pos(); }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), Canvas()->mapToGlobal(QPointF(at)), button, buttons, mods);
    QCoreApplication::sendEvent(Canvas(), &e);
  }
  // Press at the first point, moves through the others, release at the last (canvas pixels).
  void Drag(const std::vector<QPoint>& path, Qt::MouseButton button = Qt::LeftButton,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, path.front(), button, button, mods);
    for (size_t i = 1; i < path.size(); ++i) Mouse(QEvent::MouseMove, path[i], Qt::NoButton, button, mods);
    Mouse(QEvent::MouseButtonRelease, path.back(), button, Qt::NoButton, mods);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) { Drag({at}, button); }
  void Key(QEvent::Type type, int key) {
    QKeyEvent e(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &e);
  }

  std::vector<QPoint> Polygon() const {
    std::vector<QPoint> out;
    for (const POINT& p : doc->Selection()) out.emplace_back(int(p.x), int(p.y));
    return out;
  }
  bool MenuShown() const { return view->GetContextMenu() && view->GetContextMenu()->isVisible(); }

  pel::ScriptedPrompts prompts;
  RecordingHost host;
  DesignTemplate design;
  CxImage photo;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
  QScrollArea* scroll = nullptr;
};

// ------------------------------------------------------------ coordinates

TEST_F(ViewToolsTest, ASmallPhotoIsCentredInTheClientArea) {
  EXPECT_EQ(view->GetImageOffset().x, 100);
  EXPECT_EQ(view->GetImageOffset().y, 100);
  EXPECT_EQ(view->ClientToImage(QPoint(150, 120)), QPoint(50, 20));
  EXPECT_EQ(view->ImageToClient(QPoint(50, 20)), QPoint(150, 120));
  // The offset is where the scroll area really put the photo.
  EXPECT_EQ(Canvas()->pos(), QPoint(100, 100));

  int x = 150, y = 120;
  view->ClientToImage(doc, doc->GetImage(), &x, &y);
  EXPECT_EQ(QPoint(x, y), QPoint(50, 20));
  view->ImageToClient(doc, doc->GetImage(), &x, &y);
  EXPECT_EQ(QPoint(x, y), QPoint(150, 120));
  // Without a document or picture the point stays.
  view->ClientToImage(nullptr, doc->GetImage(), &x, &y);
  view->ClientToImage(doc, nullptr, &x, &y);
  EXPECT_EQ(QPoint(x, y), QPoint(150, 120));
}

TEST_F(ViewToolsTest, ClientAndPictureRoundTripAtEveryZoomScrolledAndStretched) {
  struct Case {
    float zoom;
    bool stretch;
    QPoint scrollTo;
  };
  const Case cases[] = {{0.5f, false, {0, 0}},  {1.0f, false, {0, 0}},  {1.5f, false, {0, 0}},
                        {2.0f, false, {0, 0}},  {2.88f, false, {0, 0}}, {2.88f, false, {101, 17}},
                        {1.0f, true, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " stretch " << c.stretch << " scroll " << c.scrollTo.x()
                                    << "," << c.scrollTo.y());
    SetStretch(c.stretch);
    SetZoom(c.zoom);
    scroll->horizontalScrollBar()->setValue(c.scrollTo.x());
    scroll->verticalScrollBar()->setValue(c.scrollTo.y());
    QCoreApplication::processEvents();
    ASSERT_EQ(view->GetScrollPosition(), QPoint(scroll->horizontalScrollBar()->value(),
                                                scroll->verticalScrollBar()->value()));
    if (c.scrollTo.x() > 0) {
      ASSERT_EQ(view->GetScrollPosition().x(), c.scrollTo.x());
    }
    // The photo's corner lies where the scroll area shows the canvas's photo.
    EXPECT_EQ(view->ImageToClient(QPoint(0, 0)), Canvas()->pos() + view->GetPhotoRect().topLeft());

    const double scale = view->GetDrawZoom();
    for (QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(17, 9), QPoint(120, 63), QPoint(199, 99)}) {
      const QPoint client = view->ImageToClient(p);
      if (scale >= 1.0) {
        EXPECT_EQ(view->ClientToImage(client), p) << p.x() << "," << p.y();
      } else {
        // Several picture pixels share a client pixel: the client pixel comes back.
        EXPECT_EQ(view->ImageToClient(view->ClientToImage(client)), client);
        EXPECT_LE((view->ClientToImage(client) - p).manhattanLength(), int(2 / scale));
      }
    }
    if (c.stretch) {
      // The photo keeps its aspect ratio inside the client area.
      const QRect r = view->GetPhotoRect();
      EXPECT_NEAR(double(r.width()) / r.height(), 2.0, 0.05);
      EXPECT_TRUE(QRect(QPoint(0, 0), view->GetClientSize()).contains(r));
    }
  }
}

TEST_F(ViewToolsTest, StretchedThePhotoFillsTheFittedRectangleTheConversionsUse) {
  SetStretch(true);
  const QImage shot = Canvas()->grab().toImage();
  for (QPoint p : {QPoint(20, 80), QPoint(150, 30)}) {
    SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
    const RGBQUAD c = photo.GetPixelColor(p.x(), 99 - p.y(), false);
    const QColor seen = shot.pixelColor(At(p) + QPoint(1, 1));  // inside the scaled pixel
    EXPECT_NEAR(seen.red(), c.rgbRed, 12);
    EXPECT_NEAR(seen.green(), c.rgbGreen, 30);
    EXPECT_NEAR(seen.blue(), c.rgbBlue, 12);
  }
  // Above the fitted rectangle the canvas shows no photo.
  const RGBQUAD top = photo.GetPixelColor(100, 99, false);
  EXPECT_NE(shot.pixelColor(200, view->GetPhotoRect().top() - 3), QColor(top.rgbRed, top.rgbGreen, top.rgbBlue));
}

TEST_F(ViewToolsTest, AZoomOfZeroCountsAsOne) {
  SetZoom(0.0f);
  EXPECT_EQ(view->ClientToImage(QPoint(150, 120)), QPoint(50, 20));
  EXPECT_EQ(view->ImageToClient(QPoint(50, 20)), QPoint(150, 120));
}

// ------------------------------------------------------------ polygon

TEST_F(ViewToolsTest, APolygonDrawnWithTheMouseBecomesThePicturesSelection) {
  for (float zoom : {1.0f, 2.88f}) {
    SCOPED_TRACE(zoom);
    SetZoom(zoom);
    scroll->horizontalScrollBar()->setValue(15);  // scrolls only when the photo is larger
    doc->SetToolMode(TOOL_SELECT);
    Drag({At({20, 20}), At({20, 20}), At({80, 20}), At({80, 60}), At({20, 60})});
    // Stored in picture pixels and closed.
    EXPECT_EQ(Polygon(), (std::vector<QPoint>{{20, 20}, {80, 20}, {80, 60}, {20, 60}, {20, 20}}));
    EXPECT_TRUE(IsSelected(*doc->GetImage(), {50, 40}));
    EXPECT_TRUE(IsSelected(*doc->GetImage(), {20, 20}));
    EXPECT_FALSE(IsSelected(*doc->GetImage(), {90, 40}));
    EXPECT_FALSE(IsSelected(*doc->GetImage(), {50, 65}));
    EXPECT_TRUE(view->IsOutlineTimerActive());
    EXPECT_EQ(Canvas()->cursor().shape(), Qt::CrossCursor);
  }
}

TEST_F(ViewToolsTest, ClosingOneOrTwoPointsDeletesTheSelection) {
  doc->SetToolMode(TOOL_SELECT);
  for (int points : {0, 1, 2}) {
    SCOPED_TRACE(points);
    Drag({{10, 10}, {10, 10}, {60, 10}, {60, 50}});  // a selection to delete
    ASSERT_TRUE(doc->GetImage()->SelectionIsValid());
    std::vector<QPoint> path{{30, 30}};
    for (int i = 0; i < points; ++i) path.push_back(QPoint(30 + 10 * i, 30 + 5 * i));
    Drag(path);
    EXPECT_EQ(int(doc->Selection().size()), points);
    EXPECT_FALSE(doc->GetImage()->SelectionIsValid());
    EXPECT_FALSE(view->IsOutlineTimerActive());
  }
}

TEST_F(ViewToolsTest, AFreePolygonKeepsAtMost7998PointsAndTheClosingOne) {
  doc->SetToolMode(TOOL_SELECT);
  Mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  for (int i = 0; i < 8100; ++i)
    Mouse(QEvent::MouseMove, QPoint(5 + i % 190, 5 + (i / 190) % 90), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, {150, 80}, Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {150, 80}, Qt::LeftButton, Qt::NoButton);
  const std::vector<QPoint> poly = Polygon();
  ASSERT_EQ(poly.size(), 7999u);
  EXPECT_EQ(poly[7997], QPoint(150, 80));  // later points replace the last slot
  EXPECT_EQ(poly.back(), poly.front());
}

TEST_F(ViewToolsTest, TheOutlineMarchesFourWhiteFourBlackAndEachTickShiftsIt) {
  doc->SetToolMode(TOOL_SELECT);
  Drag({{20, 20}, {20, 20}, {100, 20}, {100, 60}, {20, 60}});
  ASSERT_EQ(view->GetOutlinePhase(), 0);
  // Along the top edge from its first pixel: 'W' white, 'B' black.
  const auto edge = [&] {
    const QImage shot = Canvas()->grab().toImage();
    std::string runs;
    for (int x = 20; x < 36; ++x) {
      const QColor c = shot.pixelColor(x, 20);
      runs += c == Qt::white ? 'W' : c == Qt::black ? 'B' : '?';
    }
    return runs;
  };
  EXPECT_EQ(edge(), "WWWWBBBBWWWWBBBB");
  view->OnTimer(1);
  EXPECT_EQ(view->GetOutlinePhase(), 1);
  EXPECT_EQ(edge(), "WWWBBBBWWWWBBBBW");
  for (int i = 0; i < 7; ++i) view->OnTimer(1);
  EXPECT_EQ(view->GetOutlinePhase(), 0);  // after 7 comes 0

  // The next ordinary click ends it.
  Click({150, 80});
  EXPECT_FALSE(view->IsOutlineTimerActive());
  EXPECT_EQ(edge().find('W'), std::string::npos);
}

TEST_F(ViewToolsTest, AnImageChangeWithoutSelectionStopsTheOutline) {
  doc->SetToolMode(TOOL_SELECT);
  Drag({{20, 20}, {20, 20}, {100, 20}, {100, 60}});
  ASSERT_TRUE(view->IsOutlineTimerActive());
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  EXPECT_TRUE(view->IsOutlineTimerActive());  // the selection is still there
  doc->GetImage()->SelectionDelete();
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  EXPECT_FALSE(view->IsOutlineTimerActive());
}

TEST_F(ViewToolsTest, ShiftDrawsABoxThatTheRightButtonTurnsAndCtrlMoves) {
  doc->SetToolMode(TOOL_SELECT);
  Drag({{20, 20}, {20, 20}, {80, 60}}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(doc->IsBoxSelection());
  EXPECT_EQ(Polygon(), (std::vector<QPoint>{{20, 20}, {80, 20}, {80, 60}, {20, 60}, {20, 20}}));

  // A quarter turn about the centre (50, 40): from the right of it to below it.
  Drag({{80, 40}, {50, 70}}, Qt::RightButton);
  EXPECT_EQ(Polygon(), (std::vector<QPoint>{{70, 10}, {70, 70}, {30, 70}, {30, 10}, {70, 10}}));
  EXPECT_FALSE(MenuShown());  // no menu after a right drag

  // Ctrl moves every point with the mouse.
  Drag({{50, 40}, {55, 42}, {60, 45}}, Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(Polygon(), (std::vector<QPoint>{{80, 15}, {80, 75}, {40, 75}, {40, 15}, {80, 15}}));

  // A free polygon moves with Ctrl as well.
  Drag({{20, 20}, {20, 20}, {60, 20}, {60, 50}});
  Drag({{30, 30}, {33, 34}}, Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(Polygon(), (std::vector<QPoint>{{23, 24}, {63, 24}, {63, 54}, {23, 24}}));
}

// ------------------------------------------------------------ tracker

TEST_F(ViewToolsTest, TheRectangleToolDragsANormalisedRectangleInPicturePixels) {
  doc->SetToolMode(TOOL_SELECT_RECT);
  struct Case {
    float zoom;
    QPoint from, to;
  };
  const Case cases[] = {{1.0f, {30, 20}, {90, 70}}, {1.0f, {90, 70}, {30, 20}}, {2.0f, {30, 20}, {90, 70}},
                        {0.5f, {90, 20}, {30, 70}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.from.x() << "," << c.from.y());
    SetZoom(c.zoom);
    view->SetTrackerRect(QRect());  // a new rubber band, not a handle of the last one
    Drag({At(c.from), (At(c.from) + At(c.to)) / 2, At(c.to)});
    EXPECT_EQ(view->GetTrackerRect(), QRect(30, 20, 60, 50));
    EXPECT_TRUE(IsSelected(*doc->GetImage(), {30, 20}));
    EXPECT_TRUE(IsSelected(*doc->GetImage(), {89, 69}));
    EXPECT_FALSE(IsSelected(*doc->GetImage(), {90, 69}));
    EXPECT_FALSE(IsSelected(*doc->GetImage(), {30, 70}));
    EXPECT_FALSE(IsSelected(*doc->GetImage(), {29, 20}));
  }
}

TEST_F(ViewToolsTest, TheTrackerMovesAndSizesAndAClickClearsIt) {
  doc->SetToolMode(TOOL_SELECT_RECT);
  Drag({{30, 20}, {90, 70}});
  ASSERT_EQ(view->GetTrackerRect(), QRect(30, 20, 60, 50));

  // Cursors: the handles and the inside.
  Mouse(QEvent::MouseMove, {92, 72}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Canvas()->cursor().shape(), Qt::SizeFDiagCursor);
  Mouse(QEvent::MouseMove, {60, 45}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Canvas()->cursor().shape(), Qt::SizeAllCursor);

  Drag({{60, 45}, {70, 50}});  // inside: moves
  EXPECT_EQ(view->GetTrackerRect(), QRect(40, 25, 60, 50));
  Drag({{103, 78}, {113, 83}});  // the bottom-right handle: sizes
  EXPECT_EQ(view->GetTrackerRect(), QRect(40, 25, 70, 55));
  EXPECT_TRUE(IsSelected(*doc->GetImage(), {109, 79}));

  Click({5, 90});  // outside without a drag
  EXPECT_TRUE(view->GetTrackerRect().isEmpty());
  EXPECT_FALSE(doc->GetImage()->SelectionIsValid());

  // Esc during a drag gives the rectangle up.
  Drag({{30, 20}, {90, 70}});
  Mouse(QEvent::MouseButtonPress, {60, 45}, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, {70, 50}, Qt::NoButton, Qt::LeftButton);
  Key(QEvent::KeyPress, Qt::Key_Escape);
  Mouse(QEvent::MouseButtonRelease, {70, 50}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(view->GetTrackerRect().isEmpty());
  EXPECT_FALSE(doc->GetImage()->SelectionIsValid());

  // A new picture size drops the rectangle.
  Drag({{30, 20}, {90, 70}});
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  EXPECT_TRUE(view->GetTrackerRect().isEmpty());
}

// Switching to the move tool selects the whole picture: the rectangle and its
// outline go, and Cut to layer is no longer offered.
TEST_F(ViewToolsTest, TheMoveToolDropsTheRectangle) {
  doc->SetToolMode(TOOL_SELECT_RECT);
  Drag({{30, 20}, {90, 70}});
  ASSERT_EQ(view->GetTrackerRect(), QRect(30, 20, 60, 50));
  doc->OnCmdMsg(ID_TOOL_MOVE, CmdCode::Execute, nullptr);
  EXPECT_EQ(doc->GetToolMode(), TOOL_MOVE);
  EXPECT_TRUE(view->GetTrackerRect().isEmpty());
  CCmdUI cut(ID_EDIT_CUT);
  view->OnCmdMsg(ID_EDIT_CUT, CmdCode::Update, &cut);
  EXPECT_FALSE(cut.IsEnabled());
  // The canvas shows no dotted outline: its pixels are those of a plain repaint.
  QImage shown(Canvas()->size(), QImage::Format_ARGB32);
  Canvas()->render(&shown);
  view->SetTrackerRect(QRect());
  QImage plain(Canvas()->size(), QImage::Format_ARGB32);
  Canvas()->render(&plain);
  EXPECT_EQ(shown, plain);
}

// ------------------------------------------------------------ zoom, text, move

// A zoom keeps the same place of the picture at the window's corner: each
// scroll position grows with the picture; once the picture fits, it is 0.
TEST_F(ViewToolsTest, ZoomKeepsTheScrollPositionInProportion) {
  // Maximised, the window keeps its size whatever the zoom.
  view->GetParentFrame()->showMaximized();
  QCoreApplication::processEvents();
  doc->SetZoom(8.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  QCoreApplication::processEvents();
  ASSERT_EQ(Canvas()->size(), QSize(1600, 800));
  ASSERT_LT(view->GetClientSize().width(), 1600);
  scroll->horizontalScrollBar()->setValue(400);
  scroll->verticalScrollBar()->setValue(100);
  ASSERT_EQ(scroll->horizontalScrollBar()->value(), 400);
  const int oldV = scroll->verticalScrollBar()->value();  // the screen may leave less than 100
  ASSERT_GT(oldV, 0);
  doc->OnCmdMsg(ID_VIEW_ZOOMIN, CmdCode::Execute, nullptr);
  QCoreApplication::processEvents();
  const QSize now = Canvas()->size();
  ASSERT_EQ(now, QSize(int(200 * 9.6f), int(100 * 9.6f)));
  EXPECT_EQ(scroll->horizontalScrollBar()->value(), now.width() * 400 / 1600);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), now.height() * oldV / 800);
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  QCoreApplication::processEvents();
  EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  view->GetParentFrame()->showNormal();
}

// Around the picture the view shows the main window's look: a vertical
// gradient in the "2003" look, dark grey RGB(50, 50, 50) in any other.
TEST_F(ViewToolsTest, TheBackgroundFollowsTheMainWindowsLook) {
  struct Row {
    int skin;
    bool gradient;
  };
  for (const Row& r : {Row{32770, true}, Row{32769, false}, Row{32770, true}}) {
    SCOPED_TRACE(r.skin);
    host.skin = r.skin;
    doc->UpdateAllViews(nullptr, 0);
    QWidget* around = scroll->viewport();
    const QImage shown = around->grab().toImage();
    const QColor top = shown.pixelColor(2, 2), bottom = shown.pixelColor(2, shown.height() - 3);
    if (r.gradient) {
      EXPECT_NE(top, bottom);
    } else {
      EXPECT_EQ(top, QColor(50, 50, 50));
      EXPECT_EQ(bottom, QColor(50, 50, 50));
    }
  }
}

TEST_F(ViewToolsTest, ZoomClicksGoThroughTheCommandsAndTheirEnableRule) {
  doc->SetToolMode(TOOL_ZOOM);
  Click({50, 50});
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.0f);  // queued
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.5f);
  Click({50, 50}, Qt::RightButton);
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.0f);
  EXPECT_FALSE(MenuShown());

  // A pending transparency click takes the click instead.
  doc->SetPickTransparency(true);
  Click({50, 50}, Qt::RightButton);
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.0f);

  // Stretched, zooming is disabled.
  doc->SetPickTransparency(false);
  SetStretch(true);
  Click({50, 50});
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.0f);
}

TEST_F(ViewToolsTest, ATransparencyClickTakesThePixelsColour) {
  doc->SetPickTransparency(true);
  Click({50, 20});
  EXPECT_FALSE(doc->GetPickTransparency());
  const RGBQUAD want = photo.GetPixelColor(50, 79, false);
  const RGBQUAD got = doc->GetImage()->GetTransColor();
  EXPECT_EQ(std::tie(got.rgbRed, got.rgbGreen, got.rgbBlue), std::tie(want.rgbRed, want.rgbGreen, want.rgbBlue));
  EXPECT_EQ(doc->GetUndoLevel(), 1);
}

TEST_F(ViewToolsTest, ATextClickDrawsTheTextOnceAndLeavesNoTool) {
  host.text.text = "Hi";
  host.text.height = 30;
  host.text.foreColor = RGB(255, 0, 0);
  host.text.opaque = 0;
  doc->SetToolMode(TOOL_TEXT);
  Click({40, 30});
  EXPECT_EQ(doc->GetToolMode(), TOOL_NONE);
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  const CxImage& out = *doc->GetImage();
  int red = 0, movedOutside = 0;
  for (long y = 0; y < 100; ++y)
    for (long x = 0; x < 200; ++x) {
      const RGBQUAD now = out.GetPixelColor(x, 99 - y, false), was = photo.GetPixelColor(x, 99 - y, false);
      const bool changed = now.rgbRed != was.rgbRed || now.rgbGreen != was.rgbGreen || now.rgbBlue != was.rgbBlue;
      if (now.rgbRed == 255 && now.rgbGreen == 0 && now.rgbBlue == 0 && x >= 40 && y >= 30) ++red;
      if (changed && (x < 39 || y < 30 || y > 65 || x > 90)) ++movedOutside;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(movedOutside, 0);
  // The view shows the new pixels.
  const QImage shown = Shown(view);
  int redShown = 0;
  for (int y = 30; y < 70; ++y)
    for (int x = 40; x < 100; ++x) redShown += shown.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_EQ(redShown, red);

  // One-shot: the next click draws nothing.
  const CxImage before(out);
  Click({100, 50});
  EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
  EXPECT_EQ(doc->GetUndoLevel(), 1);
}

TEST_F(ViewToolsTest, MoveModePansALargePhotoWhenNoLayerIsSelected) {
  SetZoom(2.88f);  // 576 x 288 in 400 x 300: scrolls sideways
  ASSERT_GT(scroll->horizontalScrollBar()->maximum(), 100);
  ASSERT_EQ(doc->GetToolMode(), TOOL_MOVE);
  Mouse(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, {250, 100}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(scroll->horizontalScrollBar()->value(), 50);
  EXPECT_EQ(Canvas()->cursor().shape(), Qt::SizeAllCursor);
  // The canvas moved under the mouse: the same screen point is now canvas x 290.
  Mouse(QEvent::MouseMove, {290, 100}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(scroll->horizontalScrollBar()->value(), 60);
  Mouse(QEvent::MouseButtonRelease, {290, 100}, Qt::LeftButton, Qt::NoButton);

  // Dragging a layer moves the layer, not the photo.
  CxImage hair = Gradient(60, 40);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 120, 90, 1.0});
  const QRectF placed = view->GetHairLayer()->GetRect();
  const QPoint middle = At(placed.center().toPoint());
  Mouse(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  ASSERT_NE(view->GetEditor().GetSelectedObject(), nullptr);
  Mouse(QEvent::MouseMove, middle - QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, middle - QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(scroll->horizontalScrollBar()->value(), 60);
  EXPECT_LT(view->GetHairLayer()->GetRect().left(), placed.left() - 5);
}

// ------------------------------------------------------------ status, menu, keys

TEST_F(ViewToolsTest, TheStatusTextNamesThePixelUnderTheMouse) {
  Mouse(QEvent::MouseMove, {50, 20}, Qt::NoButton, Qt::NoButton);
  const RGBQUAD c = photo.GetPixelColor(50, 79, false);  // rows of the picture run from the bottom
  EXPECT_EQ(host.panes[0], QString::asprintf("x: 50 y: 20  idx: 0  RGBA: (%d, %d, %d, 255)", c.rgbRed, c.rgbGreen,
                                             c.rgbBlue));
  // The mouse leaves the picture: the readout goes.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(Canvas(), &leave);
  EXPECT_EQ(host.panes[0], QStringLiteral(" "));
  // Stretched, the canvas is wider than the photo: beside it the text is blank.
  Mouse(QEvent::MouseMove, {50, 20}, Qt::NoButton, Qt::NoButton);
  SetStretch(true);
  ASSERT_GT(view->GetPhotoRect().top(), 10);
  Mouse(QEvent::MouseMove, {200, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(host.panes[0], QStringLiteral(" "));
}

// The fourth number is the pixel's alpha: the alpha channel's value, the
// palette's own alpha when it carries one, and opaque (255) otherwise.
TEST_F(ViewToolsTest, TheStatusAlphaIsTheChannelsOrOpaque) {
  struct Case {
    const char* name;
    void (*prepare)(CxImage&);
    int alpha;
  };
  const Case cases[] = {
      {"true colour, no alpha", [](CxImage&) {}, 255},
      {"alpha channel", [](CxImage& p) {
         p.AlphaCreate();
         p.AlphaSet(50, 79, 77);
       }, 77},
      {"alpha channel, transparent pixel", [](CxImage& p) {
         p.AlphaCreate();
         p.AlphaSet(50, 79, 0);
       }, 0},
      {"palette, no alpha", [](CxImage& p) { p.DecreaseBpp(8, false); }, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(*doc->GetImage());
    host.panes.clear();
    Mouse(QEvent::MouseMove, {50, 20}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(host.panes[0].endsWith(QString::asprintf(", %d)", c.alpha))) << host.panes[0].toStdString();
    *doc->GetImage() = photo;
  }
}

TEST_F(ViewToolsTest, MouseMovesAreIgnoredWhileACommandRuns) {
  g_release = false;
  CProcessDoc::RegisterImageCommand(kHeldCommand, [](CxImage&, const std::array<int, 5>&) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_release && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(doc->StartImageCommand(kHeldCommand));
  ASSERT_TRUE(doc->IsBusy());
  doc->SetToolMode(TOOL_SELECT);
  host.panes.clear();
  Drag({{20, 20}, {20, 20}, {80, 20}, {80, 60}});
  EXPECT_TRUE(host.panes.empty());
  EXPECT_TRUE(doc->Selection().empty());
  g_release = true;
  for (int i = 0; i < 5000 && doc->IsBusy(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(doc->IsBusy());
}

TEST_F(ViewToolsTest, ARightClickOpensTheContextMenuWithTheCommandsState) {
  doc->SetToolMode(TOOL_SELECT);
  Click({50, 50}, Qt::RightButton);
  ASSERT_TRUE(MenuShown());
  std::map<UINT, QAction*> actions;
  for (QAction* a : view->GetContextMenu()->actions())
    if (!a->isSeparator()) actions[a->data().toUInt()] = a;
  ASSERT_TRUE(actions.count(ID_VIEW_ZOOMIN));
  EXPECT_TRUE(actions[ID_VIEW_ZOOMIN]->isEnabled());
  EXPECT_FALSE(actions[ID_EDIT_UNDO]->isEnabled());  // nothing to undo
  EXPECT_EQ(actions[ID_EDIT_UNDO]->text(), QStringLiteral("Undo (0)\tCtrl+Z"));  // as its update handler words it
  EXPECT_TRUE(actions[ID_TOOL_SELECT]->isChecked());
  // Red-eye removal works on the polygon, so the menu offers it.
  EXPECT_TRUE(actions.count(ID_REDEYE_REMOVE));
  actions[ID_VIEW_ZOOMIN]->trigger();
  view->GetContextMenu()->hide();
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.5f);
}

TEST_F(ViewToolsTest, KeysReachTheLayersInEveryModeAndPageKeysOpenTheNeighbouringFiles) {
  CxImage hair = Gradient(30, 30);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 75, 75, 1.0});
  CDiagramImage* layer = view->GetHairLayer();
  ASSERT_NE(layer, nullptr);
  view->GetEditor().SelectObject(layer->GetId());
  const QRectF placed = layer->GetRect();
  doc->SetToolMode(TOOL_SELECT);
  Key(QEvent::KeyPress, Qt::Key_Right);
  EXPECT_EQ(layer->GetRect(), placed.translated(1, 0));
  // So does a double click: it selects the layer under it.
  view->GetEditor().UnselectAll();
  const QPoint middle = At(layer->GetRect().center().toPoint());
  Mouse(QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->GetEditor().GetSelectedObject(), layer);
  EXPECT_EQ(layer->GetRect(), placed.translated(1, 0));

  QTemporaryDir dir;
  CxImage next = Gradient(30, 20);
  const QString path = dir.filePath(QStringLiteral("next.bmp"));
  ASSERT_TRUE(next.Save(path.toStdString(), CXIMAGE_TYPE_BMP));
  OneFileBrowser browser;
  browser.next = path;
  doc->SetPathName(dir.filePath(QStringLiteral("photo.bmp")), false);  // the window's own file
  doc->SetBrowser(&browser);
  Key(QEvent::KeyPress, Qt::Key_PageDown);
  EXPECT_EQ(doc->GetImage()->GetWidth(), 200u);  // on the release
  prompts.push(pel::PromptAnswer{pel::IDNO});    // the changed design is not kept
  Key(QEvent::KeyRelease, Qt::Key_PageDown);
  EXPECT_EQ(doc->GetImage()->GetWidth(), 30u);
  Key(QEvent::KeyRelease, Qt::Key_PageUp);  // no previous file: nothing changes
  EXPECT_EQ(doc->GetImage()->GetWidth(), 30u);
  doc->SetBrowser(nullptr);
}

}  // namespace
