// The video-capture window creates the capture component through the
// component runtime, by class identifier, from the registration store.
#include "tests/app/AppTest.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "app/VideoCapHost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

constexpr const char* kNotFound = "没有找到视频采集控件,请重新安装程序";

CVideoCapHostView* OpenVideoWindow() {
  CDocument* doc = theApp.m_pVideoTemplate->OpenDocumentFile(QString());
  if (!doc) return nullptr;
  return dynamic_cast<CVideoCapHostView*>(doc->GetFirstView());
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

  CVideoCapHostView* view = OpenVideoWindow();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCapture(), nullptr);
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
  EXPECT_NE(view->GetCapture(), nullptr);
  EXPECT_EQ(CountPrompts(kNotFound), 1);

  theApp.m_pVideoTemplate->CloseAllDocuments(false);
  qunsetenv("PELMONT_COM_REGISTRY");
}

}  // namespace
