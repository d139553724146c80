#pragma once
// The wait cursor for the life of the object (long work on the UI thread).
#include <QApplication>
#include <QCursor>

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
