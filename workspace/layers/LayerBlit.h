#pragma once
// Drawing a layer's premultiplied picture straight into the image a QPainter
// paints on, without QPainter's general blend, where the painter's state
// allows it (internal to workspace_layers and the design view's frame).
//
// The pixels are those of QPainter::drawImage with source-over at a whole
// pixel: out = src + dst * (255 - alpha(src)) / 255 with QPainter's own
// rounding, per 32-bit word. What makes it cheaper is knowing each row's runs
// beforehand: transparent runs are skipped, opaque ones copied, and only the
// rest is blended (four or eight pixels at a time).
#include "tavolin/DirectDraw.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <vector>

class QPainter;

namespace layers {

// The runs of each row of one premultiplied picture: transparent (every bit
// 0: skipped), opaque (alpha 255: copied) and partial (blended). Short
// transparent or opaque runs inside partial ones count as partial (the blend
// gives them the same pixels), so rows have few runs.
class PictureRuns {
 public:
  enum Kind : std::uint8_t { kTransparent, kOpaque, kPartial };
  struct Run {
    std::int32_t x;
    std::int32_t length;
    Kind kind;
  };

  // Made for `picture` (ARGB32_Premultiplied) unless already made for it:
  // the runs are kept with the picture's cache key, which changes with
  // every change of its pixels. A picture of another format gives none.
  void Prepare(const QImage& picture);
  void Clear();
  bool IsFor(const QImage& picture) const { return !picture.isNull() && m_key == picture.cacheKey() && m_made; }

  // Row y's runs, left to right, covering the row.
  const Run* RowBegin(int y) const { return m_runs.data() + m_rowStart[std::size_t(y)]; }
  const Run* RowEnd(int y) const { return m_runs.data() + m_rowStart[std::size_t(y) + 1]; }

 private:
  qint64 m_key = 0;
  bool m_made = false;
  std::vector<std::uint32_t> m_rowStart;  // height + 1 indexes into m_runs
  std::vector<Run> m_runs;
};

// The image a painter draws into, where it can be written directly (shared
// with the layer editor's selection outline).
using tavolin::DirectTarget;
using tavolin::FindDirectTarget;

// out[i] = src[i] + under[i] * (255 - alpha(src[i])) / 255 per channel, with
// QPainter's rounding, for n pixels; `under` may be `out`.
void BlendPremultipliedRow(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* src, int n);

// Draws `picture` (premultiplied) with its top-left corner at `at` (device
// pixels) into the target, inside its clip; `runs` must be prepared for it.
void BlendOver(const DirectTarget& target, const QImage& picture, const PictureRuns& runs, QPoint at);

// The target's pixels inside `area` (device pixels, within its clip) :=
// `under` (Format_RGB32, top-left corner at `underAt`, covering the area)
// with `picture` drawn over it as BlendOver draws, in one pass: each pixel
// is written once, from under, the picture or both. What drawImage of under
// and then of the picture would give. Nothing for another format of under.
void ComposeOver(const DirectTarget& target, const QRegion& area, const QImage& under, QPoint underAt,
                 const QImage& picture, const PictureRuns& runs, QPoint at);

// Draws `picture` (premultiplied) at `at` (the painter's coordinates) as
// painter.drawImage(at, picture) would; directly when the painter allows,
// preparing `runs` then, else through the painter.
void DrawPremultiplied(QPainter& painter, const QImage& picture, PictureRuns& runs, QPoint at);

}  // namespace layers
