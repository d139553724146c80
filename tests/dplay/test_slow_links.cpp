// Players on slow links: a host that sends more than a player's link takes
// keeps the player while it reads and drops it when it takes nothing; a large
// frame that arrives slowly but steadily is taken whole. And when the host
// gives freed memory back to the system.
#include "tests/dplay/PeerHarness.h"
#include "dplay/HeapTrim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dptest;
using namespace std::chrono_literals;

namespace {

// A receive buffer this small makes what the host sees follow what the reader reads.
constexpr int kSmallReceiveBuffer = 16 << 10;

bool Destroyed(TestPeer& host, dp8::DPNID id) {
  for (const auto& e : host.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER))
    if (e.player == id) return true;
  return false;
}

// Sends a busy picture's worth and more to every player (3 MB/s in 30 KB
// messages) until destroyed.
class Streamer {
 public:
  explicit Streamer(TestPeer& host) {
    thread_ = std::thread([this, &host] {
      const std::string message(30000, 'v');
      while (!stop_) {
        host.Send(dp8::DPNID_ALL_PLAYERS, message);  // dropped while the queues are full
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  ~Streamer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The system's send buffer grows to megabytes and says there is room again
// only after much of it went out: at 100 KB/s that takes longer than the
// stall time-out (1 s here, 5 s in use), and yet the player reads all along.
TEST(SlowLinks, APlayerThatKeepsReadingStaysAndOneThatTakesNothingIsDropped) {
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  host.peer->SetStallTimeout(1000);
  ASSERT_EQ(host.Host(port, u"Video Session", true, u""), S_OK);
  RawPlayer slow = RawJoin(port, "127.0.0.2", u"", kSmallReceiveBuffer);
  RawPlayer stopped = RawJoin(port, "127.0.0.3", u"", kSmallReceiveBuffer);
  ASSERT_GE(slow.socket, 0);
  ASSERT_GE(stopped.socket, 0);
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 3));
  SteadyReader reader(slow.socket, 100'000);
  {
    Streamer streamer(host);
    // The player that takes nothing is dropped once its queue is full...
    ASSERT_TRUE(WaitUntil([&] { return Destroyed(host, stopped.id); }, 60000));
    // ...while the slow one, whose queue is as full, takes another 600 KB
    // (six stall time-outs at its rate) and stays.
    const std::size_t before = reader.Bytes();
    EXPECT_TRUE(WaitUntil([&] { return reader.Bytes() >= before + 600'000 || reader.Closed(); }, 30000));
  }
  EXPECT_FALSE(reader.Closed());
  EXPECT_FALSE(Destroyed(host, slow.id));
  std::printf("the slow player read %zu bytes; its longest pause %.0f ms\n", reader.Bytes(),
              reader.LongestPauseMs());
  reader.Stop();
  ::close(slow.socket);
  ::close(stopped.socket);
}

// A frame to the host of 600 KB: one player sends it at a steady 100 KB/s (six
// seconds, more than the frame time-out alone), the other stops after 100 KB.
TEST(SlowLinks, ALargeFrameThatKeepsArrivingIsTakenAndOneThatStopsIsDropped) {
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  struct Case {
    const char* label;
    std::size_t sent;  // of the frame
    RawPlayer player;
  } cases[] = {{"steady", 600'000, {}}, {"stops", 100'000, {}}};
  for (auto& c : cases) {
    c.player = RawJoin(port, "127.0.0.2");
    ASSERT_GE(c.player.socket, 0) << c.label;
  }
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 3));
  const std::string data(600'000, 'f');
  const auto frame = dp8::wire::Writer(dp8::wire::kData).U32(host.peer->LocalPlayer()).Bytes(data.data(), data.size())
                         .Take();
  std::vector<std::thread> senders;
  for (auto& c : cases)
    senders.emplace_back([&c, &frame] {
      const std::size_t total = c.sent + (frame.size() - 600'000);  // with the frame's header
      for (std::size_t at = 0; at < total; at += 10'000) {
        const std::size_t n = std::min<std::size_t>(10'000, total - at);
        if (::send(c.player.socket, frame.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return;
        std::this_thread::sleep_for(100ms);
      }
    });
  EXPECT_TRUE(WaitUntil([&] { return Destroyed(host, cases[1].player.id); }, 30000));
  EXPECT_TRUE(WaitUntil([&] { return !host.EventsOf(dp8::DPN_MSGID_RECEIVE).empty(); }, 30000));
  for (auto& t : senders) t.join();
  const auto received = host.EventsOf(dp8::DPN_MSGID_RECEIVE);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].player, cases[0].player.id);
  EXPECT_EQ(received[0].data, data);
  EXPECT_FALSE(Destroyed(host, cases[0].player.id));
  for (auto& c : cases) ::close(c.player.socket);
}

TEST(TrimSchedule, OnlyAfterMuchWasFreedAndNotOften) {
  using Clock = dp8::TrimSchedule::Clock;
  const Clock::time_point t0{};
  constexpr std::size_t kMiB = 1u << 20;
  struct Step {
    int atMs;
    std::size_t freed;  // 0: the scheduled trim runs at atMs
    int dueMs;          // -1: no trim is scheduled by this step
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
  } cases[] = {
      {"little at a time", {{0, 4096, -1}, {1, 4096, -1}, {2, 2 * kMiB, -1}, {3, 5 * kMiB, -1}, {4, kMiB, 204}}},
      {"once scheduled, not again", {{0, 8 * kMiB, 200}, {50, 8 * kMiB, -1}, {200, 0, -1}, {300, 8 * kMiB, 5200}}},
      {"at most every interval", {{0, 9 * kMiB, 200}, {200, 0, -1}, {1000, 9 * kMiB, 5200}, {5200, 0, -1},
                                  {20000, 9 * kMiB, 20200}}},
      {"what was freed counts from the last trim", {{0, 9 * kMiB, 200}, {100, 4 * kMiB, -1}, {200, 0, -1},
                                                     {300, 4 * kMiB, -1}, {6000, 4 * kMiB, 6200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dp8::TrimSchedule schedule;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.atMs);
      const Clock::time_point at = t0 + std::chrono::milliseconds(s.atMs);
      if (s.freed == 0) {
        schedule.Trimmed(at);
        continue;
      }
      const auto due = schedule.Freed(s.freed, at);
      if (s.dueMs < 0) {
        EXPECT_FALSE(due.has_value());
      } else {
        ASSERT_TRUE(due.has_value());
        EXPECT_EQ(*due, t0 + std::chrono::milliseconds(s.dueMs));
      }
    }
  }
}

// A remote host that connects and closes again and again makes the host give
// memory back never; a player that leaves with a full queue makes it do so once.
TEST(SlowLinks, MemoryGoesBackAfterAFullQueueLeavesNotAfterEveryConnection) {
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  host.peer->SetStallTimeout(1000);
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  // For a second and a half, a connection every 5 ms.
  for (int i = 0; i < 300; ++i) {
    const int s = RawConnect(port, i % 2 ? "127.0.0.4" : "127.0.0.5");
    ASSERT_GE(s, 0);
    std::uint8_t kind = 0;
    std::string payload;
    EXPECT_TRUE(ReadRawFrame(s, kind, payload));  // the host's greeting: accepted
    ::close(s);
    std::this_thread::sleep_for(5ms);
  }
  RawPlayer stopped = RawJoin(port, "127.0.0.3", nullptr, kSmallReceiveBuffer);
  ASSERT_GE(stopped.socket, 0);
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 2));
  {
    Streamer streamer(host);
    ASSERT_TRUE(WaitUntil([&] { return Destroyed(host, stopped.id); }, 60000));
  }
  EXPECT_TRUE(WaitUntil([&] { return host.peer->MemoryTrims() >= 1; }));
  EXPECT_EQ(host.peer->MemoryTrims(), 1u);
  ::close(stopped.socket);
}

}  // namespace
