// The design view under long runs of random input: mouse and keys in every
// tool mode, zoom and stretch, undo and redo, hairstyles with odd placements,
// tints, cut to layer, red eye, worker commands and window sizes, with the
// view's invariants checked after every step. Seeds are fixed, so a failing
// run repeats (up to the steps made while a worker command runs, whose end
// depends on timing); the last steps are printed with the failure.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/DesignHost.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <thread>

using namespace wstest;

namespace {

// Hands the text tool a short text, so that its clicks draw.
struct TextHost : CDesignHost {
  CxImage::tagCxTextInfo GetTextInfo() const override {
    CxImage::tagCxTextInfo info;
    info.text = "Ab";
    info.height = 12;
    return info;
  }
};

constexpr UINT kWorkerCommands[] = {ID_IMAGE_MIRROR,   ID_IMAGE_FLIP,   ID_IMAGE_NEGATIVE, ID_IMAGE_GRAYSCALE,
                                    ID_IMAGE_LIGHTEN,  ID_IMAGE_DARKEN, ID_IMAGE_CONTRAST, ID_IMAGE_ROTATEL,
                                    ID_IMAGE_ROTATER};
constexpr int kKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,       Qt::Key_Down,
                         Qt::Key_Escape, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Delete};
// Placement coordinates: ordinary ones, zero, negative, huge and the int extremes.
constexpr int kPlacementValues[] = {0, 1, 10, 40, 90, 150, 300, -5, -400, 5000, 100000, INT_MAX, INT_MIN};

class RandomInput {
public:
  RandomInput(unsigned seed, CProcessDoc* doc, CHairRetrieveView* view) : m_rng(seed), m_doc(doc), m_view(view) {}

  // One random step; its description is kept for the failure message.
  void Step() {
    switch (Pick(16)) {
      case 0: case 1: case 2: case 3: Mouse(); break;
      case 4: Key(); break;
      case 5: ToolMode(); break;
      case 6: Zoom(); break;
      case 7: Run(Pick(2) ? ID_EDIT_UNDO : ID_EDIT_REDO, "undo/redo"); break;
      case 8: Hair(); break;
      case 9: Tint(); break;
      case 10: Run(ID_EDIT_CUT, "cut to layer"); break;
      case 11: Run(ID_REDEYE_REMOVE, "red eye"); break;
      case 12: Worker(); break;
      case 13: Resize(); break;
      case 14: Layer(); break;
      default: Render(); break;
    }
    QCoreApplication::processEvents();
    // A command's end is told to the view by a queued call, made as the
    // runner stops being busy: it arrives before the checks of an idle view.
    if (!m_doc->IsBusy()) QCoreApplication::sendPostedEvents();
  }

  // The invariants of an idle view; empty when they hold, else what broke.
  std::string Check() {
    std::ostringstream broken;
    if (m_doc->IsBusy()) return {};
    const CxImage* photo = m_doc->GetImage();
    const QSize size = photo && photo->IsValid() ? QSize(int(photo->GetWidth()), int(photo->GetHeight())) : QSize();
    if (size.isValid()) {
      if (m_view->GetPhotoSize() != size) broken << "drawn picture is not the photo's size; ";
      CxImage rendered;
      if (!m_view->RenderToImage(rendered)) broken << "no rendering of a present photo; ";
      else if (QSize(int(rendered.GetWidth()), int(rendered.GetHeight())) != size) broken << "rendering's size; ";
      const QRect tracker = m_view->GetTrackerRect();
      if (!tracker.isEmpty() && !QRect(QPoint(0, 0), size).contains(tracker)) broken << "tracker outside the photo; ";
    }
    CChartEditor& editor = m_view->GetEditor();
    if (CGelChartEntity* selected = editor.GetSelectedObject(); selected && !InEditor(selected))
      broken << "selected object is not in the editor; ";
    if (CDiagramImage* hair = m_view->GetHairLayer(); hair && !InEditor(hair)) broken << "hair layer not in the editor; ";
    if (m_doc->GetUndoLevel() < 0 || m_doc->GetUndoLevel() > CProcessDoc::kUndoSlots) broken << "undo level; ";
    if (m_doc->Selection().size() > 7999) broken << "selection polygon of " << m_doc->Selection().size() << " points; ";
    return broken.str();
  }

  std::string History() const {
    std::string out;
    for (const std::string& s : m_history) out += "  " + s + "\n";
    return out;
  }

private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
  void Note(const std::string& s) {
    m_history.push_back(m_doc->IsBusy() ? s + " [a command runs]" : s);
    if (m_history.size() > 25) m_history.pop_front();
  }
  bool InEditor(const CGelChartEntity* entity) const {
    CChartEditor& editor = m_view->GetEditor();
    for (int i = 0; i < editor.GetObjectCount(); ++i)
      if (editor.GetObjectA(i) == entity) return true;
    return false;
  }
  QWidget* Canvas() const { return m_view->GetCanvas(); }

  // A canvas point: mostly on the photo, sometimes far outside or negative.
  QPoint Point() {
    const QSize c = Canvas()->size();
    switch (Pick(5)) {
      case 0: return {Between(-3000, 3000), Between(-3000, 3000)};
      case 1: return {Between(-20, c.width() + 20), Between(-20, c.height() + 20)};
      default: return {Between(0, std::max(0, c.width() - 1)), Between(0, std::max(0, c.height() - 1))};
    }
  }

  void Mouse() {
    static constexpr QEvent::Type kTypes[] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseMove,
                                              QEvent::MouseMove, QEvent::MouseButtonRelease,
                                              QEvent::MouseButtonDblClick};
    static constexpr Qt::MouseButton kButtons[] = {Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    const QEvent::Type type = kTypes[Pick(6)];
    const Qt::MouseButton button = kButtons[Pick(4)];
    Qt::KeyboardModifiers mods;
    if (Pick(4) == 0) mods |= Qt::ShiftModifier;
    if (Pick(4) == 0) mods |= Qt::ControlModifier;
    // Moves carry the buttons held; presses and releases their own button.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) m_held |= button;
    if (type == QEvent::MouseButtonRelease) m_held &= ~button;
    const Qt::MouseButton eventButton = type == QEvent::MouseMove ? Qt::NoButton : button;
    const int moves = type == QEvent::MouseMove ? Between(1, 6) : 1;
    for (int i = 0; i < moves; ++i) {
      const QPoint at = Point();
      std::ostringstream s;
      s << "mouse type " << int(type) << " button " << int(eventButton) << " held " << int(m_held) << " mods "
        << int(mods) << " at " << at.x() << "," << at.y() << " mode " << m_doc->GetToolMode();
      Note(s.str());
      QMouseEvent e(type, QPointF(at), Canvas()->mapToGlobal(QPointF(at)), eventButton, m_held, mods);
      QCoreApplication::sendEvent(Canvas(), &e);
    }
  }

  void Key() {
    const int key = kKeys[Pick(int(std::size(kKeys)))];
    const Qt::KeyboardModifiers mods = Pick(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
    Note("key " + std::to_string(key) + " mods " + std::to_string(int(mods)));
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(Canvas(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(Canvas(), &release);
  }

  void ToolMode() {
    static constexpr int kModes[] = {TOOL_MOVE, TOOL_SELECT, TOOL_ZOOM, TOOL_TEXT, TOOL_SELECT_RECT, 7};
    const int mode = kModes[Pick(int(std::size(kModes)))];
    Note("tool mode " + std::to_string(mode));
    m_doc->SetToolMode(mode);
  }

  void Zoom() {
    static constexpr UINT kZoom[] = {ID_VIEW_ZOOMIN, ID_VIEW_ZOOMOUT, ID_VIEW_NORMALSIZE, ID_VIEW_STRETCH};
    Run(kZoom[Pick(4)], "zoom");
  }

  void Run(UINT id, const char* what) {
    Note(std::string(what) + " command " + std::to_string(id));
    m_view->OnCmdMsg(id, CmdCode::Execute, nullptr);
  }

  tagHAIR_IMAGE_INFOR Placement() {
    tagHAIR_IMAGE_INFOR p;
    if (Pick(3) == 0) return p;  // empty
    auto value = [this] { return kPlacementValues[Pick(int(std::size(kPlacementValues)))]; };
    if (Pick(2)) {
      p.left = value(), p.top = value(), p.right = value(), p.bottom = value();
    } else {
      p.left = Between(-50, 150), p.top = Between(-50, 120);
      p.right = p.left + Between(-20, 200), p.bottom = p.top + Between(-20, 200);
    }
    return p;
  }

  void Hair() {
    CxImage hair = HairPicture(DWORD(Between(5, 60)), DWORD(Between(5, 60)));
    if (Pick(3) == 0) {
      Note("hair without placement");
      m_view->SetHairImage(&hair);
      return;
    }
    const tagHAIR_IMAGE_INFOR p = Placement();
    Note("hair at " + std::to_string(p.left) + "," + std::to_string(p.top) + " - " + std::to_string(p.right) + "," +
         std::to_string(p.bottom));
    m_view->SetHairImageWithPlacement(&hair, p);
  }

  void Tint() {
    const COLORREF tint = Pick(4) == 0 ? 0 : RGB(Between(0, 255), Between(0, 255), Between(0, 255));
    Note("tint " + std::to_string(tint));
    m_view->SetHairColor(tint);
  }

  void Layer() {
    CxImage picture = Gradient(DWORD(Between(1, 40)), DWORD(Between(1, 40)), BYTE(Pick(256)));
    Note("image layer");
    m_view->AddImageLayer(&picture);
  }

  // A command on the worker. It takes about half a second, so only the first
  // few of a run are waited for; after those the run goes on while it works,
  // and its end arrives among later steps (which of them depends on timing).
  void Worker() {
    const UINT id = kWorkerCommands[Pick(int(std::size(kWorkerCommands)))];
    Note("worker command " + std::to_string(id));
    m_view->OnCmdMsg(id, CmdCode::Execute, nullptr);
    if (++m_workerCommands > kWaitedCommands) return;
    // A little input while it runs; the view must leave the photo alone.
    for (int i = Pick(3); i > 0; --i) Pick(2) ? Mouse() : Key();
    WaitForWorker();
  }

public:
  static constexpr int kWaitedCommands = 2;

  void WaitForWorker() {
    QElapsedTimer clock;
    clock.start();
    while (m_doc->IsBusy() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(m_doc->IsBusy()) << "the command did not end";
    QCoreApplication::processEvents();  // its done, queued
  }

private:
  void Resize() {
    QWidget* frame = m_view->GetParentFrame();
    const QSize size = Pick(3) == 0 ? QSize(Between(0, 40), Between(0, 40)) : QSize(Between(40, 700), Between(40, 600));
    Note("frame size " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    frame->resize(size);
  }

  void Render() {
    Note("render");
    CxImage out;
    m_view->RenderToImage(out);
  }

  std::mt19937 m_rng;
  CProcessDoc* m_doc;
  CHairRetrieveView* m_view;
  Qt::MouseButtons m_held;
  int m_workerCommands = 0;
  std::deque<std::string> m_history;
};

struct RandomRun {
  unsigned seed;
  int steps;
  int width, height;  // the photo
};

class ViewRandomInputTest : public DesignViewTest, public ::testing::WithParamInterface<RandomRun> {
protected:
  void SetUp() override {
    pel::setDesignHost(&host);
    DesignViewTest::SetUp();
  }
  void TearDown() override {
    DesignViewTest::TearDown();
    pel::setDesignHost(nullptr);
  }
  TextHost host;
};

TEST_P(ViewRandomInputTest, InvariantsHoldAfterEveryStep) {
  const RandomRun run = GetParam();
  ASSERT_TRUE(doc->SetImage(std::make_unique<CxImage>(Gradient(DWORD(run.width), DWORD(run.height)))));
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  view->GetParentFrame()->show();
  QCoreApplication::processEvents();

  RandomInput input(run.seed, doc, view);
  for (int step = 0; step < run.steps; ++step) {
    input.Step();
    if (HasFatalFailure()) FAIL() << "at step " << step << ", after:\n" << input.History();
    const std::string broken = input.Check();
    ASSERT_TRUE(broken.empty()) << "at step " << step << ": " << broken << "\nafter:\n" << input.History();
  }
  // The run ends idle, with the invariants holding.
  input.WaitForWorker();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(input.Check(), "");
}

// ------------------------------------------------ faults the random runs found

using HugeLayerTest = DesignViewTest;

// A hairstyle placement far larger than the photo (a damaged or odd library
// record) made a layer of many thousand million pixels: painting scaled the
// whole picture to it and crashed; rendering could not allocate it and left
// the hair out. The part over the photo is drawn now, on screen and rendered.
TEST_F(HugeLayerTest, AHairstylePlacedFarBeyondThePhotoIsDrawnAndRenderedOverIt) {
  struct Case {
    const char* name;
    tagHAIR_IMAGE_INFOR placement;
  };
  const Case cases[] = {
      {"100000 pixels each way", {-50000, -50000, 50000, 50000, 1.0}},
      {"the whole int range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1.0}},
      {"huge and lopsided", {-300000, -20000, 700000, 90000, 1.0}},
  };
  view->GetParentFrame()->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage hair = HairPicture(20, 20);
    // A fresh layer each time: the first hairstyle is placed as it comes.
    while (view->GetHairLayer()) view->GetEditor().RemoveObject(view->GetEditor().GetObjectA(0)->GetId());
    view->SetHairImageWithPlacement(&hair, c.placement);
    ASSERT_NE(view->GetHairLayer(), nullptr);

    const QImage drawn = view->GetCanvas()->grab().toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(80, 60), QColor(kHair.rgbRed, kHair.rgbGreen, kHair.rgbBlue));

    CxImage rendered;
    ASSERT_TRUE(view->RenderToImage(rendered));
    ASSERT_EQ(rendered.GetWidth(), 160u);
    ASSERT_EQ(rendered.GetHeight(), 120u);
    EXPECT_TRUE(Same(TopDown(rendered, 80, 60), kHair));
  }
}

// A hairstyle replacing another is placed relative to the old placement; with
// numbers at the ends of int's range the differences overflowed and the hair
// landed far off the photo.
TEST_F(HugeLayerTest, AReplacingHairstyleWithPlacementsAtTheEndsOfIntLandsWhereItShould) {
  CxImage hair = HairPicture(20, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{24, 24, 124, 124, 1.0});
  ASSERT_NE(view->GetHairLayer(), nullptr);
  const QRectF first = view->GetHairLayer()->GetRect();
  ASSERT_EQ(first, QRectF(QPointF(16, 16), QPointF(83, 83)));

  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1.0});
  // Moved and scaled as the old layer was: 0.67 of the placement, from 16.
  const double scale = first.width() / 100.0;
  const QRectF now = view->GetHairLayer()->GetRect();
  EXPECT_NEAR(now.left(), (double(INT_MIN) - 24) * scale + 16, 2.0);  // rounded towards zero
  EXPECT_NEAR(now.width(), (double(INT_MAX) - INT_MIN) * scale, 2.0);

  CxImage rendered;
  ASSERT_TRUE(view->RenderToImage(rendered));
  EXPECT_TRUE(Same(TopDown(rendered, 80, 60), kHair));
}

// A zoom while a command holds the picture: the shrunk photo of the new size
// cannot be made from the picture, and giving back a lock the view never got
// threw out of the paint (a crash of the program).
using HeldPictureTest = DesignViewTest;
constexpr UINT kPictureHoldingCommand = 40111;
std::atomic<bool> g_pictureHeld{false}, g_pictureReleased{false};

TEST_F(HeldPictureTest, AZoomWhileACommandHoldsThePictureIsDrawnWithoutIt) {
  view->GetParentFrame()->show();
  doc->SetZoom(0.5f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);  // shown shrunk, from the picture
  ASSERT_FALSE(view->GetCanvas()->grab().isNull());
  g_pictureHeld = false;
  g_pictureReleased = false;
  CProcessDoc::RegisterImageCommand(kPictureHoldingCommand, [](CxImage&, const std::array<int, 5>&) {
    g_pictureHeld = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_pictureReleased && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(doc->StartImageCommand(kPictureHoldingCommand));
  for (int i = 0; i < 20000 && !g_pictureHeld; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_pictureHeld);  // the worker holds the picture's lock now
  for (const float zoom : {0.25f, 0.4f}) {
    SCOPED_TRACE(zoom);
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, 0);
    EXPECT_FALSE(view->GetCanvas()->grab().isNull());
  }
  g_pictureReleased = true;
  QElapsedTimer waited;
  waited.start();
  while (doc->IsBusy() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(doc->IsBusy());
  // Once the command is done the photo is drawn at the new size again.
  const QImage drawn = view->GetCanvas()->grab().toImage();
  EXPECT_FALSE(drawn.isNull());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ViewRandomInputTest,
                         ::testing::Values(RandomRun{1, 1200, 160, 120}, RandomRun{7, 1200, 90, 200},
                                           RandomRun{42, 1000, 33, 17}, RandomRun{2024, 1000, 300, 240}));

}  // namespace
