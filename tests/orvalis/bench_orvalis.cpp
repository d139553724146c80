// Speed of the face fitter and the face warp. For comparison, the best-known
// regression-tree landmark fitters take about 1 ms per face on one core; our
// budget is a median fit under 30 ms. Accuracy is printed by orvalis-eval.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>
#include <string>

#include "orvalis/FaceContour.h"
#include "tools/orvalis_synth/Picture.h"
#include "tools/orvalis_synth/SynthFace.h"

namespace {

using namespace orvalis;

const AamModel& Model() {
  static const AamModel model = [] {
    AamModel m;
    std::string error;
    if (!LoadModel(ORVALIS_FIXTURE_MODEL, m, &error)) std::abort();
    return m;
  }();
  return model;
}

const synth::Face& OneFace() {
  static const synth::Face face = [] {
    std::mt19937 rng(31337);
    return synth::RandomFace(rng);
  }();
  return face;
}

// One fit with the model in memory (the fitter's own cost).
void BM_FitFace(benchmark::State& state) {
  const synth::OwnedPicture picture = synth::ToPicture(OneFace().picture);
  const AamModel& model = Model();
  for (auto _ : state) {
    ContourPoints out;
    benchmark::DoNotOptimize(FitFaceContour(picture.view, OneFace().box, model, out));
  }
  state.counters["regression_tree_goal_ms"] = 1.0;
}
BENCHMARK(BM_FitFace)->Unit(benchmark::kMillisecond);

// One FindFaceContour call as a client makes it: read and check the model
// file from the current directory, then fit.
void BM_FindFaceContour(benchmark::State& state) {
  const std::string dir = std::string(ORVALIS_FIXTURE_MODEL).substr(0, std::string(ORVALIS_FIXTURE_MODEL).rfind('/'));
  char* cwd = getcwd(nullptr, 0);
  if (chdir(dir.c_str()) != 0) std::abort();
  const synth::OwnedPicture picture = synth::ToPicture(OneFace().picture);
  for (auto _ : state) {
    ContourPoints out;
    benchmark::DoNotOptimize(FindFaceContourIn(picture.view, &OneFace().box, &out));
  }
  if (cwd && chdir(cwd) != 0) std::abort();
  free(cwd);
}
BENCHMARK(BM_FindFaceContour)->Unit(benchmark::kMillisecond);

// Warping a face picture between two landmark sets.
void BM_FaceWarp(benchmark::State& state) {
  const synth::Face& face = OneFace();
  ContourPoints from, to;
  for (int i = 0; i < 60; ++i) {
    from.xs.push_back(face.points[i]), from.ys.push_back(face.points[60 + i]);
    to.xs.push_back(face.points[i] + (i % 3) - 1.0), to.ys.push_back(face.points[60 + i] + 1.5);
  }
  for (auto _ : state) {
    state.PauseTiming();
    synth::OwnedPicture picture = synth::ToPicture(face.picture);
    state.ResumeTiming();
    benchmark::DoNotOptimize(FaceWarpIn(picture.view, &from, &to));
  }
  state.counters["pixels"] = face.picture.cols * face.picture.rows;
}
BENCHMARK(BM_FaceWarp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
