#pragma once
// A thin RAII layer over the SQLite C API, used only inside the stores.
//   Connection  - one open database handle with a cache of prepared statements
//   Stmt        - one statement in use; it resets (cached) or finalizes (owned) itself
//   Transaction - BEGIN IMMEDIATE ... COMMIT; rolls back in its destructor unless
//                 committed, and never throws from there
// Every failure throws pel::StoreError with a sentence that names the file
// and keeps the database's own message (explainError).
#include "store/StoreError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pel::db {

class Stmt {
public:
  Stmt(sqlite3_stmt* stmt, bool owned) : m_stmt(stmt), m_owned(owned) {}
  Stmt(Stmt&& o) noexcept : m_stmt(o.m_stmt), m_owned(o.m_owned) { o.m_stmt = nullptr; }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  Stmt& bind(int index, int value);
  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, std::string_view text);
  Stmt& bindBlob(int index, const void* data, std::size_t size);
  Stmt& bindNull(int index);

  // One step: true when a row is available, false when the statement is done.
  bool step();
  // Runs the statement to its end (for statements without rows).
  void run();

  int columnInt(int col) const;
  bool columnIsNull(int col) const;
  std::string columnText(int col) const;
  // The column's bytes; valid until the next step or reset.
  const std::uint8_t* columnBlob(int col, std::size_t& size) const;

private:
  [[noreturn]] void fail() const;
  sqlite3_stmt* m_stmt;
  bool m_owned;
};

enum class OpenMode { ReadWrite, ReadOnly };

class Connection {
public:
  // Opens an existing file (never creates one). A read-write connection runs in
  // WAL mode with synchronous FULL; both kinds wait up to 5 s for a busy file.
  Connection(const std::string& file, OpenMode mode);
  // Creates a new file (it must not exist yet).
  struct CreateTag {};
  Connection(const std::string& file, CreateTag);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A prepared statement kept for the life of the connection. ASSUMPTION: sql is
  // a string literal (the cache is keyed by its address) and the same statement
  // is never in use twice at once.
  Stmt query(const char* sql);
  // A statement prepared for this one use.
  Stmt prepare(std::string_view sql);
  void exec(const char* sql);

  std::int64_t lastInsertRowid() const;
  int changes() const;
  bool readOnly() const { return m_readOnly; }
  // Bounds the work of every later statement on this connection, all together,
  // to about steps virtual-machine steps: a statement that would go beyond
  // throws StoreError naming the file. For a file from outside, whose queries
  // could otherwise run without end (a view over an endless recursive query).
  void limitWork(std::int64_t steps);
  const std::string& file() const { return m_file; }
  sqlite3* handle() const { return m_db; }

  [[noreturn]] void fail(int rc) const;

private:
  void open(int flags);
  sqlite3* m_db = nullptr;
  std::string m_file;
  bool m_readOnly = false;
  std::unordered_map<const char*, sqlite3_stmt*> m_cache;
  std::int64_t m_workLeft = -1;  // steps left under limitWork; -1 without a limit
};

// The work limitWork allows on a database file of that size: many times what
// reading the whole of a sound database of our schema takes.
std::int64_t workLimitFor(const std::string& file);

class Transaction {
public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

private:
  Connection& m_conn;
  bool m_open = true;
};

// A database's error as a user reads it: a sentence that names file and says
// what the code means, with the database's own words (raw) after it. Every
// StoreError thrown here carries such a text.
std::string explainError(const std::string& file, int code, const std::string& raw);

// Text of at most maxBytes bytes, cut at a UTF-8 character boundary.
std::string clipUtf8(const std::string& text, std::size_t maxBytes);

}  // namespace pel::db
