// Save As of an opened 12-megapixel JPEG as the design document runs it (the
// view renders the composition into a fresh picture, the photo's save options
// go with it, the kit saves it as JPEG through a temporary file in the folder)
// against libjpeg-turbo alone encoding the same pixels at the same quality
// into a file. The ratio is printed after the runs.
#include "tests/BenchRatio.h"
#include "tests/imagekit/BareJpeg.h"
#include "tests/imagekit/BenchPhoto.h"
#include "tavolin/CChartEditor.h"
#include "workspace/layers/LayerComposition.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_width = 4000, g_height = 3000;

struct Scene {
  QTemporaryDir dir;
  CxImage photo;  // as File > Open leaves it
  CChartEditor editor;  // the design view's, without layers
  std::string programPath, barePath;

  Scene() {
    std::vector<BYTE> file;
    if (!benchphoto::Make(g_width, g_height).Encode(file, CXIMAGE_TYPE_JPG) ||
        !photo.Decode(file.data(), file.size(), CXIMAGE_TYPE_JPG) || !dir.isValid())
      std::abort();
    programPath = (dir.path() + "/saved.jpg").toStdString();
    barePath = (dir.path() + "/bare.jpg").toStdString();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// What CProcessDoc::OnSaveDocument does for a JPEG: the view's rendering into
// a fresh picture, the photo's save options, then the kit's save.
bool SaveAsTheProgramDoes(const Scene& s) {
  CxImage rendered;
  if (!layers::RenderComposition(&s.photo, s.editor, rendered)) return false;
  rendered.SetJpegQuality(s.photo.GetJpegQuality());
  rendered.SetXDPI(s.photo.GetXDPI());
  rendered.SetYDPI(s.photo.GetYDPI());
  rendered.SetCodecOption(s.photo.GetCodecOption(CXIMAGE_TYPE_JPG), CXIMAGE_TYPE_JPG);
  return rendered.Save(s.programPath, CXIMAGE_TYPE_JPG);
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

void BM_SaveAsJpeg(benchmark::State& state) {
  const Scene& s = TheScene();
  for (auto _ : state)
    if (!SaveAsTheProgramDoes(s)) {
      state.SkipWithError("the save failed");
      break;
    }
}
BENCHMARK(BM_SaveAsJpeg)->Unit(benchmark::kMillisecond);

void BM_BareJpegEncodeToFile(benchmark::State& state) {
  const Scene& s = TheScene();
  for (auto _ : state)
    if (!BareEncodeToFile(s.photo, s.barePath)) {
      state.SkipWithError("the bare encode failed");
      break;
    }
}
BENCHMARK(BM_BareJpegEncodeToFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchphoto::SizeFromArgs(argc, argv, g_width, g_height);
  benchmark::Initialize(&argc, argv);
  TheScene();  // the opened photo, outside the timings
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "Save As JPEG as the program runs it / bare libjpeg-turbo encode into a file",
                         "BM_SaveAsJpeg", "BM_BareJpegEncodeToFile", 1.5);
  benchmark::Shutdown();
  return 0;
}
