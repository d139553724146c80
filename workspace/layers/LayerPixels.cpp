#include "workspace/layers/LayerPixels.h"

#include "imagekit/CxImageQt.h"

#include <QPainter>
#include <QThreadPool>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PELMONT_LAYERS_AVX2 1
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <latch>
#include <thread>

namespace layers {

namespace {

// Exact x / 255 rounded to nearest for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
// Four pixels at a time. A group's 16-byte load reaches two pixels further
// than its own four, and its stores touch the first byte of the next pixel,
// so groups stop two pixels before the row's end (the rest goes pixel by
// pixel; no byte of another row is ever read or written).
inline constexpr DWORD kGroupReach = 6;

// The four 3-byte pixels at p as 32-bit lanes: blue, green, red and, on top,
// the first byte of the following pixel.
inline __m128i LoadPixelWords(const BYTE* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i ab = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
  const __m128i cd = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
  return _mm_unpacklo_epi64(ab, cd);
}

// Stores the lanes of LoadPixelWords back as four 3-byte pixels, in order:
// each lane's top byte lands on the next pixel's first byte, which the next
// lane (or, after the last, the byte's own value from the load) overwrites.
inline void StorePixelWords(BYTE* p, __m128i words) {
  alignas(16) uint32_t w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(w), words);
  std::memcpy(p, &w[0], 4);
  std::memcpy(p + 3, &w[1], 4);
  std::memcpy(p + 6, &w[2], 4);
  std::memcpy(p + 9, &w[3], 4);
}

#if defined(PELMONT_LAYERS_AVX2)
// Constants of the tint's conversion (see TintInto), as floats.
struct TintSteps {
  float r, g, b;     // luma weights
  float bI, bQ, gI, gQ, rI, rQ;  // chroma terms of the conversion back
  // When `offsets`: each channel of the conversion back is the luma plus a
  // constant, clamped to 0..255, for every luma; add and sub hold the
  // constants (positive and negative parts) as twelve bytes blue, green,
  // red, four times over, and four zero bytes, in each 128-bit half.
  bool offsets = false;
  alignas(32) BYTE add[32] = {}, sub[32] = {};
};

// The luma weights in every lane (kept in registers: the loops' byte stores
// could alias TintSteps, so its fields would be read again each time).
struct LumaWeights {
  __m256 r, g, b;
};

// Eight pixels' luma as 32-bit lanes (0..255), from the 24 bytes at s, which
// are returned in `raw` (each half's twelve bytes and the four after them).
// The kit's float operations in its order (AVX2 brings no fused
// multiply-add).
__attribute__((target("avx2"), always_inline)) inline __m256i LumaAvx2(const BYTE* s, const LumaWeights& k,
                                                                       __m256i& raw) {
  // Pixel i of a half's twelve bytes to a 32-bit lane: blue, green, red.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i low = _mm256_set1_epi32(0xFF);
  raw = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)));
  const __m256i px = _mm256_shuffle_epi8(raw, spread);
  const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(px, low));
  const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), low));
  const __m256 r = _mm256_cvtepi32_ps(_mm256_srli_epi32(px, 16));
  const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.r, r), _mm256_mul_ps(k.g, g)), _mm256_mul_ps(k.b, b));
  return _mm256_min_epi32(_mm256_cvttps_epi32(luma), low);
}

// Stores each half's first twelve bytes of `out` at d and d + 12, and the
// four after them from `raw` (the next group or pixel rewrites them).
__attribute__((target("avx2"), always_inline)) inline void StoreTwelvesAvx2(BYTE* d, __m256i out, __m256i raw) {
  const __m256i tail = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
  out = _mm256_or_si256(out, _mm256_and_si256(raw, tail));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(out));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(out, 1));
}

// TintInto's loop eight pixels at a time where the processor has AVX2: the
// same float operations in the same order as the four-pixel loop for the
// luma and, unless the tint's conversion back is plain offsets, for the
// conversion back. Returns the pixels done; the row's last ten are left (a
// group's loads reach that far). Both halves are read before anything is
// written (in place too).
__attribute__((target("avx2"))) DWORD TintRowAvx2(const BYTE* s, BYTE* d, DWORD w, const TintSteps& k) {
  const LumaWeights weights{_mm256_set1_ps(k.r), _mm256_set1_ps(k.g), _mm256_set1_ps(k.b)};
  DWORD x = 0;
  if (k.offsets) {
    // Each lane's luma byte to its pixel's three bytes, packed as stored.
    const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.add));
    const __m256i sub = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.sub));
    const __m256i triple = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1,  //
                                            0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1);
    for (; x + 10 <= w; x += 8, s += 24, d += 24) {
      __m256i raw;
      const __m256i luma = _mm256_shuffle_epi8(LumaAvx2(s, weights, raw), triple);
      StoreTwelvesAvx2(d, _mm256_subs_epu8(_mm256_adds_epu8(luma, add), sub), raw);
    }
    return x;
  }
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256 bI = _mm256_set1_ps(k.bI), bQ = _mm256_set1_ps(k.bQ), gI = _mm256_set1_ps(k.gI),
               gQ = _mm256_set1_ps(k.gQ), rI = _mm256_set1_ps(k.rI), rQ = _mm256_set1_ps(k.rQ);
  for (; x + 10 <= w; x += 8, s += 24, d += 24) {
    __m256i raw;
    const __m256 y8 = _mm256_cvtepi32_ps(LumaAvx2(s, weights, raw));
    const __m256i bo = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_sub_ps(y8, bI), bQ));
    const __m256i go = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_sub_ps(y8, gI), gQ));
    const __m256i ro = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(y8, rI), rQ));
    // Per 128-bit half: B0..3 G0..3 R0..R3 clamped to bytes, then pixel order.
    const __m256i bgr = _mm256_packus_epi16(_mm256_packs_epi32(bo, go), _mm256_packs_epi32(ro, zero));
    const __m256i bg = _mm256_unpacklo_epi8(bgr, _mm256_srli_si256(bgr, 4));
    const __m256i words = _mm256_unpacklo_epi16(bg, _mm256_unpacklo_epi8(_mm256_srli_si256(bgr, 8), zero));
    StoreTwelvesAvx2(d, _mm256_shuffle_epi8(words, gather), raw);
  }
  return x;
}

// BlendRow's groups eight pixels at a time where the processor has AVX2: the
// same integer formula. Returns the pixels done; the row's last ten are left.
__attribute__((target("avx2"))) int BlendRowAvx2(BYTE* d, const BYTE* under, const BYTE* s, const BYTE* a, int w) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i spreadAlpha = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                               0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1);
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i tail = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
#define PELMONT_LOAD24(p)                                                 \
  _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), \
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>((p) + 12)))
  int x = 0;
  for (; x + 10 <= w; x += 8, s += 24, d += 24, under += 24) {
    // Transparent runs read only `under` and opaque ones only `s`, so each
    // stream stops and starts again along a row, and the processor's own
    // prefetching, which follows steady streams, leaves the restarts waiting
    // for memory: the three streams are asked for well ahead, whatever the
    // alpha (past the row's end this is the next row's start).
    _mm_prefetch(reinterpret_cast<const char*>(s + 1536), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(under + 1536), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(a + x + 512), _MM_HINT_T0);
    uint64_t a8;
    std::memcpy(&a8, a + x, 8);
    if (a8 == 0) {
      if (d != under) std::memcpy(d, under, 24);
      continue;
    }
    if (a8 == ~uint64_t(0)) {
      std::memcpy(d, s, 24);
      continue;
    }
    const __m256i rawUnder = PELMONT_LOAD24(under);
    const __m256i sp = _mm256_shuffle_epi8(PELMONT_LOAD24(s), spread), dp = _mm256_shuffle_epi8(rawUnder, spread);
    const __m128i a16 = _mm_cvtsi64_si128(static_cast<long long>(a8));
    const __m256i k = _mm256_shuffle_epi8(_mm256_setr_m128i(a16, _mm_srli_si128(a16, 4)), spreadAlpha);
    __m256i lo, hi;
    for (int part = 0; part < 2; ++part) {
      const __m256i s16 = part ? _mm256_unpackhi_epi8(sp, zero) : _mm256_unpacklo_epi8(sp, zero);
      const __m256i d16 = part ? _mm256_unpackhi_epi8(dp, zero) : _mm256_unpacklo_epi8(dp, zero);
      const __m256i k16 = part ? _mm256_unpackhi_epi8(k, zero) : _mm256_unpacklo_epi8(k, zero);
      __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(s16, k16), _mm256_mullo_epi16(d16, _mm256_sub_epi16(full, k16)));
      v = _mm256_add_epi16(v, half);
      (part ? hi : lo) = _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
    }
    // Twelve bytes per half; the four after them keep under's values (d's
    // own in place; otherwise the next group or pixel rewrites them).
    const __m256i out =
        _mm256_or_si256(_mm256_shuffle_epi8(_mm256_packus_epi16(lo, hi), gather), _mm256_and_si256(rawUnder, tail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(out, 1));
  }
#undef PELMONT_LOAD24
  return x;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Div255 in each 16-bit lane (every step stays below 65536).
inline __m128i Div255x8(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

// The overlap of a srcW x srcH picture at (left, top) with a dw x dh one.
Overlap Clip(long dw, long dh, int srcW, int srcH, int left, int top) {
  Overlap o;
  const long x0 = std::max<long>(0, left), y0 = std::max<long>(0, top);
  const long x1 = std::min<long>(dw, long(left) + srcW), y1 = std::min<long>(dh, long(top) + srcH);
  if (x1 <= x0 || y1 <= y0) return o;
  o.dx0 = int(x0);
  o.dy0 = int(y0);
  o.sx0 = int(x0 - left);
  o.sy0 = int(y0 - top);
  o.w = int(x1 - x0);
  o.h = int(y1 - y0);
  return o;
}

Overlap Clip(const CxImage& dest, int srcW, int srcH, int left, int top) {
  return Clip(long(dest.GetWidth()), long(dest.GetHeight()), srcW, srcH, left, top);
}

// The layers' own worker threads (not the global pool: a caller that runs on
// a pool thread must never wait for tasks queued behind itself).
QThreadPool& BandPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives as long as the program
    p->setMaxThreadCount(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) - 1);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

// Runs f(first, last) over [0, rows) in a few bands on the pool's threads when
// the picture is large enough to pay for them (one 12-megapixel layer is
// tinted or blended several times faster). f must only touch its own rows.
// Bands no thread is free for run on the calling thread.
template <class F>
void ForRowBands(int rows, size_t bytesPerRow, F f) {
  constexpr size_t kMinBytesPerBand = size_t(2) << 20;
  const size_t total = size_t(std::max(rows, 0)) * bytesPerRow;
  QThreadPool& pool = BandPool();
  const size_t most = size_t(pool.maxThreadCount()) + 1;
  const int bands = int(std::min({most, total / kMinBytesPerBand + 1, size_t(std::max(rows, 1))}));
  if (bands <= 1) {
    f(0, rows);
    return;
  }
  const int step = (rows + bands - 1) / bands;
  std::latch done(bands - 1);
  for (int first = step; first < rows; first += step) {
    const int last = std::min(rows, first + step);
    auto band = [&f, &done, first, last] {
      f(first, last);
      done.count_down();
    };
    if (!pool.tryStart(band)) band();
  }
  f(0, std::min(rows, step));
  done.wait();
}

// The attributes a picture copy carries, for a copy into reused buffers (the
// selection is dropped, as layer pictures have none).
void TakeAttributes(const CxImage& source, CxImage& dest) {
  dest.SelectionDelete();
  dest.AlphaSetMax(source.AlphaGetMax());
  dest.SetTransIndex(source.GetTransIndex());
  dest.SetTransColor(source.GetTransColor());
  dest.SetBkColor(source.GetBkColor());
  dest.SetType(source.GetType());
  dest.SetXDPI(source.GetXDPI());
  dest.SetYDPI(source.GetYDPI());
}

#if defined(PELMONT_LAYERS_AVX2)
// Whether every channel of the conversion back `out` (luma to blue, green,
// red) is the luma plus a constant, clamped to 0..255. If so, `add` and `sub`
// get the constants' positive and negative parts as bytes blue, green, red,
// four times, then four zeros, in each 16-byte half. The float sums of the
// conversion back are the luma plus the same fraction for every luma, so
// nearly every tint is such; the check keeps the result exact for the others.
bool ChannelOffsets(const uint32_t (&out)[256], BYTE (&add)[32], BYTE (&sub)[32]) {
  for (int c = 0; c < 3; ++c) {
    const auto channel = [&out, c](int luma) { return int(out[luma] >> (8 * c) & 0xFF); };
    // The constant from a luma whose result is not clamped; with none, the
    // channel is 0 or 255 throughout (at most one step between them).
    int k = channel(255) == 0 ? -255 : 255;
    for (int luma = 0; luma < 256; ++luma) {
      if (channel(luma) > 0 && channel(luma) < 255) {
        k = channel(luma) - luma;
        break;
      }
    }
    for (int luma = 0; luma < 256; ++luma) {
      if (channel(luma) != std::clamp(luma + k, 0, 255)) return false;
    }
    for (int i = 0; i < 32; ++i) {
      const bool lane = i % 16 < 12 && i % 16 % 3 == c;
      if (!lane) continue;
      add[i] = BYTE(std::max(k, 0));
      sub[i] = BYTE(std::max(-k, 0));
    }
  }
  return true;
}
#endif

}  // namespace

bool NormaliseLayerPicture(CxImage& picture) {
  if (!picture.IsValid()) return false;
  picture.SelectionDelete();
  const long trans = picture.GetTransIndex();
  if (trans >= 0 && !picture.AlphaIsValid()) {
    // The transparent index (palette pictures) or colour (true colour) becomes
    // alpha 0, every other pixel stays opaque.
    const RGBQUAD tc = picture.GetTransColor();
    if (!picture.AlphaCreate()) return false;
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    for (long y = 0; y < h; ++y) {
      for (long x = 0; x < w; ++x) {
        const bool clear = picture.IsIndexed() ? picture.GetPixelIndex(x, y) == BYTE(trans) : [&] {
          const RGBQUAD c = picture.GetPixelColor(x, y, false);
          return c.rgbRed == tc.rgbRed && c.rgbGreen == tc.rgbGreen && c.rgbBlue == tc.rgbBlue;
        }();
        if (clear) picture.AlphaSet(x, y, 0);
      }
    }
  }
  picture.SetTransIndex(-1);
  if (picture.GetBpp() != 24 && !picture.IncreaseBpp(24)) return false;
  return picture.GetBpp() == 24;
}

bool TintInto(const CxImage& source, CxImage& dest, COLORREF tint) {
  if (!source.IsValid() || source.GetBpp() != 24) return false;
  const DWORD w = source.GetWidth(), h = source.GetHeight();
  const bool inPlace = &source == &dest;  // the loop reads a pixel before writing it
  const bool reuse =
      !inPlace && dest.IsValid() && dest.GetWidth() == w && dest.GetHeight() == h && dest.GetBpp() == 24;
  if (inPlace) {
    if (tint == 0) return true;
  } else if (tint == 0) {
    if (!reuse) return dest.Copy(source, true, false, true);
  } else if (!reuse && !dest.Copy(source, false, false, true)) {
    return false;
  }
  if (reuse) {
    // Same size: keep dest's buffers, take source's alpha and attributes.
    if (source.AlphaIsValid()) {
      if (!dest.AlphaCreate()) return false;  // filled with the pixels below
    } else {
      dest.AlphaDelete();
    }
    TakeAttributes(source, dest);
  }
  const bool copyAlpha = reuse && source.AlphaIsValid();
  auto copyAlphaRows = [&](int first, int last) {
    if (copyAlpha) {
      std::memcpy(dest.AlphaGetPointer(0, first), source.AlphaGetPointer(0, first), size_t(w) * (last - first));
    }
  };
  if (tint == 0) {
    // Only a reused buffer gets here (a new one was copied whole above).
    ForRowBands(int(h), size_t(w) * 4, [&](int first, int last) {
      std::memcpy(dest.GetBits(DWORD(first)), source.GetBits(DWORD(first)),
                  size_t(source.GetEffWidth()) * (last - first));
      copyAlphaRows(first, last);
    });
    return true;
  }

  // The tint fixes I and Q, so a pixel's result depends on its Y alone (one
  // table from Y to the converted colour for single pixels). Y is summed from
  // per-channel products in the kit's order, (0.2992 R + 0.5868 G) + 0.1140 B
  // in floats truncated, so it is the kit's Y to the last bit; four pixels at
  // a time do the same float operations in the same order, the conversion
  // back included. (No fused multiply-add: the build targets no processor
  // that has one.)
  const RGBQUAD t = CxImage::RGBtoYIQ(CxImage::RGBtoRGBQUAD(tint));
  alignas(64) uint32_t out[256];  // blue, green, red, 0
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD c = CxImage::YIQtoRGB(RGBQUAD{t.rgbBlue, t.rgbGreen, BYTE(i), 0});
    out[i] = uint32_t(c.rgbBlue) | uint32_t(c.rgbGreen) << 8 | uint32_t(c.rgbRed) << 16;
  }
  constexpr float kR = 0.2992f, kG = 0.5868f, kB = 0.1140f;
  // The tint's chroma as the kit's conversion back takes it.
  const float tintI = float(t.rgbGreen) - 128.0f, tintQ = float(t.rgbBlue) - 128.0f;
  auto lumaOf = [](const BYTE* s) {
    const int luma = int((kR * float(s[2]) + kG * float(s[1])) + kB * float(s[0]));
    return luma > 255 ? 255 : luma;
  };
#if defined(PELMONT_LAYERS_AVX2)
  const bool avx2 = HasAvx2();
  TintSteps steps{kR,           kG,           kB,           1.104f * tintI, 1.701f * tintQ,
                  0.273f * tintI, 0.647f * tintQ, 0.956f * tintI, 0.621f * tintQ};
  steps.offsets = avx2 && ChannelOffsets(out, steps.add, steps.sub);
#endif
  ForRowBands(int(h), size_t(w) * 4, [&](int first, int last) {
    copyAlphaRows(first, last);
    for (DWORD y = DWORD(first); y < DWORD(last); ++y) {
      const BYTE* s = source.GetBits(y);
      BYTE* d = dest.GetBits(y);
      DWORD x = 0;
#if defined(__SSE2__)
      const __m128i low = _mm_set1_epi32(0xFF);
      const __m128 r4 = _mm_set1_ps(kR), g4 = _mm_set1_ps(kG), b4 = _mm_set1_ps(kB);
      const __m128 bI = _mm_set1_ps(1.104f * tintI), bQ = _mm_set1_ps(1.701f * tintQ);
      const __m128 gI = _mm_set1_ps(0.273f * tintI), gQ = _mm_set1_ps(0.647f * tintQ);
      const __m128 rI = _mm_set1_ps(0.956f * tintI), rQ = _mm_set1_ps(0.621f * tintQ);
#if defined(PELMONT_LAYERS_AVX2)
      if (avx2) {
        const DWORD done = TintRowAvx2(s, d, w, steps);
        x += done;
        s += size_t(done) * 3;
        d += size_t(done) * 3;
      }
#endif
      for (; x + kGroupReach <= w; x += 4, s += 12, d += 12) {
        // All four pixels are read before any is written (in place too).
        const __m128i px = LoadPixelWords(s);
        const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(px, low));
        const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), low));
        const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), low));
        const __m128 luma = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r4, r), _mm_mul_ps(g4, g)), _mm_mul_ps(b4, b));
        // Truncated like int(); at most 256, so a 16-bit minimum clamps it.
        const __m128 y4 = _mm_cvtepi32_ps(_mm_min_epi16(_mm_cvttps_epi32(luma), low));
        // The conversion back, term by term as the kit adds them; the packs
        // clamp the truncated values to 0..255.
        const __m128i bo = _mm_cvttps_epi32(_mm_add_ps(_mm_sub_ps(y4, bI), bQ));
        const __m128i go = _mm_cvttps_epi32(_mm_sub_ps(_mm_sub_ps(y4, gI), gQ));
        const __m128i ro = _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(y4, rI), rQ));
        const __m128i bgr = _mm_packus_epi16(_mm_packs_epi32(bo, go), _mm_packs_epi32(ro, _mm_setzero_si128()));
        const __m128i bg = _mm_unpacklo_epi8(bgr, _mm_srli_si128(bgr, 4));
        const __m128i colours = _mm_unpacklo_epi16(bg, _mm_unpacklo_epi8(_mm_srli_si128(bgr, 8), _mm_setzero_si128()));
        StorePixelWords(d, _mm_or_si128(colours, _mm_andnot_si128(_mm_set1_epi32(0xFFFFFF), px)));
      }
#endif
      for (; x < w; ++x, s += 3, d += 3) {
        const uint32_t c = out[lumaOf(s)];
        d[0] = BYTE(c);
        d[1] = BYTE(c >> 8);
        d[2] = BYTE(c >> 16);
      }
    }
  });
  return true;
}

bool CopyPicture(const CxImage& source, CxImage& dest) {
  if (!source.IsValid()) return false;
  const DWORD h = source.GetHeight();
  if (&source == &dest || !dest.IsValid() || dest.GetWidth() != source.GetWidth() || dest.GetHeight() != h ||
      dest.GetBpp() != source.GetBpp() || dest.IsIndexed() || source.AlphaIsValid() != dest.AlphaIsValid()) {
    return dest.Copy(source, true, false, true);
  }
  TakeAttributes(source, dest);
  const DWORD w = source.GetWidth();
  ForRowBands(int(h), size_t(source.GetEffWidth()), [&](int first, int last) {
    std::memcpy(dest.GetBits(DWORD(first)), source.GetBits(DWORD(first)),
                size_t(source.GetEffWidth()) * (last - first));
    if (source.AlphaIsValid()) {
      std::memcpy(dest.AlphaGetPointer(0, first), source.AlphaGetPointer(0, first), size_t(w) * (last - first));
    }
  });
  return true;
}

QImage ToPremultiplied(const CxImage& picture) {
  if (!picture.IsValid()) return {};
  if (picture.GetBpp() != 24 || picture.GetTransIndex() >= 0) {
    return ToQImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const int w = int(picture.GetWidth()), h = int(picture.GetHeight());
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return {};
  const BYTE* alpha = picture.AlphaIsValid() ? picture.AlphaGetPointer() : nullptr;
  const AlphaScale scale(picture.AlphaGetMax());
  for (int y = 0; y < h; ++y) {
    const DWORD row = DWORD(h - 1 - y);
    const BYTE* s = picture.GetBits(row);
    auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
    if (!alpha) {
      for (int x = 0; x < w; ++x, s += 3) d[x] = 0xFF000000u | (QRgb(s[2]) << 16) | (QRgb(s[1]) << 8) | s[0];
      continue;
    }
    const BYTE* a = alpha + size_t(row) * w;
    for (int x = 0; x < w; ++x, s += 3) {
      const unsigned k = scale.map[a[x]];
      if (k == 255) {
        d[x] = 0xFF000000u | (QRgb(s[2]) << 16) | (QRgb(s[1]) << 8) | s[0];
      } else if (k == 0) {
        d[x] = 0;
      } else {
        d[x] = (QRgb(k) << 24) | (QRgb(Div255(s[2] * k)) << 16) | (QRgb(Div255(s[1] * k)) << 8) | Div255(s[0] * k);
      }
    }
  }
  return img;
}

namespace {

// One row of BlendOver: w pixels of source s (alpha a, or none) over under,
// into d (d may be under).
void BlendRow(BYTE* d, const BYTE* under, const BYTE* s, const BYTE* a, const AlphaScale& scale, int w) {
  if (!a && scale.identity) {
    std::memcpy(d, s, size_t(w) * 3);
    return;
  }
  int x = 0;
#if defined(__SSE2__)
  if (a && scale.identity) {
    // Four pixels at a time with the same integer formula (exact for alpha 0
    // and 255 too); the top byte of each lane blends with alpha 0, so it
    // keeps the value it was loaded with. The source's groups read no
    // further than the destination's.
#if defined(PELMONT_LAYERS_AVX2)
    if (HasAvx2()) {
      x = BlendRowAvx2(d, under, s, a, w);
      s += size_t(x) * 3;
      d += size_t(x) * 3;
      under += size_t(x) * 3;
    }
#endif
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    for (; DWORD(x) + kGroupReach <= DWORD(w); x += 4, s += 12, d += 12, under += 12) {
      uint32_t a4;
      std::memcpy(&a4, a + x, 4);
      if (a4 == 0) {
        if (d != under) std::memcpy(d, under, 12);
        continue;
      }
      if (a4 == 0xFFFFFFFFu) {
        std::memcpy(d, s, 12);
        continue;
      }
      const __m128i sp = LoadPixelWords(s), dp = LoadPixelWords(under);
      __m128i k = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a4)), zero), zero);
      k = _mm_or_si128(k, _mm_or_si128(_mm_slli_epi32(k, 8), _mm_slli_epi32(k, 16)));
      auto half = [&](__m128i s16, __m128i d16, __m128i k16) {
        return Div255x8(_mm_add_epi16(_mm_mullo_epi16(s16, k16), _mm_mullo_epi16(d16, _mm_sub_epi16(full, k16))));
      };
      const __m128i lo = half(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero), _mm_unpacklo_epi8(k, zero));
      const __m128i hi = half(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero), _mm_unpackhi_epi8(k, zero));
      // The last lane's top byte is the next pixel's first byte of `under`:
      // d's own when blending in place, and rewritten by the next group or
      // pixel otherwise.
      StorePixelWords(d, _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; x < w; ++x, s += 3, d += 3, under += 3) {
    const unsigned k = scale.map[a ? a[x] : 255];
    if (k == 0) {
      if (d != under) std::memcpy(d, under, 3);
      continue;
    }
    if (k == 255) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      continue;
    }
    const unsigned ik = 255 - k;
    d[0] = BYTE(Div255(s[0] * k + under[0] * ik));
    d[1] = BYTE(Div255(s[1] * k + under[1] * ik));
    d[2] = BYTE(Div255(s[2] * k + under[2] * ik));
  }
}

// w premultiplied pixels s over the 24-bit pixels d, in place.
void BlendPremultipliedRow(BYTE* d, const QRgb* s, int w) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time with the same integer formula; a pixel of alpha 0
  // leaves d as it is, and each lane's top byte (the next pixel's first byte)
  // is stored back as it was loaded.
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(int(0xFF000000u));
  for (; DWORD(x) + kGroupReach <= DWORD(w); x += 4, d += 12) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i alpha = _mm_srli_epi32(sp, 24);
    const int transparent = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero));
    if (transparent == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
      alignas(16) QRgb p[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(p), sp);
      for (int i = 0; i < 4; ++i) {
        d[3 * i] = BYTE(p[i]);
        d[3 * i + 1] = BYTE(p[i] >> 8);
        d[3 * i + 2] = BYTE(p[i] >> 16);
      }
      continue;
    }
    const __m128i dp = LoadPixelWords(d);
    // 255 - alpha in every 16-bit lane of its pixel.
    __m128i ik = _mm_sub_epi32(_mm_set1_epi32(255), alpha);
    ik = _mm_or_si128(ik, _mm_slli_epi32(ik, 16));
    const auto half = [&](__m128i s16, __m128i d16, __m128i k16) {
      return _mm_add_epi16(s16, Div255x8(_mm_mullo_epi16(d16, k16)));
    };
    const __m128i lo = half(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero), _mm_unpacklo_epi32(ik, ik));
    const __m128i hi = half(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero), _mm_unpackhi_epi32(ik, ik));
    __m128i out = _mm_packus_epi16(lo, hi);  // min(255, ...)
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(alpha, zero), top);
    out = _mm_or_si128(_mm_and_si128(keep, dp), _mm_andnot_si128(keep, out));
    StorePixelWords(d, out);
  }
#endif
  for (; x < w; ++x, d += 3) {
    const QRgb p = s[x];
    const unsigned k = qAlpha(p);
    if (k == 0) continue;
    const unsigned ik = 255 - k;
    d[0] = BYTE(std::min(255u, qBlue(p) + Div255(d[0] * ik)));
    d[1] = BYTE(std::min(255u, qGreen(p) + Div255(d[1] * ik)));
    d[2] = BYTE(std::min(255u, qRed(p) + Div255(d[2] * ik)));
  }
}

// A premultiplied ARGB form of any QImage.
QImage AsPremultiplied(const QImage& picture) {
  return picture.format() == QImage::Format_ARGB32_Premultiplied
             ? picture
             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

bool BlendsDirectly(const CxImage& source) {
  return source.IsValid() && source.GetBpp() == 24 && source.GetTransIndex() < 0;
}

void BlendOver(CxImage& dest, const CxImage& source, int left, int top) {
  if (!dest.IsValid() || dest.GetBpp() != 24 || !source.IsValid()) return;
  if (!BlendsDirectly(source)) {
    BlendOver(dest, ToPremultiplied(source), left, top);
    return;
  }
  const int sw = int(source.GetWidth()), sh = int(source.GetHeight());
  const Overlap o = Clip(dest, sw, sh, left, top);
  if (o.Empty()) return;
  const int dh = int(dest.GetHeight());
  const BYTE* alpha = source.AlphaIsValid() ? source.AlphaGetPointer() : nullptr;
  const AlphaScale scale(source.AlphaGetMax());
  ForRowBands(o.h, size_t(o.w) * 3, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const DWORD srow = DWORD(sh - 1 - (o.sy0 + y));
      BYTE* d = dest.GetBits(DWORD(dh - 1 - (o.dy0 + y))) + size_t(o.dx0) * 3;
      BlendRow(d, d, source.GetBits(srow) + size_t(o.sx0) * 3, alpha ? alpha + size_t(srow) * sw + o.sx0 : nullptr,
               scale, o.w);
    }
  });
}

bool CopyAndBlendOver(CxImage& dest, const CxImage& under, const CxImage& source, int left, int top) {
  const DWORD w = under.GetWidth(), h = under.GetHeight();
  if (!under.IsValid() || under.GetBpp() != 24 || under.IsIndexed() || under.AlphaIsValid() ||
      under.GetTransIndex() >= 0 || &dest == &under || &dest == &source || !BlendsDirectly(source)) {
    return false;
  }
  const bool reuse = dest.IsValid() && dest.GetWidth() == w && dest.GetHeight() == h && dest.GetBpp() == 24 &&
                     !dest.IsIndexed() && !dest.AlphaIsValid();
  if (!reuse) {
    // A fresh picture (what Save, print and hand-over pass) is made at under's
    // size with under's attributes and left unfilled: every byte of every row,
    // padding included, is written below.
    dest.SetXDPI(under.GetXDPI());
    dest.SetYDPI(under.GetYDPI());
    if (!dest.CreateForOverwrite(w, h, 24)) return false;
    dest.SetJpegQuality(under.GetJpegQuality());
    for (int type = 1; type < CXIMAGE_TYPE_COUNT; ++type) dest.SetCodecOption(under.GetCodecOption(type), type);
  }
  TakeAttributes(under, dest);
  const int sw = int(source.GetWidth()), sh = int(source.GetHeight());
  const Overlap o = Clip(dest, sw, sh, left, top);
  const BYTE* alpha = source.AlphaIsValid() ? source.AlphaGetPointer() : nullptr;
  const AlphaScale scale(source.AlphaGetMax());
  const size_t rowBytes = size_t(under.GetEffWidth());
  ForRowBands(int(h), size_t(under.GetEffWidth()), [&](int first, int last) {
    for (int row = first; row < last; ++row) {
      const BYTE* u = under.GetBits(DWORD(row));
      BYTE* d = dest.GetBits(DWORD(row));
      const int y = int(h) - 1 - row - o.dy0;  // row of the overlap, top-down
      if (o.Empty() || y < 0 || y >= o.h) {
        std::memcpy(d, u, rowBytes);
        continue;
      }
      const size_t before = size_t(o.dx0) * 3, upto = size_t(o.dx0 + o.w) * 3;
      std::memcpy(d, u, before);
      const DWORD srow = DWORD(sh - 1 - (o.sy0 + y));
      BlendRow(d + before, u + before, source.GetBits(srow) + size_t(o.sx0) * 3,
               alpha ? alpha + size_t(srow) * sw + o.sx0 : nullptr, scale, o.w);
      std::memcpy(d + upto, u + upto, rowBytes - upto);
    }
  });
  return true;
}

void BlendOver(CxImage& dest, const QImage& premultiplied, int left, int top) {
  if (!dest.IsValid() || dest.GetBpp() != 24 || premultiplied.isNull()) return;
  const QImage src = AsPremultiplied(premultiplied);
  const Overlap o = Clip(dest, src.width(), src.height(), left, top);
  if (o.Empty()) return;
  const int dh = int(dest.GetHeight());
  for (int y = 0; y < o.h; ++y) {
    BlendPremultipliedRow(dest.GetBits(DWORD(dh - 1 - (o.dy0 + y))) + size_t(o.dx0) * 3,
                          reinterpret_cast<const QRgb*>(src.constScanLine(o.sy0 + y)) + o.sx0, o.w);
  }
}

// ---- smooth enlargement

namespace {
// (x * a + y * b) / 256 in each channel, rounded down, as Qt interpolates two
// pixels (a + b = 256): two channels at a time, none reaching into the next.
inline QRgb Interpolate(QRgb x, unsigned a, QRgb y, unsigned b) {
  const QRgb even = (((x & 0xff00ffu) * a + (y & 0xff00ffu) * b) >> 8) & 0xff00ffu;
  const QRgb odd = (((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b) & 0xff00ff00u;
  return even | odd;
}
}  // namespace

bool SmoothEnlargement::Enlarges(const QSize& from, const QSize& to) {
  // Qt's first sample point, 0x8000 * source / target, is an int product.
  constexpr int kMaxSource = 0xFFFF;
  return from.width() > 0 && from.height() > 0 && from.width() <= kMaxSource && from.height() <= kMaxSource &&
         to.width() >= from.width() && to.height() >= from.height() && to != from;
}

SmoothEnlargement::Samples SmoothEnlargement::Sample(int source, int target) {
  // In 16.16 fixed point: the first target pixel's centre mapped onto the
  // source less half a pixel, then one step of source / target per pixel.
  Samples s;
  s.at.resize(size_t(target));
  s.weight.resize(size_t(target));
  const qint64 step = (qint64(source) << 16) / target;
  qint64 point = 0x8000 * source / target - 0x8000;
  for (int i = 0; i < target; ++i, point += step) {
    const qint64 before = point >> 16;
    s.at[size_t(i)] = int(std::max<qint64>(0, before));
    // Before the first pixel's centre and from the last one's on, the edge pixel alone.
    s.weight[size_t(i)] = before < 0 || before >= source - 1 ? 0u : unsigned((point >> 8) & 0xff);
  }
  return s;
}

SmoothEnlargement::SmoothEnlargement(const QImage& picture, const QSize& size)
    : m_picture(picture.format() == QImage::Format_ARGB32_Premultiplied
                    ? picture
                    : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
      m_size(size),
      m_x(Sample(m_picture.width(), size.width())),
      m_y(Sample(m_picture.height(), size.height())),
      // One pixel more: a target pixel on the last column reads it with weight 0.
      m_mixed(size_t(m_picture.width()) + 1, 0u) {}

void SmoothEnlargement::Row(int y, int x0, int count, QRgb* out) const {
  if (count <= 0) return;
  const int sy = m_y.at[size_t(y)];
  const unsigned wy = m_y.weight[size_t(y)];
  const auto* top = reinterpret_cast<const QRgb*>(m_picture.constScanLine(sy));
  // The two rows first, once for each source column this part of the row reads.
  const int first = m_x.at[size_t(x0)];
  const int last = std::min(m_picture.width() - 1, m_x.at[size_t(x0 + count - 1)] + 1);
  QRgb* mixed = m_mixed.data();
  if (wy != 0) {
    const auto* bottom = reinterpret_cast<const QRgb*>(m_picture.constScanLine(sy + 1));
    for (int c = first; c <= last; ++c) mixed[c] = Interpolate(top[c], 256 - wy, bottom[c], wy);
  } else {
    std::copy(top + first, top + last + 1, mixed + first);
  }
  // Then the two columns; a weight of 0 gives the first pixel exactly.
  const int* at = m_x.at.data() + x0;
  const unsigned* weight = m_x.weight.data() + x0;
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time, each channel in a 16-bit lane: x * (256 - w) +
  // y * w stays below 65536, as in Interpolate.
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_set_epi32(int(mixed[at[i + 3]]), int(mixed[at[i + 2]]), int(mixed[at[i + 1]]), int(mixed[at[i]]));
    const __m128i q = _mm_set_epi32(int(mixed[at[i + 3] + 1]), int(mixed[at[i + 2] + 1]), int(mixed[at[i + 1] + 1]),
                                    int(mixed[at[i] + 1]));
    const __m128i w01 = _mm_set_epi16(short(weight[i + 1]), short(weight[i + 1]), short(weight[i + 1]),
                                      short(weight[i + 1]), short(weight[i]), short(weight[i]), short(weight[i]),
                                      short(weight[i]));
    const __m128i w23 = _mm_set_epi16(short(weight[i + 3]), short(weight[i + 3]), short(weight[i + 3]),
                                      short(weight[i + 3]), short(weight[i + 2]), short(weight[i + 2]),
                                      short(weight[i + 2]), short(weight[i + 2]));
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    const auto half = [&](__m128i p16, __m128i q16, __m128i w16) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p16, _mm_sub_epi16(full, w16)), _mm_mullo_epi16(q16, w16)), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero), w01);
    const __m128i hi = half(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero), w23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < count; ++i) out[i] = Interpolate(mixed[at[i]], 256 - weight[i], mixed[at[i] + 1], weight[i]);
}

void BlendOver(CxImage& dest, SmoothEnlargement enlarged, int left, int top) {
  if (!dest.IsValid() || dest.GetBpp() != 24) return;
  const long dh = long(dest.GetHeight());
  const RowBlender layer(std::move(enlarged), left, top, int(dest.GetWidth()), int(dh));
  for (long y = std::max(0, top); y < dh && layer.Covers(int(y)); ++y) layer.Blend(dest.GetBits(DWORD(dh - 1 - y)), int(y));
}

RowBlender::RowBlender(const CxImage& direct, int left, int top, int width, int height)
    : m_direct(&direct), m_scale(direct.AlphaGetMax()) {
  if (BlendsDirectly(direct))
    m_at = Clip(long(width), long(height), int(direct.GetWidth()), int(direct.GetHeight()), left, top);
}

RowBlender::RowBlender(QImage premultiplied, int left, int top, int width, int height)
    : m_premultiplied(premultiplied.isNull() ? QImage() : AsPremultiplied(premultiplied)) {
  if (!m_premultiplied.isNull())
    m_at = Clip(long(width), long(height), m_premultiplied.width(), m_premultiplied.height(), left, top);
}

RowBlender::RowBlender(SmoothEnlargement enlarged, int left, int top, int width, int height)
    : m_enlarged(std::move(enlarged)) {
  m_at = Clip(long(width), long(height), m_enlarged->Size().width(), m_enlarged->Size().height(), left, top);
  m_row.resize(size_t(std::max(0, m_at.w)));
}

void RowBlender::Blend(BYTE* row, int y) const {
  if (!Covers(y)) return;
  BYTE* d = row + size_t(m_at.dx0) * 3;
  const int sy = m_at.sy0 + (y - m_at.dy0);
  if (m_enlarged) {
    m_enlarged->Row(sy, m_at.sx0, m_at.w, m_row.data());
    BlendPremultipliedRow(d, m_row.data(), m_at.w);
    return;
  }
  if (!m_direct) {
    BlendPremultipliedRow(d, reinterpret_cast<const QRgb*>(m_premultiplied.constScanLine(sy)) + m_at.sx0, m_at.w);
    return;
  }
  const int sh = int(m_direct->GetHeight()), sw = int(m_direct->GetWidth());
  const DWORD srow = DWORD(sh - 1 - sy);
  const BYTE* alpha = m_direct->AlphaIsValid() ? m_direct->AlphaGetPointer() + size_t(srow) * sw + m_at.sx0 : nullptr;
  BlendRow(d, d, m_direct->GetBits(srow) + size_t(m_at.sx0) * 3, alpha, m_scale, m_at.w);
}

void DrawScaledPart(QPainter& painter, const QImage& picture, const QRect& pixels, const QRect& area) {
  const QRect target = area.intersected(pixels);
  if (picture.isNull() || target.isEmpty()) return;
  // The source rectangle under the target, in (fractional) picture pixels.
  const double sx = double(picture.width()) / pixels.width(), sy = double(picture.height()) / pixels.height();
  const QRectF source((double(target.left()) - pixels.left()) * sx, (double(target.top()) - pixels.top()) * sy,
                      target.width() * sx, target.height() * sy);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(target), picture, source);
  painter.restore();
}

}  // namespace layers
