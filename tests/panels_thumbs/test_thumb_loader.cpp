// The thumbnail lists' loader: every key once, the wanted ones first, results
// in batches on the receiver's thread, keys asked for while being made made
// once, and nothing handed over after a stop.
#include "panels/thumbs/ThumbLoader.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
  r.gate = 1;
  QObject receiver;
  Loader loader;
  loader.Start(&receiver, pel::ThumbOrder::All, 50, r.Factory(), r.Deliver(), 1, QStringLiteral("test"));
  ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard l(r.mutex); return r.made.size() == 2; }, 10000));
  // The second key is still being made when the stop's short wait ends.
  loader.Stop(20);
  EXPECT_FALSE(loader.IsRunning());
  r.gate = -1;
  QTest::qWait(100);
  EXPECT_LE(r.delivered.size(), 1u);  // at most the first, handed over at once before the stop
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
  Loader loader;
  {
    QObject receiver;
    loader.Start(&receiver, pel::ThumbOrder::All, 5, r.Factory(), r.Deliver(), 1, QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard l(r.mutex); return r.made.size() == 2; }, 10000));
  }
  r.gate = -1;
  QTest::qWait(100);
  loader.Stop();
  EXPECT_LE(r.delivered.size(), 1u);
}

}  // namespace
