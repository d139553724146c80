#pragma once
// Text and metafiles need the GUI application that the program always has.
#include <QGuiApplication>

namespace testpics {

inline void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_imagekit_qt";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

}  // namespace testpics
