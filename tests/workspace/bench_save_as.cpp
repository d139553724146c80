// Save As of an opened 12-megapixel JPEG as the program runs it: the file is
// opened in a design window (as File > Open does), then the document's Save As
// runs with the file dialog answering a new .jpg name (the composition
// rendered, the photo's save options, the kit's save through a temporary file
// in the folder). Against it: libjpeg-turbo alone encoding the same pixels at
// quality 90 into a file. Save As is also timed as a user waits for it, from
// fresh processes of the built program: a script that opens the photo and
// saves it as a new JPEG file, less the same script without the save (the
// program inherits this process's core: run pinned, taskset -c N). The ratios
// are printed after the runs. The short smoke run (min time below 0.01 s)
// uses a smaller photo.
#include "tests/BenchRatio.h"
#include "tests/ProgramMeasure.h"
#include "tests/imagekit/BareJpeg.h"
#include "tests/imagekit/BenchPhoto.h"
#include "tests/workspace/DesignOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int g_width = 4000, g_height = 3000;

// The photo file (quality 90, as a camera would), opened in a design window
// once, outside the timings; the dialog's prompts answered by script.
struct Scene {
  QTemporaryDir dir;
  pel::ScriptedPrompts prompts;
  wstest::Opener opener;
  CProcessDoc* doc = nullptr;
  QString savedPath;
  std::string barePath;

  Scene() {
    if (!dir.isValid()) std::abort();
    pel::setPrompts(&prompts);
    CxImage photo = benchphoto::Make(g_width, g_height);
    photo.SetJpegQuality(90);
    const QString photoPath = dir.filePath(QStringLiteral("photo.jpg"));
    if (!photo.Save(photoPath.toStdString(), CXIMAGE_TYPE_JPG)) std::abort();
    doc = opener.Open(photoPath);
    if (!doc) std::abort();
    savedPath = dir.filePath(QStringLiteral("saved.jpg"));
    barePath = dir.filePath(QStringLiteral("bare.jpg")).toStdString();
  }
};

// Made in main, and gone before the application is.
std::unique_ptr<Scene> g_scene;
Scene& TheScene() { return *g_scene; }

// File > Save As: the dialog answers a name that does not exist yet.
bool SaveAsInProgram(Scene& s) {
  s.prompts.clear();
  s.prompts.push(pel::PromptAnswer{pel::IDOK, s.savedPath.toStdString()});
  if (!s.doc->DoSave(QString(), true)) return false;
  // Only the file dialog was shown: no message box took part in the timing.
  const auto records = s.prompts.records();
  return records.size() == 1 && records.front().kind == "save";
}

// libjpeg-turbo alone: the photo's rows, quality 90, straight into a file.
bool BareEncodeToFile(const CxImage& photo, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = photo.GetWidth();
  cinfo.image_height = photo.GetHeight();
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<BYTE*>(photo.GetBits(photo.GetHeight() - 1 - cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

void BM_SaveAsInProgram(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    if (!SaveAsInProgram(s)) {
      state.SkipWithError("the save failed or asked something");
      break;
    }
    state.PauseTiming();
    QFile::remove(s.savedPath);  // every Save As writes a new file
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveAsInProgram)->Unit(benchmark::kMillisecond);

void BM_BareJpegEncodeToFile(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    if (!BareEncodeToFile(*s.doc->GetImage(), s.barePath)) {
      state.SkipWithError("the bare encode failed");
      break;
    }
    state.PauseTiming();
    std::remove(s.barePath.c_str());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareJpegEncodeToFile)->Unit(benchmark::kMillisecond);

// ---- Save As from a fresh process of the program, as a user waits for it

std::vector<double> g_withSave, g_withoutSave;

#ifdef PELMONT_EXE
// One run of the script that opens the photo, with or without Save As.
bool RunSaveScript(Scene& s, bool save, std::vector<double>& times) {
  const std::string program = s.dir.filePath(QStringLiteral("program")).toStdString();
  const std::string photo = s.dir.filePath(QStringLiteral("photo.jpg")).toStdString();
  const std::string out = s.dir.filePath(QStringLiteral("program-saved.jpg")).toStdString();
  const programmeasure::Run run =
      programmeasure::RunScript(PELMONT_EXE, s.dir.path().toStdString(), program,
                                s.dir.filePath(QStringLiteral("settings")).toStdString(),
                                "open " + photo + "\n" + (save ? "saveas " + out + "\n" : std::string()) + "quit\n");
  const bool saved = QFile::exists(QString::fromStdString(out));
  QFile::remove(QString::fromStdString(out));
  if (!run.ok || saved != save) return false;
  times.push_back(run.endMs);
  return true;
}

// Each iteration runs the script without the save, then with it; the
// iteration's time is the run with it.
void BM_SaveAsFreshProgram(benchmark::State& state) {
  Scene& s = TheScene();
  const QString program = s.dir.filePath(QStringLiteral("program"));
  QImage model(64, 80, QImage::Format_RGB32);
  model.fill(QColor(200, 160, 140));
  if (!QDir().mkpath(program + QStringLiteral("/demo")) || !model.save(program + QStringLiteral("/demo/Model1.jpg"))) {
    state.SkipWithError("no program folder");
    return;
  }
  for (auto _ : state) {
    if (!RunSaveScript(s, false, g_withoutSave) || !RunSaveScript(s, true, g_withSave)) {
      state.SkipWithError("the program failed or saved nothing");
      break;
    }
    state.SetIterationTime(g_withSave.back() / 1000.0);
  }
}
BENCHMARK(BM_SaveAsFreshProgram)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  programmeasure::StartLauncher();  // before anything large is made
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchphoto::SizeFromArgs(argc, argv, g_width, g_height);
  benchmark::Initialize(&argc, argv);
  g_scene = std::make_unique<Scene>();  // the opened photo, outside the timings
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "Save As JPEG as the program runs it / bare libjpeg-turbo encode into a file",
                         "BM_SaveAsInProgram", "BM_BareJpegEncodeToFile", 1.5);
  const auto bare = reporter.times.find("BM_BareJpegEncodeToFile");
  std::vector<double> saves;
  for (size_t i = 0; i < g_withSave.size() && i < g_withoutSave.size(); ++i) saves.push_back(g_withSave[i] - g_withoutSave[i]);
  if (!saves.empty() && bare != reporter.times.end() && bare->second > 0) {
    const double save = programmeasure::Median(saves), bareMs = bare->second * 1000.0;
    std::printf("Save As JPEG from a fresh process (the script's run with the save less the run without it before, "
                "median of %zu): %.0f ms / bare libjpeg-turbo encode into a file %.0f ms: %.2f x (goal within 1.5 x) "
                "%s\n",
                saves.size(), save, bareMs, save / bareMs, save / bareMs <= 1.5 ? "met" : "NOT MET");
  }
  g_scene->opener.design.tmpl.CloseAllDocuments(false);
  g_scene.reset();
  pel::setPrompts(nullptr);
  benchmark::Shutdown();
  return 0;
}
