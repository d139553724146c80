#pragma once
// Internal: traces what the user sees of a window's title (see Trace.h): the
// title when the window first shows, and each later change while it is visible.
class QEvent;
class QWidget;

namespace pel {
void traceTitleEvent(const QWidget* window, const QEvent* event, bool& shownOnce);
}
