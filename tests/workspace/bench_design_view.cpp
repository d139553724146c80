// Speed of the design view's painting of a 12-megapixel photo with a hair
// layer, drawn by the view itself, against QPainter drawing the same photo
// already scaled to the frame (the floor for showing the photo at all):
// - a frame where nothing changed (an expose, a scroll back), at zoom 0.25;
// - a frame of a drag: the selected hair layer one pixel further each frame;
// - a drag at zoom 1 in a window of 1280 x 800, from the mouse event to the
//   painted visible part, with its longest frame.
// The ratios are printed after the runs.
#include "tests/BenchRatio.h"
#include "tests/workspace_layers/BenchPictures.h"
#include "workspace/layers/CDiagramImage.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "tavolin/CChartEditor.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;  // 12 megapixels
constexpr float kZoom = 0.25f;

// A design window on the photo at `zoom`, with a hair layer of the photo's
// full size (the worst case) or of a quarter of it (a usual one), or none.
struct Window {
  wstest::DesignTemplate design;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
  QImage frame;
  QRect clip;  // what a paint event of the shown window exposes; empty: the whole canvas

  Window(const CxImage& photo, DWORD hairW, DWORD hairH, float zoom = kZoom, bool shown = false) {
    doc = design.NewWith(photo);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    if (shown) {
      view->GetParentFrame()->show();
      view->GetParentFrame()->resize(1280, 800);
    }
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    if (hairW) {
      CxImage hair = benchpictures::Hair(hairW, hairH);
      view->SetHairImage(&hair);
      const QRectF at((kWidth - hairW) / 2.0, (kHeight - hairH) / 2.0, hairW, hairH);
      view->GetHairLayer()->SetRect(at);
    }
    QCoreApplication::processEvents();
    if (shown) {
      view->GetParentFrame()->resize(1280, 800);
      QCoreApplication::processEvents();
      clip = view->GetVisibleCanvasRect();
    }
    frame = QImage(view->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
    Paint();  // the first frame scales what it keeps
  }
  ~Window() { design.tmpl.CloseAllDocuments(false); }

  void Paint() {
    QPainter painter(&frame);
    if (!clip.isEmpty()) painter.setClipRect(clip);
    view->DrawPhoto(painter);
  }
  // The hair layer selected, as a click on it leaves it.
  void SelectHair() {
    CChartEditor& editor = view->GetEditor();
    for (int i = 0; i < editor.GetObjectCount(); ++i)
      if (editor.GetObjectA(i) == view->GetHairLayer()) editor.SelectObject(editor.GetObjectA(i)->GetId());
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
      if (kind == 3) w = std::make_unique<Window>(photo, kWidth, kHeight, 1.0f, true);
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

// Nothing changed since the last frame.
void BM_ViewFrame(benchmark::State& state) {
  Window& w = TheScene().Get(int(state.range(0)));
  w.view->GetEditor().UnselectAll();
  for (auto _ : state) w.Paint();
}
// 0: the photo alone; 1: with a full-size hair layer; 2: with a quarter-size one.
BENCHMARK(BM_ViewFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The selected hair layer one pixel further at each frame.
void BM_ViewFrameDrag(benchmark::State& state) {
  Window& w = TheScene().Get(int(state.range(0)));
  w.SelectHair();
  CDiagramImage* hair = w.view->GetHairLayer();
  const QRectF home = hair->GetRect();
  int step = 0;
  for (auto _ : state) {
    hair->SetRect(home.translated((++step & 1) ? 4 : 0, 0));
    w.Paint();
  }
  hair->SetRect(home);
  w.view->GetEditor().UnselectAll();
}
BENCHMARK(BM_ViewFrameDrag)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A drag of the full-size hair layer at zoom 1 through the mouse: press on
// it, 60 moves each followed by the painted visible part, release. Counts
// the longest frame (the first move takes the undo step).
double g_longestDragFrameMs = 0;
void BM_DragAtZoom1(benchmark::State& state) {
  Window& w = TheScene().Get(3);
  QWidget* canvas = w.view->GetCanvas();
  w.doc->SetToolMode(TOOL_MOVE);
  const QPoint grab = w.clip.center();
  double longest = 0;
  int moves = 0;
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, grab, canvas->mapToGlobal(QPointF(grab)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    w.view->CanvasMousePress(&press);
    w.Paint();
    for (int i = 1; i <= 60; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const QPointF at(grab.x() + (i % 20), grab.y() + (i % 7));
      QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      w.view->CanvasMouseMove(&move);
      w.Paint();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      ++moves;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, grab, canvas->mapToGlobal(QPointF(grab)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    w.view->CanvasMouseRelease(&release);
    w.Paint();
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["frames"] = moves;
  g_longestDragFrameMs = std::max(g_longestDragFrameMs, longest);
}
BENCHMARK(BM_DragAtZoom1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* floor = "BM_QtPrescaledPhoto";
  benchratio::PrintRatio(reporter, "design view frame, photo alone, nothing changed / QPainter drawing the pre-scaled photo",
                         "BM_ViewFrame/0", floor, 1.2);
  benchratio::PrintRatio(reporter,
                         "design view frame with a full-size hair layer, nothing changed / QPainter drawing the "
                         "pre-scaled photo",
                         "BM_ViewFrame/1", floor, 1.2);
  benchratio::PrintRatio(reporter,
                         "design view frame with a quarter-size hair layer, nothing changed / QPainter drawing the "
                         "pre-scaled photo",
                         "BM_ViewFrame/2", floor, 1.2);
  benchratio::PrintRatio(reporter,
                         "design view frame with a full-size hair layer dragged / QPainter drawing the pre-scaled photo",
                         "BM_ViewFrameDrag/1", floor, 2);
  benchratio::PrintRatio(reporter,
                         "design view frame with a quarter-size hair layer dragged / QPainter drawing the pre-scaled "
                         "photo",
                         "BM_ViewFrameDrag/2", floor, 2);
  if (g_longestDragFrameMs > 0)  // the drag ran (its name carries its iteration count)
    std::printf("longest frame of a drag of the full-size hair layer at zoom 1: %.1f ms (goal within 16 ms) %s\n",
                g_longestDragFrameMs, g_longestDragFrameMs <= 16 ? "met" : "NOT MET");
  TheScene().windows.clear();
  benchmark::Shutdown();
  return 0;
}
