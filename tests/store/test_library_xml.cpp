// The hair library's XML export and import, its name search, and the members of
// the stores and collections that list and find by name.
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/LibraryStore.h"
#include "store/ListTarget.h"
#include "store/Stream.h"
#include "store/Xml.h"
#include "framework/ScriptedPrompts.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using storetest::Sql;
using storetest::Sql1;

namespace {

// Stands in for a list control and keeps its rows in memory. The tests read the public items and
// set selected on them directly, as no member selects a row. GetItemData and GetSel go through
// at(), so an index out of range throws instead of reading past the vector.
class FakeList : public pel::IListTarget {
public:
  struct Item {
    std::string text;
    std::intptr_t data;
    bool selected;
  };
  void ResetContent() override { items.clear(); }
  // A new row starts unselected, and its index is the size after the insertion less one: the first
  // row gives 0.
  int AddString(const std::string& text, std::intptr_t data) override {
    items.push_back({text, data, false});
    return static_cast<int>(items.size()) - 1;
  }
  int GetCount() const override { return static_cast<int>(items.size()); }
  std::intptr_t GetItemData(int i) const override { return items.at(static_cast<std::size_t>(i)).data; }
  bool GetSel(int i) const override { return items.at(static_cast<std::size_t>(i)).selected; }
  std::vector<Item> items;
};

// Flattens each insertion to "position:commandId:text", so that comparing one vector checks order,
// ids and texts together.
class FakeMenu : public pel::IMenuTarget {
public:
  void InsertItem(int position, int commandId, const std::string& text) override {
    items.push_back(std::to_string(position) + ":" + std::to_string(commandId) + ":" + text);
  }
  std::vector<std::string> items;
};

// Reads in binary mode, so line ends and zero bytes arrive as stored. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Replaces what the file held. Binary mode and the string's own length let a document with a zero
// byte reach the disk whole.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Gives each test a folder with two empty library files, one to fill and one to import into. The
// two path members carry no extension: Attach takes them as they are, while the creation calls and
// the SQL helpers need ".mdb" appended.
class LibraryXmlTest : public ::testing::Test {
protected:
  // A failed assertion here ends the set-up, and googletest then skips the test body, so tests can
  // rely on both files being there.
  void SetUp() override {
    pel::setPrompts(&prompts);
    base = dir / "internal";
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(base + ".mdb"));
    emptyBase = dir / "empty";
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(emptyBase + ".mdb"));
  }
  // The collections are static and would carry their stores into the next test, so both are
  // emptied here. The prompts pointer is reset because the object it points to is a member of this
  // fixture and dies with it.
  void TearDown() override {
    CLibraryCollection::Clear();
    CCustomerLibCollection::Clear();
    pel::setPrompts(nullptr);
  }

  // Two hairstyles: one of two records with all four pictures, one with its main picture only.
  void Fill(CLibraryDb& lib) {
    // The assertions in this helper return from the helper alone; a test that calls it goes on
    // after a failure.
    CLibraryStoreNameSet a;
    a.Blank();
    a.GetRecord(0).Description = "Bob & <fringe>";
    a.GetRecord(0).Info = Info(1, "10,20,300,400", "135");
    // Copied from the first record, so whatever is not overwritten below stays equal to it.
    CLibraryStoreSymbol second = a.GetRecord(0);
    second.Description = "\xE7\x9F\xAD\xE5\x8F\x91";
    second.Info = Info(2, "", "");
    a.PushBackRecord(second);
    // The picture structure takes raw pointers into these vectors, so they must stay unchanged
    // until the store call returns. The sizes 46 and 45 lie on either side of a line end of the
    // encoded form, which puts 45 bytes on a line.
    main = storetest::Bytes(5000, 1);
    small = storetest::Bytes(333, 2);
    side = storetest::Bytes(46, 3);
    back = storetest::Bytes(45, 4);
    pel::HairstylePictures p{main.data(), int(main.size()), small.data(), int(small.size()),
                             side.data(),  int(side.size()), back.data(),  int(back.size())};
    ASSERT_TRUE(lib.StoreHairstyle(a, p));
    CLibraryStoreNameSet b;
    b.Blank();
    b.GetRecord(0).Description = "Long";
    b.GetRecord(0).Info = Info(0, "1,2,3,4", "6");
    // A picture of a single byte is the shortest one that still counts as a picture here.
    const std::vector<unsigned char> one(1, 0x5A);
    ASSERT_TRUE(lib.Store(b, one.data(), 1));
  }

  // Derives the fields from the arguments so that records differ: Info(1, "10,20,300,400", "135")
  // gives type 2, the label "label 135" and the process file "p135.txt".
  static CSymbolInfo Info(int gender, const std::string& placement, const std::string& faces) {
    CSymbolInfo i;
    i.HairGender = gender;
    i.HairType = gender + 1;
    i.HairLength = 2;
    i.Direction = 3;
    i.ImageType = 4;
    i.HairSize = 1;
    i.HairUse = 2;
    i.OtherText1 = "label " + faces;
    i.OtherText2 = placement;
    i.OtherText3 = faces;
    i.ProcessFile = "p" + faces + ".txt";
    return i;
  }

  // Every hairstyle as text: records (without NameIDs) and the four pictures' bytes.
  static std::vector<std::string> Contents(CLibraryDb& lib) {
    // Neither the SymbolID nor the NameID goes into the text, so two libraries that number the
    // same hairstyles differently still compare equal. The order is that of the snapshot.
    std::vector<std::string> out;
    for (const auto& [id, set] : *lib.GetSnapshot()) {
      std::string s;
      for (const auto& r : set->Records()) {
        const CSymbolInfo& i = r.Info;
        // The seven numbers are joined without separators, which stays unambiguous while each has
        // one digit: the first record of Fill gives "1223412".
        s += r.Description + "|" + std::to_string(i.HairGender) + std::to_string(i.HairType) +
             std::to_string(i.HairLength) + std::to_string(i.Direction) + std::to_string(i.ImageType) +
             std::to_string(i.HairSize) + std::to_string(i.HairUse) + "|" + i.OtherText1 + "|" + i.OtherText2 +
             "|" + i.OtherText3 + "|" + i.ProcessFile + ";";
      }
      // The sets must come from a stored library, because a set that was not stored returns null
      // streams and the loop below dereferences them.
      std::unique_ptr<CStream> streams[] = {set->GetStream(), set->GetStreamLeft(), set->GetStreamBack(),
                                            set->GetStreamSmall()};
      for (auto& stream : streams) {
        std::string bytes(static_cast<std::size_t>(stream->GetLength()), '\0');
        stream->Read(bytes.data(), stream->GetLength());
        // The mark is added even for a stream of length 0, so each hairstyle has four marks and a
        // picture cannot pass for one in another column.
        s += "#" + bytes;
      }
      out.push_back(s);
    }
    return out;
  }

  // Fills the library at base and exports it to the file name in the test folder.
  std::string FilledExport(const std::string& name, int withPictures = 1) {
    CLibraryDb lib;
    // EXPECT is used because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(lib.Attach(base));
    Fill(lib);
    const std::string xml = dir / name;
    lib.SaveXML(xml, withPictures);
    return xml;
  }

  pel::ScriptedPrompts prompts;
  storetest::TempDir dir;
  std::string base, emptyBase;
  std::vector<unsigned char> main, small, side, back;
};

// Exports a filled library, imports the file into an empty one and compares both through Contents,
// then counts the rows in the database itself.
TEST_F(LibraryXmlTest, ALibrarySavedAsXmlLoadsIntoAnEmptyLibraryWithTheSameRecords) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  Fill(lib);
  const std::string xml = dir / "export.xml";
  lib.SaveXML(xml);
  const std::string text = ReadFile(xml);
  // With the position 0, rfind tests the start of the text alone, so the result is 0 exactly when
  // the document begins with this prefix. The library's name in it is the path given to Attach.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LIBRARY name='" + base + "'><SYMBOL><PPP>1</PPP>", 0),
            0u);
  EXPECT_NE(text.find("<DESCRIPTION>Bob &amp; &lt;fringe&gt;</DESCRIPTION>"), std::string::npos);
  EXPECT_NE(text.find("<DATALEFT><UUENCODE size='46'>"), std::string::npos);

  CLibraryDb target;
  ASSERT_TRUE(target.Attach(emptyBase));
  // The result counts hairstyles, not records: 2, although the file carries 2 + 1 = 3 records, as
  // the row counts below show.
  EXPECT_EQ(target.LoadXML(xml), 2);
  EXPECT_EQ(Contents(target), Contents(lib));
  EXPECT_EQ(Sql1(emptyBase + ".mdb", "SELECT count(*) FROM [Name]"), "3");
  EXPECT_EQ(Sql1(emptyBase + ".mdb", "SELECT count(*) FROM [Symbol]"), "2");
  EXPECT_TRUE(prompts.records().empty());
  // Looks for a leftover file named after the export, ".part" and the process id.
  EXPECT_FALSE(std::filesystem::exists(xml + ".part" + std::to_string(getpid())));
}

TEST_F(LibraryXmlTest, WithoutPicturesOnlyTheRecordsAreWritten) {
  const std::string xml = FilledExport("records.xml", 0);
  const std::string text = ReadFile(xml);
  EXPECT_EQ(text.find("UUENCODE"), std::string::npos);
  EXPECT_NE(text.find("<OTHERTEXT2>10,20,300,400</OTHERTEXT2>"), std::string::npos);
  // Such a file has no pictures to store: nothing is added.
  CLibraryDb target;
  ASSERT_TRUE(target.Attach(emptyBase));
  // The refusal must come before anything is written, which the row count on the next line
  // confirms.
  EXPECT_THROW(target.LoadXML(xml), pel::StoreError);
  EXPECT_EQ(Sql1(emptyBase + ".mdb", "SELECT count(*) FROM [Name]"), "0");
}

// Feeds damaged variants of a good export to one target library. The target is shared between the
// cases, so rows left behind by one of them would also fail the later checks.
TEST_F(LibraryXmlTest, AMalformedFileGivesTheParserTextAndStoresNothing) {
  const std::string text = ReadFile(FilledExport("good.xml"));
  // The second hairstyle is damaged; the first, whole, must not be stored either.
  const std::size_t second = text.rfind("<SYMBOL>");
  struct Case {
    const char* label;
    std::string doc;
    std::string message;
  };
  // Cuts and replacements are placed relative to the last "<SYMBOL>", which is 8 characters long:
  // second + 8 goes on behind it, and second + 4 leaves "<SYM", a tag name without an end. Half of
  // the text falls into the first hairstyle's 5000-byte picture, which makes up most of the file.
  // In the first case ">Lo" remains, so the input ends inside an element's text.
  const Case cases[] = {
      {"cut in a text", text.substr(0, text.find(">Long<") + 3), pel::xml::kErrMismatch},
      {"cut in the picture data", text.substr(0, text.size() / 2), pel::xml::kErrUUData},
      {"cut inside a tag", text.substr(0, second + 4), pel::xml::kErrTagName},
      {"bad attribute", text.substr(0, second) + "<SYMBOL a>" + text.substr(second + 8), pel::xml::kErrAttributeOrEnd},
      {"wrong end tag", text.substr(0, second) + "<SYMBOL></SYMBOX>" + text.substr(second + 8), pel::xml::kErrMismatch},
      {"size without data", text.substr(0, second) + "<SYMBOL><DATA><UUENCODE size='900000000'>\n</UUENCODE></DATA>" +
                                text.substr(second + 8),
       pel::xml::kErrUUData},
      {"no library", "<?xml version='1.0'?>\n<OTHER/>\n", "The file " + std::string(dir / "bad.xml") +
                                                              " holds no hair library."},
      // Encodings named after the input ran out (once a length error, once a gigabyte reserved).
      {"encodings switched at the end",
       std::string("<?xml encoding=\"\"><?xml encoding=\"r\"><?xml encoding=\"\">") + '\0',
       "The file " + std::string(dir / "bad.xml") + " holds no hair library."},
      {"size at the cap after the input ran out",
       "<?xml encoding=\"UTF7\"><LIBRARY><SYMBOL><DATA><UUENCODE size='1073741824'>", pel::xml::kErrUUData},
  };
  CLibraryDb target;
  ASSERT_TRUE(target.Attach(emptyBase));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir / "bad.xml", c.doc);
    // A try block instead of EXPECT_THROW, since the text of the error is compared and not just
    // its type.
    try {
      target.LoadXML(dir / "bad.xml");
      ADD_FAILURE() << "no error";
    } catch (const pel::StoreError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(Sql1(emptyBase + ".mdb", "SELECT count(*) FROM [Name]"), "0");
    EXPECT_EQ(Sql1(emptyBase + ".mdb", "SELECT count(*) FROM [Symbol]"), "0");
    // The snapshot is checked besides the tables, so a failed import may not show up in memory
    // either.
    EXPECT_TRUE(target.GetSnapshot()->empty());
  }
}

TEST_F(LibraryXmlTest, AnExportThatCannotBeWrittenLeavesNoFile) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  Fill(lib);
  EXPECT_THROW(lib.SaveXML(dir / "no-such-folder/x.xml"), pel::StoreError);
  const std::string xml = dir / "keep.xml";
  WriteFile(xml, "old");
  CLibraryDb closed;  // not attached: its pictures cannot be read
  EXPECT_NO_THROW(closed.SaveXML(xml));  // an empty library is a valid export
  // An unattached library exports under the name 'Library', and its element closes itself because
  // nothing was put into it.
  EXPECT_NE(ReadFile(xml).find("<LIBRARY name='Library'/>"), std::string::npos);
}

TEST_F(LibraryXmlTest, NameSearchAndExtract) {
  // The rows go in before Attach, so the library finds them when it loads. Symbols 7, 2 and 9 give
  // three sets, and symbol 7 has two records.
  Sql(base + ".mdb",
      "INSERT INTO [Name]([NameID],[SymbolID],[Description]) VALUES"
      "(1,7,'Short BOB'),(2,2,'long'),(3,7,'bobbed'),(4,9,'Bob');");
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  FakeList list;
  // The descriptions are compared in lower case: 'Short BOB', 'bobbed' and 'Bob' contain "bob",
  // 'long' does not. The matches come set by set, NameIDs 1 and 3 of symbol 7 before NameID 4 of
  // symbol 9.
  lib.Find("bob", list);
  ASSERT_EQ(list.items.size(), 3u);
  // Records keep no name, so the items read " - description"; data is the NameID.
  EXPECT_EQ(list.items[0].text, " - Short BOB");
  EXPECT_EQ(list.items[0].data, 1);
  EXPECT_EQ(list.items[1].text, " - bobbed");
  EXPECT_EQ(list.items[2].data, 4);
  // The search text itself is not folded.
  FakeList none;
  lib.Find("BOB", none);
  EXPECT_TRUE(none.items.empty());

  // Stored records have empty names: Extract finds a set only by an empty name.
  EXPECT_EQ(lib.Extract("x"), nullptr);
  // An empty name fits the sets of all three symbols, so the first in SymbolID order is returned,
  // which is 2.
  auto first = lib.Extract("");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetSymbolID(), 2);

  std::list<CxImage*> images;
  EXPECT_FALSE(lib.LoadSymbol(nullptr, nullptr, images));
}

TEST_F(LibraryXmlTest, ExtractComparesNamesWithoutCase) {
  // A store holding named records (as a symbol-file store would).
  class NamedStore : public CLibraryDb {
  public:
    void Put(int id, const std::string& name) {
      // Works on a copy of the snapshot and swaps it in afterwards, so a holder of the earlier
      // snapshot does not see the map change.
      auto snap = std::make_shared<pel::LibrarySnapshot>(*GetSnapshot());
      auto set = std::make_shared<CLibraryStoreNameSet>();
      set->Blank();
      set->GetRecord(0).Name = name;
      // Must follow Blank, which sets the SymbolID back to -1.
      set->SetSymbolID(id);
      (*snap)[id] = set;
      SetSnapshot(snap);
    }
  };
  NamedStore store;
  store.Put(5, "Pixie");
  store.Put(3, "PIXIE");
  store.Put(8, "Bob");
  // Both 5 and 3 match. Set 3 wins although it was added later, so the order of insertion does not
  // count.
  auto found = store.Extract("pixie");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetSymbolID(), 3);  // ascending SymbolID order
  // The whole name must match: "bo" is just the beginning of "Bob".
  EXPECT_EQ(store.Extract("bo"), nullptr);
}

TEST_F(LibraryXmlTest, GetMethodAsksTheMainPictureStream) {
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  Fill(lib);
  // A copy, so that changing ORIENTATION does not touch the set shared through the snapshot.
  CLibraryStoreNameSet set = *lib.GetSnapshot()->begin()->second;
  // A marker that GetMethod has to overwrite; if the field kept 7, the stream was not asked.
  set.ORIENTATION = 7;
  CDPoint point;
  std::list<CxImage*> images;
  EXPECT_TRUE(set.GetMethod(nullptr, point, images));
  EXPECT_EQ(set.ORIENTATION, 0);  // the stream's orientation
  CLibraryStoreNameSet unstored;
  unstored.Blank();
  EXPECT_FALSE(unstored.GetMethod(nullptr, point, images));
}

TEST_F(LibraryXmlTest, CollectionsFindStoresAndSetsByName) {
  // The collection takes ownership and hands back a plain pointer, which is valid until the store
  // is removed or TearDown clears the collection.
  auto* a = CLibraryCollection::Add(std::make_unique<CLibraryDb>());
  ASSERT_TRUE(a->Attach(base));
  auto* b = CLibraryCollection::Add(std::make_unique<CLibraryDb>());
  ASSERT_TRUE(b->Attach(emptyBase));
  Fill(static_cast<CLibraryDb&>(*a));

  CLibraryDb other;
  other.Attach(base);  // same name, not in the list
  CLibraryDb stranger;
  stranger.Attach(dir / "missing");
  // Stores are compared by name, so another object attached to the same path counts as contained.
  EXPECT_TRUE(CLibraryCollection::Contains(&other));
  EXPECT_FALSE(CLibraryCollection::Contains(&stranger));
  EXPECT_FALSE(CLibraryCollection::Contains(nullptr));

  auto set = a->GetSnapshot()->begin()->second;
  EXPECT_TRUE(CLibraryCollection::ContainsSymbol(set.get()));
  CLibraryStoreNameSet copy = *set;
  // Sets are compared by identity, unlike stores: an equal copy is not found.
  EXPECT_FALSE(CLibraryCollection::ContainsSymbol(&copy));

  EXPECT_EQ(CLibraryCollection::GetLibrary(emptyBase), b);
  EXPECT_EQ(CLibraryCollection::GetLibrary(emptyBase + "x"), nullptr);
  EXPECT_EQ(CLibraryCollection::GetSymbol(""), set);  // a's first set: stored names are empty
  EXPECT_EQ(CLibraryCollection::GetSymbol("Bob"), nullptr);
  EXPECT_EQ(CLibraryCollection::Upgrade(a), nullptr);

  FakeList names;
  // The data of each row is the library's position in the collection, here 0 and 1.
  CLibraryCollection::FillLibraryNames(names);
  ASSERT_EQ(names.items.size(), 2u);
  EXPECT_EQ(names.items[1].text, emptyBase);
  EXPECT_EQ(names.items[1].data, 1);
  FakeMenu menu;
  // 500 is the first command id; the library at position i gets 500 + i.
  CLibraryCollection::FillLibraryNames(500, menu);
  EXPECT_EQ(menu.items, (std::vector<std::string>{"0:500:" + base, "1:501:" + emptyBase}));

  std::vector<std::pair<std::string, std::string>> written;
  CLibraryCollection::SetRegistryKey("Software/Pelmont/Libs");
  // The values go to a callback instead of a real registry. One value holds all library names,
  // joined by commas in collection order.
  CLibraryCollection::SaveToRegistry(
      [&](const std::string& key, const std::string& name, const std::string& value) {
        written.push_back({key + "\\" + name, value});
      });
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, "Software/Pelmont/Libs\\Libraries");
  EXPECT_EQ(written[0].second, base + "," + emptyBase);
}

TEST_F(LibraryXmlTest, CollectionNameSearchSkipsUnselectedLibraries) {
  Sql(base + ".mdb", "INSERT INTO [Name]([SymbolID],[Description]) VALUES(1,'bob one')");
  Sql(emptyBase + ".mdb", "INSERT INTO [Name]([SymbolID],[Description]) VALUES(1,'bob two')");
  CLibraryCollection::Add(std::make_unique<CLibraryDb>())->Attach(base);
  CLibraryCollection::Add(std::make_unique<CLibraryDb>())->Attach(emptyBase);
  FakeList selection;
  CLibraryCollection::FillLibraryNames(selection);
  FakeList list;
  // A row from an earlier search. FillMatchingSymbols has to empty the list first, or "stale"
  // would appear in the first case and each later case would add to the one before.
  list.AddString("stale", 0);
  struct Case {
    bool sel0, sel1;
    std::vector<std::string> expected;
  };
  // The two flags belong to the libraries in the order in which they were added, and the matches
  // follow that order too.
  const Case cases[] = {{true, true, {" - bob one", " - bob two"}},
                        {false, true, {" - bob two"}},
                        {true, false, {" - bob one"}},
                        {false, false, {}}};
  for (const Case& c : cases) {
    selection.items[0].selected = c.sel0;
    selection.items[1].selected = c.sel1;
    CLibraryCollection::FillMatchingSymbols(list, "bob", selection);
    std::vector<std::string> got;
    for (const auto& i : list.items) got.push_back(i.text);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(LibraryXmlTest, DoIdleReachesEveryStore) {
  struct CountingStore : CLibraryDb {
    // The counter lies outside the stores, because they are moved into the collection and out of
    // the test's hands.
    int* count;
    explicit CountingStore(int* c) : count(c) {}
    void OnIdle() override { ++*count; }
  };
  int idles = 0;
  CLibraryCollection::Add(std::make_unique<CountingStore>(&idles));
  CLibraryCollection::Add(std::make_unique<CountingStore>(&idles));
  CLibraryCollection::DoIdle();
  EXPECT_EQ(idles, 2);
}

TEST_F(LibraryXmlTest, CustomerCollectionMembers) {
  const std::string cbase = dir / "Customer";
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(cbase + ".mdb"));
  Sql(cbase + ".mdb", "INSERT INTO [CustomerInfor]([Name]) VALUES('Li Ming')");
  auto* store = CCustomerLibCollection::Add(std::make_unique<CCustomerStoreDB>());
  ASSERT_TRUE(store->Attach(cbase));
  auto set = store->GetSnapshot()->begin()->second;
  EXPECT_TRUE(CCustomerLibCollection::Contains(store));
  EXPECT_TRUE(CCustomerLibCollection::ContainsSymbol(set.get()));
  EXPECT_EQ(CCustomerLibCollection::GetLibrary(cbase), store);
  // The customer's name from the table is not the name that Extract compares, so the stored
  // customer is not found by it.
  EXPECT_EQ(store->Extract("Li Ming"), nullptr);
  EXPECT_EQ(CCustomerLibCollection::GetSymbol("Li Ming"), nullptr);
  EXPECT_EQ(CCustomerLibCollection::Upgrade(store), nullptr);
  CCustomerLibCollection::DoIdle();
  std::string saved;
  CCustomerLibCollection::SaveToRegistry(
      [&](const std::string&, const std::string& name, const std::string& value) { saved = name + "=" + value; });
  EXPECT_EQ(saved, "Libraries=" + cbase);
}

// ---------------------------------------------------------------- read-only files

TEST_F(LibraryXmlTest, AReadOnlyFileOfTheUserIsMadeWritable) {
  const std::string file = base + ".mdb";
  // Takes away the write bits, the owner's included. Attach is expected to put back the owner's
  // alone: 0444 with 0200 added is 0644.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  CLibraryDb lib;
  ASSERT_TRUE(lib.Attach(base));
  EXPECT_FALSE(lib.IsReadOnly());
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // only the owner's write bit is added
  Fill(lib);
  EXPECT_EQ(lib.GetSnapshot()->size(), 2u);
}

TEST_F(LibraryXmlTest, AFileAttachedReadOnlyAnswersEveryWriteWithAnError) {
  {
    // This scope ends the writing library before the same file is attached read-only.
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(base));
    Fill(lib);
  }
  // The NameIDs joined into one text serve as a fingerprint; an added or a deleted row changes it.
  const std::string before = Sql1(base + ".mdb", "SELECT group_concat([NameID]) FROM [Name]");
  CLibraryDb lib;
  ASSERT_TRUE(lib.AttachReadOnly(base));
  EXPECT_TRUE(lib.IsReadOnly());
  CLibraryStoreNameSet stored = *lib.GetSnapshot()->begin()->second;
  CLibraryStoreNameSet fresh;
  fresh.Blank();
  const std::vector<unsigned char> bytes(10, 1);
  const std::string expected = "The hair library " + base + ".mdb is read-only; nothing was changed.";
  struct Case {
    const char* label;
    std::function<void()> write;
  };
  // Exported from the library itself, so the import below gets a well-formed file with pictures
  // and can fail for no reason but the read-only state.
  const std::string xml = dir / "x.xml";
  lib.SaveXML(xml);  // reading is fine
  // The writes share one expected text. A case that returns without an error is reported by
  // ADD_FAILURE under its label.
  const Case cases[] = {
      {"Store", [&] { lib.Store(fresh, bytes.data(), 10); }},
      {"StoreLeft", [&] { lib.StoreLeft(stored, bytes.data(), 10); }},
      {"StoreBack", [&] { lib.StoreBack(stored, bytes.data(), 10); }},
      {"StoreSmall", [&] { lib.StoreSmall(stored, bytes.data(), 10); }},
      {"DeleteSymbol", [&] { lib.DeleteSymbol(stored); }},
      {"LoadXML", [&] { lib.LoadXML(xml); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.write();
      ADD_FAILURE() << "no error";
    } catch (const pel::StoreError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
  EXPECT_EQ(Sql1(base + ".mdb", "SELECT group_concat([NameID]) FROM [Name]"), before);
  EXPECT_EQ(lib.GetSnapshot()->size(), 2u);
}

}  // namespace
