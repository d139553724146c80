#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using storetest::Sql;
using storetest::Sql1;

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> Columns(const std::string& file, const std::string& table) {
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
  EXPECT_EQ(Sql1(lib, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Sql1(lib, "SELECT count(*) FROM [Name]"), "0");
  EXPECT_TRUE(pel::CheckDatabase(lib, pel::DbKind::HairLibrary));
  EXPECT_TRUE(pel::CheckDatabase(cus, pel::DbKind::Customers));
  // An existing file is never replaced by an empty one.
  std::string err;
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
  EXPECT_EQ(Sql1(target, "SELECT length([Data]) FROM [Symbol]"), "3039");
  EXPECT_TRUE(pel::CheckDatabase(target, pel::DbKind::HairLibrary));
  EXPECT_EQ(Sql1(target, "PRAGMA journal_mode"), "delete");  // one self-contained file
}

TEST_F(BackupTest, BackupOntoTheLiveFileIsRefused) {
  std::string before = ReadAll(live);
  ASSERT_EQ(::link(live.c_str(), (dir / "hardlink.mdb").c_str()), 0);
  ASSERT_EQ(::symlink(live.c_str(), (dir / "symlink.mdb").c_str()), 0);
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
    sqlite3_exec(db, "CREATE TABLE [Name]([NameID] INTEGER); CREATE TABLE [Symbol]([SymbolID] INTEGER);"
                     "CREATE TABLE [Attribute]([NameID] INTEGER);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ASSERT_TRUE(pel::BackupDatabase(live, damaged));
  {
    std::string bytes = ReadAll(damaged);
    for (std::size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteAll(damaged, bytes);
  }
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
  EXPECT_FALSE(pel::RestoreDatabase(live, live, pel::DbKind::HairLibrary, &err));
  EXPECT_EQ(ReadAll(live), before);
}

TEST_F(BackupTest, RestoreBringsBackTheBackup) {
  std::string backup = dir / "backup.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, backup));
  AddHairstyle("two");
  EXPECT_EQ(Sql1(live, "SELECT count(*) FROM [Name]"), "2");
  std::string err;
  ASSERT_TRUE(pel::RestoreDatabase(live, backup, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql(live, "SELECT [Description] FROM [Name]"), std::vector<std::string>{"one"});
  EXPECT_EQ(Sql1(live, "PRAGMA integrity_check"), "ok");
  {
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(dir / "internal"));
    EXPECT_EQ(lib.GetSnapshot()->size(), 1u);
  }
  // A source with another page size (made by another tool) is restored as well.
  std::string small = dir / "small-pages.mdb";
  ASSERT_TRUE(pel::BackupDatabase(live, small));
  Sql(small, "PRAGMA page_size=1024; VACUUM; UPDATE [Name] SET [Description]='small'");
  ASSERT_TRUE(pel::RestoreDatabase(live, small, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql1(live, "SELECT [Description] FROM [Name]"), "small");
  EXPECT_EQ(Sql1(live, "PRAGMA journal_mode"), "wal");
  // A restore onto a live file that is missing creates it.
  std::filesystem::remove(live);
  ASSERT_TRUE(pel::RestoreDatabase(live, backup, pel::DbKind::HairLibrary, &err)) << err;
  EXPECT_EQ(Sql1(live, "SELECT [Description] FROM [Name]"), "one");
}

}  // namespace
