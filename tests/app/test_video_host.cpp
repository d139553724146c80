// The video-capture window creates the capture component through the
// component runtime, by class identifier, from the registration store.
#include "tests/app/AppTest.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "panels/videocap/VideoCapView.h"

#include <QTemporaryDir>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QDateTime>

#include "app/AppConfig.h"
#include "panels/videocap/AutoCommand.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

constexpr const char* kNotFound = "没有找到视频采集控件,请重新安装程序";

CVideoCapView* OpenVideoWindow() {
  CDocument* doc = theApp.m_pVideoTemplate->OpenDocumentFile(QString());
  if (!doc) return nullptr;
  return dynamic_cast<CVideoCapView*>(doc->GetFirstView());
}

int CountPrompts(const char* text) {
  int n = 0;
  for (const auto& r : g_testPrompts->records()) n += r.text == text;
  return n;
}

TEST(VideoHost, CreatesTheCaptureComponentOnlyWhenItIsRegistered) {
  StartTheApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray store = dir.filePath("com-registry.ini").toLocal8Bit();
  qputenv("PELMONT_COM_REGISTRY", store);
  g_testPrompts->clear();

  CVideoCapView* view = OpenVideoWindow();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetControl(), nullptr);
  EXPECT_EQ(CountPrompts(kNotFound), 1);

  // Register the component built with the program, as the set-up does.
  const std::string lib = std::string(PELMONT_BINARY_DIR) + "/Pelmont/libstrovik.so";
  void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto reg = reinterpret_cast<long (*)()>(dlsym(h, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_GE(reg(), 0);

  view = OpenVideoWindow();
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->GetControl(), nullptr);
  EXPECT_EQ(CountPrompts(kNotFound), 1);

  theApp.m_pVideoTemplate->CloseAllDocuments(false);
  qunsetenv("PELMONT_COM_REGISTRY");
}

}  // namespace

namespace {

// A timed picture task in a video window on the real component, with a fake
// camera: the task fires on the window's timer and the still lands in the
// video folder.
TEST(VideoHost, ATimedStillTaskWritesItsPictureIntoTheVideoFolder) {
  StartTheApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv("PELMONT_COM_REGISTRY", dir.filePath("com-registry.ini").toLocal8Bit());
  qputenv("STROVIK_DEVICES", "Cam=videotestsrc:320x240:ball");
  qputenv("STROVIK_MESSAGE_LOG", dir.filePath("messages.txt").toLocal8Bit());
  const std::string lib = std::string(PELMONT_BINARY_DIR) + "/Pelmont/libstrovik.so";
  void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto reg = reinterpret_cast<long (*)()>(dlsym(h, "DllRegisterServer"));
  ASSERT_GE(reg(), 0);
  const QString oldVideoDir = g_appConfig.m_strVideoDir;
  g_appConfig.m_strVideoDir = dir.filePath("Video");

  CVideoCapView* view = OpenVideoWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetControl(), nullptr);
  view->OnStartCapture();
  auto task = MakeTask(static_cast<int>(TaskKind::Picture));
  task->SetTarget(view);
  task->SetStartTime(QDateTime::currentSecsSinceEpoch() - 1);
  task->SetInterval(3600);
  view->GetTasks().Add(std::move(task));
  // The window's one-second timer drives the task; its event takes the still.
  const QDir video(dir.filePath("Video"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !video.entryList({"*.bmp"}, QDir::Files).isEmpty(); }, 10000));
  const QStringList stills = video.entryList({"*.bmp"}, QDir::Files);
  ASSERT_EQ(stills.size(), 1);
  QFile still(video.filePath(stills[0]));
  EXPECT_EQ(still.size(), 54 + 320 * 240 * 3);

  theApp.m_pVideoTemplate->CloseAllDocuments(false);
  g_appConfig.m_strVideoDir = oldVideoDir;
  for (const char* v : {"PELMONT_COM_REGISTRY", "STROVIK_DEVICES", "STROVIK_MESSAGE_LOG"}) qunsetenv(v);
}

}  // namespace
