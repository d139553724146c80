// The video window on the real capture component, with cameras of the test's
// own that count how often the camera list is looked up. Its own program,
// because the list is kept per process.
#include "panels/videocap/VideoCapView.h"

#include "common/Resource.h"
#include "framework/ScriptedPrompts.h"
#include "strovik/Strovik.h"
#include "tests/strovik/TestCameras.h"
#include "tests/strovik/VideoTestSupport.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <dlfcn.h>

namespace {

using namespace testcameras;

class Host : public IVideoCapHost {
public:
  QString dir;
  QString GetVideoDir() const override { return dir; }
  void SetVideoDir(const QString&) override {}
  QString GetDataDir() const override { return dir; }
  void OpenImageFile(const QString&) override {}
};

// The capture component from the built library.
IVideoCapture* MakeComponent() {
  char full[PATH_MAX];
  void* lib = ::dlopen(::realpath(STROVIK_LIBRARY, full) ? full : STROVIK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib, "DllGetClassObject"));
  IClassFactory* f = nullptr;
  if (!get || get(strovik::CLSID_VideoCapture, IID_IClassFactory, reinterpret_cast<void**>(&f)) != S_OK) return nullptr;
  IVideoCapture* control = nullptr;
  f->CreateInstance(nullptr, strovik::IID_IVideoCapture, reinterpret_cast<void**>(&control));
  f->Release();
  return control;
}

// While the window is current the frame runs its enable rules five times a
// second; they use the last camera list. The list is looked up when the window
// opens and when the user asks for devices: Start Capture, the device dialog.
TEST(VideoWindowCameras, EnableRulesUseTheLastListAndAskingLooksTheCamerasUp) {
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  ASSERT_TRUE(Register());
  Plug({"Cam One", "Cam Two"});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ::unsetenv("STROVIK_DEVICES");
  ::setenv("STROVIK_MESSAGE_LOG", dir.filePath("messages.log").toLocal8Bit().constData(), 1);
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  Host host;
  host.dir = dir.path();
  {
    CVideoCapView view(&host, MakeComponent);
    view.OnInitialUpdate();
    ASSERT_NE(view.GetControl(), nullptr);
    EXPECT_EQ(g_probes.load(), 1);  // the window opened
    // Longer than the list's lookup interval (2 s).
    const auto runRules = [&] {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 2500) {
        for (UINT id : {ID_START_CAPTURE, ID_CAPTURE_TO_VIDEO, ID_VIDEO_INPUT_DEVICE}) {
          CCmdUI ui(id);
          view.OnCmdMsg(id, CmdCode::Update, &ui);
          EXPECT_TRUE(ui.IsEnabled()) << id;
        }
        videotest::Pump(200);
      }
    };
    runRules();
    EXPECT_EQ(g_probes.load(), 1);

    // A camera plugged in meanwhile: Start Capture looks the cameras up (the
    // test's cameras make no picture: the start fails with its message).
    Plug({"Cam One", "Cam Two", "Cam Three"});
    view.OnStartCapture();
    EXPECT_TRUE(videotest::PumpUntil([] { return g_probes.load() == 2; }, 5000));
    int have = 0;
    EXPECT_TRUE(videotest::PumpUntil([&] { return view.GetControl()->IsHaveVideoDevice(&have) == S_OK && have == 3; },
                                     5000));
    runRules();
    EXPECT_EQ(g_probes.load(), 2);

    // The device dialog looks them up too, and shows the list it has.
    Plug({"Cam Three"});
    QStringList shown;
    videotest::OnNextModal([&](QDialog* d) {
      auto* list = d->findChild<QListWidget*>();
      for (int i = 0; list && i < list->count(); ++i) shown << list->item(i)->text();
      d->reject();
    });
    view.OnInputDevice();
    EXPECT_EQ(shown, (QStringList{"Cam One", "Cam Two", "Cam Three"}));
    EXPECT_TRUE(videotest::PumpUntil([] { return g_probes.load() == 3; }, 5000));
    EXPECT_TRUE(videotest::PumpUntil([&] { return view.GetControl()->IsHaveVideoDevice(&have) == S_OK && have == 1; },
                                     5000));
    view.ClearControl();
  }
  pel::setPrompts(nullptr);
  ::unsetenv("STROVIK_MESSAGE_LOG");
}

}  // namespace
