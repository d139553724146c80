// The result bar as a user waits for it, each figure from a fresh process of
// the built program driven by a script:
// - the start with 0, 20 and 200 kept results (made by the program itself
//   from a 12-megapixel JPEG portrait with a library hairstyle tried on): the
//   time until the first script action runs (the program answers), the time
//   it then takes to quit, and the process's peak memory;
// - "Add to hair style result" (command 33016): the same script with and
//   without the command, the median of each run with it less the run
//   without it just before, against its bare steps in this process: the
//   hairstyle layer blended over the decoded photo and the 24-bit BMP file
//   written (for reference also with the file synced to the disk, as a save
//   that survives a power cut needs).
// Run it pinned to one core (taskset -c N): the program inherits the core.
// The short smoke run (min time below 0.01 s) uses a small portrait and 2 and
// 4 results.
#include "imagekit/CxImage.h"
#include "tests/BenchRatio.h"
#include "tests/ProgramMeasure.h"
#include "tests/imagekit/BenchPhoto.h"
#include "tools/demo_hairlib/DemoHair.h"
#include "workspace/layers/LayerPixels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool g_smoke = false;
int g_many = 200, g_some = 20;  // results in the two start measurements

// The folders and files of the measurements, made once outside the timings.
struct Scene {
  QTemporaryDir dir;
  std::string exe = PELMONT_EXE;
  QString portrait;
  std::map<int, QString> programs;  // results kept -> program folder
  QString config;

  std::string Work() const { return dir.path().toStdString(); }
  programmeasure::Run Run(int results, const std::string& script, const std::string& mark = {}) const {
    return programmeasure::RunScript(exe, Work(), programs.at(results).toStdString(), config.toStdString(), script,
                                     mark);
  }
  // The script that opens the portrait and tries the first hairstyle on.
  std::string TryOn() const { return "open " + portrait.toStdString() + "\nhairlist\ntryon 0\n"; }
  // Ends a tried-on design without keeping it.
  static std::string Quit() { return "answer no\nquit\n"; }
};
std::unique_ptr<Scene> g_scene;

QString ResultFolder(const QString& program) { return program + QStringLiteral("/HairResult"); }

QStringList Results(const QString& program) {
  return QDir(ResultFolder(program)).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
}

bool MakeScene(Scene& s) {
  if (!s.dir.isValid()) return false;
  const QString root = s.dir.path();
  s.config = root + QStringLiteral("/settings");
  // A portrait (3 x 4), quality 90 as a camera writes it.
  const int w = g_smoke ? 600 : 3000, h = g_smoke ? 800 : 4000;
  CxImage photo = benchphoto::Make(w, h);
  photo.SetJpegQuality(90);
  s.portrait = root + QStringLiteral("/portrait.jpg");
  if (!photo.Save(s.portrait.toStdString(), CXIMAGE_TYPE_JPG)) return false;
  for (int n : {0, g_some, g_many}) {
    const QString program = root + QStringLiteral("/program%1").arg(n);
    if (!QDir().mkpath(program + QStringLiteral("/demo")) || !QDir().mkpath(program + QStringLiteral("/HairLib")))
      return false;
    QImage model(64, 80, QImage::Format_RGB32);
    model.fill(QColor(200, 160, 140));
    if (!model.save(program + QStringLiteral("/demo/Model1.jpg"))) return false;
    if (pel::demo::FillDemoHairLibrary((program + QStringLiteral("/HairLib/internal.mdb")).toStdString()) <= 0)
      return false;
    s.programs[n] = program;
  }
  // The results, made by the program: the most in one run, the fewer are the
  // first of them (the same files under the same names).
  std::string adds = s.TryOn();
  for (int i = 0; i < g_many; ++i) adds += "cmd 33016\n";
  if (!s.Run(g_many, adds + Scene::Quit()).ok) return false;
  const QStringList made = Results(s.programs[g_many]);
  if (made.size() != g_many) return false;
  QDir().mkpath(ResultFolder(s.programs[g_some]));
  for (int i = 0; i < g_some; ++i) {
    const QString from = ResultFolder(s.programs[g_many]) + u'/' + made[i];
    const QString to = ResultFolder(s.programs[g_some]) + u'/' + made[i];
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(from, to))
      return false;
  }
  return true;
}

// ---- the start: the program answers (its first script action runs), then quits

std::map<int, programmeasure::Run> g_lastStart;
std::map<int, std::vector<double>> g_answer, g_quit, g_peak;

void BM_StartWithResults(benchmark::State& state) {
  const int results = state.range(0) == 2 ? g_many : state.range(0) == 1 ? g_some : 0;
  for (auto _ : state) {
    const programmeasure::Run run = g_scene->Run(results, "bars\nquit\n", "bar\t");
    if (!run.ok) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(run.markMs / 1000.0);
    g_answer[results].push_back(run.markMs);
    g_quit[results].push_back(run.afterMarkMs);
    g_peak[results].push_back(run.peakKb / 1024.0);
  }
  state.SetLabel(std::to_string(results) + " results");
  state.counters["quit_ms"] = programmeasure::Median(g_quit[results]);
  state.counters["peak_MB"] = programmeasure::Median(g_peak[results]);
}
BENCHMARK(BM_StartWithResults)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Add to hair style result, from outside: the script with and without the command

std::vector<double> g_withAdd, g_withoutAdd;

// One run of the try-on script, the command added or not; false when it failed.
bool RunTryOn(bool add, std::vector<double>& times) {
  const QString program = g_scene->programs.at(g_some);
  const QStringList before = Results(program);
  const programmeasure::Run run = g_scene->Run(g_some, g_scene->TryOn() + (add ? "cmd 33016\n" : "") + Scene::Quit());
  // The result this run added goes again, so every run finds the same folder.
  const QStringList after = Results(program);
  for (const QString& name : after)
    if (!before.contains(name)) QFile::remove(ResultFolder(program) + u'/' + name);
  if (!run.ok || after.size() != before.size() + (add ? 1 : 0)) return false;
  times.push_back(run.endMs);
  return true;
}

// Each iteration runs the script without the command, then with it, so both
// meet the same state of the machine; the iteration's time is the run with it.
void BM_TryOnScriptWithAndWithoutAdd(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunTryOn(false, g_withoutAdd) || !RunTryOn(true, g_withAdd)) {
      state.SkipWithError("the program failed or kept no result");
      break;
    }
    state.SetIterationTime(g_withAdd.back() / 1000.0);
  }
  state.counters["without_ms"] = programmeasure::Median(g_withoutAdd);
  state.counters["with_ms"] = programmeasure::Median(g_withAdd);
}
BENCHMARK(BM_TryOnScriptWithAndWithoutAdd)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// ---- the bare steps: the hairstyle layer blended over the decoded photo, the BMP file written

struct Bare {
  CxImage photo;  // decoded
  CxImage layer;  // the hairstyle as the program laid it: its pixels, alpha 0 around them
  QImage small;   // the layer at a library picture's size, for the scaling's reference
  int left = 0, top = 0;
  std::string file;
};
std::unique_ptr<Bare> g_bare;

// The layer is read back from a result the program made: the pixels where the
// result differs from the photo, in their bounding box.
bool MakeBare(Bare& b) {
  if (!b.photo.Load(g_scene->portrait.toStdString(), CXIMAGE_TYPE_JPG)) return false;
  const QString program = g_scene->programs.at(g_some);
  CxImage result;
  if (!result.Load((ResultFolder(program) + u'/' + Results(program).first()).toStdString(), CXIMAGE_TYPE_BMP))
    return false;
  const long w = long(b.photo.GetWidth()), h = long(b.photo.GetHeight());
  long x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (long y = 0; y < h; ++y) {
    const BYTE* p = b.photo.GetBits(DWORD(y));
    const BYTE* r = result.GetBits(DWORD(y));
    for (long x = 0; x < w; ++x)
      if (std::memcmp(p + 3 * x, r + 3 * x, 3) != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, h - 1 - y), y1 = std::max(y1, h - 1 - y);
      }
  }
  if (x1 < x0 || y1 < y0) return false;
  b.left = int(x0);
  b.top = int(y0);
  const DWORD lw = DWORD(x1 - x0 + 1), lh = DWORD(y1 - y0 + 1);
  if (!b.layer.Create(lw, lh, 24) || !b.layer.AlphaCreate()) return false;
  for (DWORD y = 0; y < lh; ++y) {
    const DWORD row = DWORD(h - 1 - (y0 + long(y)));
    const BYTE* p = b.photo.GetBits(row) + 3 * x0;
    const BYTE* r = result.GetBits(row) + 3 * x0;
    std::memcpy(b.layer.GetBits(lh - 1 - y), r, size_t(lw) * 3);
    for (DWORD x = 0; x < lw; ++x)
      b.layer.AlphaSet(long(x), long(lh - 1 - y), std::memcmp(p + 3 * x, r + 3 * x, 3) != 0 ? 255 : 0);
  }
  b.small = layers::ToPremultiplied(b.layer).scaled(int(lw / 3), int(lh / 3), Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation);
  b.file = g_scene->Work() + "/bare.bmp";
  return true;
}

// A 24-bit BMP file of the picture: headers, then the rows bottom first;
// with `sync`, the file's data is on the disk before it is closed.
bool WriteBareBmp(const CxImage& picture, const std::string& path, bool sync) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const DWORD w = picture.GetWidth(), h = picture.GetHeight(), row = picture.GetEffWidth();
  BYTE head[54] = {'B', 'M'};
  const auto put = [&head](int at, DWORD v) {
    for (int i = 0; i < 4; ++i) head[at + i] = BYTE(v >> (8 * i));
  };
  put(2, 54 + row * h);
  put(10, 54);
  put(14, 40);
  put(18, w);
  put(22, h);
  head[26] = 1;
  head[28] = 24;
  put(34, row * h);
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  for (DWORD y = 0; y < h && ok; ++y) ok = std::fwrite(picture.GetBits(y), 1, row, f) == row;
  if (sync) ok = ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  return std::fclose(f) == 0 && ok;
}

// The bare steps; with argument 1 the file is synced as well, as a save that
// must survive a power cut needs (for reference: the goal is against the
// steps without).
void BM_BareAddSteps(benchmark::State& state) {
  Bare& b = *g_bare;
  const bool sync = state.range(0) != 0;
  for (auto _ : state) {
    layers::BlendOver(b.photo, b.layer, b.left, b.top);
    if (!WriteBareBmp(b.photo, b.file, sync)) {
      state.SkipWithError("the bare write failed");
      break;
    }
    state.PauseTiming();
    std::remove(b.file.c_str());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareAddSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// For reference: the hairstyle picture scaled smoothly to its layer's size, as
// the program makes the layer of a library hairstyle at the photo's scale.
void BM_BareLayerScaling(benchmark::State& state) {
  Bare& b = *g_bare;
  for (auto _ : state)
    benchmark::DoNotOptimize(b.small.scaled(int(b.layer.GetWidth()), int(b.layer.GetHeight()),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
BENCHMARK(BM_BareLayerScaling)->Unit(benchmark::kMillisecond);

void PrintStart(int results) {
  const double answer = programmeasure::Median(g_answer[results]), quit = programmeasure::Median(g_quit[results]),
               peak = programmeasure::Median(g_peak[results]);
  if (answer < 0) return;
  std::printf("start with %d results: answers after %.0f ms, quits in %.0f ms, peak %.0f MB", results, answer, quit,
              peak);
  if (results == g_many) {
    std::printf(" (goals: answers within 1500 ms %s, quits within 1000 ms %s, peak under 300 MB %s)",
                answer <= 1500 ? "met" : "NOT MET", quit <= 1000 ? "met" : "NOT MET", peak < 300 ? "met" : "NOT MET");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  programmeasure::StartLauncher();  // before anything large is made
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (int i = 1; i < argc; ++i) {
    const char* key = "--benchmark_min_time=";
    if (std::strncmp(argv[i], key, std::strlen(key)) == 0 && std::atof(argv[i] + std::strlen(key)) < 0.01) {
      g_smoke = true;
      g_some = 2;
      g_many = 4;
    }
  }
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  g_scene = std::make_unique<Scene>();
  if (!MakeScene(*g_scene)) {
    std::fprintf(stderr, "the program could not make the results to measure\n");
    return 1;
  }
  g_bare = std::make_unique<Bare>();
  if (!MakeBare(*g_bare)) {
    std::fprintf(stderr, "the bare steps could not be set up\n");
    return 1;
  }
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int results : {0, g_some, g_many}) PrintStart(results);
  // Each run with the command against the run without it just before.
  std::vector<double> added;
  for (size_t i = 0; i < g_withAdd.size() && i < g_withoutAdd.size(); ++i) added.push_back(g_withAdd[i] - g_withoutAdd[i]);
  const double with = programmeasure::Median(g_withAdd), without = programmeasure::Median(g_withoutAdd);
  const auto bare = reporter.times.find("BM_BareAddSteps/0"), scaling = reporter.times.find("BM_BareLayerScaling"),
             synced = reporter.times.find("BM_BareAddSteps/1");
  if (with >= 0 && without >= 0 && bare != reporter.times.end() && bare->second > 0) {
    const double add = programmeasure::Median(added), bareMs = bare->second * 1000.0;
    std::printf("Add to hair style result from outside (the script's run with the command less the run without it "
                "before, median of %zu; medians %.0f and %.0f ms): %.0f ms / its bare steps %.0f ms: %.2f x (goal "
                "within 1.5 x) %s\n",
                added.size(), with, without, add, bareMs, add / bareMs, add / bareMs <= 1.5 ? "met" : "NOT MET");
    if (scaling != reporter.times.end())
      std::printf("  the same / the bare steps with the layer's smooth scaling (%.0f ms more): %.2f x (for reference)\n",
                  scaling->second * 1000.0, add / (bareMs + scaling->second * 1000.0));
    if (synced != reporter.times.end() && synced->second > 0)
      std::printf("  the same / the bare steps with the file synced to the disk (%.0f ms): %.2f x (for reference)\n",
                  synced->second * 1000.0, add / (synced->second * 1000.0));
  }
  g_bare.reset();
  g_scene.reset();
  benchmark::Shutdown();
  return 0;
}
