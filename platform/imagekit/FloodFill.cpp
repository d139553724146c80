// CFloodFill: scan-line flood fill over CDibData.
#include "imagekit/FloodFill.h"

#include <algorithm>
#include <new>

void CFloodFill::SetMask(const BYTE mask[8]) {
  if (mask) std::copy(mask, mask + 8, m_mask);
}

bool CFloodFill::SetPattern(const CxImage* pattern, COLORREF transparent) {
  m_pattern.Detach();
  m_patternTransparent = transparent;
  if (!pattern) return true;
  return m_pattern.CreateFromBitmap(pattern);
}

bool CFloodFill::InArea(int x, int row) const {
  const DibPixel v = m_target.GetPixelValue(x, row);
  if (v == kNoPixel) return false;
  return m_borderMode ? v != m_compare : v == m_compare;
}

int CFloodFill::RunStart(int from, int row) const {
  return (m_borderMode ? m_target.ScanLeftUntil(from, row, m_left, m_compare)
                       : m_target.ScanLeftWhileEqual(from, row, m_left, m_compare)) + 1;
}

int CFloodFill::RunEnd(int from, int row) const {
  if (from > m_right) return from - 1;
  return (m_borderMode ? m_target.ScanRightUntil(from, row, m_right, m_compare)
                       : m_target.ScanRightWhileEqual(from, row, m_right, m_compare)) - 1;
}

void CFloodFill::Push(int first, int last, int row, int dir) {
  if (m_outOfMemory || first > last) return;
  try {
    if (m_free.empty()) m_free.emplace_back();
    auto node = m_free.begin();
    *node = Run{first, last, row, dir};
    if (!m_tracking) {
      m_pending.splice(m_pending.begin(), m_free, node);
      return;
    }
    // Ordered by first column: after the last run whose first column is smaller.
    auto at = m_pending.begin();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
      if (it->first < first) at = std::next(it);
    m_pending.splice(at, m_free, node);
  } catch (const std::bad_alloc&) {
    m_outOfMemory = true;  // the run is lost; scanning stops
  }
}

bool CFloodFill::Pop(Run& run) {
  if (m_pending.empty()) return false;
  auto pick = m_pending.begin();
  if (m_pending.size() > 1) {
    // Prefer a run on the row popped last (after the front), to stay on one row.
    for (auto it = std::next(m_pending.begin()); it != m_pending.end(); ++it)
      if (it->row == m_lastRow) {
        pick = it;
        break;
      }
  }
  run = *pick;
  m_free.splice(m_free.begin(), m_pending, pick);
  m_lastRow = run.row;
  return true;
}

void CFloodFill::Paint(int first, int last, int row) {
  const bool plainMask = std::all_of(std::begin(m_mask), std::end(m_mask), [](BYTE b) { return b == 0xFF; });
  if (!m_tracking && first < last && plainMask && !m_pattern.IsAttached()) {
    m_target.FillLine(first, last, row, m_fill);
    return;
  }
  for (int x = first; x <= last; ++x) {
    if (!(m_mask[row & 7] & (0x80 >> (x & 7)))) continue;
    if (m_pattern.IsAttached()) {
      const COLORREF c = m_pattern.GetPixel(x % m_pattern.GetWidth(), row % m_pattern.GetHeight());
      if (c != m_patternTransparent && c != kNoColour) m_target.SetPixel(x, row, c);
    } else {
      m_target.SetPixelValue(x, row, m_fill);
    }
  }
}

bool CFloodFill::Done(int first, int last, int row) const {
  for (const Run& d : m_done)
    if (d.row == row && d.first <= first && d.last >= last) return true;
  return false;
}

void CFloodFill::MarkDone(int first, int last, int row) {
  try {
    m_done.push_back(Run{first, last, row, 0});
  } catch (const std::bad_alloc&) {
    m_outOfMemory = true;
  }
}

int CFloodFill::Fill(CxImage* bitmap, const RECT* clip, int x, int y, COLORREF fill, COLORREF border) {
  // In place: the fill writes the picture's own rows (no copy there and back).
  if (!bitmap || !m_target.AttachInPlace(bitmap)) {
    m_target.Detach();
    return kNoPixels;
  }
  // Whatever happens below, the lists are emptied and the target let go.
  struct Cleanup {
    CFloodFill& f;
    ~Cleanup() {
      f.m_pending.clear();
      f.m_free.clear();
      f.m_done.clear();
      f.m_target.Detach();
    }
  } cleanup{*this};

  m_fill = m_target.ColorToPixelValue(fill);
  const DibPixel borderValue = m_target.ColorToPixelValue(border);
  m_tracking = m_outOfMemory = false;
  m_lastRow = -1;
  const DibPixel seed = m_target.GetPixelValue(x, y);
  const bool plainMask = std::all_of(std::begin(m_mask), std::end(m_mask), [](BYTE b) { return b == 0xFF; });
  m_borderMode = borderValue != kNoPixel;
  if (m_borderMode) {
    if (seed == borderValue) return kNothingToFill;
    m_compare = borderValue;
    m_tracking = true;
  } else {
    m_compare = seed;
    if (m_fill == seed && !m_pattern.IsAttached()) return kNothingToFill;
    if (m_pattern.IsAttached() || !plainMask) m_tracking = true;
  }
  if (m_fill == kNoPixel && !m_pattern.IsAttached()) return kNothingToFill;

  const int w = m_target.GetWidth(), h = m_target.GetHeight();
  m_left = 0;
  m_right = w - 1;
  m_top = 0;
  m_bottom = h - 1;
  if (clip) {
    if (clip->left > 0 && clip->left < w - 1) m_left = clip->left;
    if (clip->right > 0 && clip->right < w - 1) m_right = clip->right;
    if (clip->top > 0 && clip->top < h - 1) m_top = clip->top;
    if (clip->bottom > 0 && clip->bottom < h - 1) m_bottom = clip->bottom;
  }
  if (x < m_left || x > m_right || y < m_top || y > m_bottom || seed == kNoPixel) return kNothingToFill;
  m_box = RECT{x, y, x, y};

  try {
    m_free.emplace_back();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const int first = RunStart(x, y), last = RunEnd(x + 1, y);
  Push(first, last, y, +1);
  Push(first, last, y + 1, -1);

  Run run;
  while (!m_outOfMemory && Pop(run)) {
    const int a = run.first, b = run.last, d = run.dir;
    const int wrow = run.row + d;
    if (wrow < m_top || wrow > m_bottom) continue;
    if (m_tracking && Done(a, b, wrow)) continue;
    m_box.left = std::min<LONG>(m_box.left, a);
    m_box.right = std::max<LONG>(m_box.right, b);
    m_box.top = std::min<LONG>(m_box.top, wrow);
    m_box.bottom = std::max<LONG>(m_box.bottom, wrow);

    // Every run of the area on row wrow that touches columns a..b.
    int pos = a;
    if (InArea(a, wrow)) {
      pos = RunStart(a, wrow);  // may reach left of a
    } else {
      pos = a + 1;
      while (pos <= b && !InArea(pos, wrow)) ++pos;
      if (pos > b) continue;
    }
    while (pos <= b) {
      const int s = pos;
      const int e = RunEnd(s + 1, wrow);
      // In tracking mode a run already filled is not filled and spread again
      // (the fill colour does not end the area there).
      const bool seen = m_tracking && Done(s, e, wrow);
      if (!seen) {
        Paint(s, e, wrow);
        if (m_tracking) MarkDone(s, e, wrow);
        // Parts reaching more than one column beyond the parent run turn back.
        if (s < a - 1) Push(s, a - 2, wrow, -d);
        if (e > b + 1) Push(b + 2, e, wrow, -d);
        Push(s, e, wrow, d);
      }
      // The next run of the area after e within the parent's columns.
      pos = e + 2;
      while (pos <= b && !InArea(pos, wrow)) ++pos;
    }
  }
  m_target.CopyToBitmap(bitmap);
  return m_outOfMemory ? kOutOfMemory : kDone;
}
