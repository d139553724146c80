#pragma once
// Builds a face model file from annotated pictures (developer tool).
#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <vector>

#include "orvalis/AamModel.h"
#include "orvalis/Orvalis.h"

namespace orvalis::train {

// One annotated picture: 8-bit BGR (or grey), top-down; 60 landmarks in
// picture pixels (60 x then 60 y); the face box in the model's convention
// (the landmarks' bounding box grown by 10 % a side).
struct Sample {
  cv::Mat picture;
  std::array<double, 120> points{};
  FaceBox box{};
};

struct Options {
  int appearanceModes = 12;  // texture modes projected out of the update, besides 1 and the mean
  // Scale (pixels of the texture frame) of the mean texture's gradient: a
  // smoothed gradient widens the range from which the fit converges.
  double gradientSigma = 4.0;
  // Hessian from the smoothed and the plain gradients (corrects the step
  // length for the smoothing) instead of the smoothed ones alone.
  bool mixedHessian = true;
  // The stored Hessian is this many times the computed one: steps shorter
  // than the full Gauss-Newton step keep the fit from overshooting on faces
  // with more contrast than the mean.
  double damping = 1.8;
};

struct Report {
  int samplesUsed = 0;
  double referenceScale = 0.0;    // texture-frame pixels per unit of s0
  double hessianCondition = 0.0;  // largest over smallest eigenvalue
  std::vector<double> shapeVariances;
};

// A sample as the fitter sees it: its 640 x 480 frame, the box scaled into
// the frame and the landmarks in frame coordinates.
struct FrameSample {
  std::vector<double> frame;
  int boxX = 0, boxY = 0, boxW = 0, boxH = 0;
  std::array<double, 120> points{};
};
bool ToFrame(const Sample& sample, FrameSample& out);

// Trains a model in the exact file format. The result validates.
bool Train(const std::vector<Sample>& samples, const Options& options, AamModel& model,
           std::string* error, Report* report = nullptr);

// `count` synthetic faces from `seed` (the same seed gives the same faces).
std::vector<Sample> SyntheticSamples(unsigned seed, int count);

}  // namespace orvalis::train
