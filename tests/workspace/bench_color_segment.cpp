// Speed of the colour-range preview: a slider step in the colour-range
// dialog on a 12-megapixel photo, from the key event to the design view's
// repainted frame (segmentation and the view's drawing of what a window of
// 1280 x 800 shows, at zoom 0.25 and 1), against the bare per-pixel range
// test over the same photo buffer.
// Also counts the segmentations that a drag of 50 events queues.
#include "tests/BenchRatio.h"
#include "tests/workspace_layers/BenchPictures.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/dialogs/DlgColorSegment.h"
#include "workspace/charts/RangeSlider.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;  // 12 megapixels

struct Scene {
  CxImage photo = benchpictures::Photo(kWidth, kHeight);
  wstest::DesignTemplate design;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
  CDlgColorSegment* dialog = nullptr;
  QImage frame;
  QRect shown;  // what a paint event of the window exposes
  std::vector<BYTE> mask;

  explicit Scene(float zoom) {
    doc = design.NewWith(photo);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    view->GetParentFrame()->show();
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    dialog = doc->ShowColorSegmentDialog(1000, 1000);
    QCoreApplication::processEvents();  // the window first fits itself to the picture
    view->GetParentFrame()->resize(1280, 800);
    QCoreApplication::processEvents();
    shown = view->GetVisibleCanvasRect();
    frame = QImage(view->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
    mask.resize(size_t(kWidth) * kHeight);
    // The first move makes the preview's copy of the photo, once per dialog.
    Step(Qt::Key_Right);
  }
  void Step(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->GetSlider(0), &press);
    QCoreApplication::processEvents();  // the queued segmentation and the view's update
    Paint();
  }
  ~Scene() {
    if (dialog) dialog->reject();
    design.tmpl.CloseAllDocuments(false);
  }
  void Paint() {
    QPainter painter(&frame);
    painter.setClipRect(shown);
    view->DrawPhoto(painter);
  }
};

// Per zoom in percent, made at first use, gone before the application.
std::map<int, std::unique_ptr<Scene>> g_scenes;
Scene& TheScene(int zoomPercent = 25) {
  auto& scene = g_scenes[zoomPercent];
  if (!scene) scene = std::make_unique<Scene>(float(zoomPercent) / 100.0f);
  return *scene;
}

void BM_BareRangeTest(benchmark::State& state) {
  Scene& s = TheScene();
  const int low[3] = {40, 30, 20}, high[3] = {200, 180, 160};
  for (auto _ : state) {
    for (DWORD y = 0; y < kHeight; ++y) {
      const BYTE* p = s.photo.GetBits(y);
      BYTE* m = s.mask.data() + size_t(y) * kWidth;
      for (DWORD x = 0; x < kWidth; ++x, p += 3)
        m[x] = low[0] <= p[2] && p[2] <= high[0] && low[1] <= p[1] && p[1] <= high[1] && low[2] <= p[0] &&
                       p[0] <= high[2]
                   ? 255
                   : 0;
    }
    benchmark::DoNotOptimize(s.mask.data());
  }
}
BENCHMARK(BM_BareRangeTest)->Unit(benchmark::kMillisecond);

void BM_SliderStepToRepaintedPreview(benchmark::State& state) {
  Scene& s = TheScene(int(state.range(0)));
  bool right = false;
  for (auto _ : state) {
    s.Step(right ? Qt::Key_Right : Qt::Key_Left);
    right = !right;
  }
  state.counters["segmentations"] = double(s.dialog->GetSegmentationRuns());
}
// The view's zoom in percent: 25 shows the whole photo in about 1000 x 750
// pixels; 100 shows it at its own size (the preview is then the whole photo).
BENCHMARK(BM_SliderStepToRepaintedPreview)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

// A drag of the left thumb: 50 mouse moves within one turn of the event loop.
int SegmentationsOfADrag() {
  Scene& s = TheScene();
  CRangeSlider* slider = s.dialog->GetSlider(0);
  slider->Relayout();
  const QPoint grab = slider->GetLeftThumb().Centre();
  const int before = s.dialog->GetSegmentationRuns();
  QMouseEvent press(QEvent::MouseButtonPress, grab, slider->mapToGlobal(QPointF(grab)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &press);
  for (int i = 1; i <= 50; ++i) {
    const QPointF at(grab.x() - i, grab.y());
    QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab), slider->mapToGlobal(QPointF(grab)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &release);
  QCoreApplication::processEvents();
  return s.dialog->GetSegmentationRuns() - before;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter,
                         "colour-range slider step to repainted preview at zoom 0.25 / bare per-pixel range test, "
                         "12 megapixels",
                         "BM_SliderStepToRepaintedPreview/25", "BM_BareRangeTest", 1.5);
  benchratio::PrintRatio(reporter,
                         "colour-range slider step to repainted preview at zoom 1 / bare per-pixel range test, "
                         "12 megapixels",
                         "BM_SliderStepToRepaintedPreview/100", "BM_BareRangeTest", 1.5);
  const int runs = SegmentationsOfADrag();
  std::printf("segmentations queued by a drag of 50 events: %d (goal at most 1) %s\n", runs,
              runs <= 1 ? "met" : "NOT MET");
  g_scenes.clear();
  benchmark::Shutdown();
  return 0;
}
