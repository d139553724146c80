#pragma once
// CQuantizer: an optimised palette for a picture by an octree over the RGB bits.
// Every pixel walks down from the most significant bit of its channels; leaves
// count and sum colours; when there are more leaves than allowed, the deepest
// interior node (the one made last on that level) is folded into a leaf.
#include <cstddef>
#include <cstdint>

#include "imagekit/DibTypes.h"

class CQuantizer {
 public:
  // maxColours below 16 is raised to 16 for the tree (the palette is then
  // merged down to the requested count); colourBits outside 0..7 becomes 8
  // (0: the root is the one leaf, all colours in one).
  CQuantizer(UINT maxColours, int colourBits);
  CQuantizer(const CQuantizer&) = delete;
  CQuantizer& operator=(const CQuantizer&) = delete;
  virtual ~CQuantizer();

  // Feeds every pixel of a packed DIB (header, biClrUsed palette entries or
  // 2^bits when 0, bottom-up rows padded to 4 bytes). FALSE for bit counts other
  // than 1, 4, 8 and 24, for a DIB shorter than its layout (when size is given),
  // and for a palette index beyond the palette (checked before any pixel counts).
  BOOL BuildTree(const BITMAPINFOHEADER* dib, size_t size = SIZE_MAX);
  // Writes the palette into the caller's array of capacity entries (zero-filled
  // by the caller): one entry per leaf, or the requested count when below 16.
  void FillPalette(RGBQUAD* palette, UINT capacity = 256) const;
  UINT GetLeafCount() const { return m_leafCount; }
  UINT GetColourCount() const;  // entries FillPalette writes

 private:
  struct Node;
  void InsertColor(BYTE r, BYTE g, BYTE b, BYTE a);
  void MergeDeepestNode();
  static void FreeTree(Node* node);
  template <class F>
  static void VisitLeaves(const Node* node, F& f);

  Node* m_root = nullptr;
  UINT m_leafCount = 0;
  Node* m_reducible[9] = {};
  int m_maxColours;
  int m_requested;
  int m_colourBits;
};
