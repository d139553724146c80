// Speed of the paint tools on a 12-megapixel photo.
// - A brush stroke of 200 dabs of size 60, from the mouse events on the design
//   view's canvas to the repainted window, against the bare brush formula
//   stamping the same 200 dabs on the same pixels: the stroke's median time
//   per dab within 2x of the formula's (the mean, first dab included, is
//   printed beside it); at zoom 0.25 the longest frame of the stroke is
//   reported against 16 ms.
// - The flood fill of a 12-megapixel region against cv::floodFill on the same
//   pixels: within 2x.
#include "imagekit/CxImage.h"
#include "tests/BenchRatio.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/DesignHost.h"
#include "workspace/tools/PointTools.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;  // 12 megapixels
constexpr int kDabs = 200;
constexpr int kBrush = 60;

CxImage Photo() {
  CxImage img;
  img.Create(kWidth, kHeight, 24);
  for (DWORD y = 0; y < kHeight; ++y) {
    BYTE* row = img.GetBits(y);
    for (DWORD x = 0; x < kWidth; ++x) {
      row[3 * x] = BYTE(x * 3 + y);
      row[3 * x + 1] = BYTE(y * 5 + 40);
      row[3 * x + 2] = BYTE(x + y * 2 + 90);
    }
  }
  return img;
}

// The stroke's path in canvas pixels: a zigzag of kDabs points 3 pixels apart.
std::vector<QPoint> Path(QPoint from) {
  std::vector<QPoint> points;
  for (int i = 0; i < kDabs; ++i) points.emplace_back(from.x() + (i % 100) * 3, from.y() + (i / 100) * 40 + (i % 7));
  return points;
}

struct SetupBar : CDesignHost {
  TOOL_SETTINGS GetToolSettings() const override {
    TOOL_SETTINGS t;
    t.nBrushSize = kBrush;
    t.nStrength = 200;
    t.clrPaint = RGB(170, 60, 40);
    return t;
  }
};

// A shown design window on the photo at a zoom, in the brush mode.
struct Window {
  SetupBar bar;
  wstest::DesignTemplate design;
  CProcessDoc* doc = nullptr;
  CProcessView* view = nullptr;

  Window(const CxImage& photo, float zoom) {
    pel::setDesignHost(&bar);
    doc = design.NewWith(photo);
    view = dynamic_cast<CProcessView*>(doc->GetViews().front());
    doc->SetZoom(zoom);
    QWidget* top = view->window();
    top->resize(1100, 850);
    top->show();
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    doc->SetToolMode(TOOL_BRUSH);
    QApplication::processEvents();
  }
  ~Window() {
    design.tmpl.CloseAllDocuments(false);
    pel::setDesignHost(nullptr);
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* canvas = view->GetCanvas();
    QMouseEvent e(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &e);
  }
};

// Per-dab times of the last run, for the median and the longest frame.
struct DabTimes {
  std::vector<double> us;
  void Report(benchmark::State& state) {
    if (us.empty()) return;
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_us"] = sorted[sorted.size() / 2];
    state.counters["longest_ms"] = sorted.back() / 1000.0;
    // The first dab of a stroke also takes the photo's undo snapshot.
    sorted.erase(std::find(sorted.begin(), sorted.end(), us.front()));
    state.counters["longest_after_first_ms"] = sorted.empty() ? 0.0 : sorted.back() / 1000.0;
  }
};

DabTimes g_view[2], g_formula;

// Per-dab times are the thread's CPU time: on a shared, loaded machine wall
// time per dab mostly measures the other processes. (Google Benchmark's own
// real-time figures are printed as well.)
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
  }
};
double Since(double t) { return Clock::now() - t; }

// One stroke per iteration: press, moves, release, each event followed by the
// window's repaint of what it changed. Undone between iterations (untimed).
void BM_BrushStrokeThroughTheView(benchmark::State& state) {
  static const CxImage photo = Photo();
  const float zoom = state.range(0) == 0 ? 1.0f : 0.25f;
  Window w(photo, zoom);
  const std::vector<QPoint> path = Path(QPoint(100, 100));
  DabTimes& times = g_view[state.range(0)];
  for (auto _ : state) {
    times.us.clear();
    for (int i = 0; i < kDabs; ++i) {
      const double t = Clock::now();
      w.Send(i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, path[size_t(i)], Qt::LeftButton);
      QApplication::processEvents();  // the repaint
      times.us.push_back(Since(t));
    }
    w.Send(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
    state.PauseTiming();
    w.doc->OnEditUndo();  // one snapshot kept, not twenty
    QApplication::processEvents();
    state.ResumeTiming();
  }
  times.Report(state);
}
BENCHMARK(BM_BrushStrokeThroughTheView)->Arg(0)->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare formula: the same 200 stamps on the same photo (at zoom 1 canvas
// pixels are picture pixels).
void BM_BrushFormula(benchmark::State& state) {
  static CxImage photo = Photo();
  const std::vector<QPoint> path = Path(QPoint(100, 100));
  for (auto _ : state) {
    g_formula.us.clear();
    for (const QPoint& p : path) {
      const double t = Clock::now();
      pointedit::StampSoftBrush(photo, p.x(), p.y(), kBrush, 200, RGB(170, 60, 40));
      g_formula.us.push_back(Since(t));
    }
  }
  g_formula.Report(state);
}
BENCHMARK(BM_BrushFormula)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- fill

struct FillScene {
  CxImage ours;
  cv::Mat theirs;
  FillScene() {
    ours.Create(kWidth, kHeight, 24);
    for (DWORD y = 0; y < kHeight; ++y) std::memset(ours.GetBits(y), 0x80, size_t(kWidth) * 3);
    theirs = cv::Mat(int(kHeight), int(kWidth), CV_8UC3, cv::Scalar(0x80, 0x80, 0x80));
  }
};
FillScene& Fill() {
  static FillScene scene;
  return scene;
}

void BM_FillArea(benchmark::State& state) {
  FillScene& s = Fill();
  int i = 0;
  for (auto _ : state) {
    const COLORREF c = (i++ & 1) ? RGB(0x80, 0x80, 0x80) : RGB(10, 200, 30);
    benchmark::DoNotOptimize(pointedit::FillArea(s.ours, kWidth / 2, kHeight / 2, c));
  }
}
BENCHMARK(BM_FillArea)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvFloodFill(benchmark::State& state) {
  FillScene& s = Fill();
  int i = 0;
  for (auto _ : state) {
    const cv::Scalar c = (i++ & 1) ? cv::Scalar(0x80, 0x80, 0x80) : cv::Scalar(30, 200, 10);
    benchmark::DoNotOptimize(cv::floodFill(s.theirs, cv::Point(int(kWidth / 2), int(kHeight / 2)), c, nullptr,
                                           cv::Scalar(), cv::Scalar(), 4 | cv::FLOODFILL_FIXED_RANGE));
  }
}
BENCHMARK(BM_CvFloodFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintMedianRatio(const char* what, const DabTimes& a, const DabTimes& b, double goal) {
  if (a.us.empty() || b.us.empty()) return;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ratio = median(a.us) / median(b.us);
  std::printf("%s: %.2f x (goal within %g x) %s\n", what, ratio, goal, ratio <= goal ? "met" : "NOT MET");
}

// The mean, the first dab's undo snapshot included: printed beside the median,
// which the goal is on.
void PrintMeanRatio(const char* what, const DabTimes& a, const DabTimes& b) {
  if (a.us.empty() || b.us.empty()) return;
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / double(v.size());
  };
  std::printf("%s (first dab included): %.2f x\n", what, mean(a.us) / mean(b.us));
}

void PrintLongest(const char* what, const DabTimes& t, double goalMs) {
  if (t.us.empty()) return;
  const double longest = *std::max_element(t.us.begin(), t.us.end()) / 1000.0;
  std::printf("%s: %.2f ms (goal %g ms) %s\n", what, longest, goalMs, longest <= goalMs ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintMeanRatio("brush stroke at zoom 1, view / bare formula, mean CPU time per dab", g_view[0], g_formula);
  PrintMedianRatio("brush stroke at zoom 1, view / bare formula, median CPU time per dab", g_view[0], g_formula, 2);
  PrintMedianRatio("brush stroke at zoom 0.25, view / bare formula, median CPU time per dab", g_view[1], g_formula, 2);
  PrintLongest("brush stroke at zoom 0.25, longest frame (CPU time, last stroke)", g_view[1], 16);
  benchratio::PrintRatio(reporter, "flood fill of 12 megapixels / cv::floodFill", "BM_FillArea/real_time",
                         "BM_CvFloodFill/real_time", 2);
  benchmark::Shutdown();
  return 0;
}
