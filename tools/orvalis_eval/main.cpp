// orvalis-eval: fits held-out synthetic faces and prints the landmark error
// (normalised by the inter-ocular distance) against the start placement, and
// the time per fit.
//   orvalis-eval [model file] [count] [seed]
// Without a model file (or with "-"), trains one from 150 synthetic faces first.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/orvalis_eval/Evaluate.h"
#include "tools/orvalis_train/Trainer.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "-";
  const int count = argc > 2 ? std::atoi(argv[2]) : 30;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1001u;
  orvalis::AamModel model;
  std::string error;
  if (path == "-") {
    orvalis::train::Options options;
    if (const char* v = std::getenv("ORVALIS_GRADIENT_SIGMA")) options.gradientSigma = std::atof(v);
    if (const char* v = std::getenv("ORVALIS_APPEARANCE_MODES")) options.appearanceModes = std::atoi(v);
    if (std::getenv("ORVALIS_MIXED_HESSIAN")) options.mixedHessian = true;
    if (const char* v = std::getenv("ORVALIS_DAMPING")) options.damping = std::atof(v);
    if (!orvalis::train::Train(orvalis::train::SyntheticSamples(7, 150), options, model, &error)) {
      std::fprintf(stderr, "training failed: %s\n", error.c_str());
      return 1;
    }
  } else if (!orvalis::LoadModel(path, model, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const orvalis::eval::Perturbation rows[] = {
      {"none", 0.0, 1.0, 10.0, 1.0, 0.0},    {"box shifted 8%", 0.08, 1.0, 10.0, 1.0, 0.0},
      {"box scale +10%", 0.0, 1.1, 10.0, 1.0, 0.0}, {"box scale -10%", 0.0, 0.9, 10.0, 1.0, 0.0},
      {"rotation to 15 deg", 0.0, 1.0, 15.0, 1.0, 0.0}, {"gain 0.75 bias +25", 0.0, 1.0, 10.0, 0.75, 25.0},
  };
  std::printf("%-20s %8s %8s %8s %6s %9s\n", "case", "NME", "start", "jaw", ">10%", "fit ms");
  for (const auto& row : rows) {
    const auto s = orvalis::eval::Evaluate(model, seed, count, row);
    std::printf("%-20s %7.2f%% %7.2f%% %7.2f%% %6d %9.2f\n", row.name.c_str(), 100 * s.medianNme,
                100 * s.medianStartNme, 100 * s.medianJawNme, s.above10, s.medianFitMs);
  }
  std::printf("goal: median NME < 4%% and < half the start's; regression-tree fitters take about 1 ms\n");
  return 0;
}
