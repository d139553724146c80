// The image commands' kit operations on a 12-megapixel 24-bit photo, each
// beside the nearest bare OpenCV call on the same buffer (for Colorize a bare
// per-pixel loop), and each again with a selection covering half the photo.
// Printed at the end: kit / bare (goal 1.5) and half selection / whole (goal 1.2),
// on processor time with one thread (BENCH_THREADS=n for n threads).
// The smoke run (min time below 0.01 s) uses about a megapixel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <opencv2/imgproc.hpp>

#include "imagekit/CxImage.h"
#include "tests/imagekit/BenchPhoto.h"

namespace {

int g_width = 4000, g_height = 3000;

const CxImage& Photo(bool halfSelection) {
  static const CxImage whole = benchphoto::Make(g_width, g_height);
  static const CxImage half = [] {
    CxImage p(whole);
    p.SelectionCreate();
    p.SelectionAddRect(RECT{0, 0, LONG(g_width / 2), LONG(g_height)});
    return p;
  }();
  return halfSelection ? half : whole;
}

cv::Mat Wrap(const CxImage& p) {
  return cv::Mat(int(p.GetHeight()), int(p.GetWidth()), CV_8UC3, const_cast<BYTE*>(p.GetBits()), p.GetEffWidth());
}

const long kBlur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const long kGauss5[25] = {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0};

using KitOp = std::function<void(CxImage&)>;
const std::map<std::string, KitOp>& KitOps() {
  static const std::map<std::string, KitOp> ops = {
      {"Blur", [](CxImage& p) { p.Filter(kBlur, 3, 9, 0); }},
      {"Gaussian5", [](CxImage& p) { p.Filter(kGauss5, 5, 52, 0); }},
      {"Median3", [](CxImage& p) { p.Median(3); }},
      {"Erode", [](CxImage& p) { p.Erode(2); }},
      {"Rotate17", [](CxImage& p) { p.Rotate2(17.0f, nullptr, IM_BILINEAR, OM_BACKGROUND, nullptr, true, false); }},
      {"ResampleHalf", [](CxImage& p) { p.Resample2(g_width / 2, g_height / 2, IM_BICUBIC, OM_REPEAT, nullptr, false); }},
      {"Gamma", [](CxImage& p) { p.Gamma(1.23f); }},
      {"Light", [](CxImage& p) { p.Light(20, 0); }},
      {"Colorize", [](CxImage& p) { p.Colorize(12, 50, 0.5f); }},
  };
  return ops;
}

// The kit command on a fresh copy of the photo each time (copying is not timed).
void BM_Kit(benchmark::State& state, const std::string& name, bool halfSelection) {
  const KitOp& op = KitOps().at(name);
  CxImage p;
  for (auto _ : state) {
    state.PauseTiming();
    p = Photo(halfSelection);  // the previous picture is freed here, untimed
    state.ResumeTiming();
    op(p);
    benchmark::DoNotOptimize(p.GetBits());
  }
}

cv::Mat Lut(double gamma, long brightness) {
  cv::Mat t(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) {
    const double v = gamma > 0 ? 255.0 * std::pow(i / 255.0, 1.0 / gamma) : i + double(brightness);
    t.at<BYTE>(i) = cv::saturate_cast<BYTE>(std::floor(v + 0.5));
  }
  return t;
}

// The nearest bare call, into a new output as the kit makes one.
void BM_Bare(benchmark::State& state, const std::string& name) {
  const cv::Mat src = Wrap(Photo(false));
  const cv::Mat blur = cv::Mat::ones(3, 3, CV_32F) / 9.0f;
  const cv::Mat square = cv::Mat::ones(2, 2, CV_8U);
  const cv::Mat gamma = Lut(1.23, 0), light = Lut(0, 20);
  cv::Mat work;  // for the look-up tables, which work in place as the kit does
  for (auto _ : state) {
    cv::Mat dst;
    if (name == "Gamma" || name == "Light") {
      state.PauseTiming();
      src.copyTo(work);
      state.ResumeTiming();
    }
    if (name == "Blur") {
      cv::filter2D(src, dst, -1, blur, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    } else if (name == "Gaussian5") {
      cv::GaussianBlur(src, dst, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
    } else if (name == "Gaussian5Kernel") {
      // The command's own 5 x 5 kernel, which is not separable.
      cv::Mat k(5, 5, CV_32F);
      for (int i = 0; i < 25; ++i) k.at<float>(i / 5, i % 5) = float(kGauss5[i]) / 52.0f;
      cv::filter2D(src, dst, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    } else if (name == "Median3") {
      cv::medianBlur(src, dst, 3);
    } else if (name == "Erode") {
      cv::erode(src, dst, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    } else if (name == "Rotate17") {
      const double a = 17.0 * CV_PI / 180.0;
      const int nw = int(g_width * std::cos(a) + g_height * std::sin(a) + 0.5);
      const int nh = int(g_width * std::sin(a) + g_height * std::cos(a) + 0.5);
      cv::Mat m = cv::getRotationMatrix2D(cv::Point2f((g_width - 1) / 2.0f, (g_height - 1) / 2.0f), 17.0, 1.0);
      m.at<double>(0, 2) += (nw - g_width) / 2.0;
      m.at<double>(1, 2) += (nh - g_height) / 2.0;
      cv::warpAffine(src, dst, m, cv::Size(nw, nh), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    } else if (name == "ResampleHalf") {
      cv::resize(src, dst, cv::Size(g_width / 2, g_height / 2), 0, 0, cv::INTER_CUBIC);
    } else if (name == "Gamma" || name == "Light") {
      cv::Mat flat = work.reshape(1);
      cv::LUT(flat, name == "Gamma" ? gamma : light, flat);
      dst = work;
    } else if (name == "Colorize") {
      // A plain loop with the same colour formulas.
      dst.create(src.size(), src.type());
      for (int y = 0; y < src.rows; ++y) {
        const BYTE* s = src.ptr<BYTE>(y);
        BYTE* d = dst.ptr<BYTE>(y);
        for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
          RGBQUAD hsl = CxImage::RGBtoHSL(RGBQUAD{s[0], s[1], s[2], 0});
          hsl.rgbRed = 12;
          hsl.rgbGreen = 50;
          const RGBQUAD n = CxImage::HSLtoRGB(hsl);
          d[0] = BYTE((n.rgbBlue * 128 + s[0] * 128) >> 8);
          d[1] = BYTE((n.rgbGreen * 128 + s[1] * 128) >> 8);
          d[2] = BYTE((n.rgbRed * 128 + s[2] * 128) >> 8);
        }
      }
    }
    benchmark::DoNotOptimize(dst.data);
  }
}

// Keeps each benchmark's processor time per iteration: with one thread it is
// the work done, which a loaded machine does not inflate as it does the wall time.
class CpuTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.benchmark_name()] = run.cpu_accumulated_time / double(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

const char* const kNames[] = {"Blur",         "Gaussian5", "Median3", "Erode",   "Rotate17",
                              "ResampleHalf", "Gamma",     "Light",   "Colorize"};

}  // namespace

int main(int argc, char** argv) {
  benchphoto::SizeFromArgs(argc, argv, g_width, g_height);
  // One thread on both sides: the machine is shared, and a loaded machine
  // delays the parallel bare calls far more than the work they do.
  if (!std::getenv("BENCH_THREADS")) cv::setNumThreads(1);
  else cv::setNumThreads(std::atoi(std::getenv("BENCH_THREADS")));
  benchmark::RegisterBenchmark("Bare/Gaussian5Kernel", [](benchmark::State& s) { BM_Bare(s, "Gaussian5Kernel"); })
      ->Unit(benchmark::kMillisecond);
  for (const char* n : kNames) {
    const std::string name = n;
    benchmark::RegisterBenchmark(("Bare/" + name).c_str(), [name](benchmark::State& s) { BM_Bare(s, name); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Kit/" + name).c_str(), [name](benchmark::State& s) { BM_Kit(s, name, false); })
        ->Unit(benchmark::kMillisecond);
    // Rotate and Resample are geometric: they act on the whole picture anyway.
    if (name != "Rotate17" && name != "ResampleHalf")
      benchmark::RegisterBenchmark(("KitHalfSelection/" + name).c_str(),
                                   [name](benchmark::State& s) { BM_Kit(s, name, true); })
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Photo(true);  // fixtures outside the timings
  CpuTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nOn %d x %d, 24 bits, %d thread(s); ratios of processor time\n", g_width, g_height,
              cv::getNumThreads());
  const auto ratio = [&](const std::string& a, const std::string& b, double goal) {
    const auto ia = reporter.times.find(a), ib = reporter.times.find(b);
    if (ia == reporter.times.end() || ib == reporter.times.end() || ib->second <= 0) return;
    const double r = ia->second / ib->second;
    std::printf("  %-28s / %-28s = %5.2f  (goal %.1f) %s\n", a.c_str(), b.c_str(), r, goal,
                r <= goal ? "met" : "NOT MET");
  };
  for (const char* n : kNames) ratio(std::string("Kit/") + n, std::string("Bare/") + n, 1.5);
  ratio("Kit/Gaussian5", "Bare/Gaussian5Kernel", 1.5);
  for (const char* n : kNames) ratio(std::string("KitHalfSelection/") + n, std::string("Kit/") + n, 1.2);
  benchmark::Shutdown();
  return 0;
}
