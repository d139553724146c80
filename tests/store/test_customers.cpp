/*
 * Checks the customer store against real SQLite files. A fixture creates an empty customer
 * database in a temporary folder and installs scripted prompts and a fake picture codec, which it
 * takes out again after the test. The tests change customers through CCustomerStoreDB and the sets
 * in its snapshot, then read the tables back with plain SQL, so that memory and file are compared.
 * Rows written with Sql go past the store, which learns of them at ReRead. The tests ahead of the
 * fixture cover matching, id lists and dates without a database.
 */
#include "store/CustomerStore.h"
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/PictureCodec.h"
#include "framework/ScriptedPrompts.h"
#include "store/Stream.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <thread>

using storetest::Sql;
using storetest::Sql1;

// A stand-in for the image kit's picture: the "pixels" are the bytes themselves.
class CxImage {
public:
  std::vector<std::uint8_t> data;
  int type = 3;
  bool valid = false;
};

namespace {

// "Encodes" by putting a 40-byte header before the bytes, so a stored picture
// is longer than 39 bytes, and decodes by taking it off again.
class FakeCodec : public pel::IPictureCodec {
public:
  int GetType(const CxImage& image) const override { return image.type; }
  // Looks at the bytes alone, not at type or valid: no bytes means failure, with out left as it
  // was. "ABC" becomes 40 bytes of 0xFF and then 3 more, 43 in all.
  bool EncodeJpeg(const CxImage& image, std::vector<std::uint8_t>& out) override {
    if (image.data.empty()) return false;
    out.assign(40, 0xFF);
    out.insert(out.end(), image.data.begin(), image.data.end());
    return true;
  }
  bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image) override {
    // The size is tested first, so data[0] is not read from an empty buffer. A header with nothing
    // after it (exactly 40 bytes) is no picture, and then image.data keeps what it held before.
    image.valid = size > 40 && data[0] == 0xFF;
    if (image.valid) image.data.assign(data + 40, data + size);
    return image.valid;
  }
};

CxImage Picture(const std::string& text, int type = 3) {
  CxImage i;
  i.data.assign(text.begin(), text.end());
  i.type = type;
  i.valid = true;
  return i;
}

TEST(CustomerInforIsValid, Table) {
  struct Case {
    const char* label;
    CustomerInfor query, candidate;
    bool match;
  };
  // The defaults leave a field empty, and an empty field of the query puts no condition on the
  // candidate.
  auto named = [](const char* name, const char* qq = "", const char* shortcut = "") {
    CustomerInfor c;
    c.Name = name;
    c.QQ = qq;
    c.ShortCut = shortcut;
    return c;
  };
  // The query's text may stand anywhere in the candidate's field, and ASCII case is ignored. An
  // empty Name in the candidate matches too, as the third row shows.
  const Case cases[] = {
      {"li in Li Ming", named("li"), named("Li Ming"), true},
      {"li in Ali", named("li"), named("Ali"), true},
      {"li in empty name", named("li"), named(""), true},
      {"li not in Wang", named("li"), named("Wang"), false},
      {"empty query", named(""), named("Wang", "123", "w"), true},
      {"QQ part", named("", "23"), named("x", "12345"), true},
      {"QQ differs", named("", "99"), named("x", "12345"), false},
      {"ShortCut folded", named("", "", "LM"), named("x", "", "lming"), true},
      {"ShortCut differs", named("", "", "zz"), named("x", "", "lm"), false},
      {"CJK name", named("明"), named("李明"), true},
      {"Latin-1 does not fold", named("é"), named("É"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The direction matters: the query is the object and the candidate the argument. Swapped, "Li
    // Ming" would be looked for in "li".
    EXPECT_EQ(c.query.IsValid(&c.candidate), c.match);
  }
}

TEST(IdList, ParseAndFormat) {
  // Empty items are dropped rather than read as 0, so "5,,6" gives two ids, and spaces around a
  // number do no harm.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"", {}}, {"12,40,41", {12, 40, 41}}, {"5,,6", {5, 6}}, {",7", {7}}, {"8,", {8}}, {" 9 , 10", {9, 10}}};
  for (const auto& [text, ids] : cases) EXPECT_EQ(pel::ParseIdList(text), ids) << text;
  EXPECT_EQ(pel::FormatIdList({}), "");
  EXPECT_EQ(pel::FormatIdList({7}), "7");
  // Formatting does not filter: -1 is written like any other id.
  EXPECT_EQ(pel::FormatIdList({12, 40, -1}), "12,40,-1");
}

TEST(IdList, ASetReadsItsListsOnceAndAChangedRecordAgain) {
  CCustomerStoreNameSet set;
  std::vector<int> many(100000);
  // The ids run 1, 8, 15 and so on up to 699994, so a lost or shifted item shows in the
  // comparison.
  for (int i = 0; i < 100000; ++i) many[std::size_t(i)] = 7 * i + 1;
  CustomerInfor info;
  info.PIC = pel::FormatIdList(many);
  info.HistoryPIC = "3,4";
  set.SetCustomerInfor(info);
  EXPECT_EQ(set.GetCustomerImageNum(), 100000);
  EXPECT_EQ(set.GetCustomerImageIds(), many);
  EXPECT_EQ(set.GetHistoryImageIds(), (std::vector<int>{3, 4}));
  // Taken before the change below, the copy must go on counting its own 100000 ids.
  const CCustomerStoreNameSet copy = set;
  // This writes through the reference and not through SetCustomerInfor, so the set has to notice
  // the new text by itself when the ids are next asked for.
  set.GetCustomerInfor().PIC = "5,6";
  EXPECT_EQ(set.GetCustomerImageIds(), (std::vector<int>{5, 6}));
  EXPECT_EQ(copy.GetCustomerImageNum(), 100000);
  set.SetCustomerInfor(CustomerInfor{});
  EXPECT_EQ(set.GetCustomerImageNum(), 0);
  EXPECT_EQ(set.GetHistoryImageNum(), 0);
}

TEST(StoreDateTime, TextForms) {
  auto d = pel::StoreDateTime::FromText("2006-07-08 09:10:11");
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(d.ToText(), "2006-07-08 09:10:11");
  EXPECT_EQ(pel::StoreDateTime::FromText("0000-05-12").ToText(), "0000-05-12 00:00:00");  // a birthday without year
  // In turn: no text, month 13, day 0, missing leading zeros, hour 25, and no date at all.
  for (const char* bad : {"", "2006-13-01", "2006-01-00", "2006-1-1", "2006-01-01 25:00:00", "garbage"})
    EXPECT_FALSE(pel::StoreDateTime::FromText(bad).valid) << bad;
  // A date that was never set is invalid and has empty text.
  EXPECT_EQ(pel::StoreDateTime{}.ToText(), "");
}

class CustomerTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    pel::setPictureCodec(&codec);
    // Attach takes the path without its extension, while the SQL helpers need the file itself, so
    // both are kept.
    base = dir / "Customer";
    file = base + ".mdb";
    ASSERT_TRUE(pel::CreateEmptyCustomerDb(file));
  }
  void TearDown() override {
    // The pointers are cleared while prompts and codec still exist; the fixture's members are
    // destroyed after TearDown.
    pel::setPrompts(nullptr);
    pel::setPictureCodec(nullptr);
  }
  // Takes the current snapshot at each call, so it sees the latest change. An id that is not there
  // makes at() throw, which fails the test.
  pel::CustomerSetPtr Get(CCustomerStoreDB& db, int nameId) { return db.GetSnapshot()->at(nameId); }
  // The set has no NameID yet; Store gives it one and writes it back into the set.
  CCustomerStoreNameSet NewCustomer(const std::string& name) {
    CCustomerStoreNameSet s;
    s.GetCustomerInfor().Name = name;
    s.GetCustomerInfor().Tel = "555";
    s.GetCustomerInfor().CreateTime = pel::StoreDateTime::FromText("2024-01-02 03:04:05");
    return s;
  }

  pel::ScriptedPrompts prompts;
  FakeCodec codec;
  storetest::TempDir dir;
  std::string base, file;
};

TEST_F(CustomerTest, NewChangedAndDeletedCustomers) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  CCustomerStoreNameSet li = NewCustomer("Li Ming");
  db.Store(li);
  // The birthday was never set and is stored as NULL, not as empty text.
  EXPECT_EQ(Sql1(file, "SELECT [NameID],[SymbolID],[Name],[Birthday],[CreateTime] FROM [CustomerInfor]"),
            "1|1|Li Ming|NULL|2024-01-02 03:04:05");
  EXPECT_EQ(li.GetNameID(), 1);
  EXPECT_NE(li.GetSymbolID(), -1);

  // A changed customer keeps its NameID; [SymbolID] becomes the NameID.
  Sql(file, "INSERT INTO [CustomerInfor]([NameID],[SymbolID],[Name],[PIC]) VALUES(17, 3, 'Old', '4,5')");
  // A row for customer 17, there to show that storing the customer removes it.
  Sql(file, "INSERT INTO [Attribute] VALUES(17)");
  db.ReRead();
  // A copy is changed, so the set in the snapshot stays as it was read until Store has succeeded.
  CCustomerStoreNameSet changed = *Get(db, 17);
  EXPECT_EQ(changed.GetSymbolID(), 3);
  changed.GetCustomerInfor().Name = "New";
  changed.GetCustomerInfor().Birthday = pel::StoreDateTime::FromText("0000-05-12");
  db.Store(changed);
  EXPECT_EQ(Sql1(file, "SELECT [NameID],[SymbolID],[Name],[PIC],[Birthday] FROM [CustomerInfor] WHERE [NameID]=17"),
            "17|17|New|4,5|0000-05-12 00:00:00");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Attribute]"), "0");
  // Year 0 stands for a birthday without a year and has to survive the way to the file and back.
  EXPECT_EQ(Get(db, 17)->GetCustomerInfor().Birthday.year, 0);

  std::vector<pel::CustomerSetPtr> found;
  CustomerInfor q;
  q.Name = "li";
  db.Find(q, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->GetCustomerInfor().Name, "Li Ming");

  // Deleting a customer keeps its picture rows. A picture stored again under
  // its id replaces its row.
  int pid = -1;
  unsigned char bytes[50] = {};
  ASSERT_TRUE(db.Store(pid, bytes, 50));
  int first = pid;
  // The picture gets a new, larger id in pid, and the old row goes: the count of 1 further down
  // would be 2 otherwise.
  ASSERT_TRUE(db.Store(pid, bytes, 50));
  EXPECT_GT(pid, first);
  // A length of 0 is refused, and the row stored before stays.
  EXPECT_FALSE(db.Store(pid, bytes, 0));
  Get(db, 1)->Delete();
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [CustomerInfor]"), "1");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [CustomerSymbol]"), "1");
  // Delete brings the snapshot up to date as well; no ReRead is needed here.
  EXPECT_EQ(db.GetSnapshot()->count(1), 0u);
}

TEST_F(CustomerTest, ChangedCustomerDeletedMeanwhileComesBackUnderItsId) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  CCustomerStoreNameSet c = NewCustomer("A");
  db.Store(c);
  // The row goes behind the store's back while c still carries NameID 1, so there is nothing to
  // update and Store has to insert the row under that id.
  Sql(file, "DELETE FROM [CustomerInfor]");
  c.GetCustomerInfor().Name = "B";
  db.Store(c);
  EXPECT_EQ(Sql1(file, "SELECT [NameID],[SymbolID],[Name] FROM [CustomerInfor]"), "1|1|B");
}

TEST_F(CustomerTest, PictureLists) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  Sql(file, "INSERT INTO [CustomerInfor]([NameID],[SymbolID],[Name],[PIC],[HistoryPIC]) VALUES(1,1,'A','12,40,41','5,6')");
  Sql(file, "INSERT INTO [CustomerSymbol]([SymbolID],[Data]) VALUES(5, x'00'),(6, x'00'),(12, x'00'),(41, x'00')");
  // Eighty F digits are the 40 header bytes that FakeCodec expects, and 414243 is "ABC".
  Sql(file, "INSERT INTO [CustomerSymbol]([SymbolID],[Data]) VALUES(40, x'" + std::string(80, 'F') + "414243')");
  db.ReRead();
  auto a = Get(db, 1);
  EXPECT_EQ(a->GetCustomerImageNum(), 3);
  CxImage img;
  // Pictures are asked for by position, not by id: position 1 of "12,40,41" is row 40.
  ASSERT_TRUE(a->GetCustomerImage(img, 1));
  EXPECT_EQ(std::string(img.data.begin(), img.data.end()), "ABC");
  EXPECT_FALSE(a->GetCustomerImage(img, 3));
  EXPECT_FALSE(a->GetCustomerImage(img, -1));
  EXPECT_FALSE(a->GetCustomerImage(img, 0));  // a 1-byte column is absent

  // Deleting a history id keeps the picture row.
  ASSERT_TRUE(a->DelHistoryImage(0));
  EXPECT_EQ(Sql1(file, "SELECT [HistoryPIC] FROM [CustomerInfor]"), "6");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [CustomerSymbol] WHERE [SymbolID]=5"), "1");
  // One id is left in the list, so position 1 is already past its end.
  EXPECT_FALSE(Get(db, 1)->DelHistoryImage(1));
  ASSERT_TRUE(Get(db, 1)->DelHistoryImage(0));
  // Sql1 shows NULL as the word NULL, so this proves that removing the last id leaves empty text.
  EXPECT_EQ(Sql1(file, "SELECT [HistoryPIC] FROM [CustomerInfor]"), "");

  // Adding to an empty list writes the id alone; the next one after a comma.
  ASSERT_TRUE(Get(db, 1)->AddHistoryImage(Picture("first")));
  // The newest picture has the largest id, as the ids in use so far end at 41.
  std::string id1 = Sql1(file, "SELECT max([SymbolID]) FROM [CustomerSymbol]");
  EXPECT_EQ(Sql1(file, "SELECT [HistoryPIC] FROM [CustomerInfor]"), id1);
  ASSERT_TRUE(Get(db, 1)->AddHistoryImage(Picture("second")));
  std::string id2 = Sql1(file, "SELECT max([SymbolID]) FROM [CustomerSymbol]");
  EXPECT_EQ(Sql1(file, "SELECT [HistoryPIC] FROM [CustomerInfor]"), id1 + "," + id2);
  ASSERT_TRUE(Get(db, 1)->GetHistoryImage(img, 1));
  EXPECT_EQ(std::string(img.data.begin(), img.data.end()), "second");
  ASSERT_TRUE(Get(db, 1)->AddCustomerImage(Picture("third")));
  EXPECT_EQ(Sql1(file, "SELECT [PIC] FROM [CustomerInfor]"),
            "12,40,41," + Sql1(file, "SELECT max([SymbolID]) FROM [CustomerSymbol]"));
}

TEST_F(CustomerTest, LoaderThreadReadsThroughItsOwnConnection) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  CCustomerStoreNameSet c = NewCustomer("A");
  db.Store(c);
  ASSERT_TRUE(db.GetSnapshot()->at(c.GetNameID())->AddCustomerImage(Picture("loaded")));
  // Fetched after the picture was added, so the set's list holds its id.
  auto set = db.GetSnapshot()->at(c.GetNameID());
  // The reader is given the file's path and not the store, which is how it comes to a connection
  // of its own.
  auto reader = std::make_unique<pel::CPictureReader>(db.GetFile());
  std::string got;
  std::thread loader([&] {
    for (int id : set->GetCustomerImageIds()) {
      auto s = reader->Open(pel::PictureColumn::Customer, id);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s->GetLength()));
      s->Read(bytes.data(), static_cast<int>(bytes.size()));
      CxImage img;
      if (codec.DecodeJpeg(bytes.data(), bytes.size(), img)) got.assign(img.data.begin(), img.data.end());
    }
  });
  // The join is what makes it right to read got here: the loader writes it without a lock.
  loader.join();
  EXPECT_EQ(got, "loaded");
  // An unknown id gives a stream of length 0, not a null pointer, so a caller can ask for the
  // length without a test.
  EXPECT_EQ(reader->Open(pel::PictureColumn::Customer, 999)->GetLength(), 0);
}

TEST_F(CustomerTest, EmptyItemsAreNotLost) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  Sql(file, "INSERT INTO [CustomerInfor]([NameID],[SymbolID],[Name],[PIC]) VALUES(1,1,'A','3,,4')");
  db.ReRead();
  EXPECT_EQ(Get(db, 1)->GetCustomerImageNum(), 2);
  ASSERT_TRUE(Get(db, 1)->AddCustomerImage(Picture("x")));
  // Adding writes the whole list anew: "3,,4" loses its empty item and neither id.
  EXPECT_EQ(Sql1(file, "SELECT [PIC] FROM [CustomerInfor]"),
            "3,4," + Sql1(file, "SELECT max([SymbolID]) FROM [CustomerSymbol]"));
}

TEST_F(CustomerTest, NothingStoredReportsFalse) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  CCustomerStoreNameSet c = NewCustomer("A");
  db.Store(c);
  auto a = Get(db, c.GetNameID());
  struct Case {
    const char* label;
    CxImage image;
  };
  // The first is turned down for its type. The second has a usable type but no bytes, so
  // EncodeJpeg fails.
  const Case cases[] = {{"GIF", Picture("gif", pel::kImageTypeGif)}, {"encoding fails", CxImage{}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_FALSE(a->AddCustomerImage(k.image));
    EXPECT_FALSE(a->AddHistoryImage(k.image));
  }
  // A customer that is gone: no orphan picture row.
  CCustomerStoreNameSet ghost = *a;
  // No row has NameID 99, so there is no list that could take the new picture's id.
  ghost.SetNameID(99);
  EXPECT_FALSE(ghost.AddCustomerImage(Picture("x")));
  // No codec installed.
  pel::setPictureCodec(nullptr);
  EXPECT_FALSE(a->AddCustomerImage(Picture("x")));
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [CustomerSymbol]"), "0");
  // In SQL, joining NULL to text gives NULL, so a plain "/" shows that both lists are empty text.
  EXPECT_EQ(Sql1(file, "SELECT [PIC] || '/' || [HistoryPIC] FROM [CustomerInfor]"), "/");
}

TEST_F(CustomerTest, FaultWhileAddingLeavesNoOrphan) {
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(base));
  CCustomerStoreNameSet c = NewCustomer("A");
  db.Store(c);
  // The trigger stops the update of the customer's list but not the insert into [CustomerSymbol].
  // The picture row must therefore go again when the second half fails.
  Sql(file, "CREATE TRIGGER fault BEFORE UPDATE ON [CustomerInfor] BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  auto a = Get(db, c.GetNameID());
  EXPECT_FALSE(a->AddCustomerImage(Picture("x")));
  EXPECT_EQ(db.GetLastError(), "The database " + file + " refused the change (injected).");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [CustomerSymbol]"), "0");
  EXPECT_EQ(Sql1(file, "SELECT [PIC] FROM [CustomerInfor]"), "");
  // A changed customer whose update fails is still there, unchanged.
  CCustomerStoreNameSet changed = *a;
  changed.GetCustomerInfor().Name = "B";
  // Store reports a failure by throwing, whereas AddCustomerImage returns false and leaves the
  // message in GetLastError.
  EXPECT_THROW(db.Store(changed), pel::StoreError);
  EXPECT_EQ(Sql1(file, "SELECT [Name] FROM [CustomerInfor]"), "A");
  // The pointers are compared: the snapshot must still hold the very same set, not an equal one.
  EXPECT_EQ(Get(db, c.GetNameID()), a);
}

TEST_F(CustomerTest, MissingFileShowsTheMessage) {
  CCustomerStoreDB db;
  std::string missing = dir / "nothing";
  EXPECT_FALSE(db.Attach(missing));
  auto r = prompts.records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].text.rfind("Cannot open library " + missing + ".\r\n", 0), 0u) << r[0].text;
  // A failed Attach must not create the file it did not find.
  EXPECT_FALSE(std::filesystem::exists(missing + ".mdb"));
}

TEST_F(CustomerTest, CollectionClearLeavesHeldSetsReadable) {
  // The collection owns the store from here on, so db is used only up to Clear().
  auto* db = static_cast<CCustomerStoreDB*>(CCustomerLibCollection::Add(std::make_unique<CCustomerStoreDB>()));
  ASSERT_TRUE(db->Attach(base));
  CCustomerStoreNameSet c = NewCustomer("Held");
  db->Store(c);
  ASSERT_TRUE(db->GetSnapshot()->at(c.GetNameID())->AddCustomerImage(Picture("p")));
  std::vector<pel::CustomerSetPtr> found;
  // An empty query matches everyone, so the one stored customer is found.
  CCustomerLibCollection::FillMatchingSymbols(CustomerInfor{}, found);
  ASSERT_EQ(found.size(), 1u);
  CCustomerLibCollection::Clear();
  EXPECT_EQ(found[0]->GetCustomerInfor().Name, "Held");
  EXPECT_EQ(found[0]->GetCustomerImageNum(), 1);
  CxImage img;
  // The name and the id list live in the set and outlast the store. Picture bytes have to come
  // from the database, so reading and adding both report false.
  EXPECT_FALSE(found[0]->GetCustomerImage(img, 0));
  EXPECT_FALSE(found[0]->AddCustomerImage(Picture("q")));
  EXPECT_EQ(found[0]->GetLibName(), "");
}

}  // namespace
