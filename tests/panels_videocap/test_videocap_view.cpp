// The video-capture window against a component that records its calls.
#include "panels/videocap/VideoCapView.h"

#include "common/Resource.h"
#include "framework/ScriptedPrompts.h"
#include "media/WindowHandle.h"
#include "strovik/Strovik.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the capture component. Most methods append their name, and the arguments the tests
// care about, to calls. The tests compare the whole vector, so a missing, extra or reordered call
// fails. The two queries IsHaveVideoDevice and GetVideoSize answer without logging, because the
// view's own polling would otherwise blur those comparisons. The result fields make single calls
// fail on demand.
class FakeCapture : public IVideoCapture {
public:
  std::vector<std::string> calls;
  int devices = 1;
  int videoWidth = 352, videoHeight = 288;
  HRESULT recordResult = S_OK;
  HRESULT startResult = S_OK;
  HWND lastWindow = 0;
  bool writeBmp = true;
  // Starts at 1, the reference the fixture's factory lambda hands to the view. The view's release
  // should bring it to 0.
  ULONG refs = 1;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes at 0: the object is a plain member of the fixture, not a heap
  // object.
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const char**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  // Records the call before returning hr, so a call that is made to fail still shows up in the
  // log.
  HRESULT Log(std::string call, HRESULT hr = S_OK) {
    calls.push_back(std::move(call));
    return hr;
  }
  HRESULT StartCapture() override { return Log("StartCapture"); }
  HRESULT StartRecord() override { return Log("StartRecord"); }
  HRESULT EndRecord() override { return Log("EndRecord"); }
  HRESULT Stop() override { return Log("Stop"); }
  HRESULT Run() override { return Log("Run"); }
  HRESULT AddLabel(char* label, LONG seconds) override {
    return Log("AddLabel " + std::string(label) + " " + std::to_string(seconds));
  }
  HRESULT DisplayControl() override { return Log("DisplayControl"); }
  HRESULT SetRecordDir(char*) override { return Log("SetRecordDir"); }
  HRESULT CreateNewRecord(unsigned char*) override { return Log("CreateNewRecord"); }
  HRESULT StartRecord2(LONG) override { return Log("StartRecord2"); }
  HRESULT IsHaveVideoDevice(int* have) override {
    *have = devices;
    return S_OK;  // asked by every update pass: not logged
  }
  // The comma expression stores 0 and then returns S_OK: the query succeeds and the answer is
  // "none".
  HRESULT IsHaveAudioDevice(int* have) override { return *have = 0, S_OK; }
  HRESULT Clear() override { return Log("Clear"); }
  HRESULT GetPlayListName(unsigned char*) override { return Log("GetPlayListName"); }
  HRESULT StartCaptureToWindow(HWND window) override {
    // Kept even when the start is set to fail. SetWnd writes the same field, so a test that wants
    // to know which call passed the window must reset it first.
    lastWindow = window;
    return Log("StartCaptureToWindow", startResult);
  }
  HRESULT SetVideoRect(int x, int y, int cx, int cy) override {
    return Log("SetVideoRect " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," +
               std::to_string(cy));
  }
  // The height comes first and the width second. Swapping them would change the expected
  // rectangles.
  HRESULT GetVideoSize(int* h, int* w) override {
    *h = videoHeight, *w = videoWidth;
    return S_OK;
  }
  HRESULT CaptureToBmp(char* name) override {
    // Puts a real two-byte file under the given name, as a capture would leave one on disk. With
    // writeBmp off the call is logged and the disk stays untouched.
    if (writeBmp) {
      QFile f(QString::fromUtf8(name));
      if (f.open(QIODevice::WriteOnly)) f.write("BM");
    }
    // Only the file name is logged. The folder is a temporary one with a different path on each
    // run, so it could not appear in an expected string.
    return Log("CaptureToBmp " + QFileInfo(QString::fromUtf8(name)).fileName().toStdString());
  }
  HRESULT RecordToFile(unsigned char* file) override {
    return Log("RecordToFile " + QFileInfo(QString::fromUtf8(reinterpret_cast<char*>(file))).fileName().toStdString(),
               recordResult);
  }
  HRESULT SetWnd(HWND window) override {
    lastWindow = window;
    return Log("SetWnd");
  }
  HRESULT DisplayFormat() override { return Log("DisplayFormat"); }
  HRESULT SetCapDevice(int device) override { return Log("SetCapDevice " + std::to_string(device)); }
};

class Host : public IVideoCapHost {
public:
  QString videoDir, dataDir;
  QStringList opened;
  QString GetVideoDir() const override { return videoDir; }
  // An empty folder means the default one. SaveDirectoryKeepsTheFolderAndFallsBackWhenEmpty relies
  // on this.
  void SetVideoDir(const QString& folder) override { videoDir = folder.isEmpty() ? defaultDir : folder; }
  QString GetDataDir() const override { return dataDir; }
  void OpenImageFile(const QString& path) override { opened << path; }
  QString defaultDir;
};

// A view whose folder dialog answers from the test.
class TestView : public CVideoCapView {
public:
  using CVideoCapView::CVideoCapView;
  bool answer = true;
  QString answerPath;
  QString shownCurrent;

protected:
  // Writes answerPath even when answer is false, so a test can show that the view ignores the path
  // of a cancelled dialog.
  bool ChooseDirectory(const QString& current, QString& path) override {
    shownCurrent = current;
    path = answerPath;
    return answer;
  }
};

// Builds one view on the fake component with a fixed size and a fixed clock, so that rectangles
// and file names can be written out in the expectations. The view keeps pointers to host and fake,
// and is therefore declared after them and destroyed before them.
class VideoViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Installed before the view exists, so that every question or message is answered from the
    // script and no real dialog can block the run.
    pel::setPrompts(&prompts);
    host.videoDir = dir.filePath("Video");
    host.defaultDir = dir.filePath("Video");
    host.dataDir = dir.filePath("Data");
    // Passes out the fake without AddRef: its initial count of 1 is the reference the view takes
    // over.
    view = std::make_unique<TestView>(&host, [this] { return static_cast<IVideoCapture*>(&fake); });
    // All rectangles in the fixture's tests follow from this size: 352x288 video fitted into
    // 300x200 gives "30,0,240,200".
    view->resize(300, 200);
    // Time stands still at 2024-05-06 07:08:09, so every file name starts as 2024_05_06_07_08_09
    // and a second file of the same kind has to take a suffix.
    view->SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
    view->OnInitialUpdate();
    // Drops whatever opening the window logged, so that each test starts from an empty log.
    fake.calls.clear();
  }
  void TearDown() override {
    // The view goes first, while the scripted prompts are still installed for anything it may show
    // as it closes.
    view.reset();
    pel::setPrompts(nullptr);
  }
  // Asks through OnCmdMsg with an update code, the same route the frame uses, so the command
  // routing is tested together with the rule.
  bool Enabled(UINT id) {
    CCmdUI ui(id);
    view->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.IsEnabled();
  }

  QTemporaryDir dir;
  pel::ScriptedPrompts prompts;
  FakeCapture fake;
  Host host;
  std::unique_ptr<TestView> view;
};

// The steps run in order on one view, and each starts in the state the previous one left. "start
// answered no", for example, needs the recording begun by "record", and the "_2" in "task start
// clip" needs its file. Moving or removing a step changes what later ones must expect.
TEST_F(VideoViewTest, CommandsAndTaskEventsMakeTheirCalls) {
  EXPECT_TRUE(view->IsTimerRunning());
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> calls;
    // What IsRecording must say after the step, not before it.
    bool recording;
  };
  const Step steps[] = {
      {"start", [&] { view->OnStartCapture(); }, {"StartCaptureToWindow", "SetVideoRect 30,0,240,200"}, false},
      {"record", [&] { view->OnCaptureToVideo(); },
       {"SetWnd", "RecordToFile 2024_05_06_07_08_09.avi", "SetVideoRect 30,0,240,200"}, true},
      {"start answered no", [&] {
         // The answer has to be queued before the call, because the question is asked and answered
         // inside OnStartCapture. A "no" makes no component call and leaves the recording on.
         prompts.push({pel::IDNO});
         view->OnStartCapture();
       }, {}, true},
      {"task end clip", [&] { QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1403))); },
       {"StartCaptureToWindow", "SetVideoRect 30,0,240,200"}, false},
      // The first recording's name is taken (in the same second): the next one gets "_2".
      {"task start clip", [&] { QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1402))); },
       {"SetWnd", "RecordToFile 2024_05_06_07_08_09_2.avi", "SetVideoRect 30,0,240,200"}, true},
      {"start answered yes", [&] {
         // A "yes" ends the recording by starting the plain capture again; no separate EndRecord
         // or Stop is expected.
         prompts.push({pel::IDYES});
         view->OnStartCapture();
       }, {"StartCaptureToWindow", "SetVideoRect 30,0,240,200"}, false},
      {"label command", [&] { view->OnAddLabel(); }, {"AddLabel Label 30"}, false},
      {"task label", [&] { QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1404))); },
       {"AddLabel Label 30"}, false},
      {"input device", [&] { view->OnInputDevice(); }, {"SetCapDevice -1"}, false},
      {"format", [&] { view->OnVideoFormat(); }, {"DisplayFormat", "SetVideoRect 30,0,240,200"}, false},
      {"original size", [&] { view->OnSizeMode(0); }, {"SetVideoRect 0,0,300,200"}, false},
      {"base event ignored", [&] { QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1400))); }, {},
       false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    fake.calls.clear();
    s.act();
    // Delivers the events the "task" steps posted. Without it they would still be queued when the
    // log is compared. For the steps that call the view directly it has nothing to do.
    QCoreApplication::sendPostedEvents(view.get());
    EXPECT_EQ(fake.calls, s.calls);
    EXPECT_EQ(view->IsRecording(), s.recording);
  }
}

// The design window's "Split to CMYK" has the same id: here it is "Save Directory".
TEST_F(VideoViewTest, TheIdSharedWithADesignCommandChoosesTheSaveDirectory) {
  view->answerPath = dir.filePath("Clips");
  // Goes through the command id instead of calling OnSaveDirectory, since the mapping of the
  // shared id is the point here.
  view->OnCmdMsg(ID_SPLIT_CMYK, CmdCode::Execute, nullptr);
  // The dialog must open at the folder in use before the change.
  EXPECT_EQ(view->shownCurrent, dir.filePath("Video"));
  EXPECT_EQ(host.videoDir, dir.filePath("Clips"));
}

TEST_F(VideoViewTest, AFailedRecordingStartLeavesRecordingOff) {
  // SetUp left the view idle, so this failure hits a first recording.
  // AFailedStartWhileRecordingLeavesRecordingOff covers a failure during one.
  fake.recordResult = E_FAIL;
  view->OnCaptureToVideo();
  EXPECT_FALSE(view->IsRecording());
  EXPECT_TRUE(QDir(dir.filePath("Video")).isEmpty());  // the name taken for it is given back
  CCmdUI ui(ID_CAPTURE_TO_VIDEO);
  view->OnCmdMsg(ID_CAPTURE_TO_VIDEO, CmdCode::Update, &ui);
  // The command carries a check mark while recording; after the failed start it must be off.
  EXPECT_EQ(ui.GetCheck(), 0);
}

// Where no file can be created in the capture folder, the component still gets
// the file's full name, so that its failure message can name it.
TEST_F(VideoViewTest, AFolderWhereNoNameCanBeTakenStillNamesTheFile) {
  // A plain file where the path needs a folder: nothing can be created below it, whatever rights
  // the test runs with.
  QFile blocker(dir.filePath("NotAFolder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  view->answerPath = dir.filePath("NotAFolder/Video");
  view->OnCmdMsg(ID_SPLIT_CMYK, CmdCode::Execute, nullptr);  // "Save Directory"
  // The folder is accepted and gets its closing slash although it cannot exist; the failure only
  // shows when a file is wanted.
  ASSERT_EQ(view->GetCaptureFolder(), dir.filePath("NotAFolder/Video/"));
  fake.recordResult = E_FAIL;
  fake.writeBmp = false;
  fake.calls.clear();
  view->OnCaptureToVideo();
  view->OnCaptureToBmp(false);
  // Neither name has a suffix, since no file could be created that would occupy it. The failed
  // recording is also not followed by a SetVideoRect.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"SetWnd", "RecordToFile 2024_05_06_07_08_09.avi",
                                                  "CaptureToBmp 2024_05_06_07_08_09.bmp"}));
  EXPECT_FALSE(view->IsRecording());
}

// A start that fails has ended the recording before it (the component tears
// the running graph down first): the window shows no recording and asks nothing.
TEST_F(VideoViewTest, AFailedStartWhileRecordingLeavesRecordingOff) {
  // Each case begins with a running recording and makes one way of starting fail. calls holds
  // method names only, without arguments.
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"start capture", [&] {
         fake.startResult = E_FAIL;
         // Confirms the question that Start Capture asks during a recording. The two task events
         // below queue no answer, because they act without asking.
         prompts.push({pel::IDYES});
         view->OnStartCapture();
       }, {"StartCaptureToWindow"}},
      {"task end clip", [&] {
         fake.startResult = E_FAIL;
         QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1403)));
       }, {"StartCaptureToWindow"}},
      {"task start clip", [&] {
         fake.recordResult = E_FAIL;
         QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1402)));
       }, {"SetWnd", "RecordToFile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the failure set by the previous case; otherwise the recording needed as a starting
    // point would not begin.
    fake.startResult = fake.recordResult = S_OK;
    view->OnCaptureToVideo();
    ASSERT_TRUE(view->IsRecording());
    fake.calls.clear();
    c.fail();
    QCoreApplication::sendPostedEvents(view.get());
    // The calls by name: each recording takes a file name of its own.
    std::vector<std::string> called;
    // Cuts at the first space: "RecordToFile 2024_05_06_07_08_09_2.avi" becomes "RecordToFile". A
    // call without arguments has no space, find gives npos and substr keeps the whole string.
    for (const std::string& call : fake.calls) called.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(called, c.calls);
    EXPECT_FALSE(view->IsRecording());
    CCmdUI ui(ID_CAPTURE_TO_VIDEO);
    view->OnCmdMsg(ID_CAPTURE_TO_VIDEO, CmdCode::Update, &ui);
    EXPECT_EQ(ui.GetCheck(), 0);
    // The next Start Capture asks nothing.
    const std::size_t asked = prompts.records().size();
    fake.startResult = S_OK;
    view->OnStartCapture();
    EXPECT_EQ(prompts.records().size(), asked);
  }
}

// The window the component draws into is the view, handed over without making
// the view a native window (whose native neighbours would cut holes in the video).
TEST_F(VideoViewTest, TheComponentFindsTheViewWhichStaysWithoutANativeWindow) {
  QWidget top;
  view->setParent(&top);
  top.show();
  for (const auto& act : std::vector<std::function<void()>>{[&] { view->OnStartCapture(); }, [&] { view->OnCaptureToVideo(); }}) {
    // Cleared before each action, so that the second one cannot pass on the handle left by the
    // first.
    fake.lastWindow = 0;
    act();
    // The handle must lead back to the view itself, not to the top-level window around it.
    EXPECT_EQ(media::WidgetOf(fake.lastWindow), view.get());
    EXPECT_FALSE(view->testAttribute(Qt::WA_NativeWindow));
  }
  // Takes the view away from top before top goes out of scope. A QWidget deletes its children, and
  // the view is already owned by the unique_ptr, so it would be deleted twice.
  view->setParent(nullptr);
}

// The clock does not move, so both stills fall in the same second and the second becomes "_2". The
// command passes true and has its picture opened; the posted task event takes a picture and opens
// nothing, which is why opened holds one path.
TEST_F(VideoViewTest, StillsGetUniqueNamesAndOnlyTheCommandOpensThem) {
  view->OnCaptureToBmp(true);
  QCoreApplication::postEvent(view.get(), new QEvent(QEvent::Type(0x1401)));
  QCoreApplication::sendPostedEvents(view.get());
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"CaptureToBmp 2024_05_06_07_08_09.bmp", "CaptureToBmp 2024_05_06_07_08_09_2.bmp"}));
  ASSERT_EQ(host.opened.size(), 1);
  EXPECT_EQ(host.opened[0], dir.filePath("Video/2024_05_06_07_08_09.bmp"));
}

TEST_F(VideoViewTest, EnableRulesFollowTheDeviceAndTheRecording) {
  EXPECT_TRUE(Enabled(ID_START_CAPTURE));
  EXPECT_TRUE(Enabled(ID_VIDEO_CONTROL));
  // Recording blocks the control and format commands, which were available with a device and no
  // recording.
  view->OnCaptureToVideo();
  EXPECT_FALSE(Enabled(ID_VIDEO_CONTROL));
  EXPECT_FALSE(Enabled(ID_VIDEO_FORMAT));
  // The fake reads this field at each query, so the next enable check already sees that the device
  // is gone, even though the recording is still on.
  fake.devices = 0;
  EXPECT_FALSE(Enabled(ID_START_CAPTURE));
  EXPECT_FALSE(Enabled(ID_CAPTURE_TO_VIDEO));
  EXPECT_FALSE(Enabled(ID_VIDEO_INPUT_DEVICE));
  // Opening the folder of earlier captures needs no device.
  EXPECT_TRUE(Enabled(ID_EXPLORE_CAPTURED));
}

TEST_F(VideoViewTest, SaveDirectoryKeepsTheFolderAndFallsBackWhenEmpty) {
  view->answerPath = dir.filePath("Elsewhere");
  view->OnSaveDirectory();
  EXPECT_EQ(view->shownCurrent, dir.filePath("Video"));
  EXPECT_EQ(host.videoDir, dir.filePath("Elsewhere"));
  // The host keeps the folder as chosen; the slash is added by GetCaptureFolder.
  EXPECT_EQ(view->GetCaptureFolder(), dir.filePath("Elsewhere") + "/");

  view->answerPath.clear();  // empty: never the file system's root
  view->OnSaveDirectory();
  EXPECT_EQ(view->GetCaptureFolder(), dir.filePath("Video") + "/");

  // A cancelled dialog: the path it leaves behind must not reach the host.
  view->answer = false;
  view->answerPath = QStringLiteral("/ignored");
  view->OnSaveDirectory();
  EXPECT_EQ(view->GetCaptureFolder(), dir.filePath("Video") + "/");
}

TEST_F(VideoViewTest, ExploreCapturedOpensTheFolderMadeIfMissing) {
  // SetUp only names the folder and does not create it, so the directory found afterwards was made
  // by the command.
  ASSERT_FALSE(QFileInfo::exists(dir.filePath("Video")));
  view->OnExploreCaptured();
  EXPECT_TRUE(QFileInfo(dir.filePath("Video")).isDir());
  ASSERT_EQ(prompts.records().size(), 1u);
  // The scripted prompts record the request to open the folder under the kind "shell", so it can
  // be checked here.
  EXPECT_EQ(prompts.records()[0].kind, "shell");
  EXPECT_EQ(prompts.records()[0].text, (dir.filePath("Video") + "/").toStdString());
}

TEST_F(VideoViewTest, ClosingClearsTheControlAndReleasesIt) {
  view->ClearControl();
  // Clearing makes exactly one component call.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"Clear"});
  view.reset();
  // One release takes the count from 1 to 0. The count is unsigned, so one release too many would
  // wrap to a huge number and fail here as well.
  EXPECT_EQ(fake.refs, 0u);
}

TEST(VideoRect, FollowsTheSizeMode) {
  struct Case {
    int mode, cw, ch, vw, vh;
    // Holds edges, not a size: the fitted case ends at 270, which is 30 plus the 240 that
    // SetVideoRect logs as its width.
    RECT expected;
  };
  // Video smaller than the window is centred: (800 - 352) / 2 = 224 and (600 - 288) / 2 = 156.
  // Doubled it is 704x576, which leaves 48 and 12. In a 600 wide window the doubled width is cut
  // to 600 while the height stays 576, so each direction is limited on its own. In the last case
  // the gap is (353 - 352) / 2 = 0.5, and the whole window is used.
  const Case cases[] = {
      {0, 300, 200, 352, 288, {0, 0, 300, 200}},    // larger than the window: its whole extent
      {2, 300, 200, 352, 288, {30, 0, 270, 200}},   // fitted
      {0, 800, 600, 352, 288, {224, 156, 576, 444}},
      {1, 800, 600, 352, 288, {48, 12, 752, 588}},  // doubled
      {1, 600, 600, 352, 288, {0, 12, 600, 588}},
      {0, 353, 289, 352, 288, {0, 0, 353, 289}},    // a gap below 1 counts as none
  };
  for (const Case& c : cases) {
    // Mode and width in one number: 1600 is mode 1 in a window 600 wide.
    SCOPED_TRACE(c.mode * 1000 + c.cw);
    EXPECT_EQ(CVideoCapView::ComputeVideoRect(c.mode, c.cw, c.ch, c.vw, c.vh), c.expected);
  }
}

TEST(VideoViewWithoutComponent, ShowsTheMessageAndDisablesItsCommands) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  Host host;
  {
    // The factory returns null, as MakeComponent in the device test does when the library cannot
    // be loaded.
    CVideoCapView view(&host, [] { return static_cast<IVideoCapture*>(nullptr); });
    view.OnInitialUpdate();
    // Exactly one message, shown while the window opens.
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "没有找到视频采集控件,请重新安装程序");
    EXPECT_FALSE(view.IsTimerRunning());
    for (UINT id : {ID_START_CAPTURE, ID_CAPTURE_TO_VIDEO, ID_CAPTURE_TO_BMP, ID_VIDEO_CONTROL, ID_VIDEO_FORMAT,
                    ID_VIDEO_SIZE_FIT, ID_VIDEO_INPUT_DEVICE}) {
      CCmdUI ui(id);
      view.OnCmdMsg(id, CmdCode::Update, &ui);
      EXPECT_FALSE(ui.IsEnabled()) << id;
    }
    // These calls have no expectation of their own: they must simply return without using the
    // missing component.
    view.OnStartCapture();
    view.OnCaptureToBmp(true);
    view.ClearControl();
  }
  // Comes after the inner block, so the view is destroyed while the prompts are still installed.
  pel::setPrompts(nullptr);
}

}  // namespace
