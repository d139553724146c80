/*
 * Holds one database connection behind a mutex: OpenFile makes it, ReadOpen lends it to a callback
 * while the lock is held, and Close or the destructor drops it. The methods that touch the
 * connection take the lock themselves. The mutex is not recursive, so a callback given to OpenFile
 * or ReadOpen must not call any of them.
 */
#include "store/StoreConnection.h"

#include "framework/Prompt.h"
#include "store/Sqlite.h"

namespace pel {

StoreConnection::StoreConnection() = default;

StoreConnection::~StoreConnection() { Close(); }

bool StoreConnection::IsOpen() const {
  std::lock_guard lock(m_dbMutex);
  return m_db != nullptr;
}

std::string StoreConnection::GetFile() const {
  std::lock_guard lock(m_dbMutex);
  return m_db ? m_db->file() : std::string();
}

bool StoreConnection::IsOpenOn(const std::string& file) const {
  std::lock_guard lock(m_dbMutex);
  return m_db && m_db->file() == file;
}

bool StoreConnection::OpenFile(const std::string& file, const std::function<bool()>& writable, std::string& error) {
  std::lock_guard lock(m_dbMutex);
  if (m_db && m_db->file() != file) m_db.reset();  // attached to another file: that one closes
  if (m_db) return true;
  try {
    m_db = std::make_unique<db::Connection>(file, writable() ? db::OpenMode::ReadWrite : db::OpenMode::ReadOnly);
  } catch (const StoreError& e) {
    error = e.what();
    return false;
  }
  return true;
}

void StoreConnection::Close() {
  std::lock_guard lock(m_dbMutex);
  m_db.reset();
}

bool StoreConnection::ReadOpen(const std::function<void(db::Connection&)>& read, std::string& error) {
  std::lock_guard lock(m_dbMutex);
  if (!m_db) return false;
  try {
    read(*m_db);
  } catch (const StoreError& e) {
    error = e.what();
    // ReadOpen still returns true after a failed read, so a non-empty error is the only sign of
    // it. error is not cleared on success, so it must be empty on entry.
    if (error.empty()) error = "unknown error";
  }
  return true;
}

void StoreConnection::ReportOpenError(const std::string& name, const std::string& error) {
  MessageBox("Cannot open library " + name + ".\r\n" + db::clipUtf8(error, 256), MB_OK);
}

}  // namespace pel
