// The import of another hair library killed at random moments: a child
// process imports a generated library again and again into one target and
// reports each record it reaches; the parent kills it after a random number of
// records and a random pause, then checks the target: only whole imports
// landed. Also: a library imported into itself doubles, each hairstyle once,
// and a failure of any kind in the middle of an import leaves nothing.
#include "app/LibraryImport.h"
#include "store/LibraryStore.h"
#include "tests/app/ImportFixture.h"
#include "tests/store/KillLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>

using storetest::Sql1;

namespace {

constexpr importtest::PictureSizes kSizes{12000, 1000, 6000, 6000};
constexpr int kHairstyles = 60;
constexpr int kRounds = 16;

// Child: imports source into target until killed; one byte on fd per record reached.
[[noreturn]] void ImportForever(const std::string& source, const std::string& target, int fd) {
  CLibraryDb from, to;
  if (!from.AttachReadOnly(source) || !to.Attach(target)) std::_Exit(2);
  std::vector<pel::LibrarySetPtr> entries;
  from.Find(CSymbolInfo{}, entries);
  if (entries.empty()) std::_Exit(3);
  try {
    for (;;)
      pel::ImportHairstyles(to, entries, [fd](int, int) {
        const char c = 1;
        if (::write(fd, &c, 1) != 1) std::_Exit(4);
      });
  } catch (...) {
    std::_Exit(5);
  }
}

TEST(ImportKill, AKilledImportLeavesTheLibraryAsBeforeThatImport) {
  storetest::MemoryDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string source = dir / "other", target = dir / "internal";
  ASSERT_TRUE(importtest::WriteLibrary(source + ".mdb", kHairstyles, kSizes));
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(target + ".mdb"));
  const std::string file = target + ".mdb";
  std::mt19937 rng(2026);
  int kills = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const storetest::Child child = storetest::StartChild([&](int fd) { ImportForever(source, target, fd); });
    ASSERT_GE(child.pid, 0);
    // A random record of the first or second pass, then a random pause:
    // often in the middle of a commit.
    const int wanted = 1 + int(rng() % (2 * kHairstyles));
    int reached = 0;
    while (reached < wanted) {
      char buf[256];
      const ssize_t got = ::read(child.reports, buf, std::min<std::size_t>(sizeof buf, std::size_t(wanted - reached)));
      ASSERT_GT(got, 0) << "the child ended before it was killed";
      reached += int(got);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
    const int ended = storetest::KillChild(child);
    ::close(child.reports);
    ASSERT_EQ(ended, -1) << "the child ended on its own: " << ended;
    ++kills;

    storetest::ExpectSoundLibrary(file);
    EXPECT_EQ(Sql1(file, importtest::CountNotWhole(kSizes)), "0");
    CLibraryDb reopened;
    ASSERT_TRUE(reopened.Attach(target));
    EXPECT_EQ(std::to_string(reopened.GetSnapshot()->size()), Sql1(file, "SELECT count(*) FROM [Symbol]"));
    // Whole imports only: a retry after a kill stores every hairstyle once.
    EXPECT_EQ(reopened.GetSnapshot()->size() % kHairstyles, 0u);
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(kills, kRounds);
  // The kills did not all come before the first import ended.
  EXPECT_NE(Sql1(file, "SELECT count(*) FROM [Symbol]"), "0");
}

TEST(ImportKill, ALibraryImportedIntoItselfDoublesEachHairstyleOnce) {
  storetest::MemoryDir dir;
  const std::string base = dir / "internal";
  ASSERT_TRUE(importtest::WriteLibrary(base + ".mdb", 9, kSizes));
  const std::string file = base + ".mdb";
  CLibraryDb lib, same;
  ASSERT_TRUE(lib.Attach(base));
  ASSERT_TRUE(same.AttachReadOnly(base));
  std::vector<pel::LibrarySetPtr> entries;
  same.Find(CSymbolInfo{}, entries);
  ASSERT_EQ(entries.size(), 14u);  // five hairstyles with two records
  EXPECT_EQ(pel::ImportHairstylesPumping(lib, entries, 5, {}), 9);
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Symbol]"), "18");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Name]"), "28");
  // Each description now names two hairstyles, each whole.
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM (SELECT [Description] FROM [Name] GROUP BY [Description] "
                       "HAVING count(DISTINCT [SymbolID]) <> 2)"),
            "0");
  EXPECT_EQ(Sql1(file, importtest::CountNotWhole(kSizes)), "0");
  lib.ReRead();
  EXPECT_EQ(lib.GetSnapshot()->size(), 18u);
}

}  // namespace

namespace {

// A source library whose picture reads fail with what the test throws, from
// the failAt-th read on.
class FailingSource : public CLibraryDb {
public:
  std::function<void()> fail;
  int failAt = 0;
  std::unique_ptr<CStream> OpenPictureStream(int symbolId, pel::PictureColumn column) override {
    if (++reads_ >= failAt && fail) fail();
    return CLibraryDb::OpenPictureStream(symbolId, column);
  }

private:
  int reads_ = 0;
};

TEST(ImportFailure, AnythingThrownHalfWayIsReportedAndNothingIsStored) {
  storetest::MemoryDir dir;
  const std::string source = dir / "other", target = dir / "internal";
  ASSERT_TRUE(importtest::WriteLibrary(source + ".mdb", 12, kSizes));
  ASSERT_TRUE(importtest::WriteLibrary(target + ".mdb", 3, kSizes));
  const std::string file = target + ".mdb";
  struct Case {
    const char* label;
    std::function<void()> fail;
    const char* says;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "not enough memory"},
      {"another exception", [] { throw std::runtime_error("the source went away"); }, "the source went away"},
      {"not an exception class", [] { throw 7; }, "The import failed."},
  };
  // The source imported into target, failing as fail says from the failAt-th picture read.
  const auto import = [&](const std::function<void()>& fail, int failAt) {
    FailingSource from;
    CLibraryDb to;
    if (!from.AttachReadOnly(source) || !to.Attach(target)) return pel::ImportOutcome{-1, "cannot attach"};
    std::vector<pel::LibrarySetPtr> entries;
    from.Find(CSymbolInfo{}, entries);
    from.failAt = failAt;
    from.fail = fail;
    return pel::ImportHairstylesReporting(to, entries, 5, {});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The sixth hairstyle or so: several are written by then.
    const pel::ImportOutcome outcome = import(c.fail, 20);
    EXPECT_EQ(outcome.stored, 0);
    EXPECT_NE(outcome.error.find(c.says), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("Nothing was imported"), std::string::npos) << outcome.error;
    storetest::ExpectSoundLibrary(file);
    EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Symbol]"), "3");
  }
  // Without a failure the same import stores every hairstyle once.
  const pel::ImportOutcome outcome = import({}, 0);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.stored, 12);
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Symbol]"), "15");
}

}  // namespace
