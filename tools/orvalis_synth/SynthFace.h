#pragma once
// Synthetic face pictures with known landmarks, for training and checking the
// face model without photographs. A face is a parametric drawing in our
// 60-landmark scheme (see orvalis/LandmarkScheme.h), drawn with OpenCV.
// ASSUMPTION: such a model is useful only on such pictures, never on real
// portraits.
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <random>

#include "orvalis/Orvalis.h"

namespace orvalis::synth {

// Shape of a face in face units (origin between the eyes, y down), before pose.
struct FaceParams {
  double faceWidth = 1.0;     // half width of the jaw
  double chinLength = 1.3;    // depth of the jaw below its ends
  double eyeSize = 1.0;       // scale of both eyes
  double eyeSpacing = 0.42;   // x of the eye centres
  double browHeight = 0.0;    // shift of the brows (negative is higher)
  double noseLength = 1.0;    // scale of the nose depth
  double mouthWidth = 1.0;    // scale of the mouth width
  double mouthOpen = 0.0;     // gap between the lips
};

// The 60 landmarks of a face in face units: 60 x then 60 y.
std::array<double, 120> FaceShape(const FaceParams& p);

struct Pose {
  double scale = 100.0;    // pixels per face unit
  double angleDeg = 0.0;   // rotation in the picture
  double cx = 320.0, cy = 240.0;  // picture position of the face origin
};

struct Lighting {
  double gain = 1.0, bias = 0.0, noise = 3.0;
};

struct Face {
  cv::Mat picture;                 // 8-bit BGR, top-down
  std::array<double, 120> points;  // picture pixels: 60 x then 60 y
  FaceBox box;                     // bounding box of the landmarks grown by 10 % a side
};

// The box convention of the model: the bounding box of the 60 landmarks
// grown by 10 % on every side.
FaceBox BoxOfLandmarks(const double* points);

// Draws one face. Everything random comes from `rng`.
Face Render(int width, int height, const FaceParams& params, const Pose& pose,
            const Lighting& light, std::mt19937& rng);

// Options for random faces.
struct RandomOptions {
  double maxAngleDeg = 10.0;
  bool varyLighting = true;
  int minWidth = 480, maxWidth = 800;
};

// A random face: random shape modes, pose, picture size and lighting.
Face RandomFace(std::mt19937& rng, const RandomOptions& options = {});

}  // namespace orvalis::synth
