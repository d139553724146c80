#pragma once
// The one QApplication of a widget test program (offscreen unless the
// environment names another platform), and waiting with events running.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdlib>
#include <functional>

inline QApplication& testApp() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_common";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A base that makes the application before a test fixture's widget members.
struct AppFirst {
  AppFirst() { testApp(); }
};

// Runs events (deferred deletes included) until pred holds or ms pass.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return pred();
}
