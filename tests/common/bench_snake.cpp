// The contour refinement on a portrait-sized picture: a hair outline of 64
// points settling onto the edge of a bright disc.
#include "common/Snake.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

void BM_RefineContourWithSnake(benchmark::State& state) {
  const int w = 640, h = 480, stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> bits(size_t(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE v = std::hypot(x - 320.0, y - 240.0) <= 150 ? 220 : 30;
      BYTE* p = &bits[size_t(y) * stride + size_t(x) * 3];
      p[0] = p[1] = p[2] = v;
    }
  const SnakeImageView view{bits.data(), w, h, stride, 24, nullptr, 0};
  std::vector<POINT> start;
  for (int i = 0; i < 64; ++i) {
    const double a = 2 * std::numbers::pi * i / 64;
    start.push_back({LONG(320 + 160 * std::cos(a)), LONG(240 + 160 * std::sin(a))});
  }
  for (auto _ : state) {
    std::vector<POINT> pts = start;
    RefineContourWithSnake(view, pts);
    benchmark::DoNotOptimize(pts.data());
  }
}
BENCHMARK(BM_RefineContourWithSnake)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
