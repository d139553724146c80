/*
 * Filters a widget's events into title traces; the caller must keep the flag between calls.
 */
#include "framework/WindowTrace.h"

#include "framework/Trace.h"

#include <QEvent>
#include <QWidget>

namespace pel {

void traceTitleEvent(const QWidget* window, const QEvent* event, bool& shownOnce) {
  // Showing again after a hide traces nothing, even if the title changed meanwhile.
  if (event->type() == QEvent::Show && !shownOnce) {
    shownOnce = true;
    trace("title", window->windowTitle().toStdString());
  } else if (event->type() == QEvent::WindowTitleChange && shownOnce && window->isVisible()) {
    trace("title", window->windowTitle().toStdString());
  }
}

}  // namespace pel
