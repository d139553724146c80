/*
 * Tests creating, backing up, checking and restoring the two kinds of SQLite database, the hair
 * library and the customers. The usual path is to build a live file, copy it with BackupDatabase,
 * alter the copy through SQLite or in its bytes, and give it to CheckSourceDatabase or
 * RestoreDatabase. A refusal must name its reason and leave the live file's bytes as they were, so
 * ReadAll is called before and after. Helpers and blocks close their stores at their end unless a
 * test wants the journals of an open one. Later tests kill a backup half way, count row reads with
 * an SQL function and check the wording of errors.
 */
#include "store/DbFiles.h"
#include "store/CustomerStore.h"
#include "store/LibraryStore.h"
#include "store/Sqlite.h"
#include "framework/ScriptedPrompts.h"
#include "tests/store/KillLoop.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using storetest::Sql;
using storetest::Sql1;

namespace {

// Reads the main file alone. Changes that still sit in a -wal file beside it are not in the
// result, and a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& file, const std::string& content) {
  // Replaces the whole content; the stream is closed, and so flushed, at the end of the statement.
  std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> Columns(const std::string& file, const std::string& table) {
  // The names come in the order of the table's columns, and the tests compare that order too.
  return Sql(file, "SELECT name FROM pragma_table_info('" + table + "')");
}

TEST(DbFiles, EmptyDatabasesHaveTheSchema) {
  storetest::TempDir dir;
  std::string lib = dir / "internal.mdb", cus = dir / "Customer.mdb";
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(lib));
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(cus));
  using V = std::vector<std::string>;
  EXPECT_EQ(Columns(lib, "Name"), (V{"NameID", "Name", "SymbolID", "Description", "HairGender", "HairType", "HairLength",
                                     "Direction", "OtherText1", "OtherText2", "OtherText3", "HairSize", "HairUse",
                                     "ProcessFile"}));
  EXPECT_EQ(Columns(lib, "Symbol"), (V{"SymbolID", "Data", "Type", "DataLeft", "DataBack", "DataSmall"}));
  EXPECT_EQ(Columns(lib, "Attribute"), (V{"NameID"}));
  EXPECT_EQ(Columns(cus, "CustomerInfor"), (V{"NameID", "SymbolID", "Name", "ShortCut", "Gender", "FaceType", "QQ",
                                              "Birthday", "CreateTime", "Tel", "MobileTel", "PIC", "HistoryPIC"}));
  EXPECT_EQ(Columns(cus, "CustomerSymbol"), (V{"SymbolID", "Data"}));
  EXPECT_EQ(Columns(cus, "Attribute"), (V{"NameID"}));
  EXPECT_EQ(Sql1(lib, "PRAGMA application_id"), std::to_string(pel::kLibraryApplicationId));
  EXPECT_EQ(Sql1(cus, "PRAGMA application_id"), std::to_string(pel::kCustomerApplicationId));
  // WAL mode is kept in the file itself, so a new connection sees it without setting it.
  EXPECT_EQ(Sql1(lib, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Sql1(lib, "SELECT count(*) FROM [Name]"), "0");
  EXPECT_TRUE(pel::CheckDatabase(lib, pel::DbKind::HairLibrary));
  EXPECT_TRUE(pel::CheckDatabase(cus, pel::DbKind::Customers));
  // An existing file is never replaced by an empty one.
  std::string err;
  // The customer file is the target of a library here; had it been replaced, the column count
  // below would be 0.
  EXPECT_FALSE(pel::CreateEmptyLibraryDb(cus, &err));
  EXPECT_NE(err.find("already exists"), std::string::npos);
  EXPECT_EQ(Columns(cus, "CustomerSymbol").size(), 2u);
  // No temporary file is left behind (a WAL file's -wal and -shm may stay beside it).
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "internal.mdb" || name == "Customer.mdb" || name.ends_with("-wal") || name.ends_with("-shm"))
        << name;
  }
}

class BackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    live = dir / "internal.mdb";
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(live));
    AddHairstyle("one");
  }
  // Opens the library for this one hairstyle and closes it on return, so no connection of the test
  // is left open when a backup or restore follows. A failed ASSERT leaves just this helper, not
  // the test that called it.
  void AddHairstyle(const std::string& label) {
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(dir / "internal"));
    CLibraryStoreNameSet set;
    set.Blank();
    set.GetRecord(0).Description = label;
    auto pic = storetest::Bytes(3000, 1);
    ASSERT_TRUE(lib.Store(set, pic.data(), 3000));
  }
  storetest::TempDir dir;
  std::string live;
};

TEST_F(BackupTest, BackupCopiesAWholeDatabase) {
  std::string target = dir / "backup.mdb";
  WriteAll(target, "an older file that the backup replaces");
  std::string err;
  ASSERT_TRUE(pel::BackupDatabase(live, target, &err)) << err;
  EXPECT_EQ(Sql1(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Sql1(target, "SELECT [Description] FROM [Name]"), "one");
  // The 3000 bytes of the picture, with 39 more that the store puts before them.
  EXPECT_EQ(Sql1(target, "SELECT length([Data]) FROM [Symbol]"), "3039");
  EXPECT_TRUE(pel::CheckDatabase(target, pel::DbKind::HairLibrary));
  // The live file is in WAL mode; the backup must not be, so that it can be moved without a -wal
  // file.
  EXPECT_EQ(Sql1(target, "PRAGMA journal_mode"), "delete");  // one self-contained file
}

TEST_F(BackupTest, BackupOntoTheLiveFileIsRefused) {
  std::string before = ReadAll(live);
  // A hard link has a path of its own and no link to follow, so comparing paths cannot find it;
  // the files themselves must be compared.
  ASSERT_EQ(::link(live.c_str(), (dir / "hardlink.mdb").c_str()), 0);
  ASSERT_EQ(::symlink(live.c_str(), (dir / "symlink.mdb").c_str()), 0);
  // The same file in four ways: its own path, a path with "/./" in it, a hard link and a symbolic
  // link.
  for (const std::string& target : {live, dir.path() + "/./internal.mdb", dir / "hardlink.mdb", dir / "symlink.mdb"}) {
    SCOPED_TRACE(target);
    std::string err;
    EXPECT_FALSE(pel::BackupDatabase(live, target, &err));
    EXPECT_FALSE(err.empty());
  }
  EXPECT_EQ(ReadAll(live), before);
  EXPECT_EQ(Sql1(live, "PRAGMA integrity_check"), "ok");
}

TEST_F(BackupTest, RestoreRefusesForeignFilesAndLeavesTheLiveFile) {
  std::string before = ReadAll(live);
  std::string text = dir / "notes.mdb", customers = dir / "Customer.mdb", noColumn = dir / "old.mdb",
              damaged = dir / "damaged.mdb", empty = dir / "empty.mdb";
  WriteAll(text, std::string(5000, 'x'));
  WriteAll(empty, "");
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(customers));
  {
    sqlite3* db = nullptr;
    sqlite3_open(noColumn.c_str(), &db);
    // The three table names are right but the columns are missing, so this file passes any test of
    // names and must fail at the columns.
    sqlite3_exec(db, "CREATE TABLE [Name]([NameID] INTEGER); CREATE TABLE [Symbol]([SymbolID] INTEGER);"
                     "CREATE TABLE [Attribute]([NameID] INTEGER);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ASSERT_TRUE(pel::BackupDatabase(live, damaged));
  {
    std::string bytes = ReadAll(damaged);
    // The first 4096 bytes stay whole, so the file still begins as a database and the damage has
    // to be found further in. XOR with 0x5A changes every byte it touches.
    for (std::size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteAll(damaged, bytes);
  }
  // The empty text for the damaged file is found in any message: where SQLite first meets the
  // damage is left open, and the refusal is what counts.
  const std::pair<std::string, const char*> cases[] = {{text, "not a database"},
                                                       {empty, "not a database"},
                                                       {customers, "another kind"},
                                                       {noColumn, "has no column"},
                                                       {damaged, ""},
                                                       {dir / "missing.mdb", "Cannot read"}};
  for (const auto& [source, why] : cases) {
    SCOPED_TRACE(source);
    std::string err;
    EXPECT_FALSE(pel::RestoreDatabase(live, source, pel::DbKind::HairLibrary, &err));
    EXPECT_NE(err.find(why), std::string::npos) << err;
    EXPECT_EQ(ReadAll(live), before);
  }
  std::string err;
  // A file is no source for itself either.
  EXPECT_FALSE(pel::RestoreDatabase(live, live, pel::DbKind::HairLibrary, &err));
  EXPECT_EQ(ReadAll(live), before);
}

TEST_F(BackupTest, RestoreBringsBackTheBackup) {
  std::string backup = dir / "backup.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, backup));
  // Added after the backup, this hairstyle must be gone once the backup is restored.
  AddHairstyle("two");
  EXPECT_EQ(Sql1(live, "SELECT count(*) FROM [Name]"), "2");
  std::string err;
  ASSERT_TRUE(pel::RestoreDatabase(live, backup, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql(live, "SELECT [Description] FROM [Name]"), std::vector<std::string>{"one"});
  EXPECT_EQ(Sql1(live, "PRAGMA integrity_check"), "ok");
  {
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(dir / "internal"));
    // The store must be able to open the restored file too, not just plain SQL.
    EXPECT_EQ(lib.GetSnapshot()->size(), 1u);
  }
  // A source with another page size (made by another tool) is restored as well.
  std::string small = dir / "small-pages.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, small));
  // SQLite applies a new page size at VACUUM, and not in WAL mode. It works here because a backup
  // is in delete mode.
  Sql(small, "PRAGMA page_size=1024; VACUUM; UPDATE [Name] SET [Description]='small'");
  ASSERT_TRUE(pel::RestoreDatabase(live, small, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql1(live, "SELECT [Description] FROM [Name]"), "small");
  // The source was in delete mode, but the live file has to come out in WAL mode again.
  EXPECT_EQ(Sql1(live, "PRAGMA journal_mode"), "wal");
  // A restore onto a live file that is missing creates it.
  std::filesystem::remove(live);
  ASSERT_TRUE(pel::RestoreDatabase(live, backup, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql1(live, "SELECT [Description] FROM [Name]"), "one");
}

TEST_F(BackupTest, NeitherLiveDatabaseNorItsJournalsNorALinkToOneIsATarget) {
  // The customer database is open (with its -wal and -shm) while the hair library is backed up.
  const std::string customers = dir / "Customer.mdb";
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(customers));
  CCustomerStoreDB open;
  ASSERT_TRUE(open.Attach(dir / "Customer"));
  CCustomerStoreNameSet customer;
  customer.GetCustomerInfor().Name = "Kept";
  open.Store(customer);
  // The open store keeps its -wal file, which is what makes the journal names below real files
  // during the test.
  ASSERT_TRUE(std::filesystem::exists(customers + "-wal"));
  ASSERT_EQ(::link(customers.c_str(), (dir / "customers-hard.mdb").c_str()), 0);
  ASSERT_EQ(::symlink(customers.c_str(), (dir / "customers-soft.mdb").c_str()), 0);
  // This link points to a file that does not exist. It must be refused all the same, since writing
  // through it would create a journal beside the live library.
  ASSERT_EQ(::symlink((live + "-journal").c_str(), (dir / "journal-soft.mdb").c_str()), 0);
  const std::string libraryBefore = ReadAll(live), customersBefore = ReadAll(customers);
  // The last entry goes up out of the folder and back in by its name, so the path has to be
  // resolved before it is compared.
  const std::string targets[] = {customers,        customers + "-wal",        customers + "-shm",
                                 customers + "-journal", live + "-wal",       live + "-journal",
                                 dir / "customers-hard.mdb", dir / "customers-soft.mdb", dir / "journal-soft.mdb",
                                 dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() +
                                     "/Customer.mdb"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    std::string err;
    // The list at the end names further databases in use. The library need not be in it: its own
    // -wal and -journal are refused as well.
    EXPECT_FALSE(pel::BackupDatabase(live, target, &err, {customers}));
    EXPECT_NE(err.find("the program is using"), std::string::npos) << err;
  }
  EXPECT_EQ(ReadAll(live), libraryBefore);
  EXPECT_EQ(ReadAll(customers), customersBefore);
  // Neither journal exists before or after, so the refusal came before anything was created at the
  // target.
  EXPECT_FALSE(std::filesystem::exists(customers + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(live + "-journal"));
  // ReadAll does not see the -wal file, so the customer is also read again through the open store.
  open.ReRead();
  ASSERT_EQ(open.GetSnapshot()->size(), 1u);
  EXPECT_EQ(open.GetSnapshot()->begin()->second->GetCustomerInfor().Name, "Kept");
  // Another file of the folder is a target as before.
  std::string err;
  EXPECT_TRUE(pel::BackupDatabase(live, dir / "copy.mdb", &err, {customers})) << err;
}

// A process that has ended, for temporaries it "left".
pid_t DeadPid() {
  const pid_t pid = ::fork();
  // _Exit ends the child at once, without destructors or exit handlers that belong to the test
  // process.
  if (pid == 0) std::_Exit(0);
  // The child must be waited for: until then it remains as a zombie and its pid still counts as
  // taken.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST_F(BackupTest, TemporariesOfEndedBackupsAreRemovedAtTheNextBackup) {
  // Three kinds of owner: a process that has ended, another one that is running (the parent), and
  // this one.
  const std::string dead = std::to_string(DeadPid()), running = std::to_string(::getppid()),
                    mine = std::to_string(::getpid());
  // Journals of temporaries go too, and so do temporaries made for another target in the same
  // folder.
  const std::vector<std::string> stale = {"." "backup.mdb.tmp-" + dead + "-0", ".backup.mdb.tmp-" + dead + "-0-journal",
                                          ".other.mdb.tmp-" + dead + "-3"};
  // Kept are files whose pid is that of a running process, this one included, and names of another
  // form: the third lacks the leading dot.
  const std::vector<std::string> kept = {".backup.mdb.tmp-" + running + "-0", ".backup.mdb.tmp-" + mine + "-7",
                                         "backup.mdb.tmp-" + dead + "-0", ".notes.tmp", "photo.jpg"};
  for (const auto& name : stale) WriteAll(dir / name, std::string(1000, 's'));
  for (const auto& name : kept) WriteAll(dir / name, "k");
  std::string err;
  ASSERT_TRUE(pel::BackupDatabase(live, dir / "backup.mdb", &err)) << err;
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_EQ(Sql1(dir / "backup.mdb", "SELECT [Description] FROM [Name]"), "one");
}

// Declared ahead because the schema test below needs it before its definition.
std::vector<std::string> Temporaries(const std::string& folder);

// Statements that change the CREATE text of table: from becomes to.
std::string Rewrite(const std::string& table, const std::string& from, const std::string& to) {
  // Writes text as an SQL string. Each quote is doubled, and at moves on by 2 so that the added
  // quote is not found again: a'b becomes 'a''b'.
  const auto quoted = [](std::string text) {
    for (std::size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += 2) text.insert(at, 1, '\'');
    return "'" + text + "'";
  };
  // Edits the stored CREATE text and leaves the rows alone, which makes shapes that ALTER TABLE
  // cannot. from must match the text character for character: where it is not found nothing
  // changes, and a test that expects a refusal then fails.
  return "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql, " + quoted(from) + ", " + quoted(to) +
         ") WHERE name='" + table + "'; PRAGMA writable_schema=OFF;";
}

// Statements that give the index a new name, in its CREATE text too (as
// SQLite's automatic indexes are named, which no CREATE INDEX may take).
std::string Renamed(const std::string& index, const std::string& to) {
  // The text is changed before the name because both updates look the row up by its old name.
  return Rewrite(index, "INDEX " + index, "INDEX " + to) + "PRAGMA writable_schema=ON; UPDATE sqlite_master SET name='" +
         to + "' WHERE name='" + index + "'; PRAGMA writable_schema=OFF;";
}

// Opens file, runs the statements and closes it.
void Exec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // A failed ASSERT returns from this helper alone, so the calling test goes on.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  // SQLite stops at the first statement that fails and leaves its message in msg. That memory
  // belongs to SQLite, so sqlite3_free releases it; null is allowed there.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

TEST_F(BackupTest, RestoreRefusesAFileWhoseSchemaIsNotExactlyOurs) {
  // With a second hairstyle the tables hold the ids 1 and 2, so a case can change row 1 and leave
  // another one as it was.
  AddHairstyle("two");
  const std::string before = ReadAll(live);
  struct Case {
    const char* label;
    std::string sql;
    const char* says;
  };
  // Each row changes one thing in a plain backup, and says is the part of the message that names
  // it. Ids must fit a positive int: 4294967297 is 2 to the power 32 plus 1, which cut to 32 bits
  // would become hairstyle 1. A counter at 9223372036854775807 leaves SQLite no next id, so every
  // later insert into that table would fail.
  const Case cases[] = {
      {"a trigger", "CREATE TRIGGER wipe AFTER UPDATE ON [Name] BEGIN DELETE FROM [Name] WHERE [NameID]<>NEW.[NameID]; END",
       "trigger [wipe]"},
      {"a view in place of a table",
       "DROP TABLE [Attribute]; CREATE VIEW [Attribute] AS SELECT 1 AS [NameID]", "view [attribute]"},
      {"another table", "CREATE TABLE [Extra]([x])", "table [extra]"},
      {"another index", "CREATE UNIQUE INDEX Name_Description ON [Name]([Description])", "index [name_description]"},
      {"an index of ours on other columns",
       "DROP INDEX Name_SymbolID; CREATE INDEX Name_SymbolID ON [Name]([Description])", "index [name_symbolid]"},
      {"an index of ours missing", "DROP INDEX Attribute_NameID", "has no index [attribute_nameid]"},
      {"a column more", "ALTER TABLE [Symbol] ADD COLUMN [Note] TEXT", "table [symbol]"},
      // What a column does beyond its name, type and key: defaults, NOT NULL,
      // COLLATE, generated columns, an index's order.
      {"a default of its own", Rewrite("Symbol", "[Type] INTEGER", "[Type] INTEGER DEFAULT (zeroblob(200000000))"),
       "table [symbol]"},
      {"NOT NULL dropped", Rewrite("Name", "[SymbolID] INTEGER NOT NULL", "[SymbolID] INTEGER"), "table [name]"},
      {"a collation", Rewrite("Name", "[Description] TEXT", "[Description] TEXT COLLATE NOCASE"), "table [name]"},
      {"a generated column",
       Rewrite("Symbol", "[DataSmall] BLOB", "[DataSmall] BLOB GENERATED ALWAYS AS (zeroblob(1000)) STORED"),
       "[DataSmall]"},
      {"an index in another order",
       "DROP INDEX Attribute_NameID; CREATE INDEX Attribute_NameID ON [Attribute]([NameID] DESC)",
       "index [attribute_nameid]"},
      // SQLite's own objects are read like any other.
      {"a unique index named as an automatic one",
       "CREATE UNIQUE INDEX u ON [Name]([Description]); " + Renamed("u", "sqlite_autoindex_Name_9"),
       "index [sqlite_autoindex_name_9]"},
      {"a partial automatic index whose condition overflows",
       "CREATE INDEX p ON [Name]([Description]) WHERE [NameID] + 9223372036854775800 > 0; " +
           Renamed("p", "sqlite_autoindex_Name_5"),
       "index [sqlite_autoindex_name_5]"},
      {"the counters' table of another shape", Rewrite("sqlite_sequence", "seq)", "seq CHECK(seq < 3))"),
       "table [sqlite_sequence]"},
      {"statistics of another shape",
       "ANALYZE; " + Rewrite("sqlite_stat1", "stat)", "stat, x DEFAULT (zeroblob(100000000)))"),
       "table [sqlite_stat1]"},
      {"a counter at the largest id", "UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='Name'",
       "the table [Name] beyond 0..2147483647"},
      {"a counter as text", "UPDATE sqlite_sequence SET seq='7' WHERE name='Symbol'", "the table [Symbol] beyond"},
      {"a counter below zero", "UPDATE sqlite_sequence SET seq=-5 WHERE name='Symbol'", "the table [Symbol] beyond"},
      {"a counter of another table", "INSERT INTO sqlite_sequence VALUES('Extra', 1)", "a table [Extra]"},
      {"two counters of one table", "INSERT INTO sqlite_sequence VALUES('symbol', 1)", "[symbol] twice"},
      {"an id beyond int", "UPDATE [Name] SET [NameID]=4294967297 WHERE [NameID]=1", "[Name] of the file"},
      {"an id below one", "UPDATE [Symbol] SET [SymbolID]=-1 WHERE [SymbolID]=1", "[Symbol] of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = dir / "odd.mdb";
    std::filesystem::remove(source);
    // Each case starts from a new, plain backup, so the changes do not add up.
    ASSERT_TRUE(pel::BackupDatabase(live, source));
    Exec(source, c.sql);
    std::string err;
    EXPECT_FALSE(pel::RestoreDatabase(live, source, pel::DbKind::HairLibrary, &err));
    // Without this a case could pass because the file was refused for some other reason.
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(ReadAll(live), before);
  }
  // A plain backup (statistics of ANALYZE included) is ours; the statistics
  // are not taken over.
  const std::string plain = dir / "plain.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, plain));
  Exec(plain, "ANALYZE");
  // Makes sure that ANALYZE did leave its table, or the comparison after the restore would show
  // nothing.
  ASSERT_EQ(Sql1(plain, "SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'"), "1");
  std::string err;
  EXPECT_TRUE(pel::RestoreDatabase(live, plain, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql1(live, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'"), "0");
  EXPECT_EQ(Sql(live, "SELECT [Description] FROM [Name] ORDER BY [NameID]"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Sql1(live, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  // So is a backup whose counters are above its largest ids (the newest hairstyle deleted).
  const std::string deleted = dir / "deleted.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, deleted));
  // Deleting a row does not lower the table's counter: it stays at the deleted id while the
  // largest id left is smaller. A check that wanted the two equal would refuse ordinary backups.
  Exec(deleted, "DELETE FROM [Name] WHERE [NameID]=(SELECT max([NameID]) FROM [Name])");
  EXPECT_TRUE(pel::CheckSourceDatabase(deleted, pel::DbKind::HairLibrary, &err)) << err;
  // The customer database's schema likewise.
  const std::string customers = dir / "Customer.mdb", withTrigger = dir / "customers-trigger.mdb";
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(customers));
  ASSERT_TRUE(pel::BackupDatabase(customers, withTrigger));
  EXPECT_TRUE(pel::CheckSchemaIsOurs(withTrigger, pel::DbKind::Customers, &err)) << err;
  Exec(withTrigger, "CREATE TRIGGER t AFTER UPDATE ON [CustomerInfor] BEGIN DELETE FROM [CustomerInfor]; END");
  EXPECT_FALSE(pel::RestoreDatabase(customers, withTrigger, pel::DbKind::Customers, &err));
  EXPECT_NE(err.find("trigger [t]"), std::string::npos) << err;
  // A CHECK that refuses every new customer.
  const std::string refusing = dir / "customers-check.mdb";
  ASSERT_TRUE(pel::BackupDatabase(customers, refusing));
  // CHECK(0) is false for any row, and the table is empty, so no existing row would give it away.
  // It has to be found in the table's text.
  Exec(refusing, Rewrite("CustomerInfor", "[HistoryPIC] TEXT NOT NULL DEFAULT ''",
                         "[HistoryPIC] TEXT NOT NULL DEFAULT '' CHECK(0)"));
  EXPECT_FALSE(pel::RestoreDatabase(customers, refusing, pel::DbKind::Customers, &err));
  EXPECT_NE(err.find("table [customerinfor]"), std::string::npos) << err;
  // A UNIQUE index on the customers' names, named as SQLite's own: a second
  // customer of the same name would be refused.
  const std::string unique = dir / "customers-unique.mdb";
  ASSERT_TRUE(pel::BackupDatabase(customers, unique));
  Exec(unique, "CREATE UNIQUE INDEX u ON [CustomerInfor]([Name]); " + Renamed("u", "sqlite_autoindex_CustomerInfor_9"));
  EXPECT_FALSE(pel::RestoreDatabase(customers, unique, pel::DbKind::Customers, &err));
  EXPECT_NE(err.find("index [sqlite_autoindex_customerinfor_9]"), std::string::npos) << err;
  // Spacing and the case of words make no difference.
  const std::string spaced = dir / "customers-spaced.mdb";
  ASSERT_TRUE(pel::BackupDatabase(customers, spaced));
  // The name in brackets changes its case, the type does too, and there are extra spaces and a
  // line break.
  Exec(spaced, Rewrite("CustomerSymbol", "[Data] BLOB", "[data]   blob\n"));
  EXPECT_TRUE(pel::CheckSourceDatabase(spaced, pel::DbKind::Customers, &err)) << err;
}

// A library whose [Name] is a view over an endless recursive query, sorted:
// reading it would never end while SQLite's sort file grows.
std::string EndlessNameView() {
  // The view offers all the columns of [Name] under their names, so a check of columns finds
  // nothing missing. The ORDER BY needs all rows before it can give the first one, and the 100
  // random bytes in each make the sort file grow fast.
  return "DROP TABLE [Name]; CREATE VIEW [Name] AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
         "SELECT x AS [NameID], 3 AS [Name], x AS [SymbolID], randomblob(100) AS [Description], 0 AS [HairGender], "
         "0 AS [HairType], 0 AS [HairLength], 0 AS [Direction], '' AS [OtherText1], '' AS [OtherText2], "
         "'' AS [OtherText3], 0 AS [HairSize], 0 AS [HairUse], '' AS [ProcessFile] FROM c ORDER BY x DESC";
}

TEST_F(BackupTest, AnOutsideFileIsCheckedOnceAndEveryQueryOnItIsBounded) {
  const std::string before = ReadAll(live);
  const std::string hostile = dir / "endless.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, hostile));
  Exec(hostile, EndlessNameView());
  // The sort file goes where the test can see it.
  ::setenv("SQLITE_TMPDIR", dir.path().c_str(), 1);
  std::string err;
  // The check refuses it without running the view (CheckDatabase alone lets a view pass).
  EXPECT_TRUE(pel::CheckDatabase(hostile, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_FALSE(pel::CheckSourceDatabase(hostile, pel::DbKind::HairLibrary, &err));
  EXPECT_NE(err.find("view [name]"), std::string::npos) << err;
  EXPECT_FALSE(pel::RestoreDatabase(live, hostile, pel::DbKind::HairLibrary, &err));
  EXPECT_EQ(ReadAll(live), before);
  // Read as an import source all the same, the reading stops.
  {
    pel::ScriptedPrompts prompts;
    pel::setPrompts(&prompts);
    CLibraryDb source;
    // Takes off ".mdb", since the store's Attach functions want the path without it.
    const std::string base = hostile.substr(0, hostile.size() - 4);
    // Goes straight to the file without CheckSourceDatabase, so here the limit on the query itself
    // has to end the reading.
    EXPECT_FALSE(source.AttachReadOnly(base));
    // Taken out before prompts is destroyed at the end of the block; its records can still be
    // read.
    pel::setPrompts(nullptr);
    ASSERT_FALSE(prompts.records().empty());
    EXPECT_NE(prompts.records().back().text.find("was stopped"), std::string::npos) << prompts.records().back().text;
  }
  ::unsetenv("SQLITE_TMPDIR");
  EXPECT_EQ(ReadAll(live), before);
}

// The temporary files of backups in a folder.
std::vector<std::string> Temporaries(const std::string& folder) {
  // The order of a folder's entries is not fixed, so the result suits comparison with an empty
  // list. Journals of temporaries are found as well, because the text may stand anywhere in the
  // name.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

TEST(BackupKill, ABackupKilledHalfWayLeavesTheLiveFileWholeAndItsTemporaryGoesAtTheNext) {
  storetest::MemoryDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string live = dir / "internal.mdb", target = dir / "backup.mdb";
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(live));
  {
    // Big enough that a kill often lands inside the copy.
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(dir / "internal"));
    // Forty pictures of 400000 bytes are about 16 MB to copy.
    for (int i = 0; i < 40; ++i) {
      CLibraryStoreNameSet set;
      set.Blank();
      set.GetRecord(0).Description = "style " + std::to_string(i);
      const auto pic = storetest::Bytes(400000, unsigned(i));
      ASSERT_TRUE(lib.Store(set, pic.data(), int(pic.size())));
    }
  }
  // Read after the block has closed the library.
  const std::string before = ReadAll(live);
  // How long one backup takes in this build (the sanitizers slow it several
  // times): the kills land at random moments within that time.
  const auto t0 = std::chrono::steady_clock::now();
  // Besides giving the time, this leaves a whole backup at the target, which later backups then
  // replace.
  ASSERT_TRUE(pel::BackupDatabase(live, target));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  // At least 1000 microseconds, so that a very quick backup cannot make the window 0, by which the
  // remainder below would divide.
  const unsigned window = unsigned(std::max<long long>(took.count(), 1000));
  // A fixed seed gives the same delays relative to the window in each run; where a kill lands
  // still depends on the machine.
  std::mt19937 rng(37);
  int leftBehind = 0;
  // Three kills that left a temporary are enough; 24 rounds is the limit when most of them miss.
  for (int round = 0; round < 24 && leftBehind < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The child makes one backup after another and writes a byte before each, so a kill at any
    // time finds it at work. It never returns into the test: 4 means that the pipe failed, 5 that
    // a backup did.
    const storetest::Child child = storetest::StartChild([&](int fd) {
      for (;;) {
        const char c = 1;
        if (::write(fd, &c, 1) != 1) std::_Exit(4);
        if (!pel::BackupDatabase(live, target)) std::_Exit(5);
      }
    });
    ASSERT_GE(child.pid, 0);
    char c;
    ASSERT_EQ(::read(child.reports, &c, 1), 1);  // the first backup has begun
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % window));
    // A child that stopped by itself would have ended with 4 or 5, and this expects neither.
    ASSERT_EQ(storetest::KillChild(child), -1);
    ::close(child.reports);
    EXPECT_EQ(ReadAll(live), before);
    EXPECT_EQ(Sql1(live, "PRAGMA integrity_check"), "ok");
    // Counts the kills that landed inside a copy. It must come before the next backup, which
    // clears the folder.
    if (!Temporaries(dir.path()).empty()) ++leftBehind;
    // The next backup into the folder removes what the killed one left.
    std::string err;
    ASSERT_TRUE(pel::BackupDatabase(live, target, &err)) << err;
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(Sql1(target, "PRAGMA integrity_check"), "ok");
    // All 40 pictures are there, so what the killed backup left did not get into the new one.
    EXPECT_EQ(Sql1(target, "SELECT count(*) FROM [Symbol]"), "40");
    // An EXPECT does not stop the loop, so this keeps one fault from being reported again in each
    // later round.
    if (testing::Test::HasFailure()) break;
  }
  // Some kills landed inside a copy (else the test showed nothing).
  EXPECT_GT(leftBehind, 0);
}

// A function SQL can call from a file's schema that counts its calls: a
// file whose index or constraint calls it shows whether a check read its rows.
std::atomic<int> g_probes{0};

void Probe(sqlite3_context* ctx, int, sqlite3_value**) {
  ++g_probes;
  // Always 1, so conditions such as probe(x) > 0 hold for every row: a CHECK accepts the row, and
  // a partial index takes it in.
  sqlite3_result_int(ctx, 1);
}

int RegisterProbe(sqlite3* db, char**, const sqlite3_api_routines*) {
  // SQLite allows a function in an index only if it is declared deterministic. Innocuous lets a
  // schema call it even where the connection does not trust the schema. The -1 accepts any number
  // of arguments.
  return sqlite3_create_function(db, "probe", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 Probe, nullptr, nullptr);
}

// Every connection of the process knows probe() while one of these lives.
struct ProbeInEveryConnection {
  using Entry = void (*)();
  // SQLite calls the registered function for connections opened from now on, not for those already
  // open. The cast is needed because its interface takes a function without parameters.
  ProbeInEveryConnection() { sqlite3_auto_extension(reinterpret_cast<Entry>(RegisterProbe)); }
  // The same pointer must be given here, or connections of later tests would go on getting
  // probe().
  ~ProbeInEveryConnection() { sqlite3_cancel_auto_extension(reinterpret_cast<Entry>(RegisterProbe)); }
};

TEST(SourceCheck, AFileWhoseRowsCostWorkIsRefusedBeforeAnyRowIsRead) {
  // Has to stand before the first connection is opened. Exec needs probe() as well, to create the
  // indexes that call it.
  const ProbeInEveryConnection probe;
  storetest::TempDir dir;
  const std::string liveCustomers = dir / "Customer.mdb", liveLibrary = dir / "internal.mdb";
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(liveCustomers));
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(liveLibrary));
  // Two thousand rows in every table, as a crafted file of some 70 KB holds.
  const std::string customers = dir / "customers-rows.mdb", library = dir / "library-rows.mdb";
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(customers));
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(library));
  // n counts from 1 to 2000 and each number becomes a customer. [Attribute] then gets as many
  // rows, so that an index on it has work to do too.
  Exec(customers, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                  "INSERT INTO [CustomerInfor]([Name]) SELECT 'c' || i FROM n; "
                  "INSERT INTO [Attribute] SELECT [NameID] FROM [CustomerInfor]");
  Exec(library, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO [Name]([SymbolID], [Description]) SELECT i, 'h' || i FROM n; "
                "INSERT INTO [Attribute] SELECT [NameID] FROM [Name]");
  const std::string customersBefore = ReadAll(liveCustomers), libraryBefore = ReadAll(liveLibrary);
  struct Case {
    const char* label;
    pel::DbKind kind;
    std::string sql;
    const char* says;
  };
  const Case cases[] = {
      {"an index of its own with a costly condition", pel::DbKind::Customers,
       "CREATE INDEX Costly ON [CustomerInfor]([Name]) WHERE probe([NameID]) > 0", "index [costly]"},
      {"an index of ours given a costly condition", pel::DbKind::Customers,
       "DROP INDEX Attribute_NameID; CREATE INDEX Attribute_NameID ON [Attribute]([NameID]) WHERE probe([NameID]) > 0",
       "index [attribute_nameid]"},
      {"an index on a costly expression", pel::DbKind::HairLibrary,
       "CREATE INDEX Name_Costly ON [Name](probe([NameID]))", "index [name_costly]"},
      {"a costly automatic index", pel::DbKind::HairLibrary,
       "CREATE INDEX c ON [Name]([Description]) WHERE probe([NameID]) > 0; " + Renamed("c", "sqlite_autoindex_Name_3"),
       "index [sqlite_autoindex_name_3]"},
      {"a costly check", pel::DbKind::HairLibrary,
       Rewrite("Name", "[ProcessFile] TEXT NOT NULL DEFAULT ''",
               "[ProcessFile] TEXT NOT NULL DEFAULT '' CHECK(probe([NameID]) > 0)"),
       "table [name]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool library = c.kind == pel::DbKind::HairLibrary;
    // The live file must be of the same kind as the source, or the restore would be refused for
    // its kind and not for its schema.
    const std::string source = dir / "crafted.mdb", live = library ? liveLibrary : liveCustomers;
    std::filesystem::remove(source);
    ASSERT_TRUE(pel::BackupDatabase(library ? dir / "library-rows.mdb" : dir / "customers-rows.mdb", source));
    Exec(source, c.sql);
    // Set to 0 after Exec, because creating an index already calls probe() for the rows.
    g_probes = 0;
    std::string err;
    EXPECT_FALSE(pel::CheckSourceDatabase(source, c.kind, &err));
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_FALSE(pel::RestoreDatabase(live, source, c.kind, &err));
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // Covers both the check and the restore above: a single call would mean that a row was read
    // before the schema was refused.
    EXPECT_EQ(g_probes.load(), 0);
  }
  EXPECT_EQ(ReadAll(liveCustomers), customersBefore);
  EXPECT_EQ(ReadAll(liveLibrary), libraryBefore);
}

// A picture as the fake check sees it: good pictures begin with "GOOD".
std::vector<unsigned char> TaggedPicture(const std::string& kind, std::size_t size) {
  // The size is the seed too. The tag then overwrites the first bytes, so size must not be below
  // the tag's length.
  std::vector<unsigned char> bytes = storetest::Bytes(size, unsigned(size));
  std::copy(kind.begin(), kind.end(), bytes.begin());
  return bytes;
}

TEST_F(BackupTest, ARestoreRefusesAFileWhosePicturesTheCheckRefuses) {
  // Hairstyle 1 ("one") is whole; 2 has a damaged side picture, 3 a damaged
  // main picture, 4 a small column too short to count as a picture.
  struct Style {
    const char* main;
    const char* small;  // null: none
    const char* side;   // null: none
  };
  // The fixture's hairstyle has id 1, so these three get 2, 3 and 4.
  const Style styles[] = {{"GOOD", "GOOD", "BADS"}, {"BADM", nullptr, nullptr}, {"GOOD", "SHRT", nullptr}};
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(dir / "internal"));
  for (std::size_t i = 0; i < std::size(styles); ++i) {
    CLibraryStoreNameSet set;
    set.Blank();
    // Types 12, 13 and 14 go with the main sizes 500, 501 and 502, so each entry in seen can be
    // traced to its hairstyle.
    set.GetRecord(0).Info.ImageType = int(12 + i);
    const auto main = TaggedPicture(styles[i].main, 500 + i);
    const bool shortSmall = styles[i].small && std::string(styles[i].small) == "SHRT";
    // Where a style has no such picture the "x" bytes are made but not stored, as the pointer in p
    // stays unset.
    const auto small = TaggedPicture(styles[i].small ? styles[i].small : "x", shortSmall ? 30 : 200);
    const auto side = TaggedPicture(styles[i].side ? styles[i].side : "x", 300);
    // p holds pointers and lengths and no bytes, so the three vectors have to live until
    // StoreHairstyle has returned.
    pel::HairstylePictures p;
    p.main = main.data();
    p.mainLength = int(main.size());
    if (styles[i].small) {
      p.small = small.data();
      p.smallLength = int(small.size());
    }
    if (styles[i].side) {
      p.side = side.data();
      p.sideLength = int(side.size());
    }
    ASSERT_TRUE(lib.StoreHairstyle(set, p));
  }
  // A [Symbol] row without records is no hairstyle of the library.
  Exec(live, "INSERT INTO [Symbol]([SymbolID], [Data]) VALUES(90, zeroblob(100))");
  const std::string source = dir / "pictures.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, source));
  std::vector<std::string> seen;
  const pel::PictureCheck check = [&](const pel::StoredPicture& p) {
    const std::string head(reinterpret_cast<const char*>(p.data), 4);
    // Anything that does not begin with BAD is good, which lets the fixture's untagged picture
    // pass.
    const bool good = head.rfind("BAD", 0) != 0;
    // Notes column, type, tag and size, so both the order of the calls and what each was given can
    // be compared.
    seen.push_back(std::to_string(int(p.column)) + ":" + std::to_string(p.imageType) + ":" +
                   (head == "GOOD" || !good ? head : "plain") + ":" + std::to_string(p.size));
    return good;
  };
  const pel::PictureSurvey survey = pel::FindDamagedPictures(source, pel::DbKind::HairLibrary, check);
  // Hairstyles 1 to 4; the row with id 90 is not counted.
  EXPECT_EQ(survey.records, 4);
  // Hairstyle 3 fails at its main picture. In hairstyle 2 the main picture is good and the side
  // one is not, so its small picture is not looked at.
  EXPECT_EQ(survey.ids, (std::vector<int>{2, 3}));
  // Each picture plain (the main one without its declaration), with the type
  // of its hairstyle's first record; a damaged one ends its hairstyle's check.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:0:plain:3000", "0:12:GOOD:500", "1:0:BADS:300", "0:13:BADM:501",
                                            "0:14:GOOD:502"}));
  const std::string before = ReadAll(live);
  std::string err;
  EXPECT_FALSE(pel::RestoreDatabase(live, source, pel::DbKind::HairLibrary, &err, check));
  EXPECT_EQ(err, "2 of the 4 hairstyles in " + source +
                     " hold a picture that cannot be read (a damaged picture, or bytes that are no picture).");
  EXPECT_EQ(ReadAll(live), before);
  // Without damaged pictures the restore goes ahead.
  Exec(source, "DELETE FROM [Name] WHERE [SymbolID] IN (2, 3); DELETE FROM [Symbol] WHERE [SymbolID] IN (2, 3)");
  EXPECT_TRUE(pel::RestoreDatabase(live, source, pel::DbKind::HairLibrary, &err, check)) << err;
  // The pictures of hairstyles 1 and 4 and the row 90: a picture without a hairstyle does not stop
  // the restore, and it is taken over.
  EXPECT_EQ(Sql1(live, "SELECT count(*) FROM [Symbol]"), "3");
}

TEST(CustomerRestore, ARestoreRefusesAFileWhoseCustomerPicturesTheCheckRefuses) {
  storetest::TempDir dir;
  const std::string live = dir / "Customer.mdb", source = dir / "customers.mdb";
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(live));
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(source));
  // The hexadecimal texts spell GOOD and BADM. The third row is 20 zero bytes, too short to be
  // taken for a picture.
  Exec(source, "INSERT INTO [CustomerSymbol]([Data]) VALUES(x'474F4F44' || zeroblob(100)), (x'4241444D' || "
               "zeroblob(100)), (zeroblob(20))");
  const std::string before = ReadAll(live);
  const pel::PictureCheck check = [](const pel::StoredPicture& p) {
    return p.column == pel::PictureColumn::Customer && std::string(reinterpret_cast<const char*>(p.data), 4) == "GOOD";
  };
  // The check would refuse the third row as well, since it does not begin with GOOD. That id 3 is
  // missing here shows that it was not asked, yet the message below counts the row among the
  // three.
  EXPECT_EQ(pel::FindDamagedPictures(source, pel::DbKind::Customers, check).ids, std::vector<int>{2});
  std::string err;
  EXPECT_FALSE(pel::RestoreDatabase(live, source, pel::DbKind::Customers, &err, check));
  EXPECT_EQ(err, "1 of the 3 customer pictures in " + source +
                     " cannot be read (a damaged picture, or bytes that are no picture).");
  EXPECT_EQ(ReadAll(live), before);
}

TEST(DatabaseErrors, AreSentencesThatNameTheDatabaseAndKeepItsWords) {
  storetest::TempDir dir;
  // The folder "gone" is not created, so even a connection that may write cannot make the file.
  const std::string file = dir / "internal.mdb", text = dir / "notes.mdb", missing = dir / "gone/Customer.mdb";
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(file));
  WriteAll(text, std::string(5000, 'x'));
  using pel::db::Connection;
  using pel::db::OpenMode;
  struct Case {
    const char* label;
    // A function and not an SQL text, because the error may come from opening, exec, run or step.
    std::function<void()> run;
    std::string sentence;
    const char* raw;
  };
  const Case cases[] = {
      {"a write through a read-only connection",
       [&] { Connection(file, OpenMode::ReadOnly).exec("INSERT INTO [Attribute] VALUES(1)"); },
       "The database " + file + " cannot be changed: the file or its folder is read-only",
       "attempt to write a readonly database"},
      {"a prepared write through a read-only connection",
       [&] {
         Connection c(file, OpenMode::ReadOnly);
         // SQLite prepares a write on a read-only connection without complaint, so the error
         // appears when the statement runs.
         c.prepare("INSERT INTO [Attribute] VALUES(1)").run();
       },
       "The database " + file + " cannot be changed: the file or its folder is read-only",
       "attempt to write a readonly database"},
      {"a file that is no database", [&] { Connection(text, OpenMode::ReadOnly); },
       "The database " + text + " is damaged, or it is not a database of this program", "file is not a database"},
      {"a missing folder", [&] { Connection(missing, OpenMode::ReadWrite); },
       "The database " + missing + " cannot be opened: the file or its folder is missing or cannot be read",
       "unable to open database file"},
      {"a sum beyond the largest integer",
       [&] {
         Connection c(file, OpenMode::ReadOnly);
         // SQLite's sum() of integers reports an overflow instead of changing to a floating-point
         // number; here it is 9223372036854775807 plus 1.
         c.prepare("SELECT sum(x) FROM (SELECT 9223372036854775807 AS x UNION ALL SELECT 1)").step();
       },
       "The database " + file + " cannot be used as this program needs", "integer overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.run();
      // Reached when nothing was thrown. An exception other than StoreError is not caught here and
      // fails the test.
      ADD_FAILURE() << "no error";
    } catch (const pel::StoreError& e) {
      // The whole message is compared: the program's sentence, then SQLite's own words in brackets
      // and a full stop after them.
      EXPECT_EQ(std::string(e.what()), c.sentence + " (" + c.raw + ").");
    }
  }
}

}  // namespace
