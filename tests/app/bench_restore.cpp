// What a user waits for when a restore refuses a file, through the restore
// the command runs (with the program's check of the stored pictures):
// - a customer file of some 70 KB whose index condition makes a string of a
//   million characters for each of its 2,000 rows;
// - a hair library with a UNIQUE index named as SQLite's automatic ones;
// - a customer file whose id counter stands at the largest id;
// - a hair library of 500 hairstyles (real PNG, JPEG pictures of a typical
//   size) six of whose main pictures are flipped bytes;
// and, for reference, the whole restore of that library undamaged.
// Each refusal time is printed beside its goal (under 3 s).
// PELMONT_BENCH_HAIRSTYLES overrides the number of hairstyles.
#include "app/LibraryImport.h"
#include "store/DbFiles.h"
#include "store/Stream.h"
#include "tests/BenchRatio.h"

#include "imagekit/CxImage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

bool Exec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "%s: %s\n", file.c_str(), sqlite3_errmsg(db));
  sqlite3_close(db);
  return ok;
}

// A picture of w x h with a hairstyle's kind of content: smooth colour with
// fine detail (so that it compresses as a real one does).
std::vector<BYTE> Encoded(DWORD w, DWORD h, int type, bool alpha) {
  CxImage image;
  image.Create(w, h, 24);
  unsigned x = 12345;
  for (DWORD row = 0; row < h; ++row)
    for (DWORD col = 0; col < w; ++col) {
      x = x * 1103515245u + 12345u;
      const BYTE grain = BYTE((x >> 16) & 15);
      image.SetPixelColor(long(col), long(row),
                          RGBQUAD{BYTE(col * 200 / w + grain), BYTE(row * 150 / h + grain), BYTE(90 + grain), 0});
    }
  if (alpha) {
    image.AlphaCreate();
    for (DWORD row = 0; row < h; ++row)
      for (DWORD col = 0; col < w; ++col) image.AlphaSet(long(col), long(row), BYTE((col + row) % 3 ? 255 : 0));
  }
  std::vector<BYTE> out;
  image.Encode(out, type);
  return out;
}

struct Files {
  std::string dir, liveCustomers, liveLibrary, craftedIndex, autoIndex, counter, damaged, whole;
  int hairstyles = 500;
  Files() {
    if (const char* n = std::getenv("PELMONT_BENCH_HAIRSTYLES")) hairstyles = std::max(1, std::atoi(n));
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-restore-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    liveCustomers = dir + "/Customer.mdb";
    liveLibrary = dir + "/internal.mdb";
    pel::CreateEmptyCustomerDb(liveCustomers);
    pel::CreateEmptyLibraryDb(liveLibrary);

    // The index is made with a condition that costs nothing and given the
    // costly one afterwards: its rows are the same.
    craftedIndex = dir + "/crafted-index.mdb";
    pel::CreateEmptyCustomerDb(craftedIndex);
    Exec(craftedIndex,
         "CREATE INDEX Crafted ON [CustomerInfor]([Name]) WHERE length(printf('%.*c', 1 + [NameID]*0, 'x')) > 0;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
         "INSERT INTO [CustomerInfor]([Name]) SELECT 'c' || i FROM n;"
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql, '1 + [NameID]', '1000000 + [NameID]') "
         "WHERE name='Crafted'; PRAGMA writable_schema=OFF; VACUUM;");
    std::printf("crafted customer file: %lld bytes\n", static_cast<long long>(std::filesystem::file_size(craftedIndex)));

    autoIndex = dir + "/auto-index.mdb";
    pel::CreateEmptyLibraryDb(autoIndex);
    Exec(autoIndex, "CREATE UNIQUE INDEX u ON [Name]([Description]); PRAGMA writable_schema=ON; "
                    "UPDATE sqlite_master SET name='sqlite_autoindex_Name_9', "
                    "sql=replace(sql, 'INDEX u', 'INDEX sqlite_autoindex_Name_9') WHERE name='u'; "
                    "PRAGMA writable_schema=OFF;");

    counter = dir + "/counter.mdb";
    pel::CreateEmptyCustomerDb(counter);
    Exec(counter, "INSERT INTO [CustomerInfor]([Name]) VALUES('a');"
                  "UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='CustomerInfor'");

    whole = dir + "/whole.mdb";
    damaged = dir + "/damaged.mdb";
    WriteLibrary(whole, false);
    WriteLibrary(damaged, true);
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Hairstyles with a 480 x 640 PNG with alpha, an 80-pixel JPEG thumbnail and
  // 480 x 640 JPEG side and back pictures; the last six main pictures flipped.
  void WriteLibrary(const std::string& file, bool flipSome) {
    static const std::vector<BYTE> main = Encoded(480, 640, CXIMAGE_TYPE_PNG, true),
                                   small = Encoded(80, 107, CXIMAGE_TYPE_JPG, false),
                                   side = Encoded(480, 640, CXIMAGE_TYPE_JPG, false);
    pel::CreateEmptyLibraryDb(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* sym = nullptr;
    sqlite3_stmt* name = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO [Symbol]([SymbolID],[Data],[DataSmall],[DataLeft],[DataBack]) VALUES(?,?,?,?,?)",
                       -1, &sym, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO [Name]([Name],[SymbolID],[Description]) VALUES(4,?,'Hairstyle')", -1, &name,
                       nullptr);
    for (int i = 1; i <= hairstyles; ++i) {
      std::vector<BYTE> column(pel::kXmlDeclaration, pel::kXmlDeclaration + pel::kXmlDeclarationSize);
      column.insert(column.end(), main.begin(), main.end());
      if (flipSome && i > hairstyles - 6)
        for (std::size_t k = pel::kXmlDeclarationSize; k < column.size(); ++k) column[k] = BYTE(~column[k]);
      pel::TransformDataColumn(column.data(), column.size(), 0);
      sqlite3_bind_int(sym, 1, i);
      sqlite3_bind_blob(sym, 2, column.data(), int(column.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(sym, 3, small.data(), int(small.size()), SQLITE_STATIC);
      sqlite3_bind_blob(sym, 4, side.data(), int(side.size()), SQLITE_STATIC);
      sqlite3_bind_blob(sym, 5, side.data(), int(side.size()), SQLITE_STATIC);
      sqlite3_step(sym);
      sqlite3_reset(sym);
      sqlite3_bind_int(name, 1, i);
      sqlite3_step(name);
      sqlite3_reset(name);
    }
    sqlite3_finalize(sym);
    sqlite3_finalize(name);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    static bool told = false;
    if (!told)
      std::printf("library pictures: main %zu, small %zu, side and back %zu bytes; file %lld bytes\n", main.size(),
                  small.size(), side.size(), static_cast<long long>(std::filesystem::file_size(file)));
    told = true;
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

// The benchmarks whose restore did not end as they expect (refused or not).
std::set<std::string>& WrongOutcome() {
  static std::set<std::string> names;
  return names;
}

void Restore(benchmark::State& state, const char* name, const std::string& live, const std::string& source,
             pel::DbKind kind, bool refused) {
  for (auto _ : state) {
    std::string error;
    const bool ok = pel::RestoreDatabase(live, source, kind, &error, pel::IsStoredPictureReadable);
    if (ok == refused) {
      WrongOutcome().insert(name);
      state.SkipWithError((refused ? "not refused" : "refused: " + error).c_str());
    }
  }
}

void BM_Refuse_CraftedIndex(benchmark::State& state) {
  Restore(state, "BM_Refuse_CraftedIndex", TheFiles().liveCustomers, TheFiles().craftedIndex, pel::DbKind::Customers,
          true);
}
void BM_Refuse_AutomaticIndex(benchmark::State& state) {
  Restore(state, "BM_Refuse_AutomaticIndex", TheFiles().liveLibrary, TheFiles().autoIndex, pel::DbKind::HairLibrary,
          true);
}
void BM_Refuse_CounterAtTheLargestId(benchmark::State& state) {
  Restore(state, "BM_Refuse_CounterAtTheLargestId", TheFiles().liveCustomers, TheFiles().counter, pel::DbKind::Customers,
          true);
}
void BM_Refuse_DamagedPictures(benchmark::State& state) {
  Restore(state, "BM_Refuse_DamagedPictures", TheFiles().liveLibrary, TheFiles().damaged, pel::DbKind::HairLibrary,
          true);
}
void BM_Restore_WholeLibrary(benchmark::State& state) {
  Restore(state, "BM_Restore_WholeLibrary", TheFiles().liveLibrary, TheFiles().whole, pel::DbKind::HairLibrary, false);
}

BENCHMARK(BM_Refuse_CraftedIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Refuse_AutomaticIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Refuse_CounterAtTheLargestId)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Refuse_DamagedPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Restore_WholeLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PrintGoal(const benchratio::RatioReporter& r, const char* what, const char* name, double goalSeconds) {
  const auto it = r.times.find(name);
  const std::string base = std::string(name).substr(0, std::string(name).find('/'));
  if (WrongOutcome().contains(base)) {
    std::printf("%s: %s\n", what, goalSeconds > 0 ? "NOT REFUSED" : "REFUSED");
    return;
  }
  if (it == r.times.end()) return;
  if (goalSeconds <= 0)
    std::printf("%s: %.3f s (for reference)\n", what, it->second);
  else
    std::printf("%s: %.3f s (goal under %g s) %s\n", what, it->second, goalSeconds,
                it->second < goalSeconds ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheFiles();
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "Refusing the customer file with a costly index", "BM_Refuse_CraftedIndex/iterations:3/real_time",
            3);
  PrintGoal(reporter, "Refusing the library with an automatic index", "BM_Refuse_AutomaticIndex/iterations:3/real_time",
            3);
  PrintGoal(reporter, "Refusing the customer file with its counter at the largest id",
            "BM_Refuse_CounterAtTheLargestId/iterations:3/real_time", 3);
  PrintGoal(reporter, "Refusing the library with six flipped pictures",
            "BM_Refuse_DamagedPictures/iterations:3/real_time", 3);
  PrintGoal(reporter, "Restoring the whole library", "BM_Restore_WholeLibrary/iterations:3/real_time", 0);
  benchmark::Shutdown();
  return 0;
}
