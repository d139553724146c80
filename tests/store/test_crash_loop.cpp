// Both stores killed at random moments, many times over: a child process
// stores and deletes hairstyles, adds customers and their pictures and deletes
// customers, and reports each operation on a pipe once it has returned. The
// parent kills it with SIGKILL after a random delay and then checks the files:
// SQLite's integrity check passes, no hairstyle is half stored, and every
// operation that was reported before the kill is there.
#include "store/CustomerStore.h"
#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "tests/store/KillLoop.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using storetest::Sql1;

namespace {

constexpr int kRecords = 3;                 // records of every stored hairstyle
constexpr int kMain = 3000, kSmall = 500;  // picture sizes (the main column gets the declaration)

void Report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) std::_Exit(5);  // atomic below PIPE_BUF
}

// Child: random operations until killed. Each line on the pipe reports one
// operation that returned: "H id" hairstyle stored, "D id" deleted, "C id"
// customer added, "P id pic" picture added to the history list, "X id"
// customer deleted. A delete is announced first ("d id", "x id"): killed
// between the two, the item may be there or not. "R" once both stores are open.
[[noreturn]] void Work(const std::string& dir, int fd, unsigned seed) {
  CLibraryDb lib;
  CCustomerStoreDB customers;
  if (!lib.Attach(dir + "/internal") || !customers.Attach(dir + "/Customer")) std::_Exit(2);
  Report(fd, "R");
  std::mt19937 rng(seed);
  const auto main = storetest::Bytes(kMain, 1), small = storetest::Bytes(kSmall, 2);
  try {
    for (;;) {
      switch (rng() % 5) {
        case 0:
        case 1: {
          CLibraryStoreNameSet set;
          set.Blank();
          for (int r = 1; r < kRecords; ++r) set.PushBackRecord(set.GetRecord(0));
          pel::HairstylePictures p;
          p.main = main.data();
          p.mainLength = kMain;
          p.small = small.data();
          p.smallLength = kSmall;
          if (lib.StoreHairstyle(set, p, false)) Report(fd, "H " + std::to_string(set.GetSymbolID()));
          break;
        }
        case 2: {
          lib.ReRead();
          auto snap = lib.GetSnapshot();
          if (snap->empty()) break;
          auto it = snap->begin();
          std::advance(it, long(rng() % snap->size()));
          const int id = it->second->GetSymbolID();
          Report(fd, "d " + std::to_string(id));
          lib.DeleteSymbol(*it->second);
          Report(fd, "D " + std::to_string(id));
          break;
        }
        case 3: {
          CCustomerStoreNameSet c;
          c.GetCustomerInfor().Name = "Customer";
          c.GetCustomerInfor().CreateTime = pel::StoreDateTime::FromText("2024-01-02 03:04:05");
          customers.Store(c);
          Report(fd, "C " + std::to_string(c.GetNameID()));
          const int pic = customers.AddPictureToList(c.GetNameID(), pel::PictureList::History, small);
          if (pic >= 0) Report(fd, "P " + std::to_string(c.GetNameID()) + " " + std::to_string(pic));
          break;
        }
        default: {
          auto snap = customers.GetSnapshot();
          if (snap->size() < 3) break;
          auto it = snap->begin();
          std::advance(it, long(rng() % snap->size()));
          const int id = it->first;
          Report(fd, "x " + std::to_string(id));
          customers.DeleteSymbol(*it->second);
          Report(fd, "X " + std::to_string(id));
          break;
        }
      }
    }
  } catch (...) {
    std::_Exit(3);
  }
}

// What the reports say must be in the files (and what must be gone).
struct Expected {
  std::set<int> hairstyles, deletedHairstyles, customers, deletedCustomers;
  std::map<int, std::set<int>> pictures;  // customer -> history picture ids
};

void Apply(const std::string& reports, Expected& e) {
  std::istringstream in(reports);
  std::string kind;
  while (in >> kind) {
    int id = 0, pic = 0;
    if (kind == "R") continue;
    in >> id;
    if (kind == "H") {
      e.hairstyles.insert(id);
    } else if (kind == "d") {
      e.hairstyles.erase(id);  // unknown until "D" follows
    } else if (kind == "x") {
      e.customers.erase(id);
      e.pictures.erase(id);
    } else if (kind == "D") {
      e.hairstyles.erase(id);
      e.deletedHairstyles.insert(id);
    } else if (kind == "C") {
      e.customers.insert(id);
    } else if (kind == "P") {
      in >> pic;
      e.pictures[id].insert(pic);
    } else if (kind == "X") {
      e.customers.erase(id);
      e.pictures.erase(id);
      e.deletedCustomers.insert(id);
    }
  }
}

std::set<int> Ids(const std::string& file, const std::string& sql) {
  std::set<int> ids;
  for (const std::string& row : storetest::Sql(file, sql)) ids.insert(std::stoi(row));
  return ids;
}

TEST(CrashLoop, RandomKillsLoseNoReportedOperationAndHalfStoreNothing) {
  storetest::MemoryDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string lib = dir / "internal.mdb", cust = dir / "Customer.mdb";
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(lib));
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(cust));
  std::mt19937 rng(4242);
  Expected e;
  int reports = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const storetest::Child child = storetest::StartChild([&](int fd) { Work(dir.path(), fd, unsigned(round)); });
    ASSERT_GE(child.pid, 0);
    // Let the child report a random number of operations (so every round does
    // work, however loaded the machine), then kill it a random moment later:
    // often in the middle of the next operation.
    const int wanted = int(rng() % 4);
    std::string said;
    while (std::count(said.begin(), said.end(), '\n') < wanted + 1) {
      char buf[512];
      const ssize_t got = ::read(child.reports, buf, sizeof buf);
      ASSERT_GT(got, 0) << "the child ended before it was killed";
      said.append(buf, size_t(got));
    }
    ASSERT_EQ(said.rfind("R\n", 0), 0u) << "the child could not open the stores";
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    const int ended = storetest::KillChild(child);
    ASSERT_EQ(ended, -1) << "the child ended on its own: " << ended;
    said += storetest::ReadAll(child.reports);
    reports += int(std::count(said.begin(), said.end(), '\n')) - 1;
    Apply(said, e);
    ::close(child.reports);

    storetest::ExpectSoundLibrary(lib);
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_EQ(Sql1(cust, "PRAGMA integrity_check"), "ok");
    // No half-stored hairstyle: all its records, both pictures whole.
    ASSERT_EQ(Sql1(lib, "SELECT count(*) FROM [Symbol] s WHERE (SELECT count(*) FROM [Name] n WHERE "
                        "n.[SymbolID]=s.[SymbolID]) <> " + std::to_string(kRecords)),
              "0");
    ASSERT_EQ(Sql1(lib, "SELECT count(*) FROM [Symbol] WHERE length([Data]) <> " + std::to_string(kMain + 39) +
                            " OR length([DataSmall]) <> " + std::to_string(kSmall)),
              "0");
    // Every reported operation holds.
    const std::set<int> symbols = Ids(lib, "SELECT [SymbolID] FROM [Symbol]");
    const std::set<int> names = Ids(cust, "SELECT [NameID] FROM [CustomerInfor]");
    const std::set<int> pictureRows = Ids(cust, "SELECT [SymbolID] FROM [CustomerSymbol]");
    for (int id : e.hairstyles) ASSERT_TRUE(symbols.count(id)) << "stored hairstyle lost: " << id;
    for (int id : e.deletedHairstyles) ASSERT_FALSE(symbols.count(id)) << "deleted hairstyle back: " << id;
    for (int id : e.customers) ASSERT_TRUE(names.count(id)) << "added customer lost: " << id;
    for (int id : e.deletedCustomers) ASSERT_FALSE(names.count(id)) << "deleted customer back: " << id;
    std::map<int, std::string> lists;
    for (const std::string& row : storetest::Sql(cust, "SELECT [NameID], [HistoryPIC] FROM [CustomerInfor]")) {
      const size_t bar = row.find('|');
      lists[std::stoi(row.substr(0, bar))] = "," + row.substr(bar + 1) + ",";
    }
    for (const auto& [id, pics] : e.pictures)
      for (int pic : pics) {
        ASSERT_NE(lists[id].find("," + std::to_string(pic) + ","), std::string::npos) << id << " " << pic;
        ASSERT_TRUE(pictureRows.count(pic)) << "picture row lost: " << pic;
      }
  }
  // The loop did real work: operations of every kind were reported.
  std::printf("100 kills after %d reported operations; %zu hairstyles and %zu customers stand\n", reports,
              e.hairstyles.size(), e.customers.size());
  EXPECT_FALSE(e.hairstyles.empty());
  EXPECT_FALSE(e.deletedHairstyles.empty());
  EXPECT_FALSE(e.customers.empty());
  EXPECT_FALSE(e.pictures.empty());
  EXPECT_FALSE(e.deletedCustomers.empty());
  CLibraryDb reopened;
  ASSERT_TRUE(reopened.Attach(dir / "internal"));
  EXPECT_EQ(std::to_string(reopened.GetSnapshot()->size()), Sql1(lib, "SELECT count(*) FROM [Symbol]"));
}

}  // namespace
