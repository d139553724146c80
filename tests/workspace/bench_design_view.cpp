// Speed of the design view's painting: one frame of a 12-megapixel photo at
// zoom 0.25 with a hair layer, drawn by the view itself, against QPainter
// drawing the same photo already scaled to the frame (the floor for showing
// the photo at all). The ratios are printed after the runs.
#include "tests/BenchRatio.h"
#include "tests/workspace_layers/BenchPictures.h"
#include "workspace/layers/CDiagramImage.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;  // 12 megapixels
constexpr float kZoom = 0.25f;

// A design window on the photo at kZoom, with a hair layer of the photo's
// full size (the worst case) or of a quarter of it (a usual one), or none.
struct Window {
  wstest::DesignTemplate design;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
  QImage frame;

  Window(const CxImage& photo, DWORD hairW, DWORD hairH) {
    doc = design.NewWith(photo);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    doc->SetZoom(kZoom);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    if (hairW) {
      CxImage hair = benchpictures::Hair(hairW, hairH);
      view->SetHairImage(&hair);
      const QRectF at((kWidth - hairW) / 2.0, (kHeight - hairH) / 2.0, hairW, hairH);
      view->GetHairLayer()->SetRect(at);
    }
    frame = QImage(view->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
    Paint();  // the first frame scales what it keeps
  }
  ~Window() { design.tmpl.CloseAllDocuments(false); }

  void Paint() {
    QPainter painter(&frame);
    view->DrawPhoto(painter);
  }
};

struct Scene {
  CxImage photo = benchpictures::Photo(kWidth, kHeight);
  QImage scaledPhoto;
  QImage frame;
  std::map<int, std::unique_ptr<Window>> windows;

  Scene() {
    const QSize size(int(kWidth * kZoom), int(kHeight * kZoom));
    scaledPhoto = QImage(size, QImage::Format_RGB32);
    scaledPhoto.fill(0xFF406080);
    frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  Window& Get(int kind) {
    auto& w = windows[kind];
    if (!w) {
      if (kind == 0) w = std::make_unique<Window>(photo, 0, 0);
      if (kind == 1) w = std::make_unique<Window>(photo, kWidth, kHeight);
      if (kind == 2) w = std::make_unique<Window>(photo, kWidth / 2, kHeight / 2);
    }
    return *w;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_QtPrescaledPhoto(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    QPainter painter(&s.frame);
    painter.drawImage(QPoint(0, 0), s.scaledPhoto);
  }
}
BENCHMARK(BM_QtPrescaledPhoto)->Unit(benchmark::kMicrosecond);

void BM_ViewFrame(benchmark::State& state) {
  Window& w = TheScene().Get(int(state.range(0)));
  for (auto _ : state) w.Paint();
}
// 0: the photo alone; 1: with a full-size hair layer; 2: with a quarter-size one.
BENCHMARK(BM_ViewFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* floor = "BM_QtPrescaledPhoto";
  benchratio::PrintRatio(reporter, "design view frame, photo alone / QPainter drawing the pre-scaled photo", "BM_ViewFrame/0",
             floor, 2);
  benchratio::PrintRatio(reporter, "design view frame with a full-size hair layer / QPainter drawing the pre-scaled photo",
             "BM_ViewFrame/1", floor, 2);
  benchratio::PrintRatio(reporter, "design view frame with a quarter-size hair layer / QPainter drawing the pre-scaled photo",
             "BM_ViewFrame/2", floor, 2);
  TheScene().windows.clear();
  benchmark::Shutdown();
  return 0;
}
