/*
 * Exercises the hairstyle library store against real SQLite files in a temporary directory,
 * checking results both through the store's own API and by querying the file directly. A test
 * attaches a CLibraryDb to a base path, stores or deletes record sets, and then compares table
 * rows with the snapshot the store hands out. Snapshots are shared, read-only views: changes show
 * up in a newly fetched one, while sets already held stay readable. The later tests cover rollback
 * after a failed write, read-only attachment, the collection's clearing, and reads running
 * alongside writes.
 */
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/LibraryStore.h"
#include "framework/ScriptedPrompts.h"
#include "store/Stream.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <thread>

using storetest::Sql;
using storetest::Sql1;

namespace {

// Gives each test its own empty library file and a scripted prompt sink, so that messages to the
// user can be counted instead of shown.
class LibraryTest : public ::testing::Test {
protected:
  // Attach takes the path without its extension, so base is what tests pass to the store and file,
  // with ".mdb" added, is what they pass to the SQL helpers.
  void SetUp() override {
    pel::setPrompts(&prompts);
    base = dir / "internal";
    file = base + ".mdb";
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(file));
  }
  // The prompt sink is a member of the fixture, so the global pointer to it has to be cleared
  // before the fixture is destroyed.
  void TearDown() override { pel::setPrompts(nullptr); }

  // A two-record hairstyle not yet stored.
  static CLibraryStoreNameSet NewSet(const std::string& label) {
    CLibraryStoreNameSet set;
    // Blank leaves one record to fill in, and the set's symbol id stays -1 until Store succeeds.
    set.Blank();
    set.GetRecord(0).Description = label + "-a";
    set.GetRecord(0).Info.HairGender = 1;
    set.GetRecord(0).Info.OtherText1 = label;
    set.GetRecord(0).Info.OtherText2 = "1,2,3,4";
    set.GetRecord(0).Info.ImageType = 4;
    // Copying the first record carries over ImageType and both OtherText values, so the two
    // records differ just in description and gender.
    CLibraryStoreSymbol second = set.GetRecord(0);
    second.Description = label + "-b";
    second.Info.HairGender = 2;
    set.PushBackRecord(second);
    return set;
  }

  // Returns the count as text, which is why callers compare it with strings such as "2".
  std::string Count(const char* table) { return Sql1(file, std::string("SELECT count(*) FROM [") + table + "]"); }

  pel::ScriptedPrompts prompts;
  storetest::TempDir dir;
  std::string base, file;
};

TEST_F(LibraryTest, AttachGroupsRowsBySymbolInAscendingOrder) {
  // Symbol 7's rows are interleaved with symbol 2's and inserted first, so neither insertion order
  // nor adjacency can produce the expected grouping. Sets come out by ascending SymbolID, and
  // records within a set by NameID: 1, 3, 4.
  Sql(file,
      "INSERT INTO [Name]([NameID],[SymbolID],[Description],[HairType]) VALUES"
      "(1,7,'first',1),(2,2,'other',1),(3,7,'second',2),(4,7,'third',1);");
  CLibraryDb lib;
  EXPECT_TRUE(lib.Attach(base));
  EXPECT_EQ(lib.GetName(), base);
  auto snap = lib.GetSnapshot();
  ASSERT_EQ(snap->size(), 2u);
  EXPECT_EQ(snap->begin()->first, 2);
  const auto& set7 = snap->at(7);
  ASSERT_EQ(set7->GetNumRecords(), 3);
  EXPECT_EQ(set7->GetRecord(0).Description, "first");
  EXPECT_EQ(set7->GetRecord(1).Description, "second");
  EXPECT_EQ(set7->GetRecord(2).Description, "third");
  EXPECT_EQ(set7->GetRecord(1).NameID, 3);
  EXPECT_EQ(set7->GetRecord(0).Info.ImageType, 3);  // the column's default
  EXPECT_EQ(set7->GetRecord(0).Name, "");           // never stored
  EXPECT_EQ(set7->GetLibName(), base);

  // A query accepting two of set 7's records lists it twice, after set 2.
  CSymbolInfo filter;
  // HairType 1 accepts rows 1, 2 and 4. That gives set 2 once and set 7 twice, and with the
  // nullptr already in the vector the size becomes 4.
  filter.HairType = 1;
  std::vector<pel::LibrarySetPtr> found{nullptr};
  lib.Find(filter, found);
  ASSERT_EQ(found.size(), 4u);  // the existing entry stays
  EXPECT_EQ(found[0], nullptr);
  EXPECT_EQ(found[1]->GetSymbolID(), 2);
  EXPECT_EQ(found[2], set7);
  EXPECT_EQ(found[3], set7);
  EXPECT_TRUE(lib.DoesExist(set7.get()));
  // DoesExist goes by object identity, not by content: an equal copy of a stored set is not found.
  CLibraryStoreNameSet copy = *set7;
  EXPECT_FALSE(lib.DoesExist(&copy));
  EXPECT_TRUE(prompts.records().empty());
}

// A second Attach on the same object replaces the first library's contents instead of merging with
// them.
TEST_F(LibraryTest, AttachToAnotherFileReadsThatFile) {
  std::string otherBase = dir / "other";
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(otherBase + ".mdb"));
  Sql(otherBase + ".mdb", "INSERT INTO [Name]([SymbolID],[Description]) VALUES(3,'elsewhere')");
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  EXPECT_TRUE(lib.GetSnapshot()->empty());
  ASSERT_TRUE(lib.Attach(otherBase));
  ASSERT_EQ(lib.GetSnapshot()->size(), 1u);
  EXPECT_EQ(lib.GetSnapshot()->at(3)->GetRecord(0).Description, "elsewhere");
  EXPECT_EQ(lib.GetFile(), otherBase + ".mdb");
}

// A missing file is reported by the return value alone. The snapshot pointer is still valid after
// the failure and refers to an empty map, so callers can use it without a null check.
TEST_F(LibraryTest, MissingFileIsSilent) {
  CLibraryDb lib;
  EXPECT_FALSE(lib.Attach(dir / "nothing"));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(lib.GetSnapshot()->empty());
  EXPECT_TRUE(prompts.records().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "nothing.mdb"));  // never created
}

TEST_F(LibraryTest, UnreadableFilesShowTheMessage) {
  struct Case {
    const char* label;
    std::string content;
    std::string error;  // after the database's file name
  };
  // SQLite accepts a zero-length file as an empty database, so the second case fails later than
  // the first, when the Name table is looked up, and gets a different message.
  const Case cases[] = {
      {"text file", "just some text that is long enough to be no database header at all......",
       " is damaged, or it is not a database of this program (file is not a database)."},
      {"database without tables", "", " cannot be used as this program needs (no such table: Name)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing here makes the count of one message below apply to the current case alone.
    prompts.clear();
    // The pointer difference is the case's index, giving each case its own file: bad-0, then
    // bad-1.
    std::string b = dir / ("bad-" + std::to_string(&c - cases));
    {
      FILE* f = std::fopen((b + ".mdb").c_str(), "wb");
      std::fwrite(c.content.data(), 1, c.content.size(), f);
      std::fclose(f);
    }
    CLibraryDb lib;
    EXPECT_FALSE(lib.Attach(b));
    auto r = prompts.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "message");
    EXPECT_EQ(r[0].text, "Cannot open library " + b + ".\r\nThe database " + b + ".mdb" + c.error);
    EXPECT_TRUE(lib.GetSnapshot()->empty());
  }
}

TEST_F(LibraryTest, StoreNewHairstyle) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  CLibraryStoreNameSet set = NewSet("x");
  auto pic = storetest::Bytes(5000, 1);
  ASSERT_TRUE(lib.Store(set, pic.data(), static_cast<int>(pic.size())));
  // Store writes the newly assigned id back into the caller's set.
  ASSERT_NE(set.GetSymbolID(), -1);
  std::string id = std::to_string(set.GetSymbolID());
  EXPECT_EQ(Count("Symbol"), "1");
  // The [Name] column holds the record's ImageType, hence the 4 in third place; the record's own
  // Name field is not written.
  EXPECT_EQ(Sql(file, "SELECT [SymbolID],[Description],[HairGender],[Name],[OtherText2] FROM [Name] ORDER BY [NameID]"),
            (std::vector<std::string>{id + "|x-a|1|4|1,2,3,4", id + "|x-b|2|4|1,2,3,4"}));
  // The main picture is stored behind a 39-byte XML declaration: 39 + 5000 = 5039.
  EXPECT_EQ(Sql1(file, "SELECT length([Data]) FROM [Symbol]"), "5039");

  auto snap = lib.GetSnapshot();
  ASSERT_EQ(snap->size(), 1u);
  auto stored = snap->at(set.GetSymbolID());
  EXPECT_EQ(stored->GetNumRecords(), 2);
  auto s = stored->GetStream();
  ASSERT_NE(s, nullptr);
  std::vector<unsigned char> back(static_cast<std::size_t>(s->GetLength()));
  ASSERT_EQ(s->Read(back.data(), static_cast<int>(back.size())), 5039);
  EXPECT_EQ(std::memcmp(back.data(), pel::kXmlDeclaration, 39), 0);
  EXPECT_TRUE(std::equal(pic.begin(), pic.end(), back.begin() + 39));
  // No side picture yet: the column reads as absent.
  EXPECT_TRUE(pel::IsPictureAbsent(static_cast<std::size_t>(stored->GetStreamLeft()->GetLength())));
}

// A zero length or a null pointer makes Store return false before it assigns an id or adds a row.
// StoreSmall has the further precondition that the set is already stored.
TEST_F(LibraryTest, EmptyDataStoresNothing) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  CLibraryStoreNameSet set = NewSet("e");
  unsigned char b = 1;
  EXPECT_FALSE(lib.Store(set, &b, 0));
  EXPECT_FALSE(lib.Store(set, nullptr, 10));
  EXPECT_EQ(set.GetSymbolID(), -1);
  EXPECT_EQ(Count("Symbol"), "0");
  EXPECT_FALSE(lib.StoreSmall(set, &b, 1));  // not stored: nothing written
  ASSERT_TRUE(lib.Store(set, &b, 1));
  // Rejected empty data leaves the column NULL rather than writing a zero-length picture.
  EXPECT_FALSE(lib.StoreSmall(set, &b, 0));
  EXPECT_EQ(Sql1(file, "SELECT [DataSmall] IS NULL FROM [Symbol]"), "1");
}

TEST_F(LibraryTest, PicturesAreReplacedNotAppended) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  CLibraryStoreNameSet set = NewSet("p");
  auto pic = storetest::Bytes(100, 2);
  ASSERT_TRUE(lib.Store(set, pic.data(), 100));
  using Fn = bool (CLibraryDb::*)(const CLibraryStoreNameSet&, const BYTE*, int);
  // The three setters share one signature, so a member pointer lets the same check run on each
  // column.
  const std::pair<Fn, const char*> cases[] = {
      {&CLibraryDb::StoreLeft, "DataLeft"}, {&CLibraryDb::StoreBack, "DataBack"}, {&CLibraryDb::StoreSmall, "DataSmall"}};
  for (auto [fn, column] : cases) {
    SCOPED_TRACE(column);
    auto first = storetest::Bytes(300, 3);
    // The second picture is shorter on purpose: appending would give 500 bytes and overwriting in
    // place 300, so 200 proves a full replacement.
    auto second = storetest::Bytes(200, 4);
    ASSERT_TRUE((lib.*fn)(set, first.data(), 300));
    ASSERT_TRUE((lib.*fn)(set, second.data(), 200));
    EXPECT_EQ(Sql1(file, std::string("SELECT length([") + column + "]) FROM [Symbol]"), "200");
  }
  auto stored = lib.GetSnapshot()->at(set.GetSymbolID());
  auto small = stored->GetStreamSmall();
  // Unlike the main picture, the small one gets no XML declaration, so its length is exactly what
  // was passed in.
  ASSERT_EQ(small->GetLength(), 200);
  std::vector<unsigned char> b(200);
  small->Read(b.data(), 200);
  auto expect = storetest::Bytes(200, 4);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), expect.begin()));  // plain bytes

  // Storing the set again gives it a new row and drops the old pictures.
  int oldId = set.GetSymbolID();
  ASSERT_TRUE(lib.Store(set, pic.data(), 100));
  EXPECT_GT(set.GetSymbolID(), oldId);
  EXPECT_EQ(Count("Symbol"), "1");
  EXPECT_EQ(Count("Name"), "2");
  EXPECT_EQ(Sql1(file, "SELECT [DataLeft] IS NULL AND [DataBack] IS NULL AND [DataSmall] IS NULL FROM [Symbol]"), "1");
}

// One call fills several columns of the same row. The main picture grows to 39 + 400 = 439 bytes,
// side goes to DataLeft, and the back picture left unset stays NULL.
TEST_F(LibraryTest, StoreHairstyleWritesAllPicturesAtOnce) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  CLibraryStoreNameSet set = NewSet("all");
  auto main = storetest::Bytes(400, 1), small = storetest::Bytes(80, 2), side = storetest::Bytes(90, 3);
  pel::HairstylePictures p;
  p.main = main.data();
  p.mainLength = 400;
  p.small = small.data();
  p.smallLength = 80;
  p.side = side.data();
  p.sideLength = 90;
  ASSERT_TRUE(lib.StoreHairstyle(set, p));
  EXPECT_EQ(Sql1(file, "SELECT length([Data]),length([DataSmall]),length([DataLeft]),[DataBack] IS NULL FROM [Symbol]"),
            "439|80|90|1");
}

TEST_F(LibraryTest, DeleteRemovesEveryRow) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  CLibraryStoreNameSet keep = NewSet("keep"), gone = NewSet("gone");
  auto pic = storetest::Bytes(64, 5);
  ASSERT_TRUE(lib.Store(keep, pic.data(), 64));
  ASSERT_TRUE(lib.Store(gone, pic.data(), 64));
  // Adds one Attribute row for each of the four Name rows, so the delete has dependent rows to
  // remove and two must remain.
  Sql(file, "INSERT INTO [Attribute] SELECT [NameID] FROM [Name]");
  // The temporary snapshot lives until the end of this full expression, which keeps the referenced
  // set alive during the call.
  lib.DeleteSymbol(*lib.GetSnapshot()->at(gone.GetSymbolID()));
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Name] WHERE [SymbolID]=" + std::to_string(gone.GetSymbolID())), "0");
  EXPECT_EQ(Count("Name"), "2");
  EXPECT_EQ(Count("Attribute"), "2");
  EXPECT_EQ(Count("Symbol"), "1");
  EXPECT_EQ(lib.GetSnapshot()->count(gone.GetSymbolID()), 0u);
  EXPECT_EQ(lib.GetSnapshot()->count(keep.GetSymbolID()), 1u);
  // Ids are never reused: a new hairstyle after deleting the highest id gets a higher one.
  CLibraryStoreNameSet next = NewSet("next");
  ASSERT_TRUE(lib.Store(next, pic.data(), 64));
  EXPECT_GT(next.GetSymbolID(), gone.GetSymbolID());
}

TEST_F(LibraryTest, FailedStoreChangesNothing) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  CLibraryStoreNameSet set = NewSet("f");
  auto pic = storetest::Bytes(64, 6);
  ASSERT_TRUE(lib.Store(set, pic.data(), 64));
  ASSERT_TRUE(lib.StoreSmall(set, pic.data(), 64));
  // The rows are saved in full, with pictures as hex, so that a changed byte would show as well as
  // a changed count.
  auto before = Sql(file, "SELECT * FROM [Name] ORDER BY [NameID]");
  auto symbolsBefore = Sql(file, "SELECT [SymbolID], hex([Data]), hex([DataSmall]) FROM [Symbol]");
  auto snapBefore = lib.GetSnapshot();
  // The fault strikes after the picture row was written, at the first record.
  Sql(file, "CREATE TRIGGER fault BEFORE INSERT ON [Name] BEGIN SELECT RAISE(ABORT, 'injected fault'); END;");
  lib.ReRead();  // the connection sees the new schema either way
  // The later check compares snapshot pointers, so the baseline has to be taken after ReRead.
  snapBefore = lib.GetSnapshot();
  // The stored set is the harder case: replacing it involves dropping its old row, and that row
  // with its small picture must survive the failure.
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored set" : "new set");
    CLibraryStoreNameSet s = stored ? set : NewSet("g");
    int id = s.GetSymbolID();
    // RAISE(ABORT) undoes just the failing statement, so the picture row disappears only if Store
    // rolls back its whole transaction.
    EXPECT_THROW(lib.Store(s, pic.data(), 64), pel::StoreError);
    EXPECT_EQ(s.GetSymbolID(), id);
    EXPECT_EQ(Sql(file, "SELECT * FROM [Name] ORDER BY [NameID]"), before);
    EXPECT_EQ(Sql(file, "SELECT [SymbolID], hex([Data]), hex([DataSmall]) FROM [Symbol]"), symbolsBefore);
    EXPECT_EQ(lib.GetSnapshot(), snapBefore);
  }
  EXPECT_EQ(Sql1(file, "PRAGMA integrity_check"), "ok");
  // The store still works once the fault is gone.
  Sql(file, "DROP TRIGGER fault");
  CLibraryStoreNameSet after = NewSet("h");
  EXPECT_TRUE(lib.Store(after, pic.data(), 64));
}

TEST_F(LibraryTest, ReadOnlyAttachNeverChangesTheFile) {
  CLibraryStoreNameSet set = NewSet("ro");
  auto pic = storetest::Bytes(64, 7);
  {
    // The inner scope destroys the writable store before the file's mode is changed.
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(base));
    ASSERT_TRUE(lib.Store(set, pic.data(), 64));
  }
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  CLibraryDb src;
  ASSERT_TRUE(src.AttachReadOnly(base));
  EXPECT_EQ(src.GetSnapshot()->size(), 1u);
  // Store needs a set it can modify, so the test works on a copy of the shared one.
  CLibraryStoreNameSet copy = *src.GetSnapshot()->begin()->second;
  EXPECT_THROW(src.Store(copy, pic.data(), 64), pel::StoreError);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mode must still be 0444, which shows that attaching did not make the file writable.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ::chmod(file.c_str(), 0644);
}

TEST_F(LibraryTest, SnapshotsOutliveRereadsAndClear) {
  // The collection takes ownership and lib is a borrowed pointer, so it must not be used after
  // Clear.
  auto* lib = static_cast<CLibraryDb*>(CLibraryCollection::Add(std::make_unique<CLibraryDb>()));
  ASSERT_TRUE(lib->Attach(base));
  CLibraryStoreNameSet set = NewSet("snap");
  auto pic = storetest::Bytes(64, 8);
  ASSERT_TRUE(lib->Store(set, pic.data(), 64));
  std::vector<pel::LibrarySetPtr> held;
  CLibraryCollection::FillMatchingSymbols(CSymbolInfo{}, held);
  ASSERT_EQ(held.size(), 2u);  // once per record
  CLibraryStoreNameSet other = NewSet("other");
  ASSERT_TRUE(lib->Store(other, pic.data(), 64));
  lib->DeleteSymbol(*held[0]);
  // The held set is still whole, though the store no longer has it.
  EXPECT_EQ(held[0]->GetRecord(0).Description, "snap-a");
  EXPECT_FALSE(lib->DoesExist(held[0].get()));
  CLibraryCollection::Clear();
  EXPECT_EQ(CLibraryCollection::GetCount(), 0);
  // After Clear a held set keeps its records but has lost its library: it yields no stream and an
  // empty library name.
  EXPECT_EQ(held[0]->GetStream(), nullptr);
  EXPECT_EQ(held[0]->GetLibName(), "");
  std::vector<pel::LibrarySetPtr> none{nullptr};
  CLibraryCollection::FillMatchingSymbols(CSymbolInfo{}, none);
  EXPECT_EQ(none.size(), 1u);
}

// Two threads read pictures by different routes, one through the snapshot's sets and one through
// its own CPictureReader, while the main thread stores and deletes.
TEST_F(LibraryTest, ReadersRunWhileTheStoreChanges) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  auto pic = storetest::Bytes(2000, 9);
  for (int i = 0; i < 5; ++i) {
    CLibraryStoreNameSet s = NewSet("seed");
    ASSERT_TRUE(lib.Store(s, pic.data(), 2000));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  // Both threads share this check, so it counts in atomics. A picture that can be read must be
  // whole, 39 + 2000 = 2039 bytes; any other nonzero length counts as bad.
  auto check = [&](CStream* s) {
    if (!s) return;  // deleted meanwhile
    if (s->GetLength() == 0) return;
    if (s->GetLength() != 2039) ++bad;
    ++reads;
  };
  std::thread viaSets([&] {
    while (!stop) {
      // Holding the snapshot in a local keeps the map alive while it is iterated, even if the
      // store publishes a new one meanwhile.
      auto snap = lib.GetSnapshot();
      for (const auto& [id, set] : *snap) check(set->GetStream().get());
    }
  });
  std::thread viaReader([&] {
    auto reader = std::make_unique<pel::CPictureReader>(lib.GetFile());
    while (!stop) {
      auto snap = lib.GetSnapshot();
      for (const auto& [id, set] : *snap) check(reader->Open(pel::PictureColumn::Main, id).get());
    }
  });
  for (int i = 0; i < 100; ++i) {
    CLibraryStoreNameSet s = NewSet("churn");
    lib.Store(s, pic.data(), 2000);
    // Deletes by the id that Store has just written into s, so each round leaves the five seed
    // sets as they were.
    lib.DeleteSymbol(s);
  }
  // The flag must be set before the joins, since both loops run until they see it.
  stop = true;
  viaSets.join();
  viaReader.join();
  EXPECT_EQ(bad, 0);
  // Guards against an empty pass in which no picture was ever read.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(lib.GetSnapshot()->size(), 5u);
}

}  // namespace
