#include "workspace/layers/LayerBlit.h"

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PELMONT_BLIT_AVX2 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace layers {

namespace {

// Shorter transparent or opaque runs are blended with their neighbours: a
// run boundary costs more than blending a few pixels.
constexpr int kShortRun = 16;

PictureRuns::Kind KindOf(std::uint32_t pixel) {
  if (pixel == 0) return PictureRuns::kTransparent;
  return pixel >= 0xFF000000u ? PictureRuns::kOpaque : PictureRuns::kPartial;
}

// x * a / 255 per byte of x, rounded as QPainter's raster blend rounds.
inline std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xFF00FFu) * a;
  t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
  x = ((x >> 8) & 0xFF00FFu) * a;
  x = (x + ((x >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
  return x | t;
}

inline std::uint32_t BlendPixel(std::uint32_t src, std::uint32_t under) {
  return src + ByteMul(under, 255u - (src >> 24));
}

#if defined(__SSE2__)
// Four pixels: ByteMul in 16-bit lanes, blue/red and green/alpha apart.
inline __m128i BlendWords4(__m128i s, __m128i u) {
  const __m128i low = _mm_set1_epi32(0x00FF00FF), half = _mm_set1_epi16(0x80);
  __m128i ia = _mm_srli_epi32(_mm_andnot_si128(s, _mm_set1_epi32(-1)), 24);
  ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
  __m128i br = _mm_mullo_epi16(_mm_and_si128(u, low), ia);
  __m128i ga = _mm_mullo_epi16(_mm_srli_epi16(u, 8), ia);
  br = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(br, _mm_srli_epi16(br, 8)), half), 8);
  ga = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ga, _mm_srli_epi16(ga, 8)), half));
  return _mm_add_epi8(s, _mm_or_si128(br, ga));
}

int BlendWordsSse2(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* src, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), BlendWords4(s, u));
  }
  return i;
}
#endif

#if defined(PELMONT_BLIT_AVX2)
// Eight pixels of BlendPixel where the processor has AVX2: 255 - alpha put
// in both 16-bit lanes of a pixel by one byte shuffle, and t >> 8 taken as
// the high half of t * 256 (the multipliers are idle while the shift and
// shuffle units are the busy ones).
__attribute__((target("avx2"))) inline __m256i Blend8Avx2(const std::uint32_t* src, const std::uint32_t* under) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF), half = _mm256_set1_epi16(0x80);
  const __m256i alphas = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                          3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i high = _mm256_set1_epi16(-256);  // the high byte of each 16-bit lane
  const __m256i by256 = _mm256_set1_epi16(256);
  const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under));
  const __m256i ia = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphas), low);
  __m256i br = _mm256_mullo_epi16(_mm256_and_si256(u, low), ia);
  __m256i ga = _mm256_mullo_epi16(_mm256_srli_epi16(u, 8), ia);
  br = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(br, half), _mm256_mulhi_epu16(br, by256)), 8);
  ga = _mm256_add_epi16(_mm256_add_epi16(ga, half), _mm256_mulhi_epu16(ga, by256));
  return _mm256_add_epi8(s, _mm256_or_si256(br, _mm256_and_si256(ga, high)));
}

// n >= 8 pixels, all in groups of eight: the stores of the middle ones
// aligned to 32 bytes, the first and last group (which overlap them) made
// from the pixels as they were and stored last, so `under` may be `out`.
__attribute__((target("avx2"))) void BlendSpanAvx2(std::uint32_t* out, const std::uint32_t* under,
                                                   const std::uint32_t* src, int n) {
  const __m256i first = Blend8Avx2(src, under);
  const __m256i last = Blend8Avx2(src + n - 8, under + n - 8);
  int i = int((32 - (reinterpret_cast<std::uintptr_t>(out) & 31)) & 31) / 4;
  for (; i + 8 <= n; i += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), Blend8Avx2(src + i, under + i));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n - 8), last);
}

// The same sixteen pixels at a time where the processor has AVX-512 (BW):
// where its vector units are 512 bits wide, twice the pixels per step.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Blend16Avx512(const std::uint32_t* src,
                                                                       const std::uint32_t* under) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), half = _mm512_set1_epi16(0x80);
  const __m512i alphas = _mm512_set4_epi32(0x800F800F, 0x800B800B, 0x80078007, 0x80038003);
  const __m512i high = _mm512_set1_epi16(-256), by256 = _mm512_set1_epi16(256);
  const __m512i s = _mm512_loadu_si512(src);
  const __m512i u = _mm512_loadu_si512(under);
  const __m512i ia = _mm512_xor_si512(_mm512_shuffle_epi8(s, alphas), low);
  __m512i br = _mm512_mullo_epi16(_mm512_and_si512(u, low), ia);
  __m512i ga = _mm512_mullo_epi16(_mm512_srli_epi16(u, 8), ia);
  br = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(br, half), _mm512_mulhi_epu16(br, by256)), 8);
  ga = _mm512_add_epi16(_mm512_add_epi16(ga, half), _mm512_mulhi_epu16(ga, by256));
  return _mm512_add_epi8(s, _mm512_or_si512(br, _mm512_and_si512(ga, high)));
}

// n >= 16 pixels, as BlendSpanAvx2 does them.
__attribute__((target("avx512f,avx512bw"))) void BlendSpanAvx512(std::uint32_t* out, const std::uint32_t* under,
                                                                 const std::uint32_t* src, int n) {
  const __m512i first = Blend16Avx512(src, under);
  const __m512i last = Blend16Avx512(src + n - 16, under + n - 16);
  int i = int((64 - (reinterpret_cast<std::uintptr_t>(out) & 63)) & 63) / 4;
  for (; i + 16 <= n; i += 16) _mm512_store_si512(out + i, Blend16Avx512(src + i, under + i));
  _mm512_storeu_si512(out, first);
  _mm512_storeu_si512(out + n - 16, last);
}

bool CpuHasAvx512ForBlit() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

bool CpuHasAvx2ForBlit() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void PictureRuns::Clear() {
  m_key = 0;
  m_made = false;
  m_rowStart.clear();
  m_runs.clear();
}

void PictureRuns::Prepare(const QImage& picture) {
  if (IsFor(picture)) return;
  Clear();
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int w = picture.width(), h = picture.height();
  m_rowStart.reserve(std::size_t(h) + 1);
  for (int y = 0; y < h; ++y) {
    const std::size_t first = m_runs.size();
    m_rowStart.push_back(std::uint32_t(first));
    const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    for (int x = 0; x < w;) {
      Kind kind = KindOf(row[x]);
      int end = x + 1;
      while (end < w && KindOf(row[end]) == kind) ++end;
      if (kind != kPartial && end - x < kShortRun) kind = kPartial;
      if (m_runs.size() > first && m_runs.back().kind == kind) {
        m_runs.back().length += end - x;
      } else {
        m_runs.push_back({x, end - x, kind});
      }
      x = end;
    }
  }
  m_rowStart.push_back(std::uint32_t(m_runs.size()));
  m_key = picture.cacheKey();
  m_made = true;
}

void BlendPremultipliedRow(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* src, int n) {
  int i = 0;
#if defined(PELMONT_BLIT_AVX2)
  if (n >= 16 && (reinterpret_cast<std::uintptr_t>(out) & 3) == 0 && CpuHasAvx512ForBlit()) {
    BlendSpanAvx512(out, under, src, n);
    return;
  }
  if (n >= 8 && (reinterpret_cast<std::uintptr_t>(out) & 3) == 0 && CpuHasAvx2ForBlit()) {
    BlendSpanAvx2(out, under, src, n);
    return;
  }
#endif
#if defined(__SSE2__)
  i += BlendWordsSse2(out + i, under + i, src + i, n - i);
#endif
  for (; i < n; ++i) out[i] = BlendPixel(src[i], under[i]);
}

namespace {

// One row of the picture's runs between picture columns `from` and `to`:
// out := the picture over `under` (which may be out itself; then transparent
// runs are left as they are).
void ComposeRow(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* src, const PictureRuns& runs,
                int py, int from, int to) {
  for (const PictureRuns::Run* run = runs.RowBegin(py); run != runs.RowEnd(py) && run->x < to; ++run) {
    const int a = std::max(run->x, from), b = std::min(run->x + run->length, to);
    if (a >= b) continue;
    const std::size_t bytes = std::size_t(b - a) * sizeof(std::uint32_t);
    switch (run->kind) {
      case PictureRuns::kTransparent:
        if (under != out) std::memcpy(out + a, under + a, bytes);
        break;
      case PictureRuns::kOpaque:
        std::memcpy(out + a, src + a, bytes);
        break;
      case PictureRuns::kPartial:
        BlendPremultipliedRow(out + a, under + a, src + a, b - a);
        break;
    }
  }
}

}  // namespace

void BlendOver(const DirectTarget& target, const QImage& picture, const PictureRuns& runs, QPoint at) {
  if (!target.image || !runs.IsFor(picture)) return;
  const QRect placed(at, picture.size());
  uchar* bits = target.image->bits();
  const qsizetype stride = target.image->bytesPerLine();
  for (const QRect& r : target.clip) {
    const QRect area = r & placed;
    if (area.isEmpty()) continue;
    // Columns of the picture inside the area.
    const int from = area.left() - at.x(), to = area.right() + 1 - at.x();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride) + at.x();
      ComposeRow(out, out, reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y - at.y())), runs, y - at.y(),
                 from, to);
    }
  }
}

void ComposeOver(const DirectTarget& target, const QRegion& area, const QImage& under, QPoint underAt,
                 const QImage& picture, const PictureRuns& runs, QPoint at) {
  if (!target.image || !runs.IsFor(picture) || under.format() != QImage::Format_RGB32) return;
  const QRect placed(at, picture.size());
  uchar* bits = target.image->bits();
  const qsizetype stride = target.image->bytesPerLine();
  for (const QRect& r : target.clip & area & QRect(underAt, under.size())) {
    const int left = r.left(), right = r.right() + 1;
    const int from = std::clamp(left - at.x(), 0, picture.width()), to = std::clamp(right - at.x(), 0, picture.width());
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride);
      const auto* below = reinterpret_cast<const std::uint32_t*>(under.constScanLine(y - underAt.y())) - underAt.x();
      if (y < placed.top() || y > placed.bottom() || from >= to) {
        std::memcpy(out + left, below + left, std::size_t(right - left) * sizeof(std::uint32_t));
        continue;
      }
      // The row left of the picture, the picture's columns, the row right of it.
      const int pictureLeft = at.x() + from, pictureRight = at.x() + to;
      if (left < pictureLeft) std::memcpy(out + left, below + left, std::size_t(pictureLeft - left) * 4);
      ComposeRow(out + at.x(), below + at.x(), reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y - at.y())),
                 runs, y - at.y(), from, to);
      if (pictureRight < right) std::memcpy(out + pictureRight, below + pictureRight, std::size_t(right - pictureRight) * 4);
    }
  }
}

void DrawPremultiplied(QPainter& painter, const QImage& picture, PictureRuns& runs, QPoint at) {
  DirectTarget target;
  if (picture.format() == QImage::Format_ARGB32_Premultiplied && picture.devicePixelRatio() == 1.0 &&
      FindDirectTarget(painter, target)) {
    runs.Prepare(picture);
    BlendOver(target, picture, runs, at + target.offset);
    return;
  }
  painter.drawImage(at, picture);
}

}  // namespace layers
