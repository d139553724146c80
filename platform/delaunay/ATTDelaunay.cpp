// Delaunay triangulation by a sweep over the points sorted by x (which gives
// a triangulation of the convex hull) followed by Lawson edge flips until
// every interior edge is locally Delaunay. O(n^2) at worst, ample for meshes of
// a few hundred landmarks.
#include "delaunay/ATTDelaunay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace {

struct Pt {
  double x, y;
};

// Twice the signed area of (a, b, c), positive when counter-clockwise in a
// y-up system.
double Cross(const Pt& a, const Pt& b, const Pt& c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Positive when d lies inside the circumcircle of the counter-clockwise
// (y-up) triangle (a, b, c).
double InCircle(const Pt& a, const Pt& b, const Pt& c, const Pt& d) {
  const double adx = a.x - d.x, ady = a.y - d.y;
  const double bdx = b.x - d.x, bdy = b.y - d.y;
  const double cdx = c.x - d.x, cdy = c.y - d.y;
  const double ad = adx * adx + ady * ady;
  const double bd = bdx * bdx + bdy * bdy;
  const double cd = cdx * cdx + cdy * cdy;
  return adx * (bdy * cd - bd * cdy) - ady * (bdx * cd - bd * cdx) + ad * (bdx * cdy - bdy * cdx);
}

using Tri = std::array<int, 3>;  // counter-clockwise, y-up

class Triangulator {
 public:
  explicit Triangulator(std::vector<Pt> pts) : p_(std::move(pts)) {
    double span = 0.0;
    for (const Pt& q : p_) span = std::max({span, std::fabs(q.x), std::fabs(q.y)});
    scale_ = span > 0.0 ? span : 1.0;
  }

  std::vector<Tri> Run(const std::vector<int>& order) {
    Sweep(order);
    Flip();
    return tris_;
  }

 private:
  bool Positive(int a, int b, int c) const {
    return Cross(p_[a], p_[b], p_[c]) > 1e-14 * scale_ * scale_;
  }

  void Sweep(const std::vector<int>& order) {
    // Skip leading points on one line; they are joined once a point off the
    // line shows up.
    std::size_t k = 2;
    while (k < order.size() && !Positive(order[0], order[1], order[k]) &&
           !Positive(order[0], order[k], order[1]))
      ++k;
    if (k >= order.size()) return;
    const int apex = order[k];
    // The collinear run order[0..k-1] is sorted along the line.
    std::vector<int> hull;  // counter-clockwise (y-up)
    const bool above = Positive(order[0], order[k - 1], apex);
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const int a = order[i], b = order[i + 1];
      tris_.push_back(above ? Tri{a, b, apex} : Tri{b, a, apex});
    }
    if (above) {
      for (std::size_t i = 0; i < k; ++i) hull.push_back(order[i]);
      hull.push_back(apex);
    } else {
      hull.push_back(apex);
      for (std::size_t i = k; i-- > 0;) hull.push_back(order[i]);
    }
    for (std::size_t i = k + 1; i < order.size(); ++i) AddOutside(hull, order[i]);
  }

  // Adds point q (never left of any hull point) by joining it to every hull
  // edge it sees strictly from outside.
  void AddOutside(std::vector<int>& hull, int q) {
    const std::size_t m = hull.size();
    std::vector<char> visible(m, 0);
    bool any = false;
    for (std::size_t e = 0; e < m; ++e) {
      const int a = hull[e], b = hull[(e + 1) % m];
      if (Positive(b, a, q)) {
        visible[e] = 1;
        any = true;
      }
    }
    if (!any) return;  // cannot happen for distinct sorted points
    // Visible edges form one run around the ring; find its start.
    std::size_t start = 0;
    while (!(visible[start] && !visible[(start + m - 1) % m])) start = (start + 1) % m;
    std::size_t count = 0;
    for (std::size_t e = start; visible[e % m] && count < m; ++e, ++count) {
      const int a = hull[e % m], b = hull[(e + 1) % m];
      tris_.push_back(Tri{b, a, q});
    }
    // Replace the inner vertices of the visible chain by q.
    std::vector<int> next;
    next.reserve(m + 1);
    const std::size_t firstKeep = (start + count) % m;  // end vertex of the chain
    for (std::size_t i = 0; i <= m - count; ++i) next.push_back(hull[(firstKeep + i) % m]);
    next.push_back(q);
    hull.swap(next);
  }

  void Flip() {
    for (int pass = 0; pass < 10000; ++pass) {
      std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> edges;  // (tri, opposite slot)
      for (int t = 0; t < static_cast<int>(tris_.size()); ++t)
        for (int s = 0; s < 3; ++s) {
          const int a = tris_[t][(s + 1) % 3], b = tris_[t][(s + 2) % 3];
          edges[{std::min(a, b), std::max(a, b)}].push_back({t, s});
        }
      std::vector<char> touched(tris_.size(), 0);
      bool flipped = false;
      for (const auto& [edge, users] : edges) {
        if (users.size() != 2) continue;
        const auto [t1, s1] = users[0];
        const auto [t2, s2] = users[1];
        if (touched[t1] || touched[t2]) continue;
        const int a = tris_[t1][s1];             // opposite in t1
        const int b = tris_[t1][(s1 + 1) % 3];   // edge b -> c in t1
        const int c = tris_[t1][(s1 + 2) % 3];
        const int d = tris_[t2][s2];             // opposite in t2
        const Pt& pa = p_[a];
        const double tol = 1e-12 * scale_ * scale_ * scale_ * scale_;
        if (InCircle(pa, p_[b], p_[c], p_[d]) <= tol) continue;
        // The flipped pair (a, b, d) and (a, d, c) must both be proper.
        if (!Positive(a, b, d) || !Positive(a, d, c)) continue;
        tris_[t1] = Tri{a, b, d};
        tris_[t2] = Tri{a, d, c};
        touched[t1] = touched[t2] = 1;
        flipped = true;
      }
      if (!flipped) return;
    }
  }

  std::vector<Pt> p_;
  double scale_ = 1.0;
  std::vector<Tri> tris_;
};

}  // namespace

extern "C" int ATTDelaunay(const double* x, const double* y, int n, std::int32_t* tri) {
  if (n < 3 || x == nullptr || y == nullptr || tri == nullptr) return 0;
  std::vector<Pt> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0;
    pts[i] = {x[i], y[i]};
  }
  std::vector<int> order(pts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return pts[a].x < pts[b].x || (pts[a].x == pts[b].x && pts[a].y < pts[b].y);
  });
  // Keep the first of every run of equal points (the lowest index).
  std::vector<int> distinct;
  for (int i : order)
    if (distinct.empty() || pts[distinct.back()].x != pts[i].x || pts[distinct.back()].y != pts[i].y)
      distinct.push_back(i);
  if (distinct.size() < 3) return 0;
  Triangulator triangulator(pts);
  const std::vector<Tri> tris = triangulator.Run(distinct);
  int count = 0;
  for (const Tri& t : tris) {
    if (count >= 2 * n) break;
    // Counter-clockwise with y up is clockwise with y down: swap the last two
    // so that the screen-orientation area2 is positive.
    tri[3 * count] = t[0];
    tri[3 * count + 1] = t[2];
    tri[3 * count + 2] = t[1];
    ++count;
  }
  return count;
}
