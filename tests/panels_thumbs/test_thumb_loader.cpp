// The thumbnail lists' loader: every key once, the wanted ones first, results
// in batches on the receiver's thread, keys asked for while being made made
// once, and nothing handed over after a stop.
#include "panels/thumbs/ThumbLoader.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Loader = pel::ThumbLoader<int>;

// Records what the loader made and what it handed over.
struct Recorder {
  std::mutex mutex;
  std::vector<int> made;
  std::vector<int> delivered;
  bool offThread = false;
  std::atomic<int> gate{0};  // keys at or above it wait until it rises

  Loader::MakeFactory Factory() {
    return [this]() -> Loader::Make {
      return [this](int key, int& out) {
        {
          std::lock_guard lock(mutex);
          made.push_back(key);
        }
        while (gate.load() <= static_cast<int>(made.size()) - 1 && gate.load() >= 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        out = key * 10;
        return key % 7 != 3;  // some keys have no result
      };
    };
  }
  Loader::Deliver Deliver() {
    return [this](Loader::Batch& batch) {
      if (QThread::currentThread() != qApp->thread()) offThread = true;
      for (auto& [key, value] : batch) {
        EXPECT_EQ(value, key * 10);
        delivered.push_back(key);
      }
    };
  }
};

// Tells when the Make of each loader thread is gone: that thread has handed
// over (posted) everything it made.
struct MakesGone {
  std::mutex mutex;
  std::condition_variable changed;
  int gone = 0;

  struct Token {
    explicit Token(MakesGone* owner) : owner(owner) {}
    Token(const Token&) = delete;
    MakesGone* owner;
    ~Token() {
      {
        std::lock_guard lock(owner->mutex);
        ++owner->gone;
      }
      owner->changed.notify_all();
    }
  };
  Loader::MakeFactory Wrap(Loader::MakeFactory inner) {
    return [this, inner]() -> Loader::Make {
      auto token = std::make_shared<Token>(this);
      Loader::Make make = inner();
      return [token, make](int key, int& out) { return make(key, out); };
    };
  }
  // Blocks this thread (no events run) until n Makes are gone.
  bool Wait(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return gone >= n; });
  }
};

// Counts the queued calls (the loader's hand-overs) that reach it.
struct CountingReceiver : QObject {
  std::atomic<int> calls{0};
  bool event(QEvent* e) override {
    if (e->type() == QEvent::MetaCall) ++calls;
    return QObject::event(e);
  }
};

TEST(ThumbLoader, AllOrderMakesEveryKeyOnceWantedFirstAndHandsOverOnTheReceiversThread) {
  Recorder r;
  r.gate = 0;  // the first key waits until the wanted ones were asked for
  QObject receiver;
  Loader loader;
  loader.Start(&receiver, pel::ThumbOrder::All, 20, r.Factory(), r.Deliver(), 1, QStringLiteral("test"));
  EXPECT_TRUE(loader.IsLoading());
  ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard l(r.mutex); return r.made.size() == 1; }, 10000));
  loader.Want({15, 12, 15});
  r.gate = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.IsLoading(); }, 10000));
  ASSERT_EQ(r.made.size(), 20u);
  EXPECT_EQ(r.made[1], 15);
  EXPECT_EQ(r.made[2], 12);
  EXPECT_EQ(std::set<int>(r.made.begin(), r.made.end()).size(), 20u);
  std::set<int> expected;
  for (int k = 0; k < 20; ++k)
    if (k % 7 != 3) expected.insert(k);
  EXPECT_EQ(std::set<int>(r.delivered.begin(), r.delivered.end()), expected);
  EXPECT_EQ(r.delivered.size(), expected.size());
  EXPECT_FALSE(r.offThread);
}

TEST(ThumbLoader, OnRequestMakesOnlyWhatIsAskedForAndAKeyOnTheWayOnce) {
  Recorder r;
  r.gate = 0;  // the first key waits
  QObject receiver;
  Loader loader;
  loader.Start(&receiver, pel::ThumbOrder::OnRequest, 0, r.Factory(), r.Deliver(), 1, QStringLiteral("test"));
  EXPECT_FALSE(loader.IsLoading());
  loader.Want({5, 6, 5});
  ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard l(r.mutex); return r.made.size() == 1; }, 10000));
  // 5 is being made: asked for again, it is not made twice; 6 is no longer wanted first.
  loader.Want({8, 5, 6});
  EXPECT_TRUE(loader.IsLoading());
  r.gate = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.IsLoading(); }, 10000));
  EXPECT_EQ(r.made, (std::vector<int>{5, 8, 6}));
  EXPECT_TRUE(loader.IsRunning());  // it waits for further requests
  loader.Want({9});
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.delivered.size() == 4; }, 10000));
  EXPECT_EQ(r.delivered.back(), 9);
}

TEST(ThumbLoader, AStoppedLoadHandsNothingOverAndANewOneStartsAfresh) {
  Recorder r;
  r.gate = 1;  // the second key waits
  MakesGone makes;
  CountingReceiver receiver;
  Loader loader;
  loader.Start(&receiver, pel::ThumbOrder::All, 50, makes.Wrap(r.Factory()), r.Deliver(), 1, QStringLiteral("test"));
  // The first key is handed over at once; the second is being made.
  ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard l(r.mutex); return r.made.size() == 2 && r.delivered.size() == 1; },
                              10000));
  // The second key is still being made when the stop's short wait ends.
  loader.Stop(20);
  EXPECT_FALSE(loader.IsRunning());
  const int callsAtStop = receiver.calls;
  r.gate = -1;
  // The stopped load finishes the key it was making, hands it over and ends.
  ASSERT_TRUE(makes.Wait(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.calls > callsAtStop; }, 10000))
      << "the stopped load's last result reached the list";
  EXPECT_EQ(r.made, (std::vector<int>{0, 1}));  // and it made nothing more
  EXPECT_EQ(r.delivered, std::vector<int>{0});  // the list took only what came before the stop
  r.delivered.clear();
  Recorder fresh;
  fresh.gate = -1;
  loader.Start(&receiver, pel::ThumbOrder::All, 3, fresh.Factory(), fresh.Deliver(), 0, QStringLiteral("test"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.IsLoading(); }, 10000));
  EXPECT_EQ(fresh.delivered.size(), 3u);
  EXPECT_TRUE(r.delivered.empty());
}

TEST(ThumbLoader, AResultForAReceiverThatIsGoneIsDropped) {
  Recorder r;
  r.gate = 1;
  MakesGone makes;
  Loader loader;
  {
    QObject receiver;
    loader.Start(&receiver, pel::ThumbOrder::All, 5, makes.Wrap(r.Factory()), r.Deliver(), 1, QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { std::lock_guard l(r.mutex); return r.made.size() == 2 && r.delivered.size() == 1; }, 10000));
  }
  // The load goes on to its end, handing its results to nobody.
  r.gate = -1;
  ASSERT_TRUE(makes.Wait(1));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(r.made.size(), 5u);
  loader.Stop();
  EXPECT_EQ(r.delivered, std::vector<int>{0});
}

// A wait for the load inside an event handler gets the results posted after
// that handler's event was queued but before it was dispatched: the GLib event
// loop, nested in the handler, leaves them queued until the handler returns.
TEST(ThumbLoader, AWaitInsideAnEventHandlerGetsResultsPostedBeforeItsEventRan) {
  Recorder r;
  r.gate = 0;  // the first key waits until the wait's event is queued
  MakesGone makes;
  QObject receiver;
  Loader loader;
  bool waited = false, loaded = false, allPosted = false;
  QTimer::singleShot(0, &receiver, [&] {
    loader.Start(&receiver, pel::ThumbOrder::All, 6, makes.Wrap(r.Factory()), r.Deliver(), 1, QStringLiteral("test"));
    QTimer::singleShot(0, &receiver, [&] {
      loaded = loader.WaitUntilLoaded(10000);
      waited = true;
    });
    r.gate = -1;
    // Every result is posted before the event of the wait is dispatched.
    allPosted = makes.Wait(1);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, 30000));
  ASSERT_TRUE(allPosted);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(r.delivered, (std::vector<int>{0, 1, 2, 4, 5}));
}

}  // namespace
