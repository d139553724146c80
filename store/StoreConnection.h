#pragma once
// The database connection of a store and what both stores do with it the same
// way: opening their file once (another file closes first), reading it under
// the connection's lock, and reporting a file that cannot be opened or read.
// (A loader thread reads through a CPictureReader of its own on GetFile().)
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pel {
namespace db {
class Connection;
}

class StoreConnection {
public:
  bool IsOpen() const;
  // The database file; empty before the first open.
  std::string GetFile() const;

protected:
  StoreConnection();
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  bool IsOpenOn(const std::string& file) const;
  // Opens file unless the connection is open on it already; writable() tells,
  // when it is opened, whether it opens for writing. False with the database's
  // text in error when it cannot be opened.
  bool OpenFile(const std::string& file, const std::function<bool()>& writable, std::string& error);
  void Close();
  // Runs read over the open connection under the lock. False when the store is
  // not open; a StoreError thrown by read leaves its text (never empty) in error.
  bool ReadOpen(const std::function<void(db::Connection&)>& read, std::string& error);
  // "Cannot open library <name>.\r\n<error>" in a message box.
  static void ReportOpenError(const std::string& name, const std::string& error);

  mutable std::mutex m_dbMutex;  // one user of the connection at a time
  std::unique_ptr<db::Connection> m_db;
};

}  // namespace pel
