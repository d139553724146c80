// The import of another hair library killed at random moments: a child
// process imports a generated library again and again into one target and
// reports each record it reaches; the parent kills it after a random number of
// records and a random pause, then checks the target. Also: a library
// imported into itself doubles, each hairstyle once.
#include "app/LibraryImport.h"
#include "store/LibraryStore.h"
#include "tests/app/ImportFixture.h"
#include "tests/store/KillLoop.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using storetest::Sql1;

namespace {

constexpr importtest::PictureSizes kSizes{12000, 1000, 6000, 6000};
constexpr int kHairstyles = 60;
constexpr int kRounds = 16;

// Child: imports source into target until killed, committing every batchTime
// ms; one byte on fd per record reached.
[[noreturn]] void ImportForever(const std::string& source, const std::string& target, int batchTime, int fd) {
  CLibraryDb from, to;
  if (!from.AttachReadOnly(source) || !to.Attach(target)) std::_Exit(2);
  std::vector<pel::LibrarySetPtr> entries;
  from.Find(CSymbolInfo{}, entries);
  if (entries.empty()) std::_Exit(3);
  try {
    for (;;)
      pel::ImportHairstyles(
          to, entries,
          [fd](int, int) {
            const char c = 1;
            if (::write(fd, &c, 1) != 1) std::_Exit(4);
          },
          batchTime);
  } catch (...) {
    std::_Exit(5);
  }
}

TEST(ImportKill, AKilledImportLeavesASoundLibraryOfWholeHairstyles) {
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
    // Every other round commits each hairstyle alone: most kills then land
    // in or between commits.
    const int batchTime = round % 2 ? pel::kImportBatchTime : 0;
    const storetest::Child child =
        storetest::StartChild([&](int fd) { ImportForever(source, target, batchTime, fd); });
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
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(kills, kRounds);
  // The kills did not all come before the first commit.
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
