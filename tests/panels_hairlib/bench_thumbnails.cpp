// Filling the hair thumbnails of a generated library through the loader
// thread, against the bare loop that reads and decodes the same thumbnails.
// PELMONT_BENCH_FULL=1 uses 10,000 hairstyles; the default is a few hundred.
#include "HairFixture.h"

#include <HairPictures.h>
#include <HairThumbView.h>
#include <Stream.h>

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

int HairstyleCount() {
  const char* full = std::getenv("PELMONT_BENCH_FULL");
  return full && std::string(full) == "1" ? 10000 : 300;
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
    const int n = HairstyleCount();
    for (int i = 0; i < n; ++i) {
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

double g_bareSeconds = 0.0;

void BM_BareReadAndDecode(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    pel::CPictureReader reader(lib.db->GetFile());
    int decoded = 0;
    for (const auto& set : lib.sets) {
      CxImage picture;
      decoded += pel::hair::LoadThumbSource(reader, *set, picture) ? 1 : 0;
    }
    benchmark::DoNotOptimize(decoded);
    g_bareSeconds = t.nsecsElapsed() / 1e9;
  }
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
}

// The bare loop plus building each cell, on one thread: the cost of the cells.
void BM_BareReadDecodeAndCell(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  for (auto _ : state) {
    pel::CPictureReader reader(lib.db->GetFile());
    for (const auto& set : lib.sets) {
      CxImage picture;
      if (pel::hair::LoadThumbSource(reader, *set, picture)) benchmark::DoNotOptimize(pel::hair::PaintCell(picture));
    }
  }
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
}

void BM_FillThumbnailModel(benchmark::State& state) {
  GeneratedLibrary& lib = Library();
  FakeHost host;
  double seconds = 0.0;
  qint64 longestGap = 0;
  for (auto _ : state) {
    CHairThumbViewerView view(&host);  // a fresh view and loader each time
    view.resize(280, 500);
    view.show();
    QCoreApplication::processEvents();  // the first paint of the widget is not part of the fill
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, sinceTick.elapsed());
      sinceTick.restart();
    });
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    ticker.start();
    view.RefreshThumbnails(lib.sets);
    const int n = static_cast<int>(lib.sets.size());
    double loaderSeconds = -1;
    while (view.IsLoading() || view.Model()->FilledCount() < n) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (loaderSeconds < 0 && !view.IsLoading()) loaderSeconds = t.nsecsElapsed() / 1e9;
      if (!view.IsLoading() && view.Model()->FilledCount() < n) QCoreApplication::processEvents();
      if (t.elapsed() > 600000) break;
    }
    seconds = t.nsecsElapsed() / 1e9;
    ticker.stop();
    state.counters["loader_done_s"] = loaderSeconds;
  }
  state.counters["hairstyles"] = static_cast<double>(lib.sets.size());
  state.counters["longest_ui_gap_ms"] = static_cast<double>(longestGap);
  if (g_bareSeconds > 0) state.counters["ratio_to_bare"] = seconds / g_bareSeconds;
  std::printf("fill %.3f s, bare loop %.3f s, ratio %.2f, longest UI gap %lld ms\n", seconds, g_bareSeconds,
              g_bareSeconds > 0 ? seconds / g_bareSeconds : 0.0, static_cast<long long>(longestGap));
}

BENCHMARK(BM_BareReadAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareReadDecodeAndCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FillThumbnailModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  testApp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
