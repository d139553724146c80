#pragma once
// The one way the program's UI thread waits, events running, for something
// another part of it will report: a command's finishing, a scan's end, the
// last thumbnail of a load.
//
// SYNC: a wait may run inside the handler of a posted event (a queued call:
// a script step, a command sent on by a queued signal). The dispatcher then
// counts the events that were queued behind that event, before it ran, as
// already seen: a nested event loop leaves them queued until the handler
// returns, and one that blocks for more events may never wake. WaitUntil
// delivers the thread's posted events itself on every turn, so it sees them
// too, and it never blocks longer than a short turn, so a condition that
// changes on another thread without an event is seen as well.
//
// The user's keys and mouse wait until it ends: nothing the user does runs
// inside a wait (the windows are still painted).
#include <functional>

namespace pel {

// No time limit (any negative time): for a wait on something sure to end.
inline constexpr int kWaitForever = -1;

// Runs the calling thread's events until done() holds (true), or until
// timeoutMs has passed (false). done() is checked first, then after every
// turn of the events.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace pel
