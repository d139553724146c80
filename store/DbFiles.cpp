#include "store/DbFiles.h"

#include "store/Sqlite.h"
#include "store/SymbolInfo.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace pel {
namespace {

const char kLibrarySchema[] = R"(
CREATE TABLE [Name] ([NameID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name] INTEGER NOT NULL DEFAULT 3, [SymbolID] INTEGER NOT NULL,
  [Description] TEXT NOT NULL DEFAULT '', [HairGender] INTEGER NOT NULL DEFAULT 0,
  [HairType] INTEGER NOT NULL DEFAULT 0, [HairLength] INTEGER NOT NULL DEFAULT 0,
  [Direction] INTEGER NOT NULL DEFAULT 0, [OtherText1] TEXT NOT NULL DEFAULT '',
  [OtherText2] TEXT NOT NULL DEFAULT '', [OtherText3] TEXT NOT NULL DEFAULT '',
  [HairSize] INTEGER NOT NULL DEFAULT 0, [HairUse] INTEGER NOT NULL DEFAULT 0,
  [ProcessFile] TEXT NOT NULL DEFAULT '');
CREATE INDEX Name_SymbolID ON [Name]([SymbolID]);
CREATE TABLE [Symbol] ([SymbolID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [Data] BLOB, [Type] INTEGER, [DataLeft] BLOB, [DataBack] BLOB, [DataSmall] BLOB);
CREATE TABLE [Attribute] ([NameID] INTEGER);
CREATE INDEX Attribute_NameID ON [Attribute]([NameID]);
PRAGMA application_id=1346915394;
PRAGMA user_version=1;
)";

const char kCustomerSchema[] = R"(
CREATE TABLE [CustomerInfor] ([NameID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [SymbolID] INTEGER NOT NULL DEFAULT 0, [Name] TEXT NOT NULL DEFAULT '',
  [ShortCut] TEXT NOT NULL DEFAULT '', [Gender] INTEGER NOT NULL DEFAULT 0,
  [FaceType] INTEGER NOT NULL DEFAULT 0, [QQ] TEXT NOT NULL DEFAULT '',
  [Birthday] TEXT, [CreateTime] TEXT,
  [Tel] TEXT NOT NULL DEFAULT '', [MobileTel] TEXT NOT NULL DEFAULT '',
  [PIC] TEXT NOT NULL DEFAULT '', [HistoryPIC] TEXT NOT NULL DEFAULT '');
CREATE TABLE [CustomerSymbol] ([SymbolID] INTEGER PRIMARY KEY AUTOINCREMENT, [Data] BLOB);
CREATE TABLE [Attribute] ([NameID] INTEGER);
CREATE INDEX Attribute_NameID ON [Attribute]([NameID]);
PRAGMA application_id=1346590035;
PRAGMA user_version=1;
)";
static_assert(kLibraryApplicationId == 1346915394 && kCustomerApplicationId == 1346590035);

struct TableColumns {
  const char* table;
  std::vector<const char*> columns;
};

// What the stores read and write, table by table.
const std::vector<TableColumns>& RequiredTables(DbKind kind) {
  static const std::vector<TableColumns> library{
      {"Name",
       {"NameID", "Name", "SymbolID", "Description", "HairGender", "HairType", "HairLength", "Direction",
        "OtherText1", "OtherText2", "OtherText3", "HairSize", "HairUse", "ProcessFile"}},
      {"Symbol", {"SymbolID", "Data", "Type", "DataLeft", "DataBack", "DataSmall"}},
      {"Attribute", {"NameID"}}};
  static const std::vector<TableColumns> customers{
      {"CustomerInfor",
       {"NameID", "SymbolID", "Name", "ShortCut", "Gender", "FaceType", "QQ", "Birthday", "CreateTime", "Tel",
        "MobileTel", "PIC", "HistoryPIC"}},
      {"CustomerSymbol", {"SymbolID", "Data"}},
      {"Attribute", {"NameID"}}};
  return kind == DbKind::HairLibrary ? library : customers;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A name for a temporary file beside target that does not exist yet.
std::string TempBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  fs::path dir = target.parent_path();
  for (;;) {
    std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++);
    fs::path p = dir / name;
    std::error_code ec;
    if (!fs::exists(p, ec)) return p.string();
  }
}

void RemoveQuietly(const std::string& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix, ec);
}

bool SyncPath(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Syncs tmp, renames it over target and syncs the folder.
bool Publish(const std::string& tmp, const std::string& target, std::string* error) {
  if (!SyncPath(tmp, false)) {
    RemoveQuietly(tmp);
    return Fail(error, std::string("Cannot write ") + target + ": " + std::strerror(errno));
  }
  if (std::rename(tmp.c_str(), target.c_str()) != 0) {
    std::string why = std::strerror(errno);
    RemoveQuietly(tmp);
    return Fail(error, "Cannot write " + target + ": " + why);
  }
  fs::path dir = fs::path(target).parent_path();
  SyncPath(dir.empty() ? "." : dir.string(), true);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// A consistent copy of the database source into a new file at target.
// A source from outside is read with bounded work (db::Connection::limitWork).
bool CopyInto(const std::string& source, const std::string& target, std::string* error, bool outside = false) {
  std::string tmp = TempBeside(target);
  try {
    {
      db::Connection src(source, db::OpenMode::ReadOnly);
      if (outside) src.limitWork(db::workLimitFor(source));
      src.prepare("VACUUM INTO ?").bind(1, std::string_view(tmp)).run();
    }
    // A copy is one self-contained file (rollback journal); the stores switch
    // a live file to WAL when they open it.
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(tmp.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    std::string msg = copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc);
    sqlite3_close(copy);
    if (rc != SQLITE_OK) throw StoreError(msg);
  } catch (const StoreError& e) {
    RemoveQuietly(tmp);
    return Fail(error, e.what());
  }
  return Publish(tmp, target, error);
}

// Rows of a query over a raw handle, every value as lower-case text.
std::vector<std::vector<std::string>> Rows(sqlite3* db, const char* sql, const std::string& arg = {}) {
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK && !arg.empty()) rc = sqlite3_bind_text(s, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
  while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::vector<std::string>& row = out.emplace_back();
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      row.push_back(AsciiLower(t ? reinterpret_cast<const char*>(t) : ""));
    }
    rc = SQLITE_OK;
  }
  const std::string msg = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
  sqlite3_finalize(s);
  if (!msg.empty()) throw StoreError(msg);
  return out;
}

// A CREATE statement as compared: lower case, every run of white space one
// space, none beside brackets, commas and semicolons.
std::string NormalisedSql(const std::string& sql) {
  std::string out;
  bool space = false;
  for (char c : sql) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    const bool tight = c == '(' || c == ')' || c == ',' || c == ';';
    if (space && !out.empty() && !tight && out.back() != '(' && out.back() != ',') out += ' ';
    space = false;
    out += c;
  }
  return AsciiLower(out);
}

// The schema objects of a database, keyed by "type [name]" (lower case), each
// with the normalised text of the statement that made it: everything that
// changes what a statement on it does (columns, types, keys, defaults, NOT
// NULL, CHECK, COLLATE, generated columns, an index's columns and condition)
// is in that text. SQLite's own bookkeeping (sqlite_sequence, statistics,
// automatic indexes of our own keys) is left out.
std::map<std::string, std::string> SchemaObjects(sqlite3* db) {
  std::map<std::string, std::string> objects;
  for (const auto& o : Rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master")) {
    const std::string &type = o[0], &name = o[1], &table = o[2];
    if (type == "table" && (name == "sqlite_sequence" || name.starts_with("sqlite_stat"))) continue;
    if (type == "index" && name.starts_with("sqlite_autoindex_")) continue;
    objects[type + " [" + name + "]"] = "on " + table + ": " + NormalisedSql(o[3]);
  }
  return objects;
}

// The schema objects a new database of that kind holds.
const std::map<std::string, std::string>& OurSchemaObjects(DbKind kind) {
  static const auto make = [](const char* schema) {
    sqlite3* db = nullptr;
    std::map<std::string, std::string> objects;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK && sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK)
      objects = SchemaObjects(db);
    sqlite3_close(db);
    return objects;
  };
  static const std::map<std::string, std::string> library = make(kLibrarySchema);
  static const std::map<std::string, std::string> customers = make(kCustomerSchema);
  return kind == DbKind::HairLibrary ? library : customers;
}

// A temporary file of ours (TempBeside) or one of its journals; the process id in pid.
bool IsOurTemporary(const std::string& name, long& pid) {
  static const std::regex pattern(R"(^\..+\.tmp-([0-9]{1,9})-[0-9]+(-journal|-wal|-shm)?$)");
  std::smatch m;
  if (!std::regex_match(name, m, pattern)) return false;
  pid = std::stol(m[1].str());
  return true;
}

// Removes the temporary files in dir that backups of processes no longer
// running left behind (a backup killed half way): only regular files of this
// user whose process is gone.
void RemoveStaleTemporaries(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    long pid = 0;
    if (!IsOurTemporary(it->path().filename().string(), pid) || pid <= 0 || pid == ::getpid()) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

}  // namespace

bool CreateEmptyDb(DbKind kind, const std::string& file, std::string* error) {
  std::error_code ec;
  if (fs::exists(file, ec)) return Fail(error, "The file " + file + " already exists.");
  std::string tmp = TempBeside(file);
  try {
    db::Connection c(tmp, db::Connection::CreateTag{});
    db::Transaction t(c);
    c.exec(kind == DbKind::HairLibrary ? kLibrarySchema : kCustomerSchema);
    t.commit();
  } catch (const StoreError& e) {
    RemoveQuietly(tmp);
    return Fail(error, e.what());
  }
  return Publish(tmp, file, error);
}

bool CheckDatabase(const std::string& file, DbKind kind, std::string* error) {
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(error, "Cannot read " + file + ".");
    char header[16] = {};
    in.read(header, 16);
    if (in.gcount() != 16 || std::memcmp(header, "SQLite format 3", 16) != 0)
      return Fail(error, "The file " + file + " is not a database.");
  }
  try {
    db::Connection c(file, db::OpenMode::ReadOnly);
    c.limitWork(db::workLimitFor(file));
    {
      db::Stmt s = c.prepare("PRAGMA application_id");
      int id = s.step() ? s.columnInt(0) : 0;
      int expected = kind == DbKind::HairLibrary ? kLibraryApplicationId : kCustomerApplicationId;
      if (id != 0 && id != expected) return Fail(error, "The file " + file + " is a database of another kind.");
    }
    for (const TableColumns& t : RequiredTables(kind)) {
      std::vector<std::string> have;
      db::Stmt s = c.prepare("SELECT name FROM pragma_table_info(?)");
      s.bind(1, std::string_view(t.table));
      while (s.step()) have.push_back(AsciiLower(s.columnText(0)));
      if (have.empty()) return Fail(error, std::string("The file has no table [") + t.table + "].");
      for (const char* col : t.columns) {
        if (std::find(have.begin(), have.end(), AsciiLower(col)) == have.end())
          return Fail(error, std::string("The table [") + t.table + "] has no column [" + col + "].");
      }
    }
    db::Stmt s = c.prepare("PRAGMA integrity_check");
    std::string result = s.step() ? s.columnText(0) : std::string();
    if (result != "ok") return Fail(error, "The database " + file + " is damaged: " + result);
  } catch (const StoreError& e) {
    return Fail(error, e.what());
  }
  return true;
}

bool IsLiveDatabasePath(const std::string& path, const std::vector<std::string>& liveFiles) {
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  // Where path leads, also through a link whose target does not exist (yet).
  std::error_code ec;
  fs::path resolved = fs::absolute(path, ec);
  std::error_code missing;  // a path that does not exist is no link
  for (int hops = 0; !ec && hops < 40 && fs::is_symlink(resolved, missing); ++hops) {
    const fs::path to = fs::read_symlink(resolved, ec);
    resolved = to.is_absolute() ? to : resolved.parent_path() / to;
  }
  if (!ec) resolved = fs::weakly_canonical(resolved, ec);
  for (const std::string& live : liveFiles) {
    if (live.empty()) continue;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      const std::string file = live + suffix;
      struct stat st {};
      if (exists && ::stat(file.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
        return true;
      std::error_code other;
      if (!ec && fs::weakly_canonical(file, other) == resolved && !other) return true;
    }
  }
  return false;
}

bool BackupDatabase(const std::string& liveFile, const std::string& target, std::string* error,
                    const std::vector<std::string>& otherLiveFiles) {
  std::error_code ec;
  if (!fs::exists(liveFile, ec)) return Fail(error, "The database " + liveFile + " does not exist.");
  if (SameFile(liveFile, target)) return Fail(error, "A database cannot be backed up onto itself.");
  std::vector<std::string> live = otherLiveFiles;
  live.push_back(liveFile);
  if (IsLiveDatabasePath(target, live))
    return Fail(error, target + " is a database file the program is using (or a link to one); choose another file.");
  if (fs::is_directory(target, ec)) return Fail(error, target + " is a folder.");
  RemoveStaleTemporaries(fs::path(target).parent_path());
  return CopyInto(liveFile, target, error);
}

bool CheckSchemaIsOurs(const std::string& file, DbKind kind, std::string* error) {
  std::map<std::string, std::string> theirs;
  try {
    db::Connection c(file, db::OpenMode::ReadOnly);
    c.limitWork(db::workLimitFor(file));
    theirs = SchemaObjects(c.handle());
  } catch (const StoreError& e) {
    return Fail(error, e.what());
  }
  const std::map<std::string, std::string>& ours = OurSchemaObjects(kind);
  for (const auto& [object, shape] : theirs) {
    auto it = ours.find(object);
    if (it == ours.end())
      return Fail(error, "The file " + file + " holds the " + object +
                             ", which a database of this program does not have.");
    if (it->second != shape)
      return Fail(error, "The " + object + " of the file " + file +
                             " differs from this program's (its columns, defaults, constraints or keys).");
  }
  for (const auto& [object, shape] : ours)
    if (!theirs.contains(object)) return Fail(error, "The file " + file + " has no " + object + ".");
  return true;
}

bool CheckSourceDatabase(const std::string& file, DbKind kind, std::string* error) {
  return CheckDatabase(file, kind, error) && CheckSchemaIsOurs(file, kind, error);
}

bool RestoreDatabase(const std::string& liveFile, const std::string& source, DbKind kind, std::string* error) {
  if (SameFile(liveFile, source)) return Fail(error, "A database cannot be restored from itself.");
  if (!CheckSourceDatabase(source, kind, error)) return false;
  std::error_code ec;
  if (!fs::exists(liveFile, ec)) return CopyInto(source, liveFile, error, true);
  try {
    db::Connection src(source, db::OpenMode::ReadOnly);
    src.limitWork(db::workLimitFor(source));
    db::Connection live(liveFile, db::OpenMode::ReadWrite);
    auto copyAll = [&] {
      sqlite3_backup* b = sqlite3_backup_init(live.handle(), "main", src.handle(), "main");
      if (!b) live.fail(SQLITE_ERROR);
      int rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      return rc;
    };
    int rc = copyAll();
    if (rc == SQLITE_READONLY) {
      // A WAL file cannot change its page size: copy in rollback mode instead.
      live.exec("PRAGMA journal_mode=DELETE");
      rc = copyAll();
    }
    if (rc != SQLITE_DONE) live.fail(rc);
    live.exec("PRAGMA journal_mode=WAL");
  } catch (const StoreError& e) {
    return Fail(error, std::string("Cannot restore ") + liveFile + ": " + e.what());
  }
  return true;
}

}  // namespace pel
