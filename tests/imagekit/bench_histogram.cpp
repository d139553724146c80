// The histogram bar's counting: CxImage::Histogram (red, green, blue and grey
// counts) of a 12-megapixel 24-bit photo, beside cv::calcHist making the same
// four histograms of the same buffer (the three channels, and the grey
// picture from cv::cvtColor). One thread on both sides. Printed: kit / bare,
// goal within 1.5.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "imagekit/CxImage.h"
#include "tests/BenchRatio.h"
#include "tests/imagekit/BenchPhoto.h"

namespace {

int g_width = 4000, g_height = 3000;

const CxImage& Photo() {
  static const CxImage photo = benchphoto::Make(g_width, g_height);
  return photo;
}

void BM_Kit(benchmark::State& state) {
  const CxImage& p = Photo();
  int64_t h[4][256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Histogram(h[0], h[1], h[2], h[3]));
    benchmark::ClobberMemory();
  }
}

void BM_Bare(benchmark::State& state) {
  const CxImage& p = Photo();
  const cv::Mat bgr(int(p.GetHeight()), int(p.GetWidth()), CV_8UC3, const_cast<BYTE*>(p.GetBits()), p.GetEffWidth());
  const int size = 256;
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist[4], grey;
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) cv::calcHist(&bgr, 1, &c, cv::Mat(), hist[c], 1, &size, ranges);
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const int zero = 0;
    cv::calcHist(&grey, 1, &zero, cv::Mat(), hist[3], 1, &size, ranges);
    benchmark::DoNotOptimize(hist[3].data);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchphoto::SizeFromArgs(argc, argv, g_width, g_height);
  cv::setNumThreads(1);
  benchmark::RegisterBenchmark("Bare/calcHist", BM_Bare)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Kit/Histogram", BM_Kit)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Photo();  // made outside the timings
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nOn %d x %d, 24 bits, one thread\n", g_width, g_height);
  benchratio::PrintRatio(reporter, "Histogram, kit / cv::calcHist", "Kit/Histogram", "Bare/calcHist", 1.5);
  benchmark::Shutdown();
  return 0;
}
