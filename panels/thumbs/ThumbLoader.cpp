/*
 * Hands out the picture keys of a thumbnail load to its loader threads and helps bring finished
 * pictures to the list. A thread loops over Take and turns to WaitForWork when that yields
 * nothing, while the list's side steers the load through Want and Cancel. One mutex guards the
 * shared state. Each key taken needs one matching Done, or Busy stays true until the load is
 * cancelled.
 */
#include "panels/thumbs/ThumbLoader.h"

#include <QAbstractItemView>

#include <algorithm>

namespace pel {

// With 8 cores, 7 is cut to 4; with a single core, 0 is raised to 1.
int ThumbLoaderThreads() { return std::clamp(QThread::idealThreadCount() - 1, 1, 4); }

ThumbLoadState::ThumbLoadState(ThumbOrder order, int count)
    : m_order(order), m_count(std::max(count, 0)) {
  if (m_order == ThumbOrder::All) m_taken.assign(static_cast<std::size_t>(m_count), 0);
}

std::optional<int> ThumbLoadState::Take() {
  std::lock_guard lock(m_mutex);
  if (m_cancel) return std::nullopt;
  // In order All this drops requested keys that are out of range or already taken, in OnRequest
  // those still in flight.
  while (!m_wanted.empty()) {
    const int key = m_wanted.front();
    m_wanted.pop_front();
    if (m_order == ThumbOrder::All) {
      if (key < 0 || key >= m_count || m_taken[static_cast<std::size_t>(key)]) continue;
      m_taken[static_cast<std::size_t>(key)] = 1;
    } else if (!m_inFlight.insert(key).second) {
      continue;
    }
    ++m_outstanding;
    return key;
  }
  // With count 5 and a request for 3, the keys come out as 3, 0, 1, 2, 4.
  if (m_order == ThumbOrder::All) {
    while (m_next < m_count && m_taken[static_cast<std::size_t>(m_next)]) ++m_next;
    if (m_next < m_count) {
      m_taken[static_cast<std::size_t>(m_next)] = 1;
      ++m_outstanding;
      return m_next++;
    }
  }
  return std::nullopt;
}

bool ThumbLoadState::HasWorkLocked() const {
  if (!m_wanted.empty()) return true;
  if (m_order != ThumbOrder::All) return false;
  for (int i = m_next; i < m_count; ++i)
    if (!m_taken[static_cast<std::size_t>(i)]) return true;
  return false;
}

bool ThumbLoadState::WaitForWork() {
  std::unique_lock lock(m_mutex);
  // Order All never blocks: taken indices are not given back, so a thread that finds no work left
  // can end.
  if (m_order == ThumbOrder::All) return !m_cancel && HasWorkLocked();
  m_wake.wait(lock, [this] { return m_cancel || !m_wanted.empty(); });
  return !m_cancel;
}

void ThumbLoadState::Want(const std::vector<int>& keys) {
  {
    std::lock_guard lock(m_mutex);
    m_wanted.assign(keys.begin(), keys.end());
  }
  m_wake.notify_all();
}

void ThumbLoadState::Done(int key) {
  std::lock_guard lock(m_mutex);
  --m_outstanding;
  // Order All keeps its taken marks, so a finished index is not made twice.
  if (m_order != ThumbOrder::OnRequest) return;
  m_inFlight.erase(key);
  // A request made before the result arrived asks for what the list has now.
  m_wanted.erase(std::remove(m_wanted.begin(), m_wanted.end(), key), m_wanted.end());
}

void ThumbLoadState::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancel = true;
  }
  m_wake.notify_all();
}

bool ThumbLoadState::Cancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancel;
}

bool ThumbLoadState::Busy() const {
  std::lock_guard lock(m_mutex);
  return !m_cancel && (m_outstanding > 0 || HasWorkLocked());
}

bool RepaintArrivedCells(QAbstractItemView& view, const QModelIndex& topLeft, const QModelIndex& bottomRight,
                         const QList<int>& roles) {
  if (roles.size() != 1 || roles.front() != Qt::DecorationRole || !topLeft.isValid() || !bottomRight.isValid())
    return false;
  const QRect first = view.visualRect(topLeft), last = view.visualRect(bottomRight);
  const QRect visible = view.viewport()->rect();
  // Only the vertical overlap counts, as a span of wrapped rows can reach cells on either side.
  if (first.top() <= visible.bottom() && last.bottom() >= visible.top()) view.viewport()->update();
  return true;
}

ThumbRelay::ThumbRelay(QObject* receiver) {
  QObject::connect(this, &ThumbRelay::call, receiver, [](const std::function<void()>& fn) { fn(); },
                   Qt::QueuedConnection);
  moveToThread(nullptr);
}

}  // namespace pel
