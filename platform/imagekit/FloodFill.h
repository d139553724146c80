#pragma once
// CFloodFill: fills the 4-connected area of equal pixel values around a seed
// with a colour, row run by row run, keeping pending runs in a list instead of
// recursing. Also a border mode (fill everything up to a border colour), a clip
// rectangle, an 8 x 8 bit mask and a tiled pattern picture.
#include <list>

#include "imagekit/DibData.h"

class CFloodFill {
 public:
  enum Result { kDone = 0, kNothingToFill = -1, kOutOfMemory = -2, kNoPixels = -3 };

  CFloodFill() = default;
  CFloodFill(const CFloodFill&) = delete;
  CFloodFill& operator=(const CFloodFill&) = delete;
  virtual ~CFloodFill() = default;

  // Rows counted from the top of the picture. clip may be null; border
  // kNoColour means no border (fill the seed's area). Returns a Result.
  int Fill(CxImage* bitmap, const RECT* clip, int x, int y, COLORREF fill, COLORREF border = kNoColour);

  // Bit 7 - (column mod 8) of byte (row mod 8) enables a pixel; all ones by default.
  void SetMask(const BYTE mask[8]);
  // A picture tiled over the area (its transparent colour left out); null removes it.
  bool SetPattern(const CxImage* pattern, COLORREF transparent = kNoColour);
  // Rows and columns visited by the last fill: left, top, right, bottom (inclusive).
  RECT GetFillBox() const { return m_box; }

 private:
  struct Run {
    int first, last, row, dir;  // the run lies on row; row + dir is scanned next
  };
  void Push(int first, int last, int row, int dir);
  bool Pop(Run& run);
  void Paint(int first, int last, int row);
  bool InArea(int x, int row) const;  // the pixel belongs to the area being filled
  bool Done(int first, int last, int row) const;
  void MarkDone(int first, int last, int row);
  int RunEnd(int from, int row) const;    // last column of the area run starting at from
  int RunStart(int from, int row) const;  // first column of the area run through from

  CDibData m_target;
  CDibData m_pattern;
  COLORREF m_patternTransparent = kNoColour;
  BYTE m_mask[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::list<Run> m_pending;
  std::list<Run> m_free;
  std::list<Run> m_done;
  bool m_tracking = false;
  bool m_borderMode = false;
  bool m_outOfMemory = false;
  int m_lastRow = -1;
  DibPixel m_compare = kNoPixel;  // seed value, or the border value in border mode
  DibPixel m_fill = kNoPixel;
  int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;  // limits, inclusive
  RECT m_box{};
};
