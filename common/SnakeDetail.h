#pragma once
// The greedy snake itself and its lazily computed gradient, on OpenCV
// matrices. Internal to this library and its tests.
#include "common/Snake.h"

#include <opencv2/core.hpp>

#include <vector>

namespace pel::snake {

struct Params {
  float alpha = 3.0f;  // continuity weight
  float beta = 5.0f;   // curvature weight
  float gamma = 2.0f;  // image weight
  int winWidth = 9;    // search window, odd sizes
  int winHeight = 9;
  int maxPasses = 50;  // 0: no pass limit
  double epsilon = 1.0;  // stop after a pass that moved at most this many points; < 0: off
  bool gradientEnergy = true;  // false: the grey value itself is the image energy
};

// Squared Sobel gradient magnitude (Gx^2 + Gy^2, 3 x 3 kernels, edge pixels
// repeated at the picture's border) of an 8-bit grey picture, computed in
// 8 x 8 tiles the first time a tile is asked for.
class LazyGradient {
public:
  static constexpr int kTile = 8;
  explicit LazyGradient(const cv::Mat& grey);
  // Makes sure every tile touching the rectangle is computed.
  void prepare(const cv::Rect& area);
  // PRE: the pixel's tile was prepared.
  float at(int x, int y) const { return float(m_energy.at<int>(y, x)); }
  int tilesComputed() const { return m_computed; }

private:
  void computeTile(int tx, int ty);
  const cv::Mat& m_grey;
  cv::Mat m_energy;  // CV_32S
  int m_tilesX, m_tilesY;
  std::vector<unsigned char> m_done;
  int m_computed = 0;
};

// Converts a stored picture to 8-bit grey. 24 bits: Y = 0.299 R + 0.587 G +
// 0.114 B; 8 bits: through the palette when there is one, else the bytes.
// Returns an empty matrix when the picture is not usable.
cv::Mat ToGrey(const SnakeImageView& picture);

// Runs the greedy snake on the points in place; returns the number of passes.
// PRE: grey is CV_8UC1; points lie inside it.
int GreedySnake(const cv::Mat& grey, std::vector<cv::Point>& points, const Params& params);

}  // namespace pel::snake
