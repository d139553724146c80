// The picture list of a customer with many pictures: 1,000, 10,000 and 30,000
// listed pictures (over 400 distinct 800 x 600 JPEG pictures), among 10,000
// generated customers. For each: the time until the list shows (the grid
// click that selects the customer, with the first paint), until the cells in
// view show their pictures, the longest pause of the UI thread meanwhile, the
// peak memory the list added, and one search keystroke with the customer shown.
// Goals: the list within 100 ms at 10,000, the cells in view within 200 ms, no
// pause over 50 ms, under 100 MB added at 30,000, a keystroke under 50 ms.
// The brief run that ctest makes (--benchmark_min_time given) lists 300;
// PELMONT_BENCH_CUSTOMER_PICTURES=N lists N instead.
#include "tests/panels_customer/CustomerFixture.h"
#include "tools/demo_customers/DemoCustomers.h"

#include "panels/customer/CustomerWnd.h"

#include "imagekit/CxImageQt.h"
#include "store/Sqlite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kCustomers = 10000;
constexpr int kDistinct = 400;
std::vector<int> g_sizes = {1000, 10000, 30000};

class NoHost : public ICustomerPageHost {
public:
  bool StoreCustomer(CCustomerStoreNameSet&) override { return false; }
  void OpenCustomerPicture(const CxImage&) override {}
  bool PromptForImageFileName(QString&, int&) override { return false; }
  void OpenImageFile(const QString&) override {}
};

// The customer database: generated customers, then "Pictures <n>" for each
// size, whose list names n pictures over the distinct ones in turn.
struct Fixture {
  Fixture() {
    pel::setPictureCodec(&codec);
    const std::string file = dir.filePath(QStringLiteral("Customer.mdb")).toStdString();
    std::string error;
    if (!pel::demo::FillGeneratedCustomers(file, kCustomers, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    {
      pel::db::Connection c(file, pel::db::OpenMode::ReadWrite);
      pel::db::Transaction t(c);
      std::vector<int> pictures;
      QImage photo(800, 600, QImage::Format_RGB32);
      for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x & 255, (y * 3) & 255, (x ^ y) & 255));
      for (int k = 0; k < kDistinct; ++k) {
        photo.setPixel(k % 800, k / 800, qRgb(k & 255, 0, 0));  // each picture its own
        CxImage image;
        FromQImage(image, photo);
        std::vector<std::uint8_t> jpeg;
        image.Encode(jpeg, CXIMAGE_TYPE_JPG);
        c.query("INSERT INTO [CustomerSymbol]([Data]) VALUES(?)").bindBlob(1, jpeg.data(), jpeg.size()).run();
        pictures.push_back(static_cast<int>(c.lastInsertRowid()));
      }
      for (int n : g_sizes) {
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) ids.push_back(pictures[static_cast<std::size_t>(i % kDistinct)]);
        const std::string name = "Pictures " + std::to_string(n);
        c.query("INSERT INTO [CustomerInfor]([SymbolID], [Name], [ShortCut], [Gender], [FaceType], [QQ], [Tel], "
                "[MobileTel], [PIC], [HistoryPIC]) VALUES(0,?,'P',0,0,'','','',?,'')")
            .bind(1, std::string_view(name))
            .bind(2, std::string_view(pel::FormatIdList(ids)))
            .run();
      }
      c.exec("UPDATE [CustomerInfor] SET [SymbolID]=[NameID]");
      t.commit();
    }
    auto db = std::make_unique<CCustomerStoreDB>();
    db->Attach(file.substr(0, file.size() - 4));
    CCustomerLibCollection::Add(std::move(db));
  }
  ~Fixture() {
    CCustomerLibCollection::Clear();
    pel::setPictureCodec(nullptr);
  }
  custtest::KitCodec codec;
  QTemporaryDir dir;
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// Kilobytes of the process's resident memory: now, or at its peak since ResetPeak.
long long MemoryKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  return -1;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Measure {
  double listMs = 0, firstCellsMs = -1, viewCellsMs = -1, keystrokeMs = 0;
  qint64 longestGapMs = 0;
  long long addedKb = 0;
  int made = 0, cached = 0;
};

Measure ShowCustomer(int n) {
  fixture();
  Measure m;
  NoHost host;
  CCustomerWnd page(&host);
  page.resize(280, 700);
  page.show();
  CCustomerFormView* form = page.Form();
  CCustomerThumbView* list = page.Thumbnails();
  form->FindText()->setText(QStringLiteral("Pictures %1").arg(n));
  QCoreApplication::processEvents();
  const long long before = MemoryKb("VmRSS:");
  ResetPeak();

  QElapsedTimer clock, sinceTick;
  QEventLoop loop;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    m.longestGapMs = std::max(m.longestGapMs, sinceTick.elapsed());
    sinceTick.restart();
    if (m.firstCellsMs < 0 && list->Model()->MadeCount() > 0) m.firstCellsMs = clock.nsecsElapsed() / 1e6;
    if (!list->IsLoading() || clock.elapsed() > 60000) loop.quit();
  });
  clock.start();
  form->OnGridClick(1);  // the list of the customer's n pictures
  QCoreApplication::processEvents();  // and its first paint
  m.listMs = clock.nsecsElapsed() / 1e6;
  sinceTick.start();
  ticker.start();
  loop.exec();
  ticker.stop();
  m.viewCellsMs = clock.nsecsElapsed() / 1e6;
  m.addedKb = MemoryKb("VmHWM:") - before;
  m.made = list->Model()->MadeCount();
  m.cached = list->Model()->CachedCount();
  if (list->count() != n) std::fprintf(stderr, "the list shows %d of %d pictures\n", list->count(), n);

  // Keystrokes that keep the customer listed and shown.
  QLineEdit* edit = form->FindText();
  const QString texts[] = {QStringLiteral("Pictures %1").arg(n).left(10), QStringLiteral("Pictures %1").arg(n)};
  const int strokes = 10;
  QElapsedTimer keys;
  keys.start();
  for (int i = 0; i < strokes; ++i) {
    edit->setText(texts[i % 2]);
    QCoreApplication::processEvents();
  }
  m.keystrokeMs = keys.nsecsElapsed() / 1e6 / strokes;
  return m;
}

void BM_CustomerPictures(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Measure m;
  for (auto _ : state) m = ShowCustomer(n);
  state.counters["list_ms"] = m.listMs;
  state.counters["cells_in_view_ms"] = m.viewCellsMs;
  state.counters["longest_ui_gap_ms"] = static_cast<double>(m.longestGapMs);
  state.counters["added_MB"] = m.addedKb / 1024.0;
  state.counters["keystroke_ms"] = m.keystrokeMs;
  const auto met = [](bool ok) { return ok ? "met" : "NOT MET"; };
  std::printf("%d pictures: list %.1f ms (goal under 100 ms at 10,000) %s; first cells %.1f ms, cells in view %.1f ms "
              "(goal under 200 ms) %s; longest UI gap %lld ms (goal under 50 ms) %s; peak memory added %.1f MB "
              "(goal under 100 MB at 30,000) %s; %d cells made, %d kept; keystroke %.1f ms (goal under 50 ms) %s\n",
              n, m.listMs, met(n > 10000 || m.listMs < 100), m.firstCellsMs, m.viewCellsMs, met(m.viewCellsMs < 200),
              static_cast<long long>(m.longestGapMs), met(m.longestGapMs < 50), m.addedKb / 1024.0,
              met(m.addedKb < 100 * 1024), m.made, m.cached, m.keystrokeMs, met(m.keystrokeMs < 50));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) g_sizes = {300};
  if (const char* n = std::getenv("PELMONT_BENCH_CUSTOMER_PICTURES")) g_sizes = {std::max(1, std::atoi(n))};
  for (int n : g_sizes)
    benchmark::RegisterBenchmark("BM_CustomerPictures", BM_CustomerPictures)
        ->Arg(n)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
