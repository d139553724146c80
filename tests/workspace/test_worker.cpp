// The image-command worker: progress and done signals, the busy gate, the
// lock the view never waits on, and stopping when the window closes.
// Runs under ThreadSanitizer as well (its own program).
#include "workspace/document/ImageCommandRunner.h"
#include "framework/ScriptedPrompts.h"
#include "tests/WaitRescue.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/operations/ImageCommands.h"
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace wstest;

namespace {

constexpr UINT kQuickCommand = 40001;
constexpr UINT kStepCommand = 40002;
constexpr UINT kHeldCommand = 40003;

// Held commands run until released or asked to stop.
std::atomic<bool> g_release{false};
std::atomic<bool> g_sawEscape{false};
std::atomic<bool> g_started{false};
std::atomic<bool> g_finished{false};

void RegisterTestCommands() {
  CProcessDoc::RegisterImageCommand(kQuickCommand, [](CxImage& im, const std::array<int, 5>&) { im.Negative(); });
  CProcessDoc::RegisterImageCommand(kStepCommand, [](CxImage& im, const std::array<int, 5>&) {
    for (long p = 10; p < 100; p += 15) {
      im.SetProgress(p);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    im.Negative();
  });
  CProcessDoc::RegisterImageCommand(kHeldCommand, [](CxImage& im, const std::array<int, 5>&) {
    g_started = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_release && std::chrono::steady_clock::now() < limit) {
      if (im.GetEscape()) {
        g_sawEscape = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    im.Negative();
    g_finished = true;
  });
}

class WorkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestCommands();
    pel::setPrompts(&prompts);
    g_release = false;
    g_sawEscape = false;
    g_started = false;
    g_finished = false;
    doc = design.NewWith(Gradient(64, 48));
    ASSERT_NE(doc, nullptr);
  }
  void TearDown() override {
    g_release = true;
    pel::setPrompts(nullptr);
  }

  bool Enabled(UINT id) {
    CCmdUI ui(id);
    doc->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.IsEnabled();
  }
  // Runs the event loop until done (or the timeout).
  bool WaitDone(int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (doc->IsBusy() && t.elapsed() < ms) QTest::qWait(5);
    return !doc->IsBusy();
  }

  pel::ScriptedPrompts prompts;
  DesignTemplate design;
  CProcessDoc* doc = nullptr;
};

// A command that ends within the first period: progress with the value read
// before the period (0), then 100, then done at least 111 ms later; busy until done.
TEST_F(WorkerTest, QuickCommandGivesProgressThenDoneAfterThePause) {
  std::vector<int> values;
  std::vector<bool> busyAtProgress;
  qint64 at100 = -1, atDone = -1;
  QElapsedTimer clock;
  QObject receiver;
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processProgress, &receiver, [&](int p) {
    values.push_back(p);
    busyAtProgress.push_back(doc->IsBusy());
    if (p == 100) at100 = clock.elapsed();
  });
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processDone, &receiver, [&] {
    atDone = clock.elapsed();
    EXPECT_TRUE(doc->IsBusy());  // until the command's finishing has run, just after
  });
  clock.start();
  ASSERT_TRUE(doc->StartImageCommand(kQuickCommand));
  ASSERT_TRUE(WaitDone());
  // {0, 100} when the operation ends within the first period (a loaded
  // machine may add more 0s first: the value read before each period).
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 100);
  EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1);
  EXPECT_EQ(std::count(busyAtProgress.begin(), busyAtProgress.end(), false), 0);
  ASSERT_GE(at100, 0);
  // The pause's timer is a coarse one, which may fire up to 5% early, and the
  // clock counts whole milliseconds.
  EXPECT_GE(atDone - at100, CImageCommandRunner::kDonePauseMs * 95 / 100 - 1);
}

TEST_F(WorkerTest, ProgressValuesNeverDecreaseAndEndAt100) {
  std::vector<int> values;
  QObject receiver;
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processProgress, &receiver,
                   [&](int p) { values.push_back(p); });
  ASSERT_TRUE(doc->StartImageCommand(kStepCommand));
  ASSERT_TRUE(WaitDone());
  ASSERT_GE(values.size(), 3u);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.back(), 100);
}

// The second command waits for the first one's done, not only for its operation.
TEST_F(WorkerTest, SecondCommandCannotStartBeforeTheFirstsProgressEnded) {
  ASSERT_TRUE(doc->StartImageCommand(kQuickCommand));
  // The operation itself is over long before the first progress period ends.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (doc->GetImage()->GetProgress() < 100 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(doc->IsBusy());
  EXPECT_FALSE(doc->StartImageCommand(kQuickCommand));
  EXPECT_EQ(doc->GetUndoLevel(), 1);  // the refused command took no snapshot
  ASSERT_TRUE(WaitDone());
  EXPECT_TRUE(doc->StartImageCommand(kQuickCommand));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(doc->GetUndoLevel(), 2);
}

// A paint drag on the design view while a command runs paints nothing and
// leaves no undo step: the photo belongs to the worker.
TEST_F(WorkerTest, PaintStrokesAreRefusedWhileACommandRuns) {
  auto* view = dynamic_cast<CProcessView*>(doc->GetViews().front());
  ASSERT_NE(view, nullptr);
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  doc->SetToolMode(TOOL_PENCIL);
  const CxImage before(*doc->GetImage());
  ASSERT_TRUE(doc->StartImageCommand(kHeldCommand));
  QWidget* canvas = view->GetCanvas();
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(canvas, QPoint(30, 20));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  EXPECT_FALSE(doc->IsToolStroke());
  g_release = true;
  ASSERT_TRUE(WaitDone());
  // Only the command's own change and its one undo step.
  CxImage negative(before);
  negative.Negative();
  EXPECT_TRUE(SamePixels(*doc->GetImage(), negative));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 1);
}

TEST_F(WorkerTest, EveryPhotoCommandIsDisabledWhileACommandRuns) {
  doc->OnCmdMsg(ID_TOOL_SELECT, CmdCode::Execute, nullptr);
  ASSERT_TRUE(doc->StartImageCommand(kHeldCommand));
  doc->SetZoom(2.0f);
  for (UINT id : {UINT(ID_FILE_SAVE_AS), UINT(ID_EDIT_COPY), UINT(ID_EDIT_UNDO), UINT(ID_EDIT_REDO),
                  UINT(ID_IMAGE_NEGATIVE), UINT(ID_IMAGE_MIRROR), UINT(ID_TOOL_MOVE), UINT(ID_TOOL_TEXT),
                  UINT(ID_VIEW_NORMALSIZE)})
    EXPECT_FALSE(Enabled(id)) << id;
  // Original size would measure the photo: it waits too.
  doc->OnCmdMsg(ID_VIEW_NORMALSIZE, CmdCode::Execute, nullptr);
  EXPECT_EQ(doc->GetZoom(), 2.0f);
  // Strokes, Move, snapshots and saving do nothing while the worker owns the photo.
  POINT pt{1, 1};
  EXPECT_FALSE(doc->ToolMouseDown(&pt, doc->GetImage()));
  doc->OnCmdMsg(ID_TOOL_MOVE, CmdCode::Execute, nullptr);
  EXPECT_EQ(doc->GetToolMode(), TOOL_SELECT);
  EXPECT_FALSE(doc->SubmitUndo());
  EXPECT_FALSE(doc->DoSave(QStringLiteral("/nonexistent/never.png")));
  CxImage copy;
  EXPECT_FALSE(doc->CopyImageIfIdle(copy));
  g_release = true;
  ASSERT_TRUE(WaitDone());
  EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
  EXPECT_TRUE(doc->CopyImageIfIdle(copy));
}

// A command the kit refuses is taken back: no undo step, the photo as it
// was, and the kit's message.
TEST_F(WorkerTest, ARefusedCommandLeavesNoStepAndShowsTheKitsMessage) {
  const CxImage before(*doc->GetImage());
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_GAMMA, {0, 0, 0, 0, 0}));
  ASSERT_TRUE(WaitDone());
  QCoreApplication::processEvents();
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, "CxImage::Gamma : the correction must be above 0");
  // A command that works still leaves its step.
  prompts.clear();
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_GAMMA, {1500, 0, 0, 0, 0}));
  ASSERT_TRUE(WaitDone());
  QCoreApplication::processEvents();
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 1);
  EXPECT_TRUE(prompts.records().empty());
}

// The main window's idle pass asks every command's rule (and the histogram
// bar its counts) while real commands replace the photo's buffers; nothing
// the UI thread does then may touch the photo (ThreadSanitizer watches this
// program).
TEST_F(WorkerTest, TheIdlePassWhileRealCommandsRunNeverTouchesThePhoto) {
  doc->SetImage(std::make_unique<CxImage>(Gradient(900, 700)));
  auto* view = dynamic_cast<CHairRetrieveView*>(doc->GetDocView());
  ASSERT_NE(view, nullptr);
  std::vector<UINT> ids = imagecmd::WorkerCommandIds();
  for (UINT id : {UINT(ID_TOOL_TEXT), UINT(ID_VIEW_NORMALSIZE), UINT(ID_EDIT_UNDO), UINT(ID_EDIT_REDO),
                  UINT(ID_FILE_SAVE_AS), UINT(ID_EDIT_COPY), UINT(ID_IMAGE_PALETTE), UINT(ID_IMAGE_CROP),
                  UINT(ID_IMAGE_OPTIONS), UINT(ID_ALPHA_REMOVE), UINT(ID_ALPHA_STRIP), UINT(ID_IMAGE_REMOVETRANSPARENCY)})
    ids.push_back(id);
  int passes = 0, refusedWhileBusy = 0;
  QTimer idle;
  idle.setInterval(1);
  QObject::connect(&idle, &QTimer::timeout, [&] {
    ++passes;
    for (UINT id : ids) {
      CCmdUI ui(id);
      doc->OnCmdMsg(id, CmdCode::Update, &ui);
    }
    doc->UpdateHistogram();
    if (doc->IsBusy()) {
      doc->OnCmdMsg(ID_VIEW_NORMALSIZE, CmdCode::Execute, nullptr);
      doc->OnCmdMsg(ID_TOOL_TEXT, CmdCode::Execute, nullptr);
      refusedWhileBusy += view->AdjustLightAndColor(30, 0, 0, 0, 0) == 0;
    }
  });
  idle.start();
  const std::pair<UINT, std::array<int, 5>> commands[] = {{ID_IMAGE_RESAMPLE, {450, 350, 1, 0, 0}},
                                                           {ID_IMAGE_ROTATE, {33000, 1, 0, 0, 0}},
                                                           {ID_IMAGE_DECREASEBPP, {8, 1, 0, 200, 0}},
                                                           {ID_IMAGE_INCREASEBPP, {24, 0, 0, 0, 0}}};
  for (const auto& [id, params] : commands) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(doc->StartImageCommand(id, params));
    ASSERT_TRUE(WaitDone(20000));
  }
  idle.stop();
  EXPECT_GT(passes, 4);
  EXPECT_GT(refusedWhileBusy, 0);
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 4);
}

// The view keeps drawing its last picture while the worker holds the lock,
// and picks up the result when the command is done.
TEST_F(WorkerTest, ViewNeverWaitsForTheLockAndShowsTheResultWhenDone) {
  CProcessView* view = dynamic_cast<CProcessView*>(doc->GetDocView());
  ASSERT_NE(view, nullptr);
  view->OnInitialUpdate();
  const QImage before = Shown(view);
  ASSERT_FALSE(before.isNull());
  ASSERT_TRUE(doc->StartImageCommand(kHeldCommand));
  while (!g_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  view->OnUpdate(nullptr, HINT_IMAGE_CHANGED, nullptr);
  view->grab();  // paints
  // Had the view waited for the lock, it would have returned only after the
  // held command ended on its own (it is never released before this point).
  EXPECT_FALSE(g_finished);
  EXPECT_EQ(Shown(view), before);
  g_release = true;
  ASSERT_TRUE(WaitDone());
  QTest::qWait(20);  // the queued done reaches the view
  EXPECT_NE(Shown(view), before);
  EXPECT_EQ(view->GetProgress(), -1);
}

TEST_F(WorkerTest, UndoAfterAWorkerCommandRestoresThePhoto) {
  const CxImage original = *doc->GetImage();
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_NEGATIVE));
  ASSERT_TRUE(WaitDone());
  EXPECT_FALSE(SamePixels(*doc->GetImage(), original));
  doc->OnCmdMsg(ID_EDIT_UNDO, CmdCode::Execute, nullptr);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), original));
}

// Closing the window stops the command through the escape flag, waits for the
// worker, and no signal arrives afterwards.
TEST_F(WorkerTest, ClosingTheWindowStopsTheCommand) {
  int emitted = 0;
  QObject receiver;
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processProgress, &receiver, [&](int) { ++emitted; });
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processDone, &receiver, [&] { ++emitted; });
  ASSERT_TRUE(doc->StartImageCommand(kHeldCommand));
  while (!g_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  doc->OnCloseDocument();
  EXPECT_TRUE(g_sawEscape);  // ended early, not by running out
  EXPECT_FALSE(g_finished);
  EXPECT_TRUE(design.tmpl.GetDocuments().empty());
  const int before = emitted;
  QTest::qWait(600);
  EXPECT_EQ(emitted, before);
}

struct OneFileBrowser : IImageFolderBrowser {
  QString path;
  QString GetNextImagePath(const QString&) override { return path; }
  QString GetPrevImagePath(const QString&) override { return path; }
};

// Paging during a command: a picture that cannot be read changes nothing and
// the command goes on; a good one stops the command and replaces the photo.
TEST_F(WorkerTest, PagingDuringACommandStopsItOnlyForAGoodPicture) {
  QTemporaryDir dir;
  OneFileBrowser browser;
  doc->SetPathName(dir.filePath(QStringLiteral("photo.bmp")), false);  // the window's own file
  doc->SetBrowser(&browser);
  ASSERT_TRUE(doc->StartImageCommand(kHeldCommand));
  while (!g_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  browser.path = dir.filePath(QStringLiteral("missing.png"));
  EXPECT_FALSE(doc->OpenNextFile());
  EXPECT_TRUE(doc->IsBusy());
  EXPECT_FALSE(g_sawEscape);
  browser.path = dir.filePath(QStringLiteral("next.bmp"));
  ASSERT_TRUE(Gradient(9, 7).Save(browser.path.toStdString(), CXIMAGE_TYPE_BMP));
  prompts.push(pel::PromptAnswer{pel::IDNO});  // the running command's change is not kept
  EXPECT_TRUE(doc->OpenNextFile());
  EXPECT_TRUE(g_sawEscape);
  EXPECT_FALSE(doc->IsBusy());
  EXPECT_EQ(doc->GetImage()->GetWidth(), 9u);
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  EXPECT_EQ(dynamic_cast<CProcessView*>(doc->GetDocView())->GetProgress(), -1);
}

// "Save changes?" answered Yes while a command runs: the command is waited
// for and its result is what gets saved; then the window pages on (or closes).
TEST_F(WorkerTest, YesWhileACommandRunsWaitsForItAndSavesItsResult) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing the window" : "paging on");
    g_release = g_started = g_finished = g_sawEscape = false;
    CProcessDoc* d = closing ? design.NewWith(Gradient(64, 48)) : doc;
    ASSERT_NE(d, nullptr);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("kept.bmp"));
    OneFileBrowser browser;
    browser.path = dir.filePath(QStringLiteral("next.bmp"));
    ASSERT_TRUE(Gradient(9, 7).Save(browser.path.toStdString(), CXIMAGE_TYPE_BMP));
    d->SetPathName(dir.filePath(QStringLiteral("photo.bmp")), false);
    d->SetBrowser(&browser);
    CxImage expected = *d->GetImage();
    expected.Negative();
    ASSERT_TRUE(d->StartImageCommand(kHeldCommand));
    while (!g_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The command ends once the answer has been given, not before.
    QTimer::singleShot(0, [] { g_release = true; });
    prompts.push(pel::PromptAnswer{pel::IDYES});
    prompts.push(pel::PromptAnswer{pel::IDOK, saved.toStdString()});
    if (closing) {
      CMDIChildWnd* frame = d->GetFirstView()->GetParentFrame();
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(frame->close());
    } else {
      EXPECT_TRUE(d->OpenNextFile());
      EXPECT_EQ(d->GetImage()->GetWidth(), 9u);
      EXPECT_FALSE(d->IsModified());
    }
    EXPECT_TRUE(g_finished);
    EXPECT_FALSE(g_sawEscape);
    CxImage kept;
    EXPECT_TRUE(kept.Load(saved.toStdString(), CXIMAGE_TYPE_BMP) && SamePixels(kept, expected));
    prompts.clear();
  }
}

// Runs a function when an event is posted to it: a call that can be queued
// with a priority.
class PostedCall : public QObject {
public:
  explicit PostedCall(std::function<void()> fn) : m_fn(std::move(fn)) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    m_fn();
    return true;
  }

private:
  std::function<void()> m_fn;
};

// The same question asked from a queued call (a script's step, a command
// sent on) that runs with the command's finishing already queued behind it:
// the wait gets that finishing and the command's result is saved.
TEST_F(WorkerTest, YesAskedFromAQueuedCallGetsTheFinishingQueuedBehindIt) {
  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("kept.bmp"));
  CxImage expected = *doc->GetImage();
  expected.Negative();
  bool asked = false, kept = false, finishingQueued = false;
  PostedCall ask([&] {
    // The runner is done, so the finishing is queued; the document is busy until it ran.
    finishingQueued = !doc->GetRunner().IsBusy() && doc->IsBusy();
    prompts.push(pel::PromptAnswer{pel::IDYES});
    prompts.push(pel::PromptAnswer{pel::IDOK, saved.toStdString()});
    kept = doc->SaveModified();
    asked = true;
  });
  // Queued at the done, ahead of the finishing the document queued there.
  QObject receiver;
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processDone, &receiver,
                   [&] { QCoreApplication::postEvent(&ask, new QEvent(QEvent::User), Qt::HighEventPriority); });
  testwait::Rescue rescue;
  // The window is in front already, as the one a user works in.
  doc->BringToFront();
  QCoreApplication::processEvents();
  ASSERT_TRUE(doc->StartImageCommand(kQuickCommand));
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 60000));
  EXPECT_TRUE(finishingQueued);
  EXPECT_FALSE(rescue.Needed()) << "the question's wait missed the finishing";
  EXPECT_TRUE(kept);
  EXPECT_FALSE(doc->IsBusy());
  CxImage stored;
  EXPECT_TRUE(stored.Load(saved.toStdString(), CXIMAGE_TYPE_BMP) && SamePixels(stored, expected));
}

QRectF Box(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// While a command runs no layer step is taken (a hairstyle tried on, a tint,
// a new layer, a layer turn): the command's finishing finds the layers and
// the undo order it left, so a resample scales the hairstyle that was on.
TEST_F(WorkerTest, LayerStepsAreRefusedWhileACommandRuns) {
  auto* view = dynamic_cast<CHairRetrieveView*>(doc->GetDocView());
  ASSERT_NE(view, nullptr);
  CxImage hair = HairPicture(40, 20), other = HairPicture(30, 30);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  ASSERT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
  const COLORREF tint = view->GetHairLayer()->GetTint();
  const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
  // The worker waits for the lock, so the command is sure to run meanwhile.
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::yield();
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_RESAMPLE, {128, 96, 1, 0, 0}));
  // The try-on says it did not happen, so the hair list stays with the hairstyle worn.
  EXPECT_FALSE(view->SetHairImageWithPlacement(&other, tagHAIR_IMAGE_INFOR{0, 0, 60, 60, 1.0}));
  EXPECT_FALSE(view->SetHairImage(&other));
  view->SetHairColor(RGB(200, 40, 40));
  view->AddImageLayer(&other);
  bool turned = false;
  view->TransformHairLayer([&](CxImage& layer) { return turned = layer.Mirror(); });
  release = true;
  holder.join();
  ASSERT_TRUE(WaitDone(20000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(turned);
  EXPECT_EQ(doc->GetImage()->GetWidth(), 128u);
  EXPECT_EQ(view->GetEditor().GetObjectCount(), 1);
  EXPECT_EQ(view->GetHairLayer()->GetSourceImage()->GetWidth(), 40u);
  EXPECT_EQ(view->GetHairLayer()->GetTint(), tint);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(40, 40, 120, 80));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 1);
  // Once it is finished, the same steps are taken again.
  view->SetHairColor(RGB(200, 40, 40));
  EXPECT_EQ(view->GetHairLayer()->GetTint(), RGB(200, 40, 40));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 2);
}

// A command's done and its finishing are one step: a command asked for in
// between (here from the done signal itself, the gap opened on purpose) is
// refused, so the first command's finishing always runs: a resample scales
// the hairstyle, a refused command is taken back with its message.
TEST_F(WorkerTest, NoCommandStartsBetweenADoneAndItsFinishing) {
  auto* view = dynamic_cast<CHairRetrieveView*>(doc->GetDocView());
  ASSERT_NE(view, nullptr);
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{30, 30, 90, 60, 1.0});
  const long steps = doc->GetActionManager().GetStackSize(CActionManager::UndoStack);
  int dones = 0;
  bool secondStarted = false, busyAtDone = false;
  QObject receiver;
  QObject::connect(&doc->GetRunner(), &CImageCommandRunner::processDone, &receiver, [&] {
    if (dones++ != 0) return;
    busyAtDone = doc->IsBusy();
    secondStarted = doc->StartImageCommand(ID_IMAGE_RESAMPLE, {64, 48, 1, 0, 0});
  });
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_RESAMPLE, {128, 96, 1, 0, 0}));
  ASSERT_TRUE(WaitDone(20000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(busyAtDone);
  EXPECT_FALSE(secondStarted);
  EXPECT_EQ(doc->GetImage()->GetWidth(), 128u);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(40, 40, 120, 80));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 1);

  // A command the kit refuses, with another asked for at its done.
  dones = 0;
  const CxImage before(*doc->GetImage());
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_GAMMA, {0, 0, 0, 0, 0}));
  ASSERT_TRUE(WaitDone(20000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(secondStarted);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 1);
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, "CxImage::Gamma : the correction must be above 0");

  // After the finishing a command starts as usual.
  dones = 1;
  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_RESAMPLE, {64, 48, 1, 0, 0}));
  ASSERT_TRUE(WaitDone(20000));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->GetHairLayer()->GetRect(), Box(20, 20, 60, 40));
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), steps + 2);
}

// A stop that comes before the worker has begun is not lost: the operation never runs.
TEST(CommandRunner, StopRightAfterStartIsNotLost) {
  std::mutex lock;
  CImageCommandRunner runner(lock);
  CxImage photo = Gradient(4, 4);
  std::atomic<bool> ran{false};
  std::atomic<bool> held{false};
  std::thread holder([&] {  // keeps the worker from beginning until the stop was asked
    std::lock_guard<std::mutex> hold(lock);
    held = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!photo.GetEscape() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  ASSERT_TRUE(runner.Start(&photo, [&](CxImage&) { ran = true; }));
  runner.Stop();
  holder.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(runner.IsBusy());
  EXPECT_EQ(photo.GetEscape(), 0);  // ready for the next command
}

}  // namespace
