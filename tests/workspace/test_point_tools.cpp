// The point-edit tools' pixel work, without a window: the soft brush's disc
// and chroma blend, pencil lines, the flood fill against a breadth-first
// fill, the eraser and the colour picker.
#include "imagekit/CxImage.h"
#include "workspace/tools/PointTools.h"
#include "workspace/document/ProcessDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

CxImage Solid(DWORD w, DWORD h, RGBQUAD c, bool alpha = false) {
  CxImage img;
  img.Create(w, h, 24);
  for (long y = 0; y < long(h); ++y)
    for (long x = 0; x < long(w); ++x) img.SetPixelColor(x, y, c);
  if (alpha) img.AlphaCreate();
  return img;
}

// Pixel at (x, y) with y from the top.
RGBQUAD At(const CxImage& img, long x, long y) { return img.GetPixelColor(x, long(img.GetHeight()) - 1 - y, false); }
BYTE AlphaAt(const CxImage& img, long x, long y) { return img.AlphaGet(x, long(img.GetHeight()) - 1 - y); }

bool Equal(RGBQUAD a, RGBQUAD b) { return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue; }

// The blend as written down, in doubles: Y kept, U and V mixed and clamped.
struct Yuv {
  int y, u, v;
};
int Clamp(double v) { return std::max(0, std::min(255, int(std::trunc(v)))); }
// The kit's YUV (its conversion is the one the brush is defined with).
Yuv ToYuv(RGBQUAD c) {
  const RGBQUAD q = CxImage::RGBtoYUV(c);
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// Is (x, y) one of the pixels the disc of size s at (cx, cy) walks (far from
// the picture's edges)?
bool InDisc(long x, long y, long cx, long cy, int s) {
  const long r = s / 2, dx = x - cx;
  if (x < cx - r || x >= cx - r + s) return false;
  const long v = std::labs(r - long(std::sqrt(double(std::labs(r * r - dx * dx)))));
  return y >= cy - r + v && y < cy - r + s - v;
}

RGBQUAD Quad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// The brush at the centre and across its radius: each pixel is the blend of
// the paint with weight (r - trunc(distance)) / r * strength / 255; from r on
// nothing changes.
TEST(SoftBrush, CentreAndRimFollowTheWeightTable) {
  struct Case {
    const char* name;
    int size, strength;
    COLORREF paint;
    RGBQUAD ground;
    bool inGamut;  // the blended centre converts back to RGB without clipping
  };
  const Case cases[] = {
      {"size 30 strength 50 auburn on grey", 30, 50, RGB(180, 100, 90), RGBQUAD{128, 128, 128, 0}, true},
      {"size 30 strength 255 auburn on grey", 30, 255, RGB(180, 100, 90), RGBQUAD{128, 128, 128, 0}, true},
      {"size 30 strength 50 red on grey", 30, 50, RGB(255, 0, 0), RGBQUAD{128, 128, 128, 0}, true},
      {"size 30 strength 255 red on grey (clipped)", 30, 255, RGB(255, 0, 0), RGBQUAD{128, 128, 128, 0}, false},
      {"size 31 strength 255 blue on skin (clipped)", 31, 255, RGB(0, 0, 255), RGBQUAD{150, 180, 220, 0}, false},
      {"size 2 strength 10 green on dark", 2, 10, RGB(0, 255, 0), RGBQUAD{20, 30, 40, 0}, true},
      {"size 120 strength 128 purple on white (clipped)", 120, 128, RGB(160, 32, 240), RGBQUAD{255, 255, 255, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img = Solid(201, 161, c.ground);
    const long cx = 100, cy = 80;
    const QRect touched = pointedit::StampSoftBrush(img, cx, cy, c.size, c.strength, c.paint);
    const int r = c.size / 2;
    EXPECT_EQ(touched, QRect(int(cx - r), int(cy - r), c.size, c.size));
    const double k = c.strength / 255.0;
    // Along a row, a column and a diagonal out to beyond the rim.
    for (const auto& [sx, sy] : std::vector<std::pair<int, int>>{{1, 0}, {0, -1}, {1, 1}, {-1, 0}}) {
      for (int d = 0; d <= r + 2; ++d) {
        const long x = cx + sx * d, y = cy + sy * d;
        const double dist = std::sqrt(double(sx * sx + sy * sy)) * d;
        const double w = r == 0 ? 1.0 : double(r - int(dist)) / r;
        const RGBQUAD want =
            InDisc(x, y, cx, cy, c.size) ? pointedit::BlendChroma(c.ground, Quad(c.paint), w * k) : c.ground;
        if (d >= r + 1) {
          EXPECT_TRUE(Equal(want, c.ground));  // nothing from r + 1 on
        }
        SCOPED_TRACE(testing::Message() << "offset " << sx * d << "," << sy * d);
        EXPECT_TRUE(Equal(At(img, x, y), want));
      }
    }
    // The centre's chroma moved towards the paint by the strength, within the
    // rounding of the conversion back to RGB; its brightness stayed.
    if (!c.inGamut) continue;
    const Yuv g = ToYuv(c.ground), p = ToYuv(Quad(c.paint)), got = ToYuv(At(img, cx, cy));
    EXPECT_NEAR(got.u, g.u + (p.u - g.u) * k, 3);
    EXPECT_NEAR(got.v, g.v + (p.v - g.v) * k, 3);
    EXPECT_NEAR(got.y, g.y, 3);
  }
}

// The blend mixes U and V as the formula says and clamps at both ends: a
// weight above 1 would push one channel below 0 and the other above 255.
TEST(SoftBrush, BlendIsClampedAtBothEnds) {
  struct Case {
    const char* name;
    RGBQUAD pixel, paint;
    double weight;
  };
  const Case cases[] = {
      {"weight 0 keeps the pixel", RGBQUAD{40, 90, 200, 7}, RGBQUAD{255, 0, 0, 0}, 0.0},
      {"weight 1 takes the paint's chroma", RGBQUAD{128, 128, 128, 7}, RGBQUAD{0, 0, 255, 0}, 1.0},
      {"half way", RGBQUAD{10, 200, 30, 7}, RGBQUAD{200, 10, 90, 0}, 0.5},
      {"weight 2 below zero and above 255", RGBQUAD{0, 0, 255, 7}, RGBQUAD{255, 0, 0, 0}, 2.0},
      {"weight -1 the other way", RGBQUAD{0, 0, 255, 7}, RGBQUAD{255, 0, 0, 0}, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Yuv px = ToYuv(c.pixel), pt = ToYuv(c.paint);
    const int u = Clamp(pt.u * c.weight + px.u * (1 - c.weight));
    const int v = Clamp(pt.v * c.weight + px.v * (1 - c.weight));
    const RGBQUAD want = CxImage::YUVtoRGB(RGBQUAD{BYTE(v), BYTE(u), BYTE(px.y), 0});
    const RGBQUAD got = pointedit::BlendChroma(c.pixel, c.paint, c.weight);
    EXPECT_TRUE(Equal(got, want)) << int(got.rgbRed) << "," << int(got.rgbGreen) << "," << int(got.rgbBlue);
    EXPECT_EQ(got.rgbReserved, 7);  // alpha is not the blend's
  }
}

// Size 1 paints exactly the pixel under the point with weight 1; stamps at
// the edges and corners paint only what lies inside.
TEST(SoftBrush, SizeOneAndStampsAtTheEdges) {
  CxImage img = Solid(9, 7, RGBQUAD{128, 128, 128, 0});
  const CxImage before(img);
  pointedit::StampSoftBrush(img, 4, 3, 1, 255, RGB(255, 0, 0));
  int changed = 0;
  for (long y = 0; y < 7; ++y)
    for (long x = 0; x < 9; ++x) changed += !Equal(At(img, x, y), At(before, x, y));
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(Equal(At(img, 4, 3), pointedit::BlendChroma(RGBQUAD{128, 128, 128, 0}, Quad(RGB(255, 0, 0)), 1.0)));
  // Corners and edges with a brush larger than the picture: no write outside
  // (the sanitizer run watches), and the point outside paints nothing.
  for (const auto& [x, y] : std::vector<std::pair<long, long>>{{0, 0}, {8, 6}, {0, 6}, {8, 0}, {4, 0}})
    pointedit::StampSoftBrush(img, x, y, 120, 255, RGB(0, 0, 255));
  CxImage untouched(before);
  EXPECT_TRUE(pointedit::StampSoftBrush(untouched, -1, 3, 30, 255, RGB(0, 0, 255)).isEmpty());
  EXPECT_TRUE(pointedit::StampSoftBrush(untouched, 9, 3, 30, 255, RGB(0, 0, 255)).isEmpty());
  for (long y = 0; y < 7; ++y)
    for (long x = 0; x < 9; ++x) EXPECT_TRUE(Equal(At(untouched, x, y), At(before, x, y)));
}

// The brush tints without touching alpha, on a palette picture too (which keeps its depth).
TEST(SoftBrush, KeepsAlphaAndDepth) {
  CxImage img = Solid(40, 40, RGBQUAD{128, 128, 128, 0}, true);
  img.AlphaSet(20, 19, 77);
  pointedit::StampSoftBrush(img, 20, 20, 30, 255, RGB(255, 0, 0));
  EXPECT_EQ(AlphaAt(img, 20, 20), 77);
  EXPECT_EQ(AlphaAt(img, 21, 20), 255);

  CxImage pal;
  pal.Create(20, 20, 8);
  for (int i = 0; i < 256; ++i) pal.SetPaletteColor(BYTE(i), RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0});
  pointedit::StampSoftBrush(pal, 10, 10, 12, 200, RGB(255, 0, 0));
  EXPECT_EQ(pal.GetBpp(), 8);
}

// How many of the pixels are 8-connected to start (start included).
size_t ConnectedPixels(const std::set<std::pair<long, long>>& pixels, std::pair<long, long> start) {
  std::set<std::pair<long, long>> seen{start};
  std::queue<std::pair<long, long>> todo;
  todo.push(start);
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop();
    for (long dy = -1; dy <= 1; ++dy)
      for (long dx = -1; dx <= 1; ++dx)
        if (pixels.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second) todo.push({x + dx, y + dy});
  }
  return seen.size();
}

// The pencil's stroke is a connected line however fast the mouse moved;
// points outside the picture do not move the last point.
TEST(Pencil, FastMovesGiveConnectedLines) {
  struct Case {
    const char* name;
    std::vector<std::pair<long, long>> points;
  };
  const Case cases[] = {
      {"one click", {{5, 5}}},
      {"long jumps", {{1, 1}, {70, 3}, {2, 50}, {69, 49}, {35, 25}}},
      {"steep and shallow", {{10, 0}, {11, 49}, {60, 48}, {0, 47}}},
      {"out and back in", {{5, 5}, {-30, 20}, {200, 20}, {40, 40}}},
  };
  const COLORREF ink = RGB(10, 20, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img = Solid(72, 52, RGBQUAD{255, 255, 255, 0});
    CImagePointEditPencil pencil;
    tagSTROKE_SETTINGS s{ink, 30, 50, 12};
    pencil.SetLastPoint(c.points[0].first, c.points[0].second);
    std::vector<std::pair<long, long>> inside;
    for (const auto& [x, y] : c.points) {
      pencil.Apply(img, x, y, s, nullptr);
      if (x >= 0 && y >= 0 && x < 72 && y < 52) inside.emplace_back(x, y);
    }
    // Every inside point is painted, and all painted pixels form one
    // 8-connected piece that holds them.
    std::set<std::pair<long, long>> painted;
    for (long y = 0; y < 52; ++y)
      for (long x = 0; x < 72; ++x)
        if (Equal(At(img, x, y), Quad(ink))) painted.emplace(x, y);
    for (const auto& p : inside) EXPECT_TRUE(painted.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(ConnectedPixels(painted, inside.front()), painted.size());
    EXPECT_EQ(pencil.GetLastX(), inside.back().first);
    EXPECT_EQ(pencil.GetLastY(), inside.back().second);
  }
}

// A stroke that starts outside paints nothing out there, and its first
// segment inside still runs from the start point: it is drawn in from the
// picture's edge, with no gap there.
TEST(Pencil, AStrokeThatStartsOutsideIsDrawnInFromTheEdge) {
  struct Case {
    const char* name;
    long sx, sy, x, y;  // the start outside, the first point inside
    std::pair<long, long> edge;  // where the line enters the 30 x 20 picture
    int count;  // pixels painted
  };
  const Case cases[] = {
      {"from the left", -20, 10, 15, 10, {0, 10}, 16},
      {"from above", 5, -7, 5, 4, {5, 0}, 5},
      {"from the corner", -3, -3, 4, 4, {0, 0}, 5},
      {"from the right and below", 45, 35, 25, 15, {29, 19}, 5},
      {"from far away", -1000000, 10, 15, 10, {0, 10}, 16},
      {"shallow from the right", 60, 2, 20, 12, {29, 10}, 10},
  };
  const COLORREF ink = RGB(0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img = Solid(30, 20, RGBQUAD{255, 255, 255, 0});
    CImagePointEditPencil pencil;
    tagSTROKE_SETTINGS s{ink, 30, 50, 12};
    pencil.SetLastPoint(c.sx, c.sy);
    pencil.Apply(img, c.sx, c.sy, s, nullptr);  // outside: nothing, the last point stays
    EXPECT_EQ(pencil.GetLastX(), c.sx);
    EXPECT_EQ(pencil.GetLastY(), c.sy);
    pencil.Apply(img, c.x, c.y, s, nullptr);
    EXPECT_EQ(pencil.GetLastX(), c.x);
    std::set<std::pair<long, long>> painted;
    for (long y = 0; y < 20; ++y)
      for (long x = 0; x < 30; ++x)
        if (At(img, x, y).rgbRed == 0) painted.emplace(x, y);
    EXPECT_EQ(int(painted.size()), c.count);
    EXPECT_TRUE(painted.count({c.x, c.y}));
    EXPECT_TRUE(painted.count(c.edge)) << c.edge.first << "," << c.edge.second;
    // Every painted pixel lies on the segment (within half a pixel of it, one
    // coordinate at a time), and the pixels form one 8-connected piece.
    const double len = std::hypot(double(c.x - c.sx), double(c.y - c.sy));
    for (const auto& [px, py] : painted) {
      const double cross = double(c.x - c.sx) * double(py - c.sy) - double(c.y - c.sy) * double(px - c.sx);
      EXPECT_LE(std::abs(cross) / len, 0.75) << px << "," << py;
    }
    EXPECT_EQ(ConnectedPixels(painted, {c.x, c.y}), painted.size());
    // The dirty rectangle holds what was painted.
    const QRect dirty = pencil.GetDirtyRect();
    for (const auto& [px, py] : painted) EXPECT_TRUE(dirty.contains(int(px), int(py))) << px << "," << py;
  }
}

// ------------------------------------------------------------------ fill

// The reference: a breadth-first fill of the 4-connected pixels equal to the seed's.
void ReferenceFill(std::vector<int>& cells, int w, int h, int sx, int sy, int value) {
  const int seed = cells[size_t(sy * w + sx)];
  if (seed == value) return;
  std::queue<std::pair<int, int>> q;
  q.push({sx, sy});
  cells[size_t(sy * w + sx)] = value;
  while (!q.empty()) {
    const auto [x, y] = q.front();
    q.pop();
    const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
    for (int i = 0; i < 4; ++i)
      if (nx[i] >= 0 && ny[i] >= 0 && nx[i] < w && ny[i] < h && cells[size_t(ny[i] * w + nx[i])] == seed) {
        cells[size_t(ny[i] * w + nx[i])] = value;
        q.push({nx[i], ny[i]});
      }
  }
}

TEST(Fill, MatchesABreadthFirstFillOnRandomPictures) {
  const RGBQUAD colours[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}};
  const RGBQUAD fill{0, 200, 0, 0};
  std::mt19937 rng(20261217);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 24);
    const int kinds = 2 + int(rng() % 2);
    std::vector<int> cells(size_t(w * h));
    for (int& c : cells) c = int(rng() % unsigned(kinds));
    CxImage img;
    img.Create(DWORD(w), DWORD(h), 24);
    img.AlphaCreate();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        img.SetPixelColor(x, h - 1 - y, colours[cells[size_t(y * w + x)]]);
        img.AlphaSet(x, h - 1 - y, BYTE((x * 31 + y * 17) & 0xFF));
      }
    const int sx = int(rng() % unsigned(w)), sy = int(rng() % unsigned(h));
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << w << "x" << h << " from " << sx << "," << sy);
    ReferenceFill(cells, w, h, sx, sy, 3);
    pointedit::FillArea(img, sx, sy, RGB(fill.rgbRed, fill.rgbGreen, fill.rgbBlue));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int c = cells[size_t(y * w + x)];
        ASSERT_TRUE(Equal(At(img, x, y), c == 3 ? fill : colours[c])) << x << "," << y;
        ASSERT_EQ(AlphaAt(img, x, y), BYTE((x * 31 + y * 17) & 0xFF));  // alpha kept
      }
  }
}

// A palette picture stays a palette picture: the area gets the palette entry
// nearest to the paint colour, the palette and the alpha plane stay.
TEST(Fill, KeepsDepthAndTakesTheNearestIndexOnPalettePictures) {
  struct Case {
    const char* name;
    DWORD bpp;
  };
  for (const Case& c : {Case{"1 bit", 1}, Case{"4 bits", 4}, Case{"8 bits", 8}}) {
    SCOPED_TRACE(c.name);
    CxImage img;
    img.Create(16, 8, c.bpp);
    const int n = 1 << c.bpp;
    for (int i = 0; i < n; ++i) img.SetPaletteColor(BYTE(i), RGBQUAD{BYTE(i * 255 / (n - 1)), 0, 0, 0});
    img.AlphaCreate();
    img.AlphaSet(3, 3, 9);
    for (long x = 0; x < 16; ++x) img.SetPixelIndex(x, 4, BYTE(n - 1));  // a wall across row 3 from the top
    const RGBQUAD before = img.GetPaletteColor(0);
    pointedit::FillArea(img, 0, 0, RGB(0, 0, 250));
    int nearest = 0;  // the entry whose blue is nearest to 250
    for (int i = 0; i < n; ++i)
      if (std::abs(i * 255 / (n - 1) - 250) < std::abs(nearest * 255 / (n - 1) - 250)) nearest = i;
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(img.GetPixelIndex(0, 7), BYTE(nearest));
    EXPECT_EQ(img.GetPixelIndex(15, 5), BYTE(nearest));
    EXPECT_EQ(img.GetPixelIndex(0, 0), 0);  // below the wall: not reached
    EXPECT_EQ(img.GetPaletteColor(0).rgbBlue, before.rgbBlue);
    EXPECT_EQ(img.AlphaGet(3, 3), 9);
  }
}

// ------------------------------------------------------------------ eraser, picker

TEST(Eraser, SizeOneClearsOnlyAlphaAndLargerSizesWhitenTheDisc) {
  struct Case {
    const char* name;
    bool alpha;
    int size;
  };
  const Case cases[] = {{"size 1 on a layer", true, 1},  {"size 1 on a photo", false, 1},
                        {"size 5 on a layer", true, 5},  {"size 5 on a photo", false, 5},
                        {"size 30 at a corner", true, 30}};
  const RGBQUAD hair{30, 40, 200, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img = Solid(40, 30, hair, c.alpha);
    const long x = c.size == 30 ? 0 : 20, y = c.size == 30 ? 0 : 15;
    CImagePointEditEraze eraser(5);
    tagSTROKE_SETTINGS s{255, 30, 50, c.size};
    eraser.SetLastPoint(x, y);
    eraser.Apply(img, x, y, s, nullptr);
    if (c.size == 1) {
      EXPECT_TRUE(Equal(At(img, x, y), hair));
      EXPECT_EQ(AlphaAt(img, x, y), c.alpha ? 0 : 255);
      continue;
    }
    int erased = 0;
    for (long py = 0; py < 30; ++py)
      for (long px = 0; px < 40; ++px) {
        const bool white = Equal(At(img, px, py), RGBQUAD{255, 255, 255, 0});
        erased += white;
        if (c.alpha) {
          EXPECT_EQ(AlphaAt(img, px, py) == 0, white) << px << "," << py;
        }
      }
    EXPECT_TRUE(Equal(At(img, x, y), RGBQUAD{255, 255, 255, 0}));
    EXPECT_GT(erased, 0);
    EXPECT_LE(erased, c.size * c.size);
    EXPECT_TRUE(Equal(At(img, x + c.size, y), hair) || x + c.size >= 40);
  }
}

TEST(ColorPicker, PicksThePixelWithoutMovingTheLastPoint) {
  CxImage img = Solid(10, 10, RGBQUAD{1, 2, 3, 0});
  img.SetPixelColor(4, 10 - 1 - 6, RGBQUAD{30, 20, 10, 0});
  CImagePointEditGetColor picker;
  tagSTROKE_SETTINGS s{255, 30, 50, 12};
  picker.SetLastPoint(1, 1);
  picker.Apply(img, 4, 6, s, nullptr);
  EXPECT_EQ(s.clrPaint, RGB(10, 20, 30));
  picker.Apply(img, 40, 6, s, nullptr);  // outside: nothing
  EXPECT_EQ(s.clrPaint, RGB(10, 20, 30));
  EXPECT_EQ(picker.GetLastX(), 1);
  EXPECT_EQ(picker.GetLastY(), 1);
  EXPECT_TRUE(picker.GetDirtyRect().isEmpty());  // nothing painted
}

// The document's tool map and each tool's cursor; the brush's cursor follows
// the size of its last stroke.
TEST(ToolMap, ModesToolsAndCursors) {
  CProcessDoc doc;
  struct Case {
    int mode;
    int cursor;  // 0: no tool
  };
  const Case cases[] = {{TOOL_PENCIL, 106}, {257, 0},       {TOOL_BRUSH, 234},      {TOOL_BRUSH_MEDIUM, 235},
                        {TOOL_BRUSH_SMALL, 234}, {TOOL_FILL, 236}, {TOOL_CUT, 238},  {TOOL_CUT_MEDIUM, 238},
                        {TOOL_CUT_SMALL, 238}, {265, 0}, {266, 0}, {TOOL_COLOR_PICKER, 237}, {TOOL_MOVE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CImagePointEdit* tool = doc.GetTool(c.mode);
    EXPECT_EQ(tool ? tool->GetCursorId() : 0, c.cursor);
  }
  CImagePointEditRectangle brush(30);
  CxImage img = Solid(20, 20, RGBQUAD{128, 128, 128, 0});
  tagSTROKE_SETTINGS s{255, 7, 50, 12};
  brush.Apply(img, 5, 5, s, nullptr);
  EXPECT_EQ(brush.GetCursorId(), 233);
  s.nBrushSize = 5;
  brush.Apply(img, 50, 5, s, nullptr);  // outside: the size is not taken
  EXPECT_EQ(brush.GetCursorId(), 233);
}

}  // namespace
