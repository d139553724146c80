#pragma once
// The state a store shares between the UI thread and loader threads: its
// name, the text of its last error and its current snapshot of records, each
// read and replaced whole under one mutex.
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace pel {

template <class Snapshot>
class StoreState {
public:
  explicit StoreState(std::shared_ptr<const Snapshot> snapshot) : m_snapshot(std::move(snapshot)) {}

  std::string Name() const { return Get(m_name); }
  void SetName(const std::string& name) { Set(m_name, name); }
  std::string LastError() const { return Get(m_lastError); }
  void SetLastError(const std::string& error) { Set(m_lastError, error); }
  std::shared_ptr<const Snapshot> GetSnapshot() const { return Get(m_snapshot); }
  void SetSnapshot(std::shared_ptr<const Snapshot> snapshot) { Set(m_snapshot, std::move(snapshot)); }

private:
  template <class T>
  T Get(const T& field) const {
    std::lock_guard lock(m_mutex);
    return field;
  }
  template <class T>
  void Set(T& field, T value) {
    std::lock_guard lock(m_mutex);
    field = std::move(value);
  }

  mutable std::mutex m_mutex;
  std::string m_name = "Library";
  std::string m_lastError;
  std::shared_ptr<const Snapshot> m_snapshot;
};

}  // namespace pel
