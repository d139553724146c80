#pragma once
// When the peer gives freed heap back to the system (malloc_trim). A trim walks
// every free block of the heap while it holds the allocator's lock, which all
// threads of the process need: on a large, fragmented heap one trim stalls the
// user interface for a noticeable time. So the peer trims only after players
// that left let go of a large amount (their queues and frame buffers), and
// never more often than once every interval; connections that never joined
// hold next to nothing and never count (a remote host that connects and closes
// again and again).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>

namespace dp8 {

class TrimSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  // Freed by players that left since the last trim before another is worth it
  // (a player's queue holds up to 16 MiB).
  static constexpr std::size_t kAfterBytes = 8u << 20;
  // The shortest time between two trims.
  static constexpr Clock::duration kInterval = std::chrono::seconds(5);
  // After the close, for the closed connections' handlers to let go of their buffers.
  static constexpr Clock::duration kSettle = std::chrono::milliseconds(200);

  // A player that left let go of bytes at now. The time at which a trim is
  // to run, when one is to be scheduled now: enough was freed and none is
  // scheduled yet.
  std::optional<Clock::time_point> Freed(std::size_t bytes, Clock::time_point now) {
    freed_ += bytes;
    if (scheduled_ || freed_ < kAfterBytes) return std::nullopt;
    scheduled_ = true;
    const Clock::time_point at = now + kSettle;
    return last_ ? std::max(at, *last_ + kInterval) : at;
  }
  // The scheduled trim ran at now.
  void Trimmed(Clock::time_point now) {
    scheduled_ = false;
    freed_ = 0;
    last_ = now;
  }
  // The scheduled trim will not run (its timer went with the network thread);
  // what was freed waits for the next.
  void Cancelled() { scheduled_ = false; }

 private:
  std::size_t freed_ = 0;
  bool scheduled_ = false;
  std::optional<Clock::time_point> last_;
};

}  // namespace dp8
