/*
 * Paints parametric faces and hands back the pixels together with the landmarks they were painted
 * from. RandomFace picks shape, pose and lighting and passes them to Render, which takes the unit
 * shape from FaceShape, jitters and poses it, paints it back to front and ends with
 * BoxOfLandmarks. Landmark arrays hold x at i and y at 60 + i. One std::mt19937 feeds the random
 * choices, so adding, removing or moving a draw changes the pictures that a given seed produces.
 */
#include "tools/orvalis_synth/SynthFace.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvalis::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// i must lie in 0..59 and isn't checked: point 37 goes to s[37] and s[97].
void Set(std::array<double, 120>& s, int i, double x, double y) {
  s[i] = x;
  s[60 + i] = y;
}

// One eye of six points (outer corner, upper outer, upper inner, inner corner,
// lower inner, lower outer); `side` is +1 for the eye on picture right.
void Eye(std::array<double, 120>& s, int first, double cx, double size, double side) {
  // side mirrors the offsets, so first + 0 is the outer corner of both eyes: at size 1, cx 0.42
  // gives x = 0.64 and cx -0.42 gives -0.64. y points down, so the upper lid subtracts hh; the
  // lower lid is flatter, 0.068 against 0.085.
  const double hw = 0.22 * size, hh = 0.085 * size, cy = -0.3;
  Set(s, first + 0, cx + side * hw, cy);
  Set(s, first + 1, cx + side * 0.4 * hw, cy - hh);
  Set(s, first + 2, cx - side * 0.4 * hw, cy - hh);
  Set(s, first + 3, cx - side * hw, cy);
  Set(s, first + 4, cx - side * 0.4 * hw, cy + 0.8 * hh);
  Set(s, first + 5, cx + side * 0.4 * hw, cy + 0.8 * hh);
}

// One brow of four points (top outer, top inner, bottom inner, bottom outer).
void Brow(std::array<double, 120>& s, int first, double side, double shift) {
  Set(s, first + 0, side * 0.82, -0.60 + shift);
  Set(s, first + 1, side * 0.16, -0.70 + shift);
  Set(s, first + 2, side * 0.18, -0.60 + shift);
  Set(s, first + 3, side * 0.78, -0.52 + shift);
}

std::vector<cv::Point> Poly(const std::array<double, 120>& s, std::initializer_list<int> ids,
                            int shift) {
  std::vector<cv::Point> out;
  // shift is the number of fractional bits OpenCV expects: with 4, a coordinate of 10.3 becomes
  // 165 sixteenths. The drawing call must get the same shift, or the polygon lands at the wrong
  // scale.
  for (int i : ids)
    out.emplace_back(cvRound(s[i] * (1 << shift)), cvRound(s[60 + i] * (1 << shift)));
  return out;
}

}  // namespace

std::array<double, 120> FaceShape(const FaceParams& p) {
  // The blocks below fill all 60 points: brows 0..7, jaw 8..24, eyes 25..36, nose 37..45, mouth
  // 46..59. The index lists in Render rely on this numbering.
  std::array<double, 120> s{};
  Brow(s, 0, 1.0, p.browHeight);
  Brow(s, 4, -1.0, p.browHeight);
  // Jaw: picture right (8) down through the chin (16) to picture left (24).
  for (int k = 0; k <= 16; ++k) {
    const double t = kPi * k / 16.0;
    Set(s, 8 + k, p.faceWidth * std::cos(t), -0.1 + p.chinLength * std::sin(t));
  }
  Eye(s, 25, p.eyeSpacing, p.eyeSize, 1.0);
  Eye(s, 31, -p.eyeSpacing, p.eyeSize, -1.0);
  // Nose: bridge 37..39, tip 40, nostrils 41..45.
  const double nl = p.noseLength;
  Set(s, 37, 0.0, -0.32);
  Set(s, 38, 0.0, -0.32 + 0.2 * nl);
  Set(s, 39, 0.0, -0.32 + 0.42 * nl);
  Set(s, 40, 0.0, -0.32 + 0.62 * nl);
  Set(s, 41, 0.19, -0.32 + 0.64 * nl);
  Set(s, 42, 0.09, -0.32 + 0.72 * nl);
  Set(s, 43, 0.0, -0.32 + 0.75 * nl);
  Set(s, 44, -0.09, -0.32 + 0.72 * nl);
  Set(s, 45, -0.19, -0.32 + 0.64 * nl);
  // Mouth: outer lip 46..55 from the right corner over the upper lip, inner 56..59.
  const double mw = p.mouthWidth, mo = p.mouthOpen, my = 0.72;
  // mouthOpen is added to the lower lip points alone, so the mouth opens downward while the
  // corners and the upper lip stay put. With mouthOpen 0 the inner lips are still 0.04 apart.
  Set(s, 46, 0.38 * mw, my);
  Set(s, 47, 0.22 * mw, my - 0.09);
  Set(s, 48, 0.07 * mw, my - 0.11);
  Set(s, 49, -0.07 * mw, my - 0.11);
  Set(s, 50, -0.22 * mw, my - 0.09);
  Set(s, 51, -0.38 * mw, my);
  Set(s, 52, -0.22 * mw, my + 0.10 + mo);
  Set(s, 53, -0.07 * mw, my + 0.13 + mo);
  Set(s, 54, 0.07 * mw, my + 0.13 + mo);
  Set(s, 55, 0.22 * mw, my + 0.10 + mo);
  Set(s, 56, 0.13 * mw, my - 0.02);
  Set(s, 57, -0.13 * mw, my - 0.02);
  Set(s, 58, -0.13 * mw, my + 0.02 + mo);
  Set(s, 59, 0.13 * mw, my + 0.02 + mo);
  return s;
}

FaceBox BoxOfLandmarks(const double* pts) {
  const auto [minX, maxX] = std::minmax_element(pts, pts + 60);
  const auto [minY, maxY] = std::minmax_element(pts + 60, pts + 120);
  // The margin comes from the extent before growing: x from 100 to 300 gives mx = 20 and a box
  // from 80 to 320. Nothing clips the box to the picture, so its coordinates can be negative.
  const double mx = 0.1 * (*maxX - *minX), my = 0.1 * (*maxY - *minY);
  return FaceBox{static_cast<std::int32_t>(std::lround(*minX - mx)),
                 static_cast<std::int32_t>(std::lround(*maxX + mx)),
                 static_cast<std::int32_t>(std::lround(*minY - my)),
                 static_cast<std::int32_t>(std::lround(*maxY + my))};
}

Face Render(int width, int height, const FaceParams& params, const Pose& pose,
            const Lighting& light, std::mt19937& rng) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  Face face;
  // Landmarks: the shape with 0.5 % jitter, then the pose.
  const std::array<double, 120> unit = FaceShape(params);
  const double c = std::cos(pose.angleDeg * kPi / 180.0), s = std::sin(pose.angleDeg * kPi / 180.0);
  for (int i = 0; i < 60; ++i) {
    // 0.5 % of a face two units wide is a standard deviation of 0.01 units, or 1 pixel at scale
    // 100. The jaw, eyes, brows, nose and mouth are painted from the jittered points, so the
    // landmarks match the picture.
    const double x = unit[i] + 0.005 * 2.0 * gauss(rng);
    const double y = unit[60 + i] + 0.005 * 2.0 * gauss(rng);
    face.points[i] = pose.cx + pose.scale * (c * x - s * y);
    face.points[60 + i] = pose.cy + pose.scale * (s * x + c * y);
  }
  // Extra drawing points (forehead, irises) follow the same pose.
  auto place = [&](double x, double y) {
    return cv::Point2d(pose.cx + pose.scale * (c * x - s * y), pose.cy + pose.scale * (s * x + c * y));
  };

  // Background: smooth random colours.
  cv::Mat small(4, 4, CV_8UC3);
  for (int i = 0; i < small.rows * small.cols * 3; ++i)
    small.data[i] = static_cast<uchar>(40 + 170 * uni(rng));
  cv::Mat background;
  cv::resize(small, background, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  cv::Mat img = background.clone();

  constexpr int kShift = 4;
  auto fp = [&](cv::Point2d p) {
    return cv::Point(cvRound(p.x * (1 << kShift)), cvRound(p.y * (1 << kShift)));
  };
  const std::array<double, 120>& P = face.points;
  // Skin: the jaw closed by a forehead arc above the brows.
  std::vector<cv::Point> skin = Poly(P, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                         23, 24},
                                     kShift);
  // The arc uses the jaw height before jitter. Going from pi to 2 pi, it starts at picture left,
  // where jaw point 24 ended, peaks at jawTop - 1 and ends at picture right, so the outline closes
  // without crossing itself.
  const double jawTop = unit[60 + 8];
  for (int k = 0; k <= 12; ++k) {
    const double t = kPi + kPi * k / 12.0;
    skin.push_back(fp(place(params.faceWidth * std::cos(t), jawTop + 1.0 * std::sin(t))));
  }
  const cv::Scalar skinTone(90 + 40 * uni(rng), 130 + 40 * uni(rng), 170 + 50 * uni(rng));
  cv::Mat skinMask = cv::Mat::zeros(height, width, CV_8U);
  cv::fillPoly(skinMask, std::vector<std::vector<cv::Point>>{skin}, cv::Scalar(255), cv::LINE_AA,
               kShift);
  // Skin shading: a gradient across the face.
  cv::Mat shade(height, width, CV_8UC3);
  const double gx = 0.25 * (uni(rng) - 0.5), gy = 0.25 * (uni(rng) - 0.5);
  for (int r = 0; r < height; ++r) {
    cv::Vec3b* row = shade.ptr<cv::Vec3b>(r);
    for (int col = 0; col < width; ++col) {
      const double f = 1.0 + gx * (col - pose.cx) / pose.scale + gy * (r - pose.cy) / pose.scale;
      for (int ch = 0; ch < 3; ++ch) row[col][ch] = cv::saturate_cast<uchar>(skinTone[ch] * f);
    }
  }
  // copyTo takes a pixel in full wherever the mask isn't zero, so the smooth mask edge turns hard
  // here; the blur further down softens it.
  shade.copyTo(img, skinMask);

  const cv::Scalar white(235, 240, 240), dark(40, 45, 60), lip(90, 90, 170), inner(30, 30, 60);
  const int thick = std::max(1, cvRound(0.05 * pose.scale));
  for (int first : {25, 31}) {
    const auto eye = Poly(P, {first, first + 1, first + 2, first + 3, first + 4, first + 5}, kShift);
    cv::fillPoly(img, std::vector<std::vector<cv::Point>>{eye}, white, cv::LINE_AA, kShift);
    const cv::Point2d centre(0.25 * (P[first + 1] + P[first + 2] + P[first + 4] + P[first + 5]),
                             0.25 * (P[60 + first + 1] + P[60 + first + 2] + P[60 + first + 4] +
                                     P[60 + first + 5]));
    cv::circle(img, fp(centre), cvRound(0.07 * params.eyeSize * pose.scale * (1 << kShift)), dark,
               cv::FILLED, cv::LINE_AA, kShift);
    cv::polylines(img, std::vector<std::vector<cv::Point>>{eye}, true, dark, 1, cv::LINE_AA, kShift);
  }
  for (int first : {0, 4}) {
    const auto brow = Poly(P, {first, first + 1, first + 2, first + 3}, kShift);
    cv::fillPoly(img, std::vector<std::vector<cv::Point>>{brow}, dark, cv::LINE_AA, kShift);
  }
  const auto nose = Poly(P, {37, 38, 39, 40}, kShift);
  cv::polylines(img, std::vector<std::vector<cv::Point>>{nose}, false, skinTone * 0.7, thick,
                cv::LINE_AA, kShift);
  const auto nostrils = Poly(P, {41, 42, 43, 44, 45}, kShift);
  cv::polylines(img, std::vector<std::vector<cv::Point>>{nostrils}, false, dark, thick, cv::LINE_AA,
                kShift);
  const auto lips = Poly(P, {46, 47, 48, 49, 50, 51, 52, 53, 54, 55}, kShift);
  cv::fillPoly(img, std::vector<std::vector<cv::Point>>{lips}, lip, cv::LINE_AA, kShift);
  // The inner lip has four points of its own, so the outline borrows the corners 46 and 51 to span
  // the whole mouth.
  const auto mouth = Poly(P, {46, 56, 57, 51, 58, 59}, kShift);
  cv::fillPoly(img, std::vector<std::vector<cv::Point>>{mouth}, inner, cv::LINE_AA, kShift);

  cv::GaussianBlur(img, img, cv::Size(0, 0), std::max(0.6, 0.008 * pose.scale));
  // Lighting and sensor noise.
  cv::Mat noise(height, width, CV_32FC3);
  cv::Mat out;
  // Floats keep values beyond 0..255 until the noise is in: 200 with gain 1.3 and bias 30 is 290
  // here, and the last conversion clips it to 255.
  img.convertTo(out, CV_32FC3, light.gain, light.bias);
  if (light.noise > 0.0) {
    // cv::randn is left to OpenCV's own generator, which is reseeded from rng so that the noise
    // follows the seed as well.
    cv::theRNG().state = rng();
    cv::randn(noise, 0.0, light.noise);
    out += noise;
  }
  out.convertTo(face.picture, CV_8UC3);
  face.box = BoxOfLandmarks(face.points.data());
  return face;
}

Face RandomFace(std::mt19937& rng, const RandomOptions& o) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  auto range = [&](double a, double b) { return a + (b - a) * uni(rng); };
  FaceParams p;
  p.faceWidth = range(0.9, 1.1);
  p.chinLength = range(1.15, 1.45);
  p.eyeSize = range(0.85, 1.15);
  p.eyeSpacing = range(0.38, 0.46);
  p.browHeight = range(-0.06, 0.06);
  p.noseLength = range(0.85, 1.15);
  p.mouthWidth = range(0.85, 1.15);
  p.mouthOpen = range(0.0, 0.08);
  const int width = static_cast<int>(range(o.minWidth, o.maxWidth));
  const int height = static_cast<int>(width * range(0.7, 1.1));
  Pose pose;
  // The scale follows the shorter side so that the face fits: the chin lies at most 1.35 units
  // below the origin, or 0.324 of that side, and with cy up to half the height it ends above 0.83
  // of the height, before rotation and jitter.
  pose.scale = range(0.16, 0.24) * std::min(width, height);
  pose.angleDeg = range(-o.maxAngleDeg, o.maxAngleDeg);
  pose.cx = width * range(0.4, 0.6);
  pose.cy = height * range(0.38, 0.5);
  Lighting light;
  // Without varyLighting these two draws are skipped, so Render also gets different numbers from
  // rng. The noise keeps its default of 3 either way.
  if (o.varyLighting) {
    light.gain = range(0.7, 1.3);
    light.bias = range(-30.0, 30.0);
  }
  return Render(width, height, p, pose, light, rng);
}

}  // namespace orvalis::synth
