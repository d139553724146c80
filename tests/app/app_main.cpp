// Test main for the application tests: a QApplication, settings in a
// temporary folder, and scripted prompts that record what the program asks.
#include "tests/app/AppTest.h"
#include "framework/MDIFrameWnd.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

pel::ScriptedPrompts* g_testPrompts = nullptr;

int main(int argc, char** argv) {
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  QApplication app(argc, argv);
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  g_testPrompts = &prompts;
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  delete theApp.m_pMainWnd;
  theApp.m_pMainWnd = nullptr;
  theApp.CloseAllDocuments(true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  pel::setPrompts(nullptr);
  return rc;
}

void StartTheApp() {
  static bool started = false;
  if (started) return;
  started = true;
  ASSERT_TRUE(theApp.InitInstance());
}
