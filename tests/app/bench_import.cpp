// Importing a generated hair library of 2,000 hairstyles (main picture, thumbnail,
// side and back pictures on some) into an empty one through the import code
// the command runs, side by side with a bare SQLite copy of the same rows in
// one transaction (ATTACH + INSERT ... SELECT). The calling thread pumps the
// event loop as the import command's progress window does; the longest time
// between two turns is the counter max_gap_ms (the window is to repaint at
// least every 100 ms).
// PELMONT_BENCH_HAIRSTYLES overrides the number of hairstyles.
#include "app/LibraryImport.h"
#include "tests/app/ImportFixture.h"
#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "store/Stream.h"
#include "tests/BenchRatio.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Picture sizes of a typical library: a hairstyle picture with its alpha
// channel, an 80-pixel thumbnail, side and back views on some hairstyles.
constexpr importtest::PictureSizes kSizes{24000, 3000, 12000, 12000};
constexpr int kPumpEvery = 30;  // ms, as the import command pumps

struct Folder {
  std::string dir, source;
  int hairstyles = 2000;
  Folder() {
    if (const char* n = std::getenv("PELMONT_BENCH_HAIRSTYLES")) hairstyles = std::max(1, std::atoi(n));
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-import-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    source = dir + "/source";
    importtest::WriteLibrary(source + ".mdb", hairstyles, kSizes);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A fresh empty target library (its base name, without ".mdb").
  std::string FreshTarget() {
    const std::string base = dir + "/target";
    for (const char* ext : {".mdb", ".mdb-wal", ".mdb-shm"}) std::filesystem::remove(base + ext);
    pel::CreateEmptyLibraryDb(base + ".mdb");
    return base;
  }
};

Folder& Files() {
  static Folder folder;
  return folder;
}

// The command's path: open the other library, list its hairstyles, import
// them while pumping the event loop, read the target again.
void BM_Import_Ours(benchmark::State& state) {
  double maxGap = 0;
  int imported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = Files().FreshTarget();
    state.ResumeTiming();
    CLibraryDb lib;
    lib.Attach(target);
    CLibraryDb source;
    source.AttachReadOnly(Files().source);
    std::vector<pel::LibrarySetPtr> entries;
    source.Find(CSymbolInfo{}, entries);
    QElapsedTimer sincePump;
    sincePump.start();
    imported = pel::ImportHairstylesPumping(lib, entries, kPumpEvery, [&](int, int) {
      maxGap = std::max(maxGap, sincePump.nsecsElapsed() / 1e6);
      QCoreApplication::processEvents();
      sincePump.restart();
    });
    maxGap = std::max(maxGap, sincePump.nsecsElapsed() / 1e6);
    lib.ReRead();
    benchmark::DoNotOptimize(lib.GetSnapshot()->size());
  }
  state.counters["hairstyles"] = imported;
  state.counters["max_gap_ms"] = maxGap;
}

// The same rows copied by SQLite alone, in one transaction, with the store's
// journal and sync settings.
void BM_Import_Bare(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = Files().FreshTarget();
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open_v2((target + ".mdb").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const std::string attach = "ATTACH DATABASE '" + Files().source + ".mdb' AS src";
    sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(
        db,
        "BEGIN;"
        "CREATE TEMP TABLE base AS SELECT ifnull(max([SymbolID]),0) AS b FROM main.[Symbol];"
        "INSERT INTO main.[Symbol]([SymbolID],[Data],[Type],[DataLeft],[DataBack],[DataSmall]) "
        "  SELECT [SymbolID]+(SELECT b FROM base),[Data],[Type],[DataLeft],[DataBack],[DataSmall] FROM src.[Symbol];"
        "INSERT INTO main.[Name]([Name],[SymbolID],[Description],[HairGender],[HairType],[HairLength],[Direction],"
        "  [OtherText1],[OtherText2],[OtherText3],[HairSize],[HairUse],[ProcessFile]) "
        "  SELECT [Name],[SymbolID]+(SELECT b FROM base),[Description],[HairGender],[HairType],[HairLength],"
        "  [Direction],[OtherText1],[OtherText2],[OtherText3],[HairSize],[HairUse],[ProcessFile] FROM src.[Name];"
        "DROP TABLE base;"
        "COMMIT;",
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
  }
}

BENCHMARK(BM_Import_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Files();
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "Import 2,000 hairstyles, ours / bare SQLite copy", "BM_Import_Ours/real_time",
                         "BM_Import_Bare/real_time", 1.5);
  benchmark::Shutdown();
  return 0;
}
