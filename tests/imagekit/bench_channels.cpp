// The new-picture commands' kit operations beside the bare work they do:
// - FFT of a 2048 x 2048 grey picture (the command's defaults: forced FFT,
//   real and imaginary parts out) against cv::dft of the same grey data made
//   float (goal: within 1.3 x);
// - Split to YUV of a 12-megapixel photo against a plain loop of the same
//   formulas writing three new planes (goal: within 1.3 x).
// One OpenCV thread on both sides (the machine is shared). The smoke run (min
// time below 0.01 s) uses 512 x 512 and about a megapixel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <opencv2/core.hpp>

#include "imagekit/CxImage.h"
#include "tests/BenchRatio.h"
#include "tests/imagekit/BenchPhoto.h"

namespace {

int g_width = 4000, g_height = 3000, g_fftSide = 2048;

const CxImage& Photo() {
  static const CxImage p = benchphoto::Make(g_width, g_height);
  return p;
}

// A grey picture with some structure (the photo's rows, made grey).
const CxImage& GreySquare() {
  static const CxImage p = [] {
    CxImage g = benchphoto::Make(g_fftSide, g_fftSide);
    g.GrayScale();
    return g;
  }();
  return p;
}

void BM_KitFFT(benchmark::State& state) {
  const CxImage& src = GreySquare();
  for (auto _ : state) {
    CxImage re, im;
    src.FFT2(&src, nullptr, &re, &im, 1, true, false);
    benchmark::DoNotOptimize(re.GetBits());
  }
}

void BM_BareDft(benchmark::State& state) {
  const CxImage& src = GreySquare();
  const cv::Mat grey(g_fftSide, g_fftSide, CV_8U, const_cast<BYTE*>(src.GetBits()), src.GetEffWidth());
  for (auto _ : state) {
    cv::Mat f, spectrum;
    grey.convertTo(f, CV_32F);
    cv::dft(f, spectrum, cv::DFT_COMPLEX_OUTPUT);
    benchmark::DoNotOptimize(spectrum.data);
  }
}

void BM_KitSplitYUV(benchmark::State& state) {
  const CxImage& src = Photo();
  for (auto _ : state) {
    CxImage y, u, v;
    src.SplitYUV(&y, &u, &v);
    benchmark::DoNotOptimize(v.GetBits());
  }
}

inline BYTE Clamp(int v) { return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void BM_BareSplitYUV(benchmark::State& state) {
  const CxImage& src = Photo();
  const size_t n = size_t(g_width) * size_t(g_height);
  for (auto _ : state) {
    // Three new planes, as the kit makes three new pictures.
    std::unique_ptr<BYTE[]> ys(new BYTE[n]), us(new BYTE[n]), vs(new BYTE[n]);
    for (int row = 0; row < g_height; ++row) {
      const BYTE* p = src.GetBits(DWORD(row));
      BYTE* y = ys.get() + size_t(row) * size_t(g_width);
      BYTE* u = us.get() + size_t(row) * size_t(g_width);
      BYTE* v = vs.get() + size_t(row) * size_t(g_width);
      for (int x = 0; x < g_width; ++x, p += 3) {
        const int Y = int(0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0]);
        y[x] = Clamp(Y);
        u[x] = Clamp(int((p[0] - Y) * 0.565f + 128));
        v[x] = Clamp(int((p[2] - Y) * 0.713f + 128));
      }
    }
    benchmark::DoNotOptimize(vs.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchphoto::SizeFromArgs(argc, argv, g_width, g_height);
  if (g_width < 4000) g_fftSide = 512;
  cv::setNumThreads(1);
  benchmark::RegisterBenchmark("Kit/FFT", BM_KitFFT)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Bare/dft", BM_BareDft)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Kit/SplitYUV", BM_KitSplitYUV)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Bare/SplitYUV", BM_BareSplitYUV)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Photo();  // fixtures outside the timings
  GreySquare();
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nFFT of %d x %d grey; split of %d x %d, 24 bits; one thread\n", g_fftSide, g_fftSide, g_width,
              g_height);
  benchratio::PrintRatio(reporter, "FFT / bare cv::dft", "Kit/FFT", "Bare/dft", 1.3);
  benchratio::PrintRatio(reporter, "Split to YUV / bare loop", "Kit/SplitYUV", "Bare/SplitYUV", 1.3);
  benchmark::Shutdown();
  return 0;
}
