// pel::WaitUntil: a wait inside a queued call gets the events queued behind
// that call, timers and other threads' events run, a condition another thread
// sets without an event is seen, and the time limit.
#include "framework/Wait.h"
#include "tests/WaitRescue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

void Post(std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); }

TEST(WaitUntil, AWaitInsideAQueuedCallGetsTheEventsQueuedBehindIt) {
  const struct Case {
    const char* label;
    int timeoutMs;
  } cases[] = {{"no time limit", pel::kWaitForever}, {"a time limit", 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool arrived = false, waited = false, result = false, queuedWhenItBegan = false;
    testwait::Rescue rescue;
    // Both are queued before either runs: the awaited call comes after the wait's.
    Post([&] {
      queuedWhenItBegan = !arrived;
      result = pel::WaitUntil([&] { return arrived; }, c.timeoutMs);
      waited = true;
    });
    Post([&] { arrived = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, 60000));
    EXPECT_TRUE(queuedWhenItBegan);
    EXPECT_TRUE(result);
    EXPECT_FALSE(rescue.Needed()) << "the wait missed the call queued behind it";
  }
}

// What a command's worker and a scanner report by: timers of the UI thread
// and calls another thread queues while the wait runs.
TEST(WaitUntil, TimersAndCallsFromOtherThreadsRunDuringTheWait) {
  bool timed = false, called = false;
  testwait::Rescue rescue;
  QTimer::singleShot(30, [&] { timed = true; });
  std::thread poster([&] { Post([&] { called = true; }); });
  EXPECT_TRUE(pel::WaitUntil([&] { return timed && called; }, pel::kWaitForever));
  poster.join();
  EXPECT_FALSE(rescue.Needed());
}

// A loader thread may end without a call to this one: the wait sees it.
TEST(WaitUntil, SeesAConditionAnotherThreadSetsWithoutAnEvent) {
  std::atomic<int> checks{0};
  std::atomic<bool> set{false};
  testwait::Rescue rescue;
  // Set once the wait is under way, never before.
  std::thread setter([&] {
    while (checks < 3) std::this_thread::yield();
    set = true;
  });
  EXPECT_TRUE(pel::WaitUntil(
      [&] {
        ++checks;
        return set.load();
      },
      pel::kWaitForever));
  setter.join();
  EXPECT_FALSE(rescue.Needed());
}

TEST(WaitUntil, GivesUpWhenTheTimeIsOut) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(pel::WaitUntil([] { return false; }, 100));
  EXPECT_GE(clock.elapsed(), 100);
  // A condition that holds from the start returns at once, also without time.
  EXPECT_TRUE(pel::WaitUntil([] { return true; }, 0));
}

}  // namespace
