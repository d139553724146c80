#pragma once
// Pixel loops shared by the layer model, the layer entity and the composition
// (internal to workspace_layers). Pictures handled here are the layers'
// normalised form: 24 bits, optionally with an alpha channel (see
// NormaliseLayerPicture). Coordinates are top-down: row y of a picture is its
// kit row height - y - 1.
#include "imagekit/CxImage.h"

#include <QImage>

#include <QRect>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace layers {

class SmoothEnlargement;

// The whole pixels a rectangle covers: each edge to the nearest pixel edge.
// Layers land on these pixels on screen and in the composition alike.
// Edges beyond +-kMaxPixelCoordinate count as lying there, so that widths and
// heights stay within int.
inline constexpr double kMaxPixelCoordinate = double(1 << 29);
inline QRect PixelRect(const QRectF& r) {
  const auto edge = [](double v) { return qRound(std::clamp(v, -kMaxPixelCoordinate, kMaxPixelCoordinate)); };
  const int l = edge(r.left()), t = edge(r.top());
  return QRect(QPoint(l, t), QSize(edge(r.right()) - l, edge(r.bottom()) - t));
}

// A layer covering more pixels than this is never scaled whole (the picture
// would not fit in memory): only the part that lands on the target is drawn.
inline constexpr qint64 kMaxWholeScaledPixels = qint64(4096) * 4096;
inline bool ScalesWhole(const QRect& pixels) {
  return qint64(pixels.width()) * pixels.height() <= kMaxWholeScaledPixels;
}
// Draws, smoothly scaled, the part that falls on `area` of `picture`
// stretched over `pixels` (both in the painter's coordinates, which must not
// be turned). Work and memory follow the size of `area`, not of `pixels`.
void DrawScaledPart(QPainter& painter, const QImage& picture, const QRect& pixels, const QRect& area);

// Brings a picture to the form layers keep: 24 bits, transparency (palette
// transparent index or transparent colour) turned into an alpha channel, no
// selection. Colours are unchanged. False when the picture is invalid.
bool NormaliseLayerPicture(CxImage& picture);

// dest := source with every pixel's luma kept and its chroma taken from the
// tint (YIQ, the kit's conversions; tint 0: a plain copy). Alpha and the
// attributes are copied. dest's buffer is reused when it has source's size.
// The source must be normalised; false otherwise.
bool TintInto(const CxImage& source, CxImage& dest, COLORREF tint);

// dest := source (pixels, alpha, attributes; no selection), reusing dest's
// buffers when it has source's size and depth. False for an invalid source.
bool CopyPicture(const CxImage& source, CxImage& dest);

// A premultiplied ARGB copy of a normalised picture (alpha and the picture's
// alpha maximum applied), rows top-down. Other pictures go through the kit's
// bridge. Null for an invalid picture.
QImage ToPremultiplied(const CxImage& picture);

// Blends a normalised picture over dest (24 bits) with its top-left corner at
// (left, top) in dest's top-down coordinates, clipped to dest:
// out = (src * a + dst * (255 - a)) / 255, rounded.
void BlendOver(CxImage& dest, const CxImage& source, int left, int top);
// dest := under with source blended over it as above, in one pass (each
// pixel read and written once). Only for under of 24 bits without alpha and a
// source blended directly; false (nothing done) otherwise. dest's buffer is
// reused when it already has under's size and format, else dest is made
// afresh (an empty picture is the usual case). dest takes under's attributes.
// False also when memory for dest runs short.
bool CopyAndBlendOver(CxImage& dest, const CxImage& under, const CxImage& source, int left, int top);
// The same for a premultiplied ARGB picture: out = src + dst * (255 - a) / 255.
void BlendOver(CxImage& dest, const QImage& premultiplied, int left, int top);
// The same for such a picture smoothly enlarged (see SmoothEnlargement),
// without the enlarged picture ever made whole.
void BlendOver(CxImage& dest, SmoothEnlargement enlarged, int left, int top);

// Alpha of a picture pixel with the picture's alpha maximum applied.
struct AlphaScale {
  std::array<BYTE, 256> map{};
  bool identity = true;
  explicit AlphaScale(BYTE max) {
    identity = max == 255;
    for (unsigned a = 0; a < 256; ++a) map[a] = BYTE(a * max / 255);
  }
};

// A 24-bit picture the blend takes its pixels from directly (no palette, no
// transparent index); others are blended through ToPremultiplied.
bool BlendsDirectly(const CxImage& source);

// The clipped overlap of a w x h picture at (left, top) with a picture it is
// laid over: its top-left corner there (dx0, dy0) and in the picture (sx0,
// sy0), and its size.
struct Overlap {
  int dx0 = 0, dy0 = 0, sx0 = 0, sy0 = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// A premultiplied ARGB picture smoothly enlarged, made one row at a time:
// the pixels of picture.scaled(size, Qt::IgnoreAspectRatio,
// Qt::SmoothTransformation) without that whole picture in memory. Qt enlarges
// by interpolating each target pixel between the four source pixels around
// the point it samples; this does the same steps with the same integer
// weights, and in the same order (the two rows first, then the two columns).
class SmoothEnlargement {
 public:
  // Whether a picture of `from` enlarges to `to`: not smaller either way, not
  // the same size, and within the sizes whose sample points Qt computes
  // without overflow.
  static bool Enlarges(const QSize& from, const QSize& to);
  // The picture (converted when it is not premultiplied ARGB) at `size`; only
  // for sizes that Enlarges.
  SmoothEnlargement(const QImage& picture, const QSize& size);

  QSize Size() const { return m_size; }
  // Pixels x0 .. x0 + count - 1 of row y (top-down) into out; inside Size().
  // Uses a buffer of this object: one caller at a time.
  void Row(int y, int x0, int count, QRgb* out) const;

 private:
  // Where the target pixels of one direction sample the source: the source
  // pixel before the point and the weight (0 to 255) of the one after it.
  struct Samples {
    std::vector<int> at;
    std::vector<unsigned> weight;
  };
  static Samples Sample(int source, int target);

  QImage m_picture;
  QSize m_size;
  Samples m_x, m_y;
  mutable std::vector<QRgb> m_mixed;  // the two source rows of a target row, interpolated
};

// One picture laid over the rows of a width x height picture with its
// top-left corner at (left, top), clipped, as BlendOver lays it over a whole
// picture: Blend turns a row of what lies below into the same row of
// BlendOver's result. For a composition made row by row.
// The picture is borrowed (direct) or kept (premultiplied); a direct one must
// outlive the blender and stay unchanged.
class RowBlender {
 public:
  // A normalised picture that BlendsDirectly.
  RowBlender(const CxImage& direct, int left, int top, int width, int height);
  // A premultiplied ARGB picture (other formats are converted).
  RowBlender(QImage premultiplied, int left, int top, int width, int height);
  // A picture enlarged as it is blended, each row made when it is asked for.
  RowBlender(SmoothEnlargement enlarged, int left, int top, int width, int height);

  // Whether the picture reaches row y (top-down).
  bool Covers(int y) const { return !m_at.Empty() && y >= m_at.dy0 && y < m_at.dy0 + m_at.h; }
  // Blends over row y (top-down; 24 bits, the width's pixels) in place. An
  // enlarged picture's blender takes one row at a time.
  void Blend(BYTE* row, int y) const;

 private:
  const CxImage* m_direct = nullptr;
  QImage m_premultiplied;
  std::optional<SmoothEnlargement> m_enlarged;
  mutable std::vector<QRgb> m_row;  // the enlarged picture's part of a row
  AlphaScale m_scale{255};  // direct: the picture's alpha maximum
  Overlap m_at;
};

}  // namespace layers
