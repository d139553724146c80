// Speed and memory of opening a customer's photo: a 12- and a 24-megapixel
// JPEG file opened in a design window (read, decoded, the window made and its
// first frame painted) against a bare libjpeg-turbo decode of the same file
// into a buffer of its own; and the peak memory the opening adds, measured in
// a fresh process of this program, against the picture's own size at four
// bytes a pixel. The ratios are printed after the runs. The short smoke run
// (min time below 0.01 s) uses a tenth of the sizes.
#include "tests/BenchRatio.h"
#include "tests/imagekit/BareJpeg.h"
#include "tests/imagekit/BenchPhoto.h"
#include "tests/workspace/DesignOpener.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

bool g_smoke = false;
std::string g_self;

QSize PhotoSize(int megapixels) {
  // 4:3 pictures: 4000 x 3000 and 5656 x 4242.
  const QSize size = megapixels == 24 ? QSize(5656, 4242) : QSize(4000, 3000);
  return g_smoke ? size / 3 : size;
}

// The JPEG files, written once per run (quality 90, as a camera would).
QString PhotoFile(int megapixels) {
  static QTemporaryDir dir;
  static std::map<int, QString> files;
  auto it = files.find(megapixels);
  if (it != files.end()) return it->second;
  const QSize size = PhotoSize(megapixels);
  CxImage photo = benchphoto::Make(size.width(), size.height());
  photo.SetJpegQuality(90);
  const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(megapixels));
  photo.Save(path.toStdString(), CXIMAGE_TYPE_JPG);
  return files[megapixels] = path;
}

// ---- the bare decode: the file read and decoded to BGR rows in a buffer of
// its own (not cleared first, as a decoding program's would not be)
size_t BareDecode(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<BYTE> data(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  std::unique_ptr<BYTE[]> pixels;
  size_t size = 0;
  const bool ok = BareJpegDecodeWith(data, [&](size_t bytes) {
    pixels.reset(new BYTE[bytes]);
    size = bytes;
    return pixels.get();
  });
  benchmark::DoNotOptimize(pixels.get());
  return ok ? size : 0;
}

void BM_BareDecode(benchmark::State& state) {
  const std::string path = PhotoFile(int(state.range(0))).toStdString();
  for (auto _ : state) benchmark::DoNotOptimize(BareDecode(path));
}
BENCHMARK(BM_BareDecode)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);

// ---- the program: the file opened in a design window, its first frame painted (DesignOpener.h)

void BM_OpenInProgram(benchmark::State& state) {
  const QString path = PhotoFile(int(state.range(0)));
  wstest::Opener opener;
  for (auto _ : state) {
    CProcessDoc* doc = opener.Open(path);
    if (!doc) {
      state.SkipWithError("the photo did not open");
      break;
    }
    state.PauseTiming();
    opener.design.tmpl.CloseAllDocuments(false);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenInProgram)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);

// ---- peak memory, in a fresh process (see PeakOfOpening)
long ProcStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// In the child: the resident memory's peak while the file opens and the
// first frame paints, less the resident memory before (kilobytes).
int PeakOfOpening(const QString& path) {
  wstest::Opener opener;
  {
    // The window kind made once before, so that only the photo's memory is counted.
    opener.design.New();
    opener.design.tmpl.CloseAllDocuments(false);
    QCoreApplication::processEvents();
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
  const long before = ProcStatusKb("VmRSS:");
  CProcessDoc* doc = opener.Open(path);
  QCoreApplication::processEvents();
  const long peak = ProcStatusKb("VmHWM:");
  if (!doc || before < 0 || peak < 0) return 1;
  std::printf("%ld\n", peak - before);
  opener.design.tmpl.CloseAllDocuments(false);
  return 0;
}

void BM_OpenPeakMemory(benchmark::State& state) {
  const int megapixels = int(state.range(0));
  const QString path = PhotoFile(megapixels);
  double addedMb = 0;
  for (auto _ : state) {
    QProcess child;
    child.start(QString::fromStdString(g_self), {QStringLiteral("--peak-of=") + path});
    child.waitForFinished(120000);
    const long kb = child.readAllStandardOutput().trimmed().toLong();
    if (child.exitCode() != 0 || kb <= 0) {
      state.SkipWithError("the measuring process failed");
      break;
    }
    addedMb = kb / 1024.0;
  }
  const QSize size = PhotoSize(megapixels);
  const double pictureMb = double(size.width()) * size.height() * 4 / (1024.0 * 1024.0);
  state.counters["added_MB"] = addedMb;
  state.counters["picture_MB"] = pictureMb;
  state.counters["ratio"] = addedMb / pictureMb;
}
BENCHMARK(BM_OpenPeakMemory)->Arg(12)->Arg(24)->Iterations(1)->Unit(benchmark::kMillisecond);

std::map<std::string, double> g_peakRatio;
class Reporter : public benchratio::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("ratio");
      if (it != run.counters.end()) g_peakRatio[run.benchmark_name()] = it->second.value;
    }
    RatioReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (int i = 1; i < argc; ++i) {
    const char* key = "--benchmark_min_time=";
    if (std::strncmp(argv[i], key, std::strlen(key)) == 0 && std::atof(argv[i] + std::strlen(key)) < 0.01)
      g_smoke = true;
  }
  QApplication app(argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--peak-of=", 10) == 0) return PeakOfOpening(QString::fromLocal8Bit(argv[i] + 10));
  g_self = QCoreApplication::applicationFilePath().toStdString();
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "open a 12-megapixel JPEG in a design window / bare libjpeg-turbo decode",
                         "BM_OpenInProgram/12", "BM_BareDecode/12", 1.5);
  benchratio::PrintRatio(reporter, "open a 24-megapixel JPEG in a design window / bare libjpeg-turbo decode",
                         "BM_OpenInProgram/24", "BM_BareDecode/24", 1.5);
  for (const auto& [name, ratio] : g_peakRatio)
    std::printf("peak memory added by opening (%s) / the picture's own size at 4 bytes a pixel: %.2f x (goal within "
                "2.2 x) %s\n",
                name.c_str(), ratio, ratio <= 2.2 ? "met" : "NOT MET");
  benchmark::Shutdown();
  return 0;
}
