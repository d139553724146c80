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
    std::string msg = db::explainError(target, rc, copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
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
  const char* file = sqlite3_db_filename(db, "main");
  const std::string msg =
      rc == SQLITE_DONE ? std::string() : db::explainError(file ? file : "", rc, sqlite3_errmsg(db));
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
// is in that text. SQLite's own objects are read like any other: the table of
// AUTOINCREMENT counters is part of our schema, and an automatic index (of a
// UNIQUE constraint) is not, whatever its statement says.
std::map<std::string, std::string> SchemaObjects(sqlite3* db) {
  std::map<std::string, std::string> objects;
  for (const auto& o : Rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master"))
    objects[o[0] + " [" + o[1] + "]"] = "on " + o[2] + ": " + NormalisedSql(o[3]);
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

// The statistics tables ANALYZE makes, as SQLite makes them. Another tool may
// have run ANALYZE on a copy of ours: they are let through and dropped from
// what is restored.
const std::map<std::string, std::string>& StatisticsObjects() {
  static const std::map<std::string, std::string> objects{
      {"table [sqlite_stat1]", "on sqlite_stat1: " + NormalisedSql("CREATE TABLE sqlite_stat1(tbl,idx,stat)")},
      {"table [sqlite_stat4]",
       "on sqlite_stat4: " + NormalisedSql("CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)")}};
  return objects;
}

// The tables of that kind whose ids SQLite counts (AUTOINCREMENT), as named in
// the table of counters.
const std::vector<std::string>& CountedTables(DbKind kind) {
  static const std::vector<std::string> library{"Name", "Symbol"};
  static const std::vector<std::string> customers{"CustomerInfor", "CustomerSymbol"};
  return kind == DbKind::HairLibrary ? library : customers;
}

// Does file hold statistics tables (CheckSchemaIsOurs passed on it)?
bool HasStatistics(const std::string& file) {
  db::Connection c(file, db::OpenMode::ReadOnly);
  c.limitWork(db::workLimitFor(file));
  db::Stmt s = c.prepare("SELECT count(*) FROM sqlite_master WHERE type='table' AND name LIKE 'sqlite_stat%'");
  return s.step() && s.columnInt(0) > 0;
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

namespace {
// Does file begin with the SQLite header? Reads 16 bytes only.
bool CheckHeader(const std::string& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(error, "Cannot read " + file + ".");
  char header[16] = {};
  in.read(header, 16);
  if (in.gcount() != 16 || std::memcmp(header, "SQLite format 3", 16) != 0)
    return Fail(error, "The file " + file + " is not a database.");
  return true;
}
}  // namespace

namespace {

// The header, our application id (or none), and every table and column the
// stores use: reads nothing but the file's header and its schema.
bool CheckKindAndColumns(const std::string& file, DbKind kind, std::string* error) {
  if (!CheckHeader(file, error)) return false;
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
  } catch (const StoreError& e) {
    return Fail(error, e.what());
  }
  return true;
}

// SQLite's integrity check (every row of every table and index), bounded.
bool CheckIntegrity(const std::string& file, std::string* error) {
  try {
    db::Connection c(file, db::OpenMode::ReadOnly);
    c.limitWork(db::workLimitFor(file));
    db::Stmt s = c.prepare("PRAGMA integrity_check");
    std::string result = s.step() ? s.columnText(0) : std::string();
    if (result != "ok") return Fail(error, "The database " + file + " is damaged: " + result);
  } catch (const StoreError& e) {
    return Fail(error, e.what());
  }
  return true;
}

}  // namespace

bool CheckDatabase(const std::string& file, DbKind kind, std::string* error) {
  return CheckKindAndColumns(file, kind, error) && CheckIntegrity(file, error);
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
  const auto shapeOf = [&](const std::string& object) -> const std::string* {
    for (const auto* known : {&ours, &StatisticsObjects()})
      if (auto it = known->find(object); it != known->end()) return &it->second;
    return nullptr;
  };
  for (const auto& [object, shape] : theirs) {
    const std::string* expected = shapeOf(object);
    if (!expected)
      return Fail(error, "The file " + file + " holds the " + object +
                             ", which a database of this program does not have.");
    if (*expected != shape)
      return Fail(error, "The " + object + " of the file " + file +
                             " differs from this program's (its columns, defaults, constraints or keys).");
  }
  for (const auto& [object, shape] : ours)
    if (!theirs.contains(object)) return Fail(error, "The file " + file + " has no " + object + ".");
  return true;
}

namespace {

// The ids of the tables whose ids SQLite counts, and their counters, within
// what the stores can hold: an id beyond int would be cut short, a counter at
// SQLite's largest id makes every new row fail. Each counter belongs to a
// table of ours, once.
bool CheckIds(const std::string& file, DbKind kind, std::string* error) {
  try {
    db::Connection c(file, db::OpenMode::ReadOnly);
    c.limitWork(db::workLimitFor(file));
    const std::vector<std::string>& tables = CountedTables(kind);
    for (const std::string& table : tables) {
      // Each bound on its own, so that each reads one end of the table only.
      db::Stmt s = c.prepare("SELECT (SELECT min(rowid) FROM [" + table + "]) >= 1 AND (SELECT max(rowid) FROM [" +
                             table + "]) <= " + std::to_string(kLargestId));
      if (s.step() && !s.columnIsNull(0) && s.columnInt(0) != 1)
        return Fail(error, "The table [" + table + "] of the file " + file + " holds an id outside 1.." +
                               std::to_string(kLargestId) + ".");
    }
    std::vector<std::string> counted;
    db::Stmt s = c.prepare("SELECT name, typeof(seq) = 'integer' AND seq BETWEEN 0 AND " + std::to_string(kLargestId) +
                           " FROM sqlite_sequence");
    while (s.step()) {
      const std::string name = s.columnText(0);
      const auto same = [&](const std::string& other) { return AsciiLower(other) == AsciiLower(name); };
      if (std::none_of(tables.begin(), tables.end(), same))
        return Fail(error, "The file " + file + " counts ids for a table [" + name +
                               "], which a database of this program does not have.");
      if (std::any_of(counted.begin(), counted.end(), same))
        return Fail(error, "The file " + file + " counts the ids of the table [" + name + "] twice.");
      counted.push_back(name);
      if (s.columnInt(1) != 1)
        return Fail(error, "The file " + file + " counts the ids of the table [" + name + "] beyond 0.." +
                               std::to_string(kLargestId) + ".");
    }
  } catch (const StoreError& e) {
    return Fail(error, e.what());
  }
  return true;
}

}  // namespace

bool CheckSourceDatabase(const std::string& file, DbKind kind, std::string* error) {
  // The schema first: it is read from the schema table alone, so a file whose
  // indexes or constraints would make reading its rows endless work is refused
  // before any row is read (an index's expression runs inside one step, which
  // the bound on the steps cannot cut short).
  return CheckKindAndColumns(file, kind, error) && CheckSchemaIsOurs(file, kind, error) &&
         CheckIntegrity(file, error) && CheckIds(file, kind, error);
}

PictureSurvey FindDamagedPictures(const std::string& file, DbKind kind, const PictureCheck& check) {
  PictureSurvey survey;
  db::Connection c(file, db::OpenMode::ReadOnly);
  c.limitWork(db::workLimitFor(file));
  std::vector<std::uint8_t> main;
  const auto refused = [&](PictureColumn column, int type, const std::uint8_t* data, std::size_t size) {
    if (IsPictureAbsent(size)) return false;
    StoredPicture p{column, column == PictureColumn::Main ? type : 0, data, size};
    if (column == PictureColumn::Main) {
      // The column is stored transformed, its declaration first.
      main.assign(data, data + size);
      TransformDataColumn(main.data(), main.size(), 0);
      p.data = main.data() + kXmlDeclarationSize;
      p.size = main.size() - kXmlDeclarationSize;
    }
    return !check(p);
  };
  if (kind == DbKind::HairLibrary) {
    // Each hairstyle that has records, with the image type of its first record
    // (the one a try-on reads it by).
    db::Stmt s = c.prepare(
        "SELECT [SymbolID], [Data], [DataLeft], [DataBack], [DataSmall], (SELECT n.[Name] FROM [Name] n WHERE "
        "n.[SymbolID] = s.[SymbolID] ORDER BY n.[NameID] LIMIT 1) FROM [Symbol] s ORDER BY [SymbolID]");
    const std::pair<int, PictureColumn> columns[] = {
        {1, PictureColumn::Main}, {2, PictureColumn::Left}, {3, PictureColumn::Back}, {4, PictureColumn::Small}};
    while (s.step()) {
      if (s.columnIsNull(5)) continue;
      ++survey.records;
      const int type = s.columnInt(5);
      for (const auto& [col, column] : columns) {
        std::size_t size = 0;
        const std::uint8_t* data = s.columnBlob(col, size);
        if (refused(column, type, data, size)) {
          survey.ids.push_back(s.columnInt(0));
          break;
        }
      }
    }
  } else {
    db::Stmt s = c.prepare("SELECT [SymbolID], [Data] FROM [CustomerSymbol] ORDER BY [SymbolID]");
    while (s.step()) {
      ++survey.records;
      std::size_t size = 0;
      const std::uint8_t* data = s.columnBlob(1, size);
      if (refused(PictureColumn::Customer, 0, data, size)) survey.ids.push_back(s.columnInt(0));
    }
  }
  return survey;
}

namespace {

// "6 of the 8 hairstyles in <file> hold a picture that cannot be read ..."
std::string DamagedText(const std::string& file, DbKind kind, const PictureSurvey& survey) {
  const bool one = survey.ids.size() == 1;
  const std::string of = std::to_string(survey.ids.size()) + " of the " + std::to_string(survey.records) + " ";
  if (kind == DbKind::HairLibrary)
    return of + "hairstyles in " + file + (one ? " holds" : " hold") +
           " a picture that cannot be read (a damaged picture, or bytes that are no picture).";
  return of + "customer pictures in " + file + " cannot be read (" +
         (one ? "a damaged picture, or bytes that are no picture)."
              : "damaged pictures, or bytes that are no pictures).");
}

// A copy of source beside liveFile without the statistics of ANALYZE; its
// name in copy. (They only steer SQLite's choice of plans, and a file from
// outside is not to steer them.)
bool CopyWithoutStatistics(const std::string& source, const std::string& liveFile, std::string& copy,
                           std::string* error) {
  copy = TempBeside(liveFile);
  if (!CopyInto(source, copy, error, true)) return false;
  try {
    db::Connection c(copy, db::OpenMode::ReadWrite);
    c.exec("DROP TABLE IF EXISTS sqlite_stat1; DROP TABLE IF EXISTS sqlite_stat4; PRAGMA journal_mode=DELETE");
  } catch (const StoreError& e) {
    RemoveQuietly(copy);
    return Fail(error, e.what());
  }
  return true;
}

}  // namespace

bool RestoreDatabase(const std::string& liveFile, const std::string& source, DbKind kind, std::string* error,
                     const PictureCheck& pictures) {
  if (SameFile(liveFile, source)) return Fail(error, "A database cannot be restored from itself.");
  if (!CheckSourceDatabase(source, kind, error)) return false;
  std::string from = source;
  struct RemoveAtEnd {
    std::string file;
    ~RemoveAtEnd() {
      if (!file.empty()) RemoveQuietly(file);
    }
  } cleaned;
  try {
    if (pictures) {
      const PictureSurvey survey = FindDamagedPictures(source, kind, pictures);
      if (!survey.ids.empty()) return Fail(error, DamagedText(source, kind, survey));
    }
    if (HasStatistics(source)) {
      if (!CopyWithoutStatistics(source, liveFile, cleaned.file, error)) return false;
      from = cleaned.file;
    }
  } catch (const StoreError& e) {
    return Fail(error, e.what());
  }
  std::error_code ec;
  if (!fs::exists(liveFile, ec)) return CopyInto(from, liveFile, error, true);
  try {
    db::Connection src(from, db::OpenMode::ReadOnly);
    src.limitWork(db::workLimitFor(from));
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
    return Fail(error, e.what());
  }
  return true;
}

}  // namespace pel
