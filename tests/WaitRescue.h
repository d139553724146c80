#pragma once
// The safety net of a test whose wait, run inside a queued call, might miss
// what it waits for and then wait for good: after a generous time a queued
// call wakes the dispatcher's own delivery of the posted events, which ends
// such a wait, and the test sees that the net was needed instead of hanging.
#include <QCoreApplication>
#include <QTimer>

namespace testwait {

class Rescue {
public:
  explicit Rescue(int ms = 20000) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      m_needed = true;
      QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    });
    m_timer.start(ms);
  }
  bool Needed() const { return m_needed; }

private:
  QTimer m_timer;
  bool m_needed = false;
};

}  // namespace testwait
