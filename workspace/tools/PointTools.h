#pragma once
// The point-edit tools of a design document: pencil, soft chroma brush, flood
// fill, eraser and colour picker. Each paints on one picture at a point given
// in picture coordinates with rows from the top (the kit's rows run from the
// bottom: row = height - y - 1).
//
// The pure pixel formulas (disc walk, chroma blend, stamps, fill) are free
// functions in namespace pointedit, so tests and benchmarks call them without
// a document or widgets. The tool classes add the stroke state (last point)
// and the cursor resource of each tool.
//
// Contracts kept by every tool:
// - a point outside the picture paints nothing and does not move the last point;
// - alpha is never changed except by the eraser;
// - the picture keeps its bit depth (palette pictures get the nearest index).
#include "base/WinTypes.h"
#include "common/Resource.h"

#include <QRect>

#include <algorithm>
#include <cmath>

class CxImage;

// The stroke settings handed to every point-edit tool, in this order.
struct tagSTROKE_SETTINGS {
  COLORREF clrPaint = 255;
  int nBrushSize = 0;
  int nStrength = 0;
  int nCutSize = 0;
};

namespace pointedit {

// The chroma blend of the soft brush: pixel and paint in the kit's YUV; the
// pixel keeps its Y, U and V become trunc(paint * weight + pixel * (1 - weight)),
// clamped to 0..255 at both ends (a weight outside 0..1 cannot wrap); then back
// to RGB. rgbReserved of the pixel is kept.
RGBQUAD BlendChroma(RGBQUAD pixel, RGBQUAD paint, double weight);
// The same with the paint already in YUV (rgbRed Y, rgbGreen U, rgbBlue V).
RGBQUAD BlendChromaYuv(RGBQUAD pixel, RGBQUAD paintYuv, double weight);

// The weight of the soft brush at distance (dx, dy) from the centre for a disc
// of radius r: (r - trunc(sqrt(dx^2 + dy^2))) / r; 1 when r is 0.
inline double DiscWeight(int r, long dx, long dy) {
  if (r <= 0) return 1.0;
  return double(r - long(std::sqrt(double(dx * dx + dy * dy)))) / double(r);
}

// Calls fn(x, y, dx, dy) for every pixel of the brush disc of size s at
// (cx, cy) that lies inside a width x height picture (rows from the top):
// r = s div 2; columns max(0, cx - r) .. min(width, cx - r + s) - 1; for a
// column with dx = x - cx and v = |r - trunc(sqrt(|r^2 - dx^2|))| the rows
// max(0, cy - r) + v .. min(height, cy - r + s) - v - 1.
template <class Fn>
void ForEachDiscPixel(long width, long height, long cx, long cy, int s, Fn&& fn) {
  if (s <= 0 || width <= 0 || height <= 0) return;
  const long r = s / 2;
  const long x0 = std::max(0L, cx - r), x1 = std::min(width, cx - r + s);
  const long y0 = std::max(0L, cy - r), y1 = std::min(height, cy - r + s);
  for (long x = x0; x < x1; ++x) {
    const long dx = x - cx;
    const long v = std::labs(r - long(std::sqrt(double(std::labs(r * r - dx * dx)))));
    for (long y = y0 + v; y < y1 - v; ++y) fn(x, y, dx, y - cy);
  }
}

// The rectangle (rows from the top) a disc of size s at (cx, cy) may touch,
// clipped to the picture; empty when none.
QRect DiscBounds(long width, long height, long cx, long cy, int s);

// One soft-brush stamp: every disc pixel blended towards paint with weight
// DiscWeight * strength / 255. Palette pictures take the nearest index.
// Returns the touched rectangle (rows from the top).
QRect StampSoftBrush(CxImage& image, long cx, long cy, int size, int strength, COLORREF paint);

// The eraser: size 1 (or less) sets only the alpha of the pixel at (x, y) to
// 0; a larger size walks the disc of the soft brush and makes every pixel
// white with alpha 0 (the alpha only where the picture has an alpha channel).
QRect EraseDisc(CxImage& image, long x, long y, int size);

// A one-pixel line in colour from (x0, y0) to (x1, y1), both ends included,
// alpha untouched, drawn where it lies inside the picture. Returns its bounding
// rectangle clipped to the picture.
QRect DrawPencilLine(CxImage& image, long x0, long y0, long x1, long y1, COLORREF colour);

// Flood fill of the 4-connected area of equal pixel values around (x, y) with
// colour, in place: bit depth, palette and alpha stay (palette pictures get
// the nearest index). Returns the filled rectangle; empty when nothing changed.
QRect FillArea(CxImage& image, long x, long y, COLORREF colour);

}  // namespace pointedit

// A point-edit tool. Holds the last point of the stroke (picture coordinates,
// rows from the top).
class CImagePointEdit {
public:
  virtual ~CImagePointEdit() = default;
  // The picture is present and 0 <= x < width, 0 <= y < height.
  virtual BOOL IsPointInImage(CxImage* image, int x, int y);
  virtual void SetLastPoint(long x, long y) {
    m_x = int(x);
    m_y = int(y);
  }
  // Paints at (x, y) of target with the settings; outFlag is never read.
  virtual void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int* outFlag) = 0;
  virtual int GetCursorId() { return 0; }

  int GetLastX() const { return m_x; }
  int GetLastY() const { return m_y; }
  // The rectangle (rows from the top) the last Apply changed; empty when none.
  QRect GetDirtyRect() const { return m_dirty; }

protected:
  int m_x = 0;
  int m_y = 0;
  QRect m_dirty;
};

class CImagePointEditPencil : public CImagePointEdit {
public:
  // Bresenham from the last point to the point; the point becomes the last.
  // When the last point lies outside the picture (a stroke that started
  // outside) the line still runs from it, drawn where it crosses the picture.
  void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int* outFlag) override;
  int GetCursorId() override { return IDC_TOOL_PENCIL; }
};

class CImagePointEditRectangle : public CImagePointEdit {
public:
  explicit CImagePointEditRectangle(int size) : m_nSize(size) {}
  void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int* outFlag) override;
  int GetCursorId() override;
  int GetSize() const { return m_nSize; }

private:
  int m_nSize;
};

class CImagePointEditFill : public CImagePointEdit {
public:
  void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int* outFlag) override;
  int GetCursorId() override { return IDC_TOOL_FILL; }
};

class CImagePointEditEraze : public CImagePointEdit {
public:
  explicit CImagePointEditEraze(int size) : m_nSize(size) {}
  void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int* outFlag) override;
  int GetCursorId() override { return IDC_TOOL_ERASER; }
  int GetSize() const { return m_nSize; }

private:
  int m_nSize;
};

class CImagePointEditGetColor : public CImagePointEdit {
public:
  // The pixel's colour becomes the settings' paint colour; the last point stays.
  void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int* outFlag) override;
  int GetCursorId() override { return IDC_TOOL_PICKER; }
};
