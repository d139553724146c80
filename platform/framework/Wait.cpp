#include "framework/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace pel {

namespace {
// The longest a turn blocks: how late a condition that changes without an
// event is seen.
constexpr int kTurnMs = 5;
}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  const QDeadlineTimer deadline =
      timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
  QTimer turn;  // wakes a turn that no event ends
  turn.setSingleShot(true);
  turn.setTimerType(Qt::PreciseTimer);
  for (;;) {
    // Every event posted so far, also those queued behind the event whose
    // handler runs this wait (see the header).
    QCoreApplication::sendPostedEvents();
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    turn.start(deadline.isForever() ? kTurnMs : int(std::clamp<qint64>(deadline.remainingTime(), 1, kTurnMs)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    if (done()) return true;
  }
}

}  // namespace pel
