// A store killed in the middle of an import leaves a sound database holding
// whole hairstyles only.
#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "tests/store/KillLoop.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using storetest::Sql1;

namespace {

// The child builds this many records per hairstyle and the parent's query expects the same number,
// so both must use this constant.
constexpr int kRecordsPerHairstyle = 3;

// Child: imports hairstyles until it is killed; writes one byte to ready after
// the first commit.
[[noreturn]] void ImportForever(const std::string& base, int ready) {
  CLibraryDb lib;
  if (!lib.Attach(base)) std::_Exit(2);
  auto main = storetest::Bytes(30000, 1), small = storetest::Bytes(3000, 2), side = storetest::Bytes(20000, 3);
  for (int i = 0;; ++i) {
    CLibraryStoreNameSet set;
    set.Blank();
    // Starts at 1 because the blank set already holds record 0, which is copied twice to make
    // three.
    for (int r = 1; r < kRecordsPerHairstyle; ++r) {
      CLibraryStoreSymbol rec = set.GetRecord(0);
      set.PushBackRecord(rec);
    }
    pel::HairstylePictures p;
    p.main = main.data();
    p.mainLength = static_cast<int>(main.size());
    p.small = small.data();
    p.smallLength = static_cast<int>(small.size());
    p.side = side.data();
    p.sideLength = static_cast<int>(side.size());
    try {
      lib.StoreHairstyle(set, p, false);
    } catch (...) {
      // Exit codes 2, 3 and 4 tell a failed attach, store or report apart; _Exit skips destructors
      // and exit handlers.
      std::_Exit(3);
    }
    if (i == 0) {
      char c = 1;
      if (::write(ready, &c, 1) != 1) std::_Exit(4);
    }
  }
}

TEST(CrashSafety, KilledImportLeavesWholeHairstylesOnly) {
  storetest::TempDir dir;
  std::string base = dir / "internal";
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(base + ".mdb"));
  // The database is created once, so later rounds import into a file that has already been through
  // a kill.
  for (int delayMs : {30, 120, 250}) {
    SCOPED_TRACE(delayMs);
    const storetest::Child child = storetest::StartChild([&](int fd) { ImportForever(base, fd); });
    ASSERT_GE(child.pid, 0);
    char c = 0;
    // Blocks until the first hairstyle is stored, so the delay counts from a database that is not
    // empty.
    ASSERT_EQ(::read(child.reports, &c, 1), 1);
    ::close(child.reports);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ASSERT_EQ(storetest::KillChild(child), -1) << "the import ended on its own";

    std::string file = base + ".mdb";
    storetest::ExpectSoundLibrary(file);
    // Without this, the two zero counts below would also pass on an empty table.
    EXPECT_NE(Sql1(file, "SELECT count(*) FROM [Symbol]"), "0");
    // Every picture row has all its records and pictures.
    EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Symbol] s WHERE (SELECT count(*) FROM [Name] n WHERE "
                         "n.[SymbolID]=s.[SymbolID]) <> " + std::to_string(kRecordsPerHairstyle)),
              "0");
    // The main column holds 39 bytes more than the 30000 passed in, for the declaration; the other
    // two keep their input lengths.
    EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Symbol] WHERE length([Data]) <> 30039 OR length([DataSmall]) <> 3000 "
                         "OR length([DataLeft]) <> 20000"),
              "0");
    CLibraryDb lib;
    ASSERT_TRUE(lib.Attach(base));
    // The reopened store must load as many hairstyles as the table has rows.
    EXPECT_EQ(std::to_string(lib.GetSnapshot()->size()), Sql1(file, "SELECT count(*) FROM [Symbol]"));
  }
}

}  // namespace
