// The stores against the same SQL run through the bare SQLite C API, on a
// generated hair library with thumbnails. PELMONT_BENCH_FULL=1 generates the
// full 10,000 hairstyles; by default a small library keeps the smoke run short.
// After the runs, the ratio store / bare is printed for each pair.
#include "store/CustomerStore.h"
#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "store/PictureCodec.h"
#include "store/SymbolInfo.h"

#include "imagekit/CxImage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kThumbnailBytes = 4000;  // an 80-pixel PNG thumbnail is a few KB

// The temporary folder and the generated hair library every benchmark reads. base is the path
// without its extension, as Attach takes it; file is the same path with .mdb, for direct SQLite
// calls. The destructor removes the whole folder, and with it the customer database that LongList
// puts there.
struct Library {
  std::string dir, base, file;
  int hairstyles = 0;
  Library() {
    const char* full = std::getenv("PELMONT_BENCH_FULL");
    // Only the exact value "1" selects the full size; an unset variable or any other text gives
    // 400 hairstyles.
    hairstyles = full && std::string(full) == "1" ? 10000 : 400;
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    base = dir + "/internal";
    file = base + ".mdb";
    // Must come before the inserts: it creates the file with the Symbol and Name tables they fill.
    pel::CreateEmptyLibraryDb(file);
    // Filled in one transaction through the C API: the set-up stays quick.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* sym = nullptr;
    sqlite3_stmt* name = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO [Symbol]([SymbolID],[Data],[DataSmall]) VALUES(?,?,?)", -1, &sym, nullptr);
    // Parameters are numbered by their place among the question marks, not by column. The
    // constants for Name, OtherText2 and ProcessFile take no number, so parameter 7 is OtherText1,
    // 8 is OtherText3, and 9 and 10 are HairSize and HairUse.
    sqlite3_prepare_v2(db,
                       "INSERT INTO [Name]([Name],[SymbolID],[Description],[HairGender],[HairType],[HairLength],"
                       "[Direction],[OtherText1],[OtherText2],[OtherText3],[HairSize],[HairUse],[ProcessFile]) "
                       "VALUES(4,?,?,?,?,?,?,?,'120,80,520,600',?,?,?,'')",
                       -1, &name, nullptr);
    std::vector<unsigned char> data(200, 0x11), thumb(kThumbnailBytes);
    for (int i = 1; i <= hairstyles; ++i) {
      // Shifts the byte pattern per hairstyle: number 1 starts 7, 8, 9 and number 2 starts 14, 15,
      // 16, each value wrapping at 256.
      for (int k = 0; k < kThumbnailBytes; ++k) thumb[static_cast<std::size_t>(k)] = static_cast<unsigned char>(i * 7 + k);
      sqlite3_bind_int(sym, 1, i);
      // SQLITE_STATIC makes SQLite read the vectors in place. That holds because both outlive the
      // statement and thumb is rewritten only after the step and reset below.
      sqlite3_bind_blob(sym, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
      sqlite3_bind_blob(sym, 3, thumb.data(), kThumbnailBytes, SQLITE_STATIC);
      sqlite3_step(sym);
      sqlite3_reset(sym);
      // Odd numbers get two records and even ones one, so 400 hairstyles make 600 records and
      // 10,000 make 15,000.
      for (int r = 0; r < 1 + i % 2; ++r) {  // one or two records per hairstyle
        std::string desc = "Hairstyle " + std::to_string(i);
        std::string label = "style" + std::to_string(i % 97);
        // Two digits from 1 to 6, joined as text: hairstyle 1 gives 2 and 4, stored as "24".
        std::string faces = std::to_string(1 + i % 6) + std::to_string(1 + (i + 2) % 6);
        sqlite3_bind_int(name, 1, i);
        // The strings end with each pass while the statement keeps its bindings after a reset, so
        // SQLite is told to take its own copies.
        sqlite3_bind_text(name, 2, desc.c_str(), -1, SQLITE_TRANSIENT);
        // The two records of an odd hairstyle get different genders: for hairstyle 1, r = 0 gives
        // 2 and r = 1 gives 1.
        sqlite3_bind_int(name, 3, 1 + (i + r) % 2);
        sqlite3_bind_int(name, 4, 1 + i % 4);
        sqlite3_bind_int(name, 5, 1 + i % 6);
        sqlite3_bind_int(name, 6, 1 + r);
        sqlite3_bind_text(name, 7, label.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(name, 8, faces.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(name, 9, 1 + i % 3);
        sqlite3_bind_int(name, 10, 1 + i % 4);
        sqlite3_step(name);
        sqlite3_reset(name);
      }
    }
    // Both statements are finalized before the close, because sqlite3_close refuses a connection
    // that still has prepared statements.
    sqlite3_finalize(sym);
    sqlite3_finalize(name);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~Library() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built at the first call, which main makes before running the benchmarks, so generating the
// library falls in no measured time.
Library& Lib() {
  static Library lib;
  return lib;
}

// Opens the generated library for the bare runs. The caller closes the connection, after
// finalizing its statements. WAL mode stays recorded in the file, while the synchronous setting
// holds for this connection only.
sqlite3* OpenBare() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Lib().file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  return db;
}

// The criteria of the store's find. BM_Find_Bare spells the same values out in its SQL, so a
// change here needs the same change there, or the two sides no longer answer one question.
CSymbolInfo Filter() {
  CSymbolInfo f;
  f.HairGender = 1;
  f.HairType = 2;
  f.OtherText3 = "3";
  return f;
}

// ---- attach: every record read into memory

void BM_Attach_Store(benchmark::State& state) {
  // Attaching happens once, outside the measured loop; each pass measures ReRead and fetching the
  // snapshot.
  CLibraryDb lib;
  lib.Attach(Lib().base);
  for (auto _ : state) {
    lib.ReRead();
    benchmark::DoNotOptimize(lib.GetSnapshot()->size());
  }
}

struct BareRecord {
  int nameId, imageType, symbolId;
  std::string description;
  int ints[7];
  std::string texts[4];
};

// Reads every record through one prepared statement and groups the records by SymbolID in a map,
// so that the bare side also builds objects in memory and does not merely step over rows.
void BM_Attach_Bare(benchmark::State& state) {
  sqlite3* db = OpenBare();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT [NameID], [Name], [SymbolID], [Description], [HairGender], [HairType], [HairLength], "
                     "[Direction], [OtherText1], [OtherText2], [OtherText3], [HairSize], [HairUse], [ProcessFile] "
                     "FROM [Name] ORDER BY [NameID]",
                     -1, &s, nullptr);
  auto text = [&](int col) {
    // The text is fetched before its byte count, the order SQLite advises, and copied into a
    // string because the pointer is good only until the next step or reset.
    const unsigned char* p = sqlite3_column_text(s, col);
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
  };
  for (auto _ : state) {
    std::map<int, std::vector<BareRecord>> sets;
    while (sqlite3_step(s) == SQLITE_ROW) {
      BareRecord r{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2), text(3), {}, {}};
      // Columns 8 to 10 hold texts, so the numbers jump from 7 to 11.
      const int intCols[] = {4, 5, 6, 7, 11, 12};
      for (int k = 0; k < 6; ++k) r.ints[k] = sqlite3_column_int(s, intCols[k]);
      r.texts[0] = text(8);
      r.texts[1] = text(9);
      r.texts[2] = text(10);
      r.texts[3] = text(13);
      sets[r.symbolId].push_back(std::move(r));
    }
    // Rewinds the query; the next pass then reads from the first record again.
    sqlite3_reset(s);
    benchmark::DoNotOptimize(sets.size());
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// ---- a filtered find

void BM_Find_Store(benchmark::State& state) {
  CLibraryDb lib;
  lib.Attach(Lib().base);
  CSymbolInfo f = Filter();
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts with an empty result.
    std::vector<pel::LibrarySetPtr> found;
    lib.Find(f, found);
    benchmark::DoNotOptimize(found.size());
  }
}

void BM_Find_Bare(benchmark::State& state) {
  sqlite3* db = OpenBare();
  sqlite3_stmt* s = nullptr;
  // A stored 0 or empty text counts as a match for any wanted value, hence IN (0,1) and the =''
  // test. OtherText3 matches when the wanted digit occurs anywhere in it: "36" and "23" both pass.
  sqlite3_prepare_v2(db,
                     "SELECT [SymbolID] FROM [Name] WHERE ([HairGender] IN (0,1)) AND ([HairType] IN (0,2)) AND "
                     "([OtherText3]='' OR instr(lower([OtherText3]),'3')>0) ORDER BY [SymbolID], [NameID]",
                     -1, &s, nullptr);
  for (auto _ : state) {
    std::vector<int> found;
    while (sqlite3_step(s) == SQLITE_ROW) found.push_back(sqlite3_column_int(s, 0));
    sqlite3_reset(s);
    benchmark::DoNotOptimize(found.size());
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// ---- 1,000 thumbnails read whole through the column streams

std::vector<int> ThumbnailIds() {
  std::vector<int> ids;
  // 7919 is prime and shares no factor with 400 or 10,000, so the steps jump about the library
  // without an early repeat: 1, 320, 239 and so on for 400 hairstyles. The small library has each
  // id two or three times, the full one 1,000 different ids. All lie between 1 and the hairstyle
  // count, so each exists.
  for (int k = 0; k < 1000; ++k) ids.push_back(1 + (k * 7919) % Lib().hairstyles);
  return ids;
}

void BM_Thumbnails_Store(benchmark::State& state) {
  CLibraryDb lib;
  lib.Attach(Lib().base);
  auto snap = lib.GetSnapshot();
  std::vector<pel::LibrarySetPtr> sets;
  // The sets are looked up before the loop, leaving only opening the stream, asking its length and
  // reading it to be measured.
  for (int id : ThumbnailIds()) sets.push_back(snap->at(id));
  std::vector<unsigned char> buf;
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& set : sets) {
      auto stream = set->GetStreamSmall();
      buf.resize(static_cast<std::size_t>(stream->GetLength()));
      total += static_cast<std::size_t>(stream->Read(buf.data(), stream->GetLength()));
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_Thumbnails_Bare(benchmark::State& state) {
  sqlite3* db = OpenBare();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT [DataSmall] FROM [Symbol] WHERE [SymbolID]=?", -1, &s, nullptr);
  auto ids = ThumbnailIds();
  std::vector<unsigned char> buf;
  for (auto _ : state) {
    std::size_t total = 0;
    for (int id : ids) {
      sqlite3_bind_int(s, 1, id);
      if (sqlite3_step(s) == SQLITE_ROW) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
        // Copies the blob out, as the store's side reads into a buffer; SQLite's pointer would not
        // survive the reset below.
        buf.assign(p, p + sqlite3_column_bytes(s, 0));
        total += buf.size();
      }
      // A statement that has been stepped must be reset before the next id can be bound to it.
      sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(total);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// A customer whose picture list names 100,000 pictures (none of them stored:
// each is looked up and found absent, as a list that outlived its pictures).
constexpr int kListIds = 100000;

// A customer database with a single customer, whose PIC text is the ids 1000001 to 1100000 joined
// by commas. It lives in the library's folder and needs no clean-up of its own.
struct LongList {
  std::string base, file;
  LongList() {
    base = Lib().dir + "/Customer";
    file = base + ".mdb";
    pel::CreateEmptyCustomerDb(file);
    std::string ids;
    for (int i = 1; i <= kListIds; ++i) ids += (i > 1 ? "," : "") + std::to_string(1000000 + i);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO [CustomerInfor]([Name],[PIC]) VALUES('Long',?)", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, ids.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
};

const LongList& List() {
  static LongList list;
  return list;
}

// Decodes nothing: every picture of the list is absent anyway.
class NoCodec : public pel::IPictureCodec {
public:
  int GetType(const CxImage&) const override { return 0; }
  bool EncodeJpeg(const CxImage&, std::vector<std::uint8_t>&) override { return false; }
  bool DecodeJpeg(const std::uint8_t*, std::size_t, CxImage&) override { return false; }
};

// Every picture of the list, as the customer page's picture list asks for them.
void BM_PictureList_Store(benchmark::State& state) {
  NoCodec codec;
  // The service is given the address of a local object, so it is set back to null at the end,
  // before codec goes out of scope.
  pel::setPictureCodec(&codec);
  CCustomerStoreDB db;
  db.Attach(List().base);
  for (auto _ : state) {
    const pel::CustomerSetPtr set = db.GetSnapshot()->begin()->second;
    int found = 0;
    const int n = set->GetCustomerImageNum();
    for (int i = 0; i < n; ++i) {
      CxImage image;
      found += set->GetCustomerImage(image, i);
    }
    // A shortened list would mean less work and a flattering time, so the run is marked with an
    // error instead.
    if (n != kListIds) state.SkipWithError("the list is not whole");
    benchmark::DoNotOptimize(found);
  }
  pel::setPictureCodec(nullptr);
}

// The list parsed once, then one look-up per id through the C API.
void BM_PictureList_Bare(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(List().file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* pic = nullptr;
  sqlite3_stmt* row = nullptr;
  sqlite3_prepare_v2(db, "SELECT [PIC] FROM [CustomerInfor]", -1, &pic, nullptr);
  sqlite3_prepare_v2(db, "SELECT [Data] FROM [CustomerSymbol] WHERE [SymbolID]=?", -1, &row, nullptr);
  for (auto _ : state) {
    sqlite3_step(pic);
    std::vector<int> ids;
    // For "1000001,1000002", strtol stops at the comma, p moves just past it, and the second
    // number ends at the terminator, which ends the loop. The text belongs to the statement, so it
    // is parsed before pic is reset.
    for (const char* p = reinterpret_cast<const char*>(sqlite3_column_text(pic, 0)); p && *p;) {
      char* end = nullptr;
      ids.push_back(static_cast<int>(std::strtol(p, &end, 10)));
      p = *end == ',' ? end + 1 : end;
    }
    sqlite3_reset(pic);
    int found = 0;
    for (int id : ids) {
      sqlite3_bind_int(row, 1, id);
      found += sqlite3_step(row) == SQLITE_ROW;
      sqlite3_reset(row);
    }
    benchmark::DoNotOptimize(found);
  }
  sqlite3_finalize(pic);
  sqlite3_finalize(row);
  sqlite3_close(db);
}

// The function names are the keys main looks up, and both sides of a pair need the same unit for
// their ratio to mean anything. PictureList must stay in milliseconds, because main prints its
// time as such.
BENCHMARK(BM_Attach_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Attach_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Thumbnails_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnails_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureList_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureList_Bare)->Unit(benchmark::kMillisecond);

// Collects the time per iteration of each run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // One figure per benchmark: its mean when repeated, else its single run.
    // Both sides of a pair use the same time unit.
    for (const Run& r : runs) {
      // With repetitions, the mean is kept while the other aggregates and, on the next line, the
      // single repetitions are passed over. Without them, the only run is kept.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
      if (r.run_type == Run::RT_Iteration && r.repetitions > 1) continue;
      times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Returns before the library is generated, so a mistyped option costs no set-up time.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("hair library: %d hairstyles, %d-byte thumbnails\n", Lib().hairstyles, kThumbnailBytes);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (auto list = reporter.times.find("BM_PictureList_Store"); list != reporter.times.end())
    std::printf("a list of %d pictures, every one asked for: %.0f ms (goal well under 1000 ms)\n", kListIds,
                list->second);
  for (const char* what : {"Attach", "Find", "Thumbnails", "PictureList"}) {
    auto store = reporter.times.find(std::string("BM_") + what + "_Store");
    auto bare = reporter.times.find(std::string("BM_") + what + "_Bare");
    // A pair is left out when a filter ran only one side, or when a zero time would be the
    // divisor. The goals are only printed: a ratio above 1.30 does not change the exit code.
    if (store != reporter.times.end() && bare != reporter.times.end() && bare->second > 0)
      std::printf("ratio %-10s store / bare SQLite = %.2f (goal <= 1.30)\n", what, store->second / bare->second);
  }
  benchmark::Shutdown();
  return 0;
}
