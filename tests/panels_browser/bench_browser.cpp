// The browser's fill of a folder of 1600 x 1200 JPEG pictures, against the bare
// loop that reads and decodes (at the same reduced size) the same files, and
// the loader's own work per picture done on one thread without the list.
// Printed: the fill's ratio to the bare loop, the time to the first cells, and
// the longest time the UI thread went without turning its event loop.
// PELMONT_BENCH_PICTURES sets the folder's size (default 100).
#include "tests/BenchRatio.h"

#include "panels/browser/ThumbCells.h"
#include "panels/browser/ThumbViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

class NoHost : public IThumbViewerHost {
public:
  QString GetDataDir() const override { return {}; }
  bool OpenBrowsedImage(const QString&, IImageFolderBrowser*) override { return false; }
  void OpenImageFile(const QString&) override {}
  CSymbolInfo GetLibraryFilter() const override { return {}; }
  bool StoreHairstyle(CLibraryStoreNameSet*, CxImage*, CxImage*, CxImage*, CxImage*, std::string&) override {
    return false;
  }
};

QTemporaryDir* g_folder = nullptr;
int g_count = 100;

void MakeFolder() {
  if (g_folder) return;
  g_folder = new QTemporaryDir;
  QImage image(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
  image.save(g_folder->filePath("seed.jpg"), "JPG", 85);
  for (int i = 0; i < g_count; ++i)
    QFile::copy(g_folder->filePath("seed.jpg"), g_folder->filePath(QStringLiteral("p%1.jpg").arg(i, 5, 10, QChar('0'))));
  QFile::remove(g_folder->filePath("seed.jpg"));
}

// CPU time of the whole process (every thread), in milliseconds.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
double g_bareCpuMs = 0, g_fillCpuMs = 0;

void BM_BareLoop(benchmark::State& state) {
  MakeFolder();
  const std::vector<BrowserFile> files = ListPictures(g_folder->path());
  const double cpu = ProcessCpuMs();
  for (auto _ : state)
    for (const BrowserFile& f : files) {
      QImageReader reader(QDir(g_folder->path()).filePath(f.name), "jpeg");
      reader.setScaledSize(QSize(160, 120));
      benchmark::DoNotOptimize(reader.read());
    }
  g_bareCpuMs = ProcessCpuMs() - cpu;
}

// What the loader does per picture, on this thread, without the list: reading
// and decoding the picture for its cell and drawing the cell.
void BM_CellLoop(benchmark::State& state) {
  MakeFolder();
  const std::vector<BrowserFile> files = ListPictures(g_folder->path());
  for (auto _ : state)
    for (const BrowserFile& f : files)
      benchmark::DoNotOptimize(MakeCell(LoadCellPicture(QDir(g_folder->path()).filePath(f.name), FindType(f.name))));
}

double g_firstCellMs = 0, g_longestGapMs = 0;

// The fill: choosing the folder in a browser window that is shown, until every
// cell is in the list. Making and closing the window are not part of it.
void BM_BrowserFill(benchmark::State& state) {
  MakeFolder();
  NoHost host;
  for (auto _ : state) {
    state.PauseTiming();
    auto* doc = new CThumbViewerDoc(&host);
    auto* frame = new CThumbChildFrame;
    auto* view = new CThumbViewerView;
    frame->SetView(view);
    doc->AddView(view);
    view->OnInitialUpdate();
    frame->resize(800, 600);
    frame->show();
    QCoreApplication::processEvents();  // the window's first paint is not part of the fill
    QElapsedTimer clock, gap;
    qint64 longest = 0;
    double firstMs = -1;
    // A 5 ms ticker on the UI thread: it sees the first cell, the last, and
    // how long the UI thread went without turning its event loop. (A probe
    // that wakes the UI thread every millisecond takes the single core from
    // the loader over a thousand times a second: a cost the program has not.)
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, gap.elapsed());
      gap.restart();
      if (firstMs < 0 && view->Model()->HasPicture(0)) firstMs = double(clock.nsecsElapsed()) / 1e6;
      if ((view->Model()->HasPicture(g_count - 1) && !view->IsLoading()) || clock.elapsed() > 600000) loop.quit();
    });
    state.ResumeTiming();
    const double cpu = ProcessCpuMs();
    gap.start();
    ticker.start();
    clock.start();
    doc->SetFolder(g_folder->path());
    loop.exec();
    g_fillCpuMs = ProcessCpuMs() - cpu;
    g_firstCellMs = firstMs;
    state.PauseTiming();
    g_longestGapMs = double(longest);
    ticker.stop();
    doc->OnCloseDocument();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CellLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BrowserFill)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (const char* n = std::getenv("PELMONT_BENCH_PICTURES")) g_count = std::max(2, std::atoi(n));
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "browser fill / bare read-and-decode loop", "BM_BrowserFill/iterations:1/real_time",
                         "BM_BareLoop/iterations:1/real_time", 1.3);
  benchratio::PrintReference(reporter, "cell loop / bare read-and-decode loop", "BM_CellLoop/iterations:1/real_time",
                             "BM_BareLoop/iterations:1/real_time");
  if (g_bareCpuMs > 0)
    std::printf("CPU time of every thread: fill %.0f ms, bare loop %.0f ms, %.2f x (for reference: the wall-clock "
                "ratio also counts waiting for a busy core)\n",
                g_fillCpuMs, g_bareCpuMs, g_fillCpuMs / g_bareCpuMs);
  std::printf("first cells after %.0f ms (goal under 200 ms); longest UI-thread gap %.0f ms (goal under 50 ms)\n",
              g_firstCellMs, g_longestGapMs);
  benchmark::Shutdown();
  delete g_folder;
  return 0;
}
