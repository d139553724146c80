#pragma once
// Point-list model of a layer, and the base of the picture model CImageObject.
// In the design view its lists stay empty; the point operations exist for the
// contour entity (CDiagramContour).
#include "base/WinTypes.h"

#include <cstdint>
#include <vector>

class QPainter;

// What a model needs to draw itself: the top-left corner in device pixels, the
// zoom and the painter (pen colour for contours).
struct tag_DRAW_CONTEXT {
  int x = 0;
  int y = 0;
  double zoom = 1.0;
  QPainter* dc = nullptr;
  COLORREF penColor = 0;
};

// The point data of a contour, as GetData hands it out.
struct tag_CONTOUR_DATA {
  const std::vector<int16_t>* x = nullptr;
  const std::vector<int16_t>* y = nullptr;
  int labelFlag = 0;
  int labelNumber = 0;
  int valid = 0;
};

class CContourObject {
 public:
  CContourObject() = default;
  CContourObject(const CContourObject&) = default;
  CContourObject& operator=(const CContourObject&) = default;
  virtual ~CContourObject() = default;

  // --- virtual operations (derived models keep this order) ---

  // With 2 or more points: a circle at the first point (radius
  // max(1, max(1, trunc(zoom)) / 2)) and a polyline through all points, both
  // in the context's pen colour, at trunc(p * zoom + context corner).
  virtual void Draw(tag_DRAW_CONTEXT& context) const;
  // True when some point lies closer than `tolerance` to (x, y) in both axes.
  virtual bool IsClick(int x, int y, int tolerance) const;
  // Moves the points so that their smallest x and y become 0.
  virtual void RemoveOffset();
  // Scales the points by `ratio`, truncating.
  virtual void ConvertRatio(double ratio);
  // Turns the points about (0, 0) by `radians`:
  // x' = trunc(cos x - sin y), y' = trunc(cos y + sin x). Lists of different
  // lengths are left alone.
  virtual void Rotate(double radians);
  // 0 when both models have the valid flag, else -1.
  virtual int Similarity(const CContourObject& other) const;
  // Transparency of the model's picture (picture models only).
  virtual void SetTransparent(double value);

  tag_CONTOUR_DATA GetData() const;

  std::vector<int16_t>& X() { return m_x; }
  std::vector<int16_t>& Y() { return m_y; }
  const std::vector<int16_t>& X() const { return m_x; }
  const std::vector<int16_t>& Y() const { return m_y; }
  int GetLabelFlag() const { return m_labelFlag; }
  void SetLabelFlag(int flag) { m_labelFlag = flag; }
  int GetLabelNumber() const { return m_labelNumber; }
  void SetLabelNumber(int number) { m_labelNumber = number; }
  int GetValid() const { return m_valid; }
  void SetValid(int valid) { m_valid = valid; }

  // Largest x and y of the points (0 without points).
  int MaxX() const;
  int MaxY() const;

 private:
  std::vector<int16_t> m_x;
  std::vector<int16_t> m_y;
  int m_labelFlag = 0;
  int m_labelNumber = 0;
  int m_valid = 0;
};
