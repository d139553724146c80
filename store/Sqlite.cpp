/*
 * Wraps SQLite handles and statements in objects that release them on scope exit and turn error
 * codes into StoreError sentences. A Connection opens the file and hands out Stmt objects, either
 * borrowed from its cache or prepared for one use; the caller binds, steps and reads columns
 * through them. A Transaction brackets such statements and rolls back unless commit succeeded.
 * Statements must be gone before their Connection, because they use its handle. A work limit, once
 * set, is one budget shared by all later statements on that connection.
 */
#include "store/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace pel::db {

// ---------------------------------------------------------------- Stmt

Stmt::~Stmt() {
  // A moved-from Stmt holds null and has nothing to release.
  if (!m_stmt) return;
  if (m_owned) {
    sqlite3_finalize(m_stmt);
  } else {
    // A cached statement goes back ready for its next use. Reset ends its run and the locks it
    // holds, but keeps the bound values, so they are cleared separately.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }
}

namespace {
// How many virtual-machine steps run between two calls of the progress handler.
constexpr int kStepsPerCheck = 1000;

std::string TooMuchWork(const char* file) {
  return std::string("Reading ") + (file ? file : "the database") +
         " was stopped: it takes far more work than a database of its size can need.";
}

// What went wrong, for a user: a sentence naming the database, with the
// database's own words after it.
std::string Explained(const char* file, int code, const std::string& raw) {
  // An interrupt is reported as an exhausted work limit, since the progress handler set in
  // limitWork stops statements that way.
  if (code == SQLITE_INTERRUPT) return TooMuchWork(file);
  const std::string name = file && *file ? file : "file";
  const std::string db = "The database " + name;
  std::string sentence;
  // The low byte is the primary result code, so an extended code finds the same sentence: 266, a
  // read error, gives 10, SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_READONLY: sentence = db + " cannot be changed: the file or its folder is read-only"; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: sentence = db + " is in use by another program; try again when it has finished"; break;
    case SQLITE_FULL:
      sentence = db + " cannot grow: the disk is full, or the database has reached its largest size";
      break;
    case SQLITE_IOERR: sentence = db + " cannot be read or written: the disk reported an error"; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: sentence = db + " is damaged, or it is not a database of this program"; break;
    case SQLITE_CANTOPEN:
      sentence = db + " cannot be opened: the file or its folder is missing or cannot be read";
      break;
    case SQLITE_PERM:
    case SQLITE_AUTH: sentence = db + " may not be used by this program"; break;
    case SQLITE_NOMEM: sentence = "There is not enough memory to use the database " + name; break;
    case SQLITE_TOOBIG: sentence = db + " cannot take a value that large"; break;
    case SQLITE_CONSTRAINT: sentence = db + " refused the change"; break;
    default: sentence = db + " cannot be used as this program needs"; break;
  }
  return sentence + " (" + raw + ").";
}
}  // namespace

std::string explainError(const std::string& file, int code, const std::string& raw) {
  return Explained(file.c_str(), code, raw);
}

void Stmt::fail() const {
  // The statement knows its own connection, so Stmt needs no pointer to the Connection object.
  sqlite3* db = sqlite3_db_handle(m_stmt);
  const char* file = sqlite3_db_filename(db, "main");
  throw StoreError(Explained(file ? file : "", sqlite3_errcode(db), sqlite3_errmsg(db)));
}

Stmt& Stmt::bind(int index, int value) {
  if (sqlite3_bind_int(m_stmt, index, value) != SQLITE_OK) fail();
  return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) fail();
  return *this;
}

Stmt& Stmt::bind(int index, std::string_view text) {
  // The length is passed because a string_view need not end in a zero byte; SQLITE_TRANSIENT makes
  // SQLite copy the text, so the caller's buffer may go at once.
  if (sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail();
  return *this;
}

Stmt& Stmt::bindBlob(int index, const void* data, std::size_t size) {
  // A zero-length blob is still a blob (not NULL): SQLite needs a non-null pointer for that.
  static const char empty = 0;
  if (sqlite3_bind_blob64(m_stmt, index, size ? data : &empty, size, SQLITE_TRANSIENT) != SQLITE_OK) fail();
  return *this;
}

Stmt& Stmt::bindNull(int index) {
  if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) fail();
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail();
}

void Stmt::run() {
  while (step()) {
  }
}

int Stmt::columnInt(int col) const { return sqlite3_column_int(m_stmt, col); }

bool Stmt::columnIsNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

std::string Stmt::columnText(int col) const {
  const unsigned char* p = sqlite3_column_text(m_stmt, col);
  // The byte count is asked for after the text, since fetching the text may convert the value and
  // change its length.
  int n = sqlite3_column_bytes(m_stmt, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

const std::uint8_t* Stmt::columnBlob(int col, std::size_t& size) const {
  const void* p = sqlite3_column_blob(m_stmt, col);
  int n = sqlite3_column_bytes(m_stmt, col);
  // NULL and a zero-length blob both come out as size 0; columnIsNull tells them apart.
  size = (p && n > 0) ? static_cast<std::size_t>(n) : 0;
  return static_cast<const std::uint8_t*>(p);
}

// ---------------------------------------------------------------- Connection

Connection::Connection(const std::string& file, OpenMode mode) : m_file(file), m_readOnly(mode == OpenMode::ReadOnly) {
  open(m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
}

Connection::Connection(const std::string& file, CreateTag) : m_file(file) {
  open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
}

void Connection::open(int flags) {
  // NOMUTEX is not used: the handle stays serialized, so a store may be read
  // from a loader thread while the UI thread waits on the store's own lock.
  int rc = sqlite3_open_v2(m_file.c_str(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still leave a handle that holds the message, so the text is built before
    // the handle is closed.
    std::string msg = Explained(m_file.c_str(), rc, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    sqlite3_close(m_db);
    m_db = nullptr;
    throw StoreError(msg);
  }
  sqlite3_extended_result_codes(m_db, 0);
  // Set before the first statement, so that reading the header already waits for a busy file.
  sqlite3_busy_timeout(m_db, 5000);
  try {
    // The header is read here, so a file that is not a database fails at open.
    exec("PRAGMA schema_version");
    if (!m_readOnly) {
      exec("PRAGMA journal_mode=WAL");
      exec("PRAGMA synchronous=FULL");
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the handle must be closed here.
    sqlite3_close(m_db);
    m_db = nullptr;
    throw;
  }
}

Connection::~Connection() {
  // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized ones.
  for (auto& [sql, stmt] : m_cache) sqlite3_finalize(stmt);
  sqlite3_close(m_db);
}

void Connection::fail(int rc) const {
  if (m_db && sqlite3_errcode(m_db) == SQLITE_INTERRUPT) throw StoreError(TooMuchWork(m_file.c_str()));
  // The handle's own error is preferred; rc serves when the handle is missing or records no error.
  const bool handleKnows = m_db && sqlite3_errcode(m_db) != SQLITE_OK;
  const int code = handleKnows ? sqlite3_errcode(m_db) : rc;
  throw StoreError(Explained(m_file.c_str(), code, handleKnows ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
}

void Connection::limitWork(std::int64_t steps) {
  m_workLeft = steps > 0 ? steps : 0;
  // No value of a sound file is larger than the file: a statement that makes
  // one (to sort or keep) is refused at once.
  std::error_code ec;
  const auto size = std::filesystem::file_size(m_file, ec);
  constexpr std::uintmax_t kLeast = 1 << 20;
  const std::uintmax_t longest = ec ? kLeast : std::max(size, kLeast);
  // Passing -1 only queries the limit, which is therefore lowered and never raised. A 300 KB file
  // gets the floor of 1,048,576 bytes, as does one whose size cannot be read.
  if (longest < static_cast<std::uintmax_t>(sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1)))
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, static_cast<int>(longest));
  sqlite3_progress_handler(
      m_db, kStepsPerCheck,
      [](void* self) -> int {
        // With 2500 steps left, two checks bring the budget to 1500 and then 500, and the third
        // interrupts. The remainder is not refilled, so later statements are stopped at their
        // first check too.
        std::int64_t& left = static_cast<Connection*>(self)->m_workLeft;
        if (left < kStepsPerCheck) return 1;  // interrupts the running statement
        left -= kStepsPerCheck;
        return 0;
      },
      this);
}

std::int64_t workLimitFor(const std::string& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // Reading a row of ours takes a few dozen steps and a row takes at least a
  // few dozen bytes; a fixed allowance covers the schema and the pragmas.
  constexpr std::int64_t kFixed = 4'000'000, kPerByte = 16;
  // A file of 1,000,000 bytes gets 4,000,000 + 16,000,000 = 20,000,000 steps. Capping the size at
  // 2^40 bytes keeps the product within 64 bits; an unreadable size leaves the fixed part.
  return kFixed + (ec ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(size, 1ull << 40)) * kPerByte);
}

Stmt Connection::query(const char* sql) {
  auto it = m_cache.find(sql);
  if (it != m_cache.end()) return Stmt(it->second, false);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  // Only a successfully prepared statement enters the cache, which keeps ownership; the returned
  // Stmt merely resets it.
  m_cache.emplace(sql, stmt);
  return Stmt(stmt, false);
}

Stmt Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  return Stmt(stmt, true);
}

void Connection::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = Explained(m_file.c_str(), rc, err ? err : sqlite3_errstr(rc));
    // SQLite allocated this text; it has been copied into msg by now.
    sqlite3_free(err);
    throw StoreError(msg);
  }
}

std::int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(m_db); }

int Connection::changes() const { return sqlite3_changes(m_db); }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& c) : m_conn(c) { m_conn.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // Calls SQLite directly and ignores the result, because exec throws and a destructor must not.
  if (m_open) sqlite3_exec(m_conn.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  m_conn.exec("COMMIT");
  // Cleared only after COMMIT succeeds, so a failed commit is still rolled back by the destructor.
  m_open = false;
}

std::string clipUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Steps back while the first byte to be cut off is a continuation byte (10xxxxxx). For the bytes
  // 61 C3 A9 and a limit of 2, n moves from A9 to C3 and the result is just 61.
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace pel::db
