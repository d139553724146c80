#pragma once
// The loader of the thumbnail lists (hair library, customer pictures, image
// folder). Threads of its own make the pictures of a list, key by key, and
// hand them to the list's thread in batches through a queued signal: the
// first result at once, then what was made over kThumbHandOverMs at a time.
// The loader threads never touch a widget, and never wait for the list's
// thread, so the bounded wait of Stop cannot deadlock.
//
// A load takes its keys in one of two orders:
// - All: every index 0..count-1 once, in order; the keys asked for with Want
//   come first (the visible cells).
// - OnRequest: only the keys asked for with Want, for as long as the load runs;
//   a key being made or on its way is not made again when it is asked for once
//   more. Each Want replaces the keys asked for before that were not taken yet.
//
// Each load has its own cancel flag: a stopped load never hands anything over,
// and a new load never inherits an old cancel request. A load that does not end
// within the wait of Stop finishes unseen and deletes its thread itself.
#include "framework/Wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

class QAbstractItemView;
class QModelIndex;

namespace pel {

inline constexpr int kThumbHandOverMs = 16;

// For a thumbnail list's dataChanged: when only the pictures of rows arrived
// (decoration role), repaints the list if the rows they span reach into view
// (rows run left to right, top to bottom) and returns true; every cell has the
// same size, so nothing is measured again. False for any other change, which
// the list handles as usual.
bool RepaintArrivedCells(QAbstractItemView& view, const QModelIndex& topLeft, const QModelIndex& bottomRight,
                         const QList<int>& roles);
inline constexpr int kThumbLoaderWaitMs = 5000;

// Threads that make one load's pictures: one per core but one (left to the UI
// thread), at least one, at most four.
int ThumbLoaderThreads();

enum class ThumbOrder { All, OnRequest };

// The keys of one load and its cancel flag, shared by its threads and the
// list's thread.
class ThumbLoadState {
public:
  ThumbLoadState(ThumbOrder order, int count);
  // The next key to make, or none for now.
  std::optional<int> Take();
  // Waits until a key can be taken; false when the load is over (cancelled,
  // or in order All when every key was taken).
  bool WaitForWork();
  void Want(const std::vector<int>& keys);
  // The key's result was handed over (or there was none).
  void Done(int key);
  void Cancel();
  bool Cancelled() const;
  // Keys still to take, being made, or on their way to the list.
  bool Busy() const;

private:
  bool HasWorkLocked() const;

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  const ThumbOrder m_order;
  const int m_count;
  bool m_cancel = false;
  std::deque<int> m_wanted;
  int m_next = 0;                     // All: the next index in order
  std::vector<char> m_taken;          // All: taken indices
  std::unordered_set<int> m_inFlight;  // OnRequest: keys taken and not yet handed over
  int m_outstanding = 0;              // keys taken and not yet handed over
};

// Carries calls from loader threads to the list's thread. It belongs to no
// thread, so a loader may emit and destroy it; the queued connection ends
// with the receiver.
class ThumbRelay : public QObject {
  Q_OBJECT
public:
  // Connects call to receiver (queued) and lets go of the relay's thread.
  explicit ThumbRelay(QObject* receiver);
signals:
  void call(const std::function<void()>& fn);
};

// A loader with results of type Result.
template <class Result>
class ThumbLoader {
public:
  // Makes key's result; false when there is none. Runs on a loader thread.
  using Make = std::function<bool(int key, Result& out)>;
  // Gives each loader thread its own Make, on that thread (so that it opens
  // its own database connection there).
  using MakeFactory = std::function<Make()>;
  using Batch = std::vector<std::pair<int, Result>>;
  // Takes a batch of results on the receiver's thread.
  using Deliver = std::function<void(Batch& batch)>;

  ThumbLoader() = default;
  ThumbLoader(const ThumbLoader&) = delete;
  ThumbLoader& operator=(const ThumbLoader&) = delete;
  ~ThumbLoader() { Stop(); }

  // Stops the running load and starts a new one on `threads` threads (0: ThumbLoaderThreads()).
  void Start(QObject* receiver, ThumbOrder order, int count, MakeFactory factory, Deliver deliver, int threads,
             const QString& name, QThread::Priority priority = QThread::InheritPriority);
  // Asks for these keys first (see the orders above).
  void Want(const std::vector<int>& keys) {
    if (m_state) m_state->Want(keys);
  }
  // Asks the load to stop and waits for it at most waitMs.
  void Stop(int waitMs = kThumbLoaderWaitMs);
  // A load was started and not stopped.
  bool IsRunning() const { return m_state != nullptr; }
  // Results of the running load are still to come.
  bool IsLoading() const { return m_state && m_state->Busy(); }
  // Runs the list's thread until the running load has handed everything over
  // (true) or the time is up; also inside an event handler, with hand-overs
  // queued before it ran (see framework/Wait.h).
  bool WaitUntilLoaded(int timeoutMs) {
    return pel::WaitUntil([this] { return !IsLoading(); }, timeoutMs);
  }

  // Runs a load of every index in order on this thread, one key after another,
  // handing each result to sink at once (the first load at start-up).
  static void RunHere(int count, const MakeFactory& factory, const std::function<void(int, Result&&)>& sink) {
    Make make = factory();
    for (int i = 0; i < count; ++i) {
      Result out{};
      if (make(i, out)) sink(i, std::move(out));
    }
  }

private:
  // Results gathered by the loader threads of one load until they are handed over.
  struct Outbox {
    std::mutex mutex;
    Batch batch;
    QElapsedTimer since;  // since the last hand-over; invalid before the first
    std::shared_ptr<ThumbLoadState> state;
    std::shared_ptr<ThumbRelay> relay;
    Deliver deliver;

    void Post(int key, Result&& result) {
      std::lock_guard lock(mutex);
      batch.emplace_back(key, std::move(result));
      if (!since.isValid() || since.elapsed() >= kThumbHandOverMs) FlushLocked();
    }
    void Flush() {
      std::lock_guard lock(mutex);
      FlushLocked();
    }
    void FlushLocked() {
      if (batch.empty()) return;
      auto items = std::make_shared<Batch>(std::move(batch));
      batch.clear();
      since.start();
      emit relay->call([items, state = state, deliver = deliver] {
        if (state->Cancelled()) return;  // a stopped load hands nothing over
        deliver(*items);
        for (const auto& item : *items) state->Done(item.first);
      });
    }
  };

  std::shared_ptr<ThumbLoadState> m_state;
  QThread* m_thread = nullptr;
};

template <class Result>
void ThumbLoader<Result>::Start(QObject* receiver, ThumbOrder order, int count, MakeFactory factory, Deliver deliver,
                                int threads, const QString& name, QThread::Priority priority) {
  Stop();
  auto state = std::make_shared<ThumbLoadState>(order, count);
  auto outbox = std::make_shared<Outbox>();
  outbox->state = state;
  outbox->relay = std::make_shared<ThumbRelay>(receiver);
  outbox->deliver = std::move(deliver);
  if (threads <= 0) threads = ThumbLoaderThreads();
  m_state = state;
  m_thread = QThread::create([state, outbox, factory = std::move(factory), threads] {
    const auto work = [&] {
      Make make = factory();
      for (;;) {
        const std::optional<int> key = state->Cancelled() ? std::nullopt : state->Take();
        if (!key) {
          outbox->Flush();  // nothing waits while this thread is idle
          if (!state->WaitForWork()) return;
          continue;
        }
        Result out{};
        if (make(*key, out))
          outbox->Post(*key, std::move(out));
        else
          state->Done(*key);
      }
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    outbox->Flush();
  });
  m_thread->setObjectName(name);
  m_thread->start(priority);
}

template <class Result>
void ThumbLoader<Result>::Stop(int waitMs) {
  if (m_state) m_state->Cancel();
  m_state.reset();
  if (!m_thread) return;
  QThread* thread = m_thread;
  m_thread = nullptr;
  if (thread->wait(QDeadlineTimer(waitMs))) {
    delete thread;
  } else {
    // Still busy with one picture: it finishes unseen and cleans up after itself.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  }
}

}  // namespace pel
