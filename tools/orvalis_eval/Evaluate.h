#pragma once
// Accuracy and speed of the fitter on held-out synthetic faces.
#include <string>
#include <vector>

#include "orvalis/AamModel.h"
#include "tools/orvalis_synth/SynthFace.h"

namespace orvalis::eval {

// How the held-out faces and their boxes differ from the training faces.
struct Perturbation {
  std::string name = "none";
  double boxShift = 0.0;    // box moved right and down by this fraction of its size
  double boxScale = 1.0;    // box scaled about its centre
  double maxAngleDeg = 10.0;
  double gain = 1.0, bias = 0.0;  // applied on top of the faces' own lighting
};

struct FaceResult {
  double nme = 0.0;       // mean error of the 43 landmarks outside the jaw / inter-ocular distance
  double startNme = 0.0;  // the same for the start placement
  double jawNme = 0.0;    // mean error of the 17 jaw landmarks / inter-ocular distance
  double fitMs = 0.0;     // time of one fit with the model already in memory
};

struct Summary {
  double medianNme = 0.0, medianStartNme = 0.0, medianJawNme = 0.0, medianFitMs = 0.0;
  int above10 = 0;  // faces with nme above 0.10
  std::vector<FaceResult> faces;
};

Summary Evaluate(const AamModel& model, unsigned seed, int count, const Perturbation& perturbation);

// Normalised error of `points` (60 x then 60 y) against `truth` over the
// landmarks from..to (inclusive ranges listed in `ranges`).
double NormalisedError(const double* points, const double* truth, bool jaw);

// The start placement of the fitter for `box` in a W x H picture, in picture pixels.
bool StartShape(const AamModel& model, int W, int H, const FaceBox& box, double* out);

double Median(std::vector<double> values);

}  // namespace orvalis::eval
