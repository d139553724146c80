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
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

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

void BM_BareLoop(benchmark::State& state) {
  MakeFolder();
  const std::vector<BrowserFile> files = ListPictures(g_folder->path());
  for (auto _ : state)
    for (const BrowserFile& f : files) {
      QImageReader reader(QDir(g_folder->path()).filePath(f.name), "jpeg");
      reader.setScaledSize(QSize(160, 120));
      benchmark::DoNotOptimize(reader.read());
    }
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
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, gap.elapsed());
      gap.restart();
    });
    state.ResumeTiming();
    gap.start();
    ticker.start();
    clock.start();
    doc->SetFolder(g_folder->path());
    QTest::qWaitFor([&] { return view->Model()->HasPicture(0); }, 60000);
    g_firstCellMs = double(clock.nsecsElapsed()) / 1e6;
    QTest::qWaitFor([&] { return view->Model()->HasPicture(g_count - 1) && !view->IsLoading(); }, 600000);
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
  std::printf("first cells after %.0f ms (goal under 200 ms); longest UI-thread gap %.0f ms (goal under 50 ms)\n",
              g_firstCellMs, g_longestGapMs);
  benchmark::Shutdown();
  delete g_folder;
  return 0;
}
