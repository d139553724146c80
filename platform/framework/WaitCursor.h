#pragma once
// The wait cursor for the life of the object (long work on the UI thread:
// opening or writing a file, searching devices). Does nothing in a process
// without a GUI application (tools, tests without widgets).
#include <QCursor>
#include <QGuiApplication>

struct WaitCursor {
  WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
