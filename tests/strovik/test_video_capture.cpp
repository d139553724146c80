// The capture object as a client sees it: created from the built library and
// driven through its interface, on fake devices, with the message log.
#include "tests/strovik/ClipFixtures.h"
#include "tests/strovik/VideoTestSupport.h"

#include <comrt/Com.h>
#include <strovik/Strovik.h>

#include "media/WindowHandle.h"

#include <QListWidget>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>

#include <dlfcn.h>

using namespace videotest;

namespace {

constexpr const char* kStillFailed = "抓图失败，图片没有保存";

class Capture : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    char full[PATH_MAX];
    lib_ = ::dlopen(::realpath(STROVIK_LIBRARY, full) ? full : STROVIK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib_, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    IClassFactory* f = nullptr;
    ASSERT_EQ(get(strovik::CLSID_VideoCapture, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, strovik::IID_IVideoCapture, reinterpret_cast<void**>(&cap_)), S_OK);
    f->Release();
  }
  void TearDown() override {
    if (cap_) cap_->Release();
    VideoTest::TearDown();
  }
  std::pair<int, int> Size() {
    int h = -1, w = -1;
    EXPECT_EQ(cap_->GetVideoSize(&h, &w), S_OK);
    return {w, h};
  }
  // SetCapDevice(-1), its device dialog answered with row chosen.
  HRESULT ChooseInDialog(int row) {
    OnNextModal([row](QDialog* d) {
      d->findChild<QListWidget*>()->setCurrentRow(row);
      d->accept();
    });
    return cap_->SetCapDevice(-1);
  }
  HRESULT Still(const fs::path& p) {
    std::string s = p.string();
    return cap_->CaptureToBmp(s.data());
  }
  // Waits for the first frame; the failed attempts' messages are taken back out of the log.
  bool StillSoon(const fs::path& p) {
    const std::vector<std::string> before = Messages();
    const bool ok = PumpUntil([&] { return Still(p) == S_OK; }, 3000);
    std::ofstream log(dir_ / "messages.log", std::ios::trunc);
    for (const auto& line : before) log << line << '\n';
    return ok;
  }
  void* lib_ = nullptr;
  IVideoCapture* cap_ = nullptr;
};

TEST_F(Capture, WantedSizeBeforePreviewAndDeviceSizeAfter) {
  EXPECT_EQ(Size(), std::make_pair(1280, 1024));
  std::unique_ptr<QWidget> owner(BlackOwner(320, 240));
  ASSERT_EQ(cap_->StartCaptureToWindow(owner->winId()), S_OK);
  EXPECT_EQ(Size(), std::make_pair(640, 480));  // Cam A offers 640 x 480 only
  ASSERT_TRUE(StillSoon(dir_ / "a.bmp"));
  EXPECT_EQ(fs::file_size(dir_ / "a.bmp"), 921654u);
  EXPECT_EQ(cap_->Clear(), S_OK);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Capture, NoDeviceFailsWithTheMessageOnce) {
  ::setenv("STROVIK_DEVICES", "", 1);
  int have = -1;
  ASSERT_EQ(cap_->IsHaveVideoDevice(&have), S_OK);
  EXPECT_EQ(have, 0);
  std::unique_ptr<QWidget> owner(BlackOwner(100, 100));
  EXPECT_EQ(cap_->StartCaptureToWindow(owner->winId()), E_FAIL);
  EXPECT_EQ(Messages(), std::vector<std::string>{"视频采集失败，可能被其他应用程序占用"});
  EXPECT_EQ(Still(dir_ / "none.bmp"), E_FAIL);
  EXPECT_FALSE(fs::exists(dir_ / "none.bmp"));
  // The component's own window stays hidden after a start that failed.
  fs::remove(dir_ / "messages.log");
  EXPECT_EQ(cap_->StartCapture(), E_FAIL);
  EXPECT_EQ(Messages(), std::vector<std::string>{"视频采集失败，可能被其他应用程序占用"});
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w != owner.get()) << w->metaObject()->className();
  // Choosing among no devices: nothing to choose, nothing more to say.
  fs::remove(dir_ / "messages.log");
  EXPECT_EQ(cap_->SetCapDevice(-1), S_OK);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Capture, StillFailsWithoutPreviewOrWritableFile) {
  EXPECT_EQ(Still(dir_ / "early.bmp"), E_FAIL);  // no engine yet
  EXPECT_FALSE(fs::exists(dir_ / "early.bmp"));
  EXPECT_EQ(Messages(), std::vector<std::string>{kStillFailed});
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  ASSERT_TRUE(StillSoon(dir_ / "ok.bmp"));
  EXPECT_EQ(Still(dir_ / "no-such-folder" / "x.bmp"), E_FAIL);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kStillFailed, kStillFailed}));
  EXPECT_EQ(cap_->CaptureToBmp(nullptr), E_FAIL);
}

// The interface knows only S_OK and E_FAIL: a missing argument is a failure like any other.
TEST_F(Capture, MissingArgumentsFailWithTheInterfacesFailureCode) {
  int n = 0;
  const std::pair<const char*, std::function<HRESULT()>> calls[] = {
      {"SetRecordDir", [&] { return cap_->SetRecordDir(nullptr); }},
      {"IsHaveVideoDevice", [&] { return cap_->IsHaveVideoDevice(nullptr); }},
      {"IsHaveAudioDevice", [&] { return cap_->IsHaveAudioDevice(nullptr); }},
      {"GetPlayListName", [&] { return cap_->GetPlayListName(nullptr); }},
      {"GetVideoSize height", [&] { return cap_->GetVideoSize(nullptr, &n); }},
      {"GetVideoSize width", [&] { return cap_->GetVideoSize(&n, nullptr); }},
      {"RecordToFile", [&] { return cap_->RecordToFile(nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), E_FAIL);
  }
}

TEST_F(Capture, VideoRectIsLeftTopWidthHeight) {
  ::setenv("STROVIK_DEVICES", "White=videotestsrc:320x240:white", 1);
  std::unique_ptr<QWidget> owner(BlackOwner(400, 300));
  ASSERT_EQ(cap_->StartCaptureToWindow(owner->winId()), S_OK);
  ASSERT_EQ(cap_->SetVideoRect(10, 20, 320, 240), S_OK);
  QImage shot;
  ASSERT_TRUE(PumpUntil(
      [&] {
        shot = owner->grab().toImage();
        return QColor(shot.pixel(15, 25)) == QColor(Qt::white);
      },
      3000));
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(shot.pixel(329, 259)), QColor(Qt::white));  // width 320, not up to x = 320
  EXPECT_EQ(QColor(shot.pixel(335, 265)), QColor(Qt::black));
}

// A window inside another, passed by a handle that does not make it native:
// the video shows in it, and neither it nor its neighbours get native windows
// (on X11 those would clip the video where they lie).
TEST_F(Capture, VideoShowsInAWidgetWithoutANativeWindow) {
  ::setenv("STROVIK_DEVICES", "White=videotestsrc:320x240:white", 1);
  std::unique_ptr<QWidget> top(BlackOwner(400, 300));
  auto* behind = new QWidget(top.get());  // a window lying behind the video
  behind->setGeometry(50, 50, 100, 100);
  behind->show();
  auto* owner = new QWidget(top.get());
  owner->setGeometry(0, 0, 400, 300);
  owner->show();
  const HWND handle = static_cast<HWND>(media::HandleOf(owner));
  EXPECT_EQ(media::WidgetOf(handle), owner);
  ASSERT_EQ(cap_->StartCaptureToWindow(handle), S_OK);
  ASSERT_EQ(cap_->SetVideoRect(0, 0, 400, 300), S_OK);
  QImage shot;
  EXPECT_TRUE(PumpUntil(
      [&] {
        shot = top->grab().toImage();
        return QColor(shot.pixel(100, 100)) == QColor(Qt::white) && QColor(shot.pixel(300, 200)) == QColor(Qt::white);
      },
      3000));
  for (QWidget* w : {owner, behind}) EXPECT_FALSE(w->testAttribute(Qt::WA_NativeWindow));
  cap_->Clear();
  delete owner;
  EXPECT_EQ(media::WidgetOf(handle), nullptr);  // a handle outliving its window finds nothing
}

TEST_F(Capture, OwnPreviewWindowShowsTheVideo) {
  ASSERT_EQ(cap_->StartCapture(), S_OK);
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().isEmpty() && w->findChild<QWidget*>()) window = w;
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(StillSoon(dir_ / "p.bmp"));
  cap_->Clear();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w, window);  // destroyed by Clear
}

TEST_F(Capture, SetCapDeviceCases) {
  // Chosen before there is an engine: the first preview uses it.
  EXPECT_EQ(cap_->SetCapDevice(1), S_OK);
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  EXPECT_EQ(Size(), std::make_pair(1280, 1024));  // Cam B takes any size
  EXPECT_EQ(cap_->SetCapDevice(0), S_OK);
  EXPECT_EQ(cap_->SetCapDevice(5), S_OK);  // past the two devices: ignored
  OnNextModal([](QDialog* d) { d->reject(); });
  EXPECT_EQ(cap_->SetCapDevice(-1), S_OK);  // cancelled: ignored
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  EXPECT_EQ(Size(), std::make_pair(640, 480));
  // Chosen in the dialog: the next preview uses it, with or without Clear.
  EXPECT_EQ(ChooseInDialog(1), S_OK);
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  EXPECT_EQ(Size(), std::make_pair(1280, 1024));
  cap_->Clear();
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  EXPECT_EQ(Size(), std::make_pair(1280, 1024));
  // The dialog also opens before there is an engine.
  cap_->Clear();
  EXPECT_EQ(ChooseInDialog(0), S_OK);
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  EXPECT_EQ(Size(), std::make_pair(640, 480));
}

// Two cameras with pictures of their own: the camera chosen last, by position
// or in the device dialog, before the first preview or while one runs, is the
// one the next preview shows and the next still and recording take.
TEST_F(Capture, TheChosenCameraIsTheOneThatShows) {
  ::setenv("STROVIK_DEVICES", "Red=videotestsrc:320x240:red;Blue=videotestsrc:320x240:blue", 1);
  std::unique_ptr<QWidget> owner(BlackOwner(320, 240));
  const auto near = [](QColor got, QColor want) {
    return std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40 &&
           std::abs(got.blue() - want.blue()) < 40;
  };
  const auto preview = [&] { return cap_->StartCaptureToWindow(owner->winId()); };
  const auto record = [&] {
    std::string avi = (dir_ / "clip.avi").string();
    return cap_->RecordToFile(reinterpret_cast<unsigned char*>(avi.data()));
  };
  struct Step {
    const char* label;
    std::function<HRESULT()> choose, start;
    QColor colour;
  } steps[] = {
      {"position 1 before any preview", [&] { return cap_->SetCapDevice(1); }, preview, Qt::blue},
      {"position 0 while the preview runs", [&] { return cap_->SetCapDevice(0); }, preview, Qt::red},
      {"row 1 in the dialog", [&] { return ChooseInDialog(1); }, preview, Qt::blue},
      {"row 0 in the dialog, then a recording", [&] { return ChooseInDialog(0); }, record, Qt::red},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    ASSERT_EQ(s.choose(), S_OK);
    ASSERT_EQ(s.start(), S_OK);
    ASSERT_EQ(cap_->SetVideoRect(0, 0, 320, 240), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return near(owner->grab().toImage().pixelColor(160, 120), s.colour); }, 3000));
    const fs::path still = dir_ / ("still" + std::to_string(++n) + ".bmp");
    ASSERT_TRUE(StillSoon(still));
    EXPECT_TRUE(near(QImage(QString::fromStdString(still.string())).pixelColor(160, 120), s.colour));
  }
  cap_->Clear();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Capture, DisplayFormatRestartsOnlyAPreview) {
  ::setenv("STROVIK_DEVICES", "Any=videotestsrc:any", 1);
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  OnNextModal([](QDialog* d) {
    d->findChild<QListWidget*>()->setCurrentRow(1);  // 640 x 480
    d->accept();
  });
  ASSERT_EQ(cap_->DisplayFormat(), S_OK);
  EXPECT_EQ(Size(), std::make_pair(640, 480));
  ASSERT_TRUE(StillSoon(dir_ / "f.bmp"));
  EXPECT_EQ(fs::file_size(dir_ / "f.bmp"), 921654u);

  ASSERT_EQ(cap_->StartRecord(), S_OK);  // mode 10: bit 0 off
  OnNextModal([](QDialog* d) { d->accept(); });
  ASSERT_EQ(cap_->DisplayFormat(), S_OK);
  EXPECT_EQ(Still(dir_ / "g.bmp"), E_FAIL);  // no graph runs
}

TEST_F(Capture, LabelShowsInTheStill) {
  ::setenv("STROVIK_DEVICES", "Dark=videotestsrc:640x480:black", 1);
  ASSERT_EQ(cap_->StartCaptureToWindow(0), S_OK);
  char label[] = "客户 Anna";
  ASSERT_EQ(cap_->AddLabel(label, 30), S_OK);
  const fs::path p = dir_ / "l.bmp";
  EXPECT_TRUE(PumpUntil(
      [&] { return Still(p) == S_OK && BrightShare(QImage(QString::fromStdString(p.string())), QRect(0, 0, 320, 60)) > 0; },
      3000));
}

// ---- recordings ----

class Recording : public Capture {
 protected:
  void SetUp() override {
    Capture::SetUp();
    root_ = dir_ / "rec";
    fs::create_directories(root_);
    std::string r = root_.string();
    ASSERT_EQ(cap_->SetRecordDir(r.data()), S_OK);
  }
  HRESULT NewRecord(const char* name) {
    std::string n = name ? name : "";
    return cap_->CreateNewRecord(name ? reinterpret_cast<unsigned char*>(n.data()) : nullptr);
  }
  std::string PlayList() {
    std::vector<unsigned char> buf(4096, 0xCC);
    EXPECT_EQ(cap_->GetPlayListName(buf.data()), S_OK);
    return reinterpret_cast<const char*>(buf.data());
  }
  fs::path root_;
};

TEST_F(Recording, ThreeClipsWithTheirStartTimes) {
  ASSERT_EQ(NewRecord("Day1"), S_OK);
  const fs::path folder = root_ / "Day1";
  EXPECT_EQ(PlayList(), (folder / "zuv_index.vid").string());
  EXPECT_EQ(ReadBytes(folder / "zuv_index.vid"), (std::vector<unsigned char>{0x4E, 0x61, 0xBC, 0, 0, 0, 0, 0}));
  for (int start : {0, 5000, 10000}) {
    ASSERT_EQ(cap_->StartRecord2(start), S_OK);
    Pump(500);
  }
  ASSERT_EQ(cap_->Clear(), S_OK);
  for (const char* clip : {"000.avi", "001.avi", "002.avi"}) EXPECT_EQ(AviProblems(folder / clip), "") << clip;
  const auto index = ReadBytes(folder / "zuv_index.vid");
  ASSERT_EQ(index.size(), 8u + 3 * 12u);
  EXPECT_EQ(U32(index, 4), 3u);
  EXPECT_EQ(U32(index, 8), 0u);
  EXPECT_EQ(U32(index, 20), 5000u);
  EXPECT_EQ(U32(index, 32), 10000u);
  EXPECT_EQ(std::string(index.begin() + 37, index.end()), "002.avi");
  EXPECT_TRUE(Messages().empty());

  // The same name again: the folder message, and a new empty index.
  ASSERT_EQ(NewRecord("Day1"), S_OK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"视频保存的路径设置不正确"});
  EXPECT_EQ(fs::file_size(folder / "zuv_index.vid"), 8u);
}

TEST_F(Recording, FirstClipWithoutARecordMakesATimeStampedFolder) {
  ASSERT_EQ(cap_->StartRecord2(0), S_OK);
  Pump(300);
  cap_->Clear();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("^Video_[0-9]{8}_[0-9]{6}$"))) << names[0];
  EXPECT_EQ(AviProblems(root_ / names[0] / "000.avi"), "");
}

TEST_F(Recording, ARecordStartedInTheSameSecondTakesTheNextFreeFolder) {
  // The time-stamped folders of the seconds around now exist already, each with a recording's index.
  const std::vector<unsigned char> earlier = {0x4E, 0x61, 0xBC, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x07, '0',  '0',  '0',  '.',  'a',
                                              'v',  'i'};
  std::vector<std::string> taken;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 1; t <= now + 3; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "Video_%Y%m%d_%H%M%S", &tm);
    taken.push_back(name);
    fs::create_directories(root_ / name);
    std::ofstream(root_ / name / "zuv_index.vid", std::ios::binary)
        .write(reinterpret_cast<const char*>(earlier.data()), std::streamsize(earlier.size()));
  }
  ASSERT_EQ(NewRecord(nullptr), S_OK);
  const fs::path index = PlayList();
  const std::string folder = index.parent_path().filename().string();
  EXPECT_TRUE(std::regex_match(folder, std::regex("^Video_[0-9]{8}_[0-9]{6}_2$"))) << folder;
  EXPECT_EQ(ReadBytes(index), (std::vector<unsigned char>{0x4E, 0x61, 0xBC, 0, 0, 0, 0, 0}));
  for (const std::string& name : taken) EXPECT_EQ(ReadBytes(root_ / name / "zuv_index.vid"), earlier) << name;
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Recording, FailedClipLeavesNoEntryInTheIndex) {
  ASSERT_EQ(NewRecord("Day2"), S_OK);
  ::setenv("STROVIK_FILTERS", "Microsoft MPEG-4  VKI  Codec V2=no_such_encoder", 1);
  EXPECT_EQ(cap_->StartRecord2(0), E_FAIL);
  EXPECT_EQ(fs::file_size(root_ / "Day2" / "zuv_index.vid"), 8u);
  ::unsetenv("STROVIK_FILTERS");
  ASSERT_EQ(cap_->StartRecord2(0), S_OK);  // numbering goes on from the real count
  cap_->Clear();
  EXPECT_EQ(AviProblems(root_ / "Day2" / "000.avi"), "");
}

TEST_F(Recording, FolderRules) {
  // The default root (beside the host program) is never made.
  IVideoCapture* fresh = nullptr;
  {
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib_, "DllGetClassObject"));
    IClassFactory* f = nullptr;
    ASSERT_EQ(get(strovik::CLSID_VideoCapture, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, strovik::IID_IVideoCapture, reinterpret_cast<void**>(&fresh)), S_OK);
    f->Release();
  }
  std::string name = "NoRoot";
  ASSERT_EQ(fresh->CreateNewRecord(reinterpret_cast<unsigned char*>(name.data())), S_OK);
  fresh->Release();
  EXPECT_EQ(Messages(), std::vector<std::string>{"视频保存的路径设置不正确"});

  // An index path longer than the caller's 4096-byte buffer: message, no path.
  fs::remove(dir_ / "messages.log");
  const std::string longName(250, 'a');
  std::string deep = root_.string();
  while (deep.size() < 4000) {
    deep += "/" + std::string(250, 'd');
    fs::create_directories(deep);
  }
  ASSERT_EQ(cap_->SetRecordDir(deep.data()), S_OK);
  ASSERT_EQ(NewRecord(longName.c_str()), S_OK);
  EXPECT_EQ(PlayList(), "");
  EXPECT_EQ(Messages(), std::vector<std::string>{"视频保存的路径设置不正确"});
}

TEST_F(Recording, RecordToFileFailsWithTheMessageOrWritesAnAvi) {
  std::string good = (dir_ / "x.avi").string();
  ASSERT_EQ(cap_->RecordToFile(reinterpret_cast<unsigned char*>(good.data())), S_OK);
  Pump(500);
  ASSERT_EQ(cap_->Stop(), S_OK);  // paused, then cleared: still a whole file
  ASSERT_EQ(cap_->Clear(), S_OK);
  EXPECT_EQ(AviProblems(good), "");
}

// A file that cannot be written is named as such (the camera is not busy), and
// a failed start leaves nothing running: the recording before it is finished.
TEST_F(Recording, AnUnwritableFileIsNamedAndEndsTheRecordingBefore) {
  std::string first = (dir_ / "first.avi").string();
  ASSERT_EQ(cap_->RecordToFile(reinterpret_cast<unsigned char*>(first.data())), S_OK);
  Pump(500);
  fs::create_directories(dir_ / "folder.avi");
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"missing folder", (dir_ / "missing" / "x.avi").string()},
               {"a folder's name", (dir_ / "folder.avi").string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "messages.log");
    std::string path = c.path;
    EXPECT_EQ(cap_->RecordToFile(reinterpret_cast<unsigned char*>(path.data())), E_FAIL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"无法写入影像文件：" + c.path});
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(AviProblems(first), "");  // finished without a Clear
  std::string still = (dir_ / "s.bmp").string();
  EXPECT_EQ(cap_->CaptureToBmp(still.data()), E_FAIL);  // no graph runs

  // No device: the capture message, as before.
  ::setenv("STROVIK_DEVICES", "", 1);
  cap_->Clear();
  fs::remove(dir_ / "messages.log");
  std::string other = (dir_ / "y.avi").string();
  EXPECT_EQ(cap_->RecordToFile(reinterpret_cast<unsigned char*>(other.data())), E_FAIL);
  EXPECT_EQ(Messages(), std::vector<std::string>{"视频采集失败，可能被其他应用程序占用"});
}

// ---- playback object ----

TEST_F(Recording, PlaybackObjectPlaysARecordingInItsWindow) {
  ASSERT_EQ(NewRecord("Show"), S_OK);
  const fs::path folder = root_ / "Show";
  for (auto [start, colour] : {std::pair{0, "red"}, {5000, "green"}, {10000, "blue"}}) {
    ASSERT_EQ(cap_->StartRecord2(start), S_OK);  // adds the clip to the index
    cap_->Clear();
    char clip[16];
    std::snprintf(clip, sizeof clip, "%03d.avi", start / 5000);
    ASSERT_TRUE(MakeClip((folder / clip).string(), colour, 150));  // replaced by a solid colour
  }
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib_, "DllGetClassObject"));
  IClassFactory* f = nullptr;
  ASSERT_EQ(get(strovik::CLSID_VideoPlay, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  IVideoPlay* play = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, strovik::IID_IVideoPlay, reinterpret_cast<void**>(&play)), S_OK);
  f->Release();
  EXPECT_EQ(play->SetPos(100), S_OK);  // before InitFile: nothing
  std::string index = PlayList();
  ASSERT_EQ(play->InitFile(reinterpret_cast<unsigned char*>(index.data())), S_OK);
  ASSERT_EQ(play->SetPos(7500), S_OK);
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->findChild<QWidget*>()) window = w;
  ASSERT_NE(window, nullptr);
  QColor c;
  EXPECT_TRUE(PumpUntil(
      [&] {
        const QImage shot = window->grab().toImage();
        c = QColor(shot.pixel(shot.width() / 2, shot.height() / 2));
        return c.green() > 200 && c.red() < 60 && c.blue() < 60;
      },
      3000))
      << c.name().toStdString();
  EXPECT_EQ(play->Pause(), S_OK);
  EXPECT_EQ(play->Run(), S_OK);
  EXPECT_EQ(play->ChangeFile(nullptr), S_OK);
  play->Release();
}

}  // namespace
