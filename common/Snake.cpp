#include "common/Snake.h"

#include "common/SnakeDetail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pel::snake {

LazyGradient::LazyGradient(const cv::Mat& grey)
    : m_grey(grey),
      m_energy(grey.size(), CV_32S),
      m_tilesX((grey.cols + kTile - 1) / kTile),
      m_tilesY((grey.rows + kTile - 1) / kTile),
      m_done(size_t(m_tilesX) * size_t(m_tilesY), 0) {}

void LazyGradient::prepare(const cv::Rect& area) {
  const cv::Rect r = area & cv::Rect(0, 0, m_grey.cols, m_grey.rows);
  if (r.empty()) return;
  for (int ty = r.y / kTile; ty <= (r.y + r.height - 1) / kTile; ++ty) {
    for (int tx = r.x / kTile; tx <= (r.x + r.width - 1) / kTile; ++tx) {
      if (!m_done[size_t(ty) * size_t(m_tilesX) + size_t(tx)]) computeTile(tx, ty);
    }
  }
}

void LazyGradient::computeTile(int tx, int ty) {
  const cv::Rect tile = cv::Rect(tx * kTile, ty * kTile, kTile, kTile) & cv::Rect(0, 0, m_grey.cols, m_grey.rows);
  // Sobel on a region of the whole picture reads the real neighbours of the
  // tile's border pixels and repeats edge pixels only at the picture's border,
  // so tiles agree with a gradient of the whole picture at their seams.
  cv::Mat gx, gy;
  cv::Sobel(m_grey(tile), gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(m_grey(tile), gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  for (int y = 0; y < tile.height; ++y) {
    const short* px = gx.ptr<short>(y);
    const short* py = gy.ptr<short>(y);
    int* out = m_energy.ptr<int>(tile.y + y) + tile.x;
    for (int x = 0; x < tile.width; ++x) out[x] = px[x] * px[x] + py[x] * py[x];
  }
  m_done[size_t(ty) * size_t(m_tilesX) + size_t(tx)] = 1;
  ++m_computed;
}

cv::Mat ToGrey(const SnakeImageView& pic) {
  if (pic.bits == nullptr || pic.width <= 0 || pic.height <= 0) return {};
  if (pic.bitsPerPixel != 8 && pic.bitsPerPixel != 24) return {};
  const int64_t rowBytes = int64_t(pic.width) * (pic.bitsPerPixel / 8);
  if (pic.stride < rowBytes) return {};

  const int type = pic.bitsPerPixel == 24 ? CV_8UC3 : CV_8UC1;
  // A header over the picture's own rows; nothing is copied until converted.
  const cv::Mat rows(pic.height, pic.width, type, const_cast<BYTE*>(pic.bits), size_t(pic.stride));
  cv::Mat grey;
  if (pic.bitsPerPixel == 24) {
    cv::cvtColor(rows, grey, cv::COLOR_BGR2GRAY);
    return grey;
  }
  if (pic.palette == nullptr || pic.paletteSize <= 0) return rows.clone();

  // Palette pictures: each index stands for its colour's grey value, with the
  // same rounding as a 24-bit picture. Indices past the palette read as black.
  cv::Mat colours(1, 256, CV_8UC3, cv::Scalar::all(0));
  for (int i = 0; i < std::min(pic.paletteSize, 256); ++i) {
    colours.at<cv::Vec3b>(0, i) = {pic.palette[i].rgbBlue, pic.palette[i].rgbGreen, pic.palette[i].rgbRed};
  }
  cv::Mat lut;
  cv::cvtColor(colours, lut, cv::COLOR_BGR2GRAY);
  cv::LUT(rows, lut, grey);
  return grey;
}

namespace {

// Normalises energies over the window's candidates to 0..1 (or 0..-1 for the
// image term, strongest edge = -1). The factor is 0 when all values are equal.
void normalise(std::vector<float>& e, const std::vector<int>& used, bool negate) {
  float maxE = 0.0f, minE = 2e38f;
  for (int idx : used) {
    maxE = std::max(maxE, e[size_t(idx)]);
    minE = std::min(minE, e[size_t(idx)]);
  }
  const float range = maxE - minE;
  for (int idx : used) {
    float& v = e[size_t(idx)];
    if (range == 0.0f) {
      v = 0.0f;
    } else {
      v = negate ? (minE - v) / range : (v - minE) / range;
    }
  }
}

}  // namespace

int GreedySnake(const cv::Mat& grey, std::vector<cv::Point>& p, const Params& prm) {
  const int n = int(p.size());
  const int X = grey.cols, Y = grey.rows;
  if (n < 3 || X <= 0 || Y <= 0 || prm.winWidth <= 0 || prm.winHeight <= 0) return 0;
  const int cx = prm.winWidth / 2, cy = prm.winHeight / 2;
  const int winW = 2 * cx + 1;
  const size_t winSize = size_t(winW) * size_t(2 * cy + 1);

  LazyGradient gradient(grey);
  // Energy arrays the size of the window, reused for every point.
  std::vector<float> eCont(winSize), eCurv(winSize), eImg(winSize);
  std::vector<int> used;
  used.reserve(winSize);

  int pass = 0;
  for (;;) {
    ++pass;
    int moved = 0;

    float meanSpacing = 0.0f;
    const auto dist = [](cv::Point a, cv::Point b) {
      const cv::Point d = a - b;
      return std::sqrt(float(d.x * d.x + d.y * d.y));
    };
    for (int i = 1; i < n; ++i) meanSpacing += dist(p[size_t(i)], p[size_t(i - 1)]);
    meanSpacing += dist(p[0], p[size_t(n - 1)]);
    meanSpacing /= float(n);

    for (int i = 0; i < n; ++i) {
      const cv::Point cur = p[size_t(i)];
      const cv::Point prev = p[size_t((i + n - 1) % n)];  // already moved in this pass
      const cv::Point next = p[size_t((i + 1) % n)];
      const int left = std::min(cur.x, cx), right = std::min(X - 1 - cur.x, cx);
      const int up = std::min(cur.y, cy), down = std::min(Y - 1 - cur.y, cy);

      if (prm.gradientEnergy) {
        gradient.prepare(cv::Rect(cur.x - left, cur.y - up, left + right + 1, up + down + 1));
      }
      used.clear();
      for (int dy = -up; dy <= down; ++dy) {
        for (int dx = -left; dx <= right; ++dx) {
          const int idx = (dy + cy) * winW + (dx + cx);
          used.push_back(idx);
          const cv::Point c(cur.x + dx, cur.y + dy);
          const cv::Point dp = prev - c;
          eCont[size_t(idx)] = std::fabs(meanSpacing - std::sqrt(float(dp.x * dp.x + dp.y * dp.y)));
          const cv::Point k = prev - 2 * c + next;
          eCurv[size_t(idx)] = float(k.x * k.x + k.y * k.y);
          eImg[size_t(idx)] = prm.gradientEnergy ? gradient.at(c.x, c.y) : float(grey.at<uchar>(c.y, c.x));
        }
      }
      normalise(eCont, used, false);
      normalise(eCurv, used, false);
      normalise(eImg, used, true);

      // Scan order with a strict less-than: the first of equal totals wins.
      float best = 0.0f;
      int bestIdx = -1;
      for (int idx : used) {
        const float total = prm.alpha * eCont[size_t(idx)] + prm.beta * eCurv[size_t(idx)] +
                            prm.gamma * eImg[size_t(idx)];
        if (bestIdx < 0 || total < best) {
          best = total;
          bestIdx = idx;
        }
      }
      const cv::Point winner(cur.x + bestIdx % winW - cx, cur.y + bestIdx / winW - cy);
      if (winner != cur) {
        p[size_t(i)] = winner;
        ++moved;
      }
    }

    if (moved == 0) break;
    if (prm.maxPasses > 0 && pass >= prm.maxPasses) break;
    if (prm.epsilon >= 0 && moved <= prm.epsilon) break;
  }
  return pass;
}

}  // namespace pel::snake

int RefineContourWithSnake(const SnakeImageView& picture, std::vector<POINT>& points) {
  if (points.size() < 3) return 1;
  const cv::Mat grey = pel::snake::ToGrey(picture);
  if (grey.empty()) return 1;

  std::vector<cv::Point> pts;
  pts.reserve(points.size());
  for (const POINT& pt : points) {
    pts.emplace_back(std::clamp<int>(pt.x, 0, grey.cols - 1), std::clamp<int>(pt.y, 0, grey.rows - 1));
  }
  pel::snake::GreedySnake(grey, pts, pel::snake::Params{});
  for (size_t i = 0; i < pts.size(); ++i) points[i] = POINT{pts[i].x, pts[i].y};
  return 1;
}
