// Filling the hair thumbnails of a generated library through the loader
// thread, against the bare loop that reads and decodes the same thumbnails in
// the same run, with the longest pause of the UI thread during the fill.
//
// Run directly it generates 10,000 hairstyles. The brief run that ctest makes
// (--benchmark_min_time given) uses 300, where the loader's start (threads,
// connections) outweighs the decoding; PELMONT_BENCH_HAIRSTYLES=N sets the
// number either way. BM_FillThumbnailModel/0 fills as the program does, /1
// with a single decoding thread.
#include "tests/panels_hairlib/HairFixture.h"

#include "panels/hairlib/HairPictures.h"
#include "panels/hairlib/HairThumbView.h"
#include "store/Stream.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_hairstyles = 10000;

void ChooseHairstyleCount(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) g_hairstyles = 300;
  if (const char* n = std::getenv("PELMONT_BENCH_HAIRSTYLES")) g_hairstyles = std::clamp(std::atoi(n), 1, 1000000);
}

struct GeneratedLibrary {
  TempDir dir;
  CLibraryDb* db = nullptr;
  std::vector<pel::LibrarySetPtr> sets;

  GeneratedLibrary() {
    const std::string file = dir.path("internal.mdb");
    pel::CreateEmptyLibraryDb(file);
    auto store = std::make_unique<CLibraryDb>();
    store->Attach(dir.path("internal"));
    db = store.get();
    CLibraryCollection::Clear();
    CLibraryCollection::Add(std::move(store));
    // A few distinct pictures, reused: generation stays lean.
    std::vector<std::vector<BYTE>> smalls, mains;
    for (int k = 0; k < 8; ++k) {
      const QImage pic = HairPicture(QColor(40 + 20 * k, 30 + 10 * k, 20)).scaled(80, 100);
      smalls.push_back(Encode(pic, CXIMAGE_TYPE_JPG));
      mains.push_back(Encode(HairPicture(), CXIMAGE_TYPE_PNG));
    }
    for (int i = 0; i < g_hairstyles; ++i) {
      CLibraryStoreNameSet set(db);
      set.Blank();
      set.GetRecord(0).Info.HairGender = 1;
      set.GetRecord(0).Info.Direction = 1;
      set.GetRecord(0).Info.ImageType = 4;
      pel::HairstylePictures pics;
      const auto& m = mains[static_cast<std::size_t>(i % 8)];
      const auto& s = smalls[static_cast<std::size_t>(i % 8)];
      pics.main = m.data();
      pics.mainLength = static_cast<int>(m.size());
      pics.small = s.data();
      pics.smallLength = static_cast<int>(s.size());
      db->StoreHairstyle(set, pics, false);
    }
    db->ReRead();
    CSymbolInfo all;
    CLibraryCollection::FillMatchingSymbols(all, sets);
  }
  ~GeneratedLibrary() { CLibraryCollection::Clear(); }
};

GeneratedLibrary& Library() {
  static GeneratedLibrary* lib = new GeneratedLibrary;
  return *lib;
}

// What the bare loop does with each decoded thumbnail.
enum class Then { Nothing, Prepare, Keep };

// Reads and decodes every thumbnail in one loop through a fresh connection;
// Prepare also makes each picture ready to draw, Keep holds them all.
double BareLoop(const GeneratedLibrary& lib, Then then) {
  QElapsedTimer t;
  t.start();
  pel::CPictureReader reader(lib.db->GetFile());
  int decoded = 0;
  std::vector<pel::hair::CellPicture> kept;
  for (const auto& set : lib.sets) {
    CxImage picture;
    if (!pel::hair::LoadThumbSource(reader, *set, picture)) continue;
    ++decoded;
    if (then == Then::Keep)
      kept.push_back(pel::hair::MakeCellPicture(picture));
    else if (then == Then::Prepare)
      benchmark::DoNotOptimize(pel::hair::MakeCellPicture(picture));
  }
  benchmark::DoNotOptimize(decoded);
  return t.nsecsElapsed() / 1e9;
}

struct FillResult {
  double seconds = 0;           // until every thumbnail is in the model
  double firstSeconds = -1;     // until the first thumbnails are in the model
  qint64 longestGapMs = 0;      // longest pause between ticks of the UI thread
  bool complete = false;
};

// A fresh view fills from nothing while a 1 ms timer ticks on the UI thread.
FillResult FillOnce(const GeneratedLibrary& lib) {
  FakeHost host;
  FillResult result;
  CHairThumbViewerView view(&host);
  view.resize(280, 500);
  view.show();
  QCoreApplication::processEvents();  // the first paint of the empty widget is not part of the fill
  const int n = static_cast<int>(lib.sets.size());
  QEventLoop loop;
  QElapsedTimer t, sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    result.longestGapMs = std::max(result.longestGapMs, sinceTick.elapsed());
    sinceTick.restart();
    const int filled = view.Model()->FilledCount();
    if (filled > 0 && result.firstSeconds < 0) result.firstSeconds = t.nsecsElapsed() / 1e9;
    if ((filled >= n && !view.IsLoading()) || t.elapsed() > 600000) loop.quit();
  });
  t.start();
  sinceTick.start();
  ticker.start();
  view.RefreshThumbnails(lib.sets);
  loop.exec();
  result.seconds = t.nsecsElapsed() / 1e9;
  result.complete = view.Model()->FilledCount() == n;
  ticker.stop();
  return result;
}

void BM_BareReadAndDecode(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  for (auto _ : state) benchmark::DoNotOptimize(BareLoop(lib, Then::Nothing));
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
}

// The bare loop plus making each picture ready to draw, on one thread (what
// painting a decoded cell adds).
void BM_BareReadDecodeAndPrepare(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  for (auto _ : state) benchmark::DoNotOptimize(BareLoop(lib, Then::Prepare));
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
}

// The bare loop keeping every decoded picture, ready to draw: what holding
// them all costs in memory first touched (the list keeps the small columns'
// bytes instead and decodes the visible cells when it paints).
void BM_BareReadDecodeAndKeepPictures(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  for (auto _ : state) benchmark::DoNotOptimize(BareLoop(lib, Then::Keep));
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
}

// Argument: decoding threads of the loader (0: as the program runs it).
void BM_FillThumbnailModel(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  const int threads = static_cast<int>(state.range(0));
  CHairThumbViewerView::SetLoaderThreadsForTest(threads);
  double bare = 0;
  FillResult fill;
  for (auto _ : state) {
    bare = BareLoop(lib, Then::Nothing);  // side by side, in the same run
    fill = FillOnce(lib);
  }
  CHairThumbViewerView::SetLoaderThreadsForTest(0);
  if (!fill.complete) state.SkipWithError("the fill did not complete");
  const double ratio = bare > 0 ? fill.seconds / bare : 0.0;
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
  state.counters["fill_s"] = fill.seconds;
  state.counters["bare_s"] = bare;
  state.counters["ratio_to_bare"] = ratio;
  state.counters["longest_ui_gap_ms"] = static_cast<double>(fill.longestGapMs);
  state.counters["first_thumbs_ms"] = fill.firstSeconds * 1000.0;
  std::printf("%d hairstyles, %s: fill %.3f s, bare loop %.3f s, ratio %.2f, longest UI gap %lld ms, "
              "first thumbnails after %.1f ms\n",
              static_cast<int>(lib.sets.size()), threads == 0 ? "default decoding threads" : "one decoding thread",
              fill.seconds, bare, ratio, static_cast<long long>(fill.longestGapMs), fill.firstSeconds * 1000.0);
  std::fflush(stdout);
}

// A filled view of the library, for the painting measurements.
struct FilledView {
  FakeHost host;
  CHairThumbViewerView view{&host};
  explicit FilledView(const GeneratedLibrary& lib) {
    view.resize(280, 600);
    view.show();
    view.RefreshThumbnails(lib.sets);
    const int n = static_cast<int>(lib.sets.size());
    waitUntil([&] { return !view.IsLoading() && view.Model()->FilledCount() >= n; }, 600000);
    view.setCurrentIndex(view.Model()->index(1));
  }
  void Render(QImage& canvas) {
    QPainter painter(&canvas);
    view.viewport()->render(&painter);
  }
};

// One full repaint of a page of cells drawn before.
void BM_PaintThumbnailPage(benchmark::State& state) {
  FilledView filled(Library());
  QImage canvas(filled.view.viewport()->size(), QImage::Format_RGB32);
  filled.Render(canvas);
  for (auto _ : state) filled.Render(canvas);
}

// Scrolling to a page never drawn before: its thumbnails are decoded as they
// are painted, on the UI thread.
void BM_PaintNewThumbnailPage(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  FilledView filled(lib);
  QImage canvas(filled.view.viewport()->size(), QImage::Format_RGB32);
  const int n = static_cast<int>(lib.sets.size());
  int row = 0;
  for (auto _ : state) {
    state.PauseTiming();
    row = (row + CHairThumbModel::kDrawnCells + 40) % n;  // beyond what was decoded lately
    filled.view.scrollTo(filled.view.Model()->index(row), QAbstractItemView::PositionAtTop);
    state.ResumeTiming();
    filled.Render(canvas);
  }
}

BENCHMARK(BM_BareReadAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareReadDecodeAndPrepare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareReadDecodeAndKeepPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FillThumbnailModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PaintThumbnailPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintNewThumbnailPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  testApp();
  ChooseHairstyleCount(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
