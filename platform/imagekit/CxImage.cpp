// Storage, palette, pixel, alpha and selection access of CxImage.
#include "imagekit/CxImage.h"
#include "imagekit/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace {
// Largest picture we agree to hold: 2^28 pixels and 2 GB of rows, far above any
// photo the program handles, far below what overflows our arithmetic.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
constexpr std::uint64_t kMaxRowBytes = std::uint64_t(1) << 31;

// Any depth above 8 becomes 24, so a request for 32 bits also gives three bytes per pixel; alpha
// lives in its own plane, m_alpha. The result is one of the four depths that AllocateDib expects.
WORD NormalizeBpp(DWORD bpp) {
  if (bpp <= 1) return 1;
  if (bpp <= 4) return 4;
  if (bpp <= 8) return 8;
  return 24;
}

// The fields run blue, green, red, reserved, so {0, 0, 128, 0} at index 1 is dark red and {128, 0,
// 0, 0} at index 4 is dark blue.
const RGBQUAD kStd16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0}};
}  // namespace

namespace cxalloc {
namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Smaller blocks come from the usual heap.
constexpr std::size_t kHugeFrom = std::size_t(4) << 20;

// The last large block freed is kept for the next one of its size: a picture
// made, used and dropped again and again (every save, print and hand-over
// renders the composition into a fresh one) then reuses its pages instead of
// having the system clear them each time. At most one block, of at most
// kKeepAtMost bytes, is held.
constexpr std::size_t kKeepAtMost = std::size_t(128) << 20;
// Guards g_kept and g_keptBytes together, since pictures may be made and dropped on several
// threads. g_keptBytes has a meaning only while g_kept is not null.
std::mutex g_keptLock;
void* g_kept = nullptr;
std::size_t g_keptBytes = 0;

}  // namespace

// The contents of the block are undefined: a reused block still holds the bytes of the picture
// that had it before. Callers must write whatever they later read, which is why AllocateDib clears
// the header and palette even when it leaves the pixels alone.
void* AllocatePixels(std::size_t bytes) {
  if (bytes >= kHugeFrom) {
    std::lock_guard hold(g_keptLock);
    // The size must match exactly, because the vector later hands the same byte count to
    // FreePixels, which records it as the size of the kept block.
    if (g_kept && g_keptBytes == bytes) {
      void* p = g_kept;
      g_kept = nullptr;
      return p;
    }
  }
  // malloc(0) may return null without being out of memory; asking for one byte keeps that case
  // from being reported as bad_alloc.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  if (bytes >= kHugeFrom) {
    // The whole huge pages inside the block. The block itself keeps the heap's
    // placement: two pictures aligned alike on huge pages would meet in the
    // same cache sets row for row when read together.
    const auto first = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) / kHugePage * kHugePage;
    // The start is rounded up and the end down, so the hint covers whole huge pages that belong to
    // this block. A 5 MiB block that starts 1 MiB past a huge-page boundary gets the 4 MiB from
    // the next boundary on, two pages; if no whole page fits, end is not above first and the call
    // is skipped.
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / kHugePage * kHugePage;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // a hint only
  }
  return p;
}

// bytes must be the size given to AllocatePixels, as it decides whether the block is kept and
// which later request may take it. Blocks below kHugeFrom or above kKeepAtMost go straight to
// free.
void FreePixels(void* block, std::size_t bytes) noexcept {
  if (block && bytes >= kHugeFrom && bytes <= kKeepAtMost) {
    std::lock_guard hold(g_keptLock);
    // After the swap, block is the previously kept one or null, and free accepts both. The free
    // itself runs after the lock is released, so other threads don't wait for it.
    std::swap(block, g_kept);  // the older one, if any, is freed
    g_keptBytes = bytes;
  }
  std::free(block);
}
}  // namespace cxalloc

CxImage::CxImage() = default;

CxImage::CxImage(int type) { m_type = type; }

CxImage::CxImage(const std::string& path, int type) { Load(path, type); }

CxImage::CxImage(const BYTE* data, size_t size, int type) { Decode(data, size, type); }

// A constructor can't return Copy's result: if src is invalid or memory runs out, the new picture
// is simply empty, and IsValid tells.
CxImage::CxImage(const CxImage& src) { Copy(src, true, true, true); }

CxImage& CxImage::operator=(const CxImage& src) {
  if (this != &src) Copy(src, true, true, true);
  return *this;
}

// The members already have their default values here, so after the swap src is an empty picture
// with default attributes.
CxImage::CxImage(CxImage&& src) noexcept { Swap(src); }

CxImage& CxImage::operator=(CxImage&& src) noexcept {
  // src receives this picture's former contents instead of being emptied, so the old pixel block
  // lives until src is destroyed or reassigned.
  if (this != &src) Swap(src);
  return *this;
}

CxImage::~CxImage() = default;

// Each data member has to be exchanged here. One added to the class and forgotten would stay
// behind on moves and in the operations that build a result in a local picture and swap it in,
// such as AlphaSplit.
void CxImage::Swap(CxImage& o) noexcept {
  using std::swap;
  swap(m_dib, o.m_dib);
  swap(m_alpha, o.m_alpha);
  swap(m_selection, o.m_selection);
  swap(m_width, o.m_width);
  swap(m_height, o.m_height);
  swap(m_bpp, o.m_bpp);
  swap(m_effWidth, o.m_effWidth);
  swap(m_type, o.m_type);
  swap(m_lastError, o.m_lastError);
  swap(m_transIndex, o.m_transIndex);
  swap(m_transColor, o.m_transColor);
  swap(m_bkColor, o.m_bkColor);
  swap(m_jpegQuality, o.m_jpegQuality);
  swap(m_xdpi, o.m_xdpi);
  swap(m_ydpi, o.m_ydpi);
  swap(m_codecOption, o.m_codecOption);
  swap(m_frame, o.m_frame);
  swap(m_numFrames, o.m_numFrames);
  swap(m_alphaMax, o.m_alphaMax);
  swap(m_alphaPaletteEnabled, o.m_alphaPaletteEnabled);
  // std::atomic can be neither copied nor moved, so std::swap doesn't work on it and the values
  // are exchanged by hand.
  long p = m_progress.load();
  m_progress.store(o.m_progress.load());
  o.m_progress.store(p);
  long e = m_escape.load();
  m_escape.store(o.m_escape.load());
  o.m_escape.store(e);
}

// Returns false so that a failing method can report and leave in one statement. It is const, with
// m_lastError mutable, so that const operations such as AlphaSplit can report too.
bool CxImage::Fail(const char* text) const {
  m_lastError = text;
  return false;
}

// The new block is built completely in a local and swapped in at the end. On failure the picture's
// storage is therefore untouched, and the caller decides what happens to it; Create and
// CreateForOverwrite empty it.
bool CxImage::AllocateDib(DWORD width, DWORD height, WORD bpp, bool zeroPixels) {
  if (width == 0 || height == 0) return Fail("CxImage::Create : width and height must be greater than zero");
  // The product is formed in 64 bits, as two 32-bit sides could wrap to a small number. The pixel
  // limit is tested before eff * height is evaluated, so that second product is formed for
  // pictures of at most 2^28 pixels.
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const std::uint64_t eff = DibRowBytes(width, bpp);
  if (pixels > kMaxPixels || eff * height > kMaxRowBytes || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return Fail("CxImage::Create : picture too large");
  const DWORD colours = bpp <= 8 ? (1u << bpp) : 0;
  const size_t head = sizeof(BITMAPINFOHEADER) + colours * 4;
  const size_t total = head + size_t(eff * height);
  decltype(m_dib) block;
  try {
    block.resize(total);
  } catch (const std::bad_alloc&) {
    return Fail("CxImage::Create : cannot allocate memory");
  }
  // The allocator leaves the bytes undefined, so header and palette are cleared in either case;
  // zeroPixels extends the clearing to the rows.
  std::memset(block.data(), 0, zeroPixels ? total : head);
  BITMAPINFOHEADER h;
  h.biWidth = static_cast<LONG>(width);
  h.biHeight = static_cast<LONG>(height);
  h.biBitCount = bpp;
  h.biSizeImage = static_cast<DWORD>(eff * height);
  h.biClrUsed = colours;
  // Dots per inch to dots per metre: an inch is 0.0254 m, hence the factor 10000 / 254. 96 dpi
  // gives 3779, the fraction being cut off.
  h.biXPelsPerMeter = static_cast<LONG>(m_xdpi * 10000 / 254);
  h.biYPelsPerMeter = static_cast<LONG>(m_ydpi * 10000 / 254);
  std::memcpy(block.data(), &h, sizeof h);
  m_dib.swap(block);
  m_width = width;
  m_height = height;
  m_bpp = bpp;
  m_effWidth = static_cast<DWORD>(eff);
  m_alpha.clear();
  m_selection.clear();
  return true;
}

BYTE* CxImage::Create(DWORD width, DWORD height, DWORD bpp, int type) {
  const WORD b = NormalizeBpp(bpp);
  if (!AllocateDib(width, height, b)) {
    Destroy();
    return nullptr;
  }
  // An unknown type means that the picture keeps the type it had; the other attributes, apart from
  // the transparent index and the error text, also survive a Create.
  if (type != CXIMAGE_TYPE_UNKNOWN) m_type = type;
  // The old index pointed into the palette that has just been replaced.
  m_transIndex = -1;
  if (b == 8) SetGrayPalette();
  else if (b == 4) SetStdPalette();
  else if (b == 1) {
    SetPaletteColor(0, 0, 0, 0);
    SetPaletteColor(1, 255, 255, 255);
  }
  m_lastError.clear();
  return GetBits();
}

// The 8-bit palette is the one filled in here. At 1 and 4 bits the entries stay black until the
// caller sets them.
bool CxImage::CreateForOverwrite(DWORD width, DWORD height, DWORD bpp) {
  if (!AllocateDib(width, height, NormalizeBpp(bpp), false)) {
    Destroy();
    return false;
  }
  m_transIndex = -1;
  if (m_bpp == 8) SetGrayPalette();
  m_lastError.clear();
  return true;
}

void CxImage::ZeroPadding() {
  // Bytes of a row that hold pixels, rounded up. A 24-bit row of 5 pixels uses 15 bytes of its 16,
  // leaving one to clear; a row of 4 pixels uses all 12 and the method returns at once.
  const size_t used = (size_t(m_width) * m_bpp + 7) / 8;
  if (!IsValid() || used >= m_effWidth) return;
  for (DWORD y = 0; y < m_height; ++y) std::memset(GetBits(y) + used, 0, m_effWidth - used);
}

void CxImage::Destroy() {
  m_dib.clear();
  // clear() alone would keep the capacity; shrink_to_fit hands the block back to the allocator,
  // where FreePixels may hold a large one for the next picture.
  m_dib.shrink_to_fit();
  m_alpha.clear();
  m_selection.clear();
  m_width = m_height = 0;
  m_bpp = 0;
  m_effWidth = 0;
}

// Covers what describes the picture but not its storage. Progress and escape are left out, as they
// belong to an operation running on this object and not to the picture's content.
void CxImage::CopyAttributes(const CxImage& src) {
  m_type = src.m_type;
  m_transIndex = src.m_transIndex;
  m_transColor = src.m_transColor;
  m_bkColor = src.m_bkColor;
  m_jpegQuality = src.m_jpegQuality;
  m_xdpi = src.m_xdpi;
  m_ydpi = src.m_ydpi;
  std::memcpy(m_codecOption, src.m_codecOption, sizeof m_codecOption);
  m_frame = src.m_frame;
  m_numFrames = src.m_numFrames;
  m_alphaMax = src.m_alphaMax;
  m_alphaPaletteEnabled = src.m_alphaPaletteEnabled;
  m_lastError = src.m_lastError;
}

bool CxImage::Copy(const CxImage& src, bool copyPixels, bool copySelection, bool copyAlpha) {
  if (this == &src) return true;
  // The attributes are taken over even when src has no pixels; in that case this picture ends up
  // empty and the result is false.
  CopyAttributes(src);
  if (!src.IsValid()) {
    Destroy();
    return false;
  }
  try {
    if (copyPixels) {
      // A block of another size is made afresh without filling; then one
      // memcpy (the allocator's own construct would copy byte by byte).
      if (m_dib.size() != src.m_dib.size()) {
        decltype(m_dib) block(src.m_dib.size());
        m_dib.swap(block);
      }
      // Header, palette and rows form one block, so a single copy brings all of them. Pictures of
      // different shape but equal block size can share the allocation, because width, height and
      // depth are set from src below.
      std::memcpy(m_dib.data(), src.m_dib.data(), src.m_dib.size());
    } else {
      // Header and palette of src, rows zero.
      const size_t head = sizeof(BITMAPINFOHEADER) + src.GetPaletteSize();
      decltype(m_dib) block(src.m_dib.size());
      std::memcpy(block.data(), src.m_dib.data(), head);
      std::memset(block.data() + head, 0, block.size() - head);
      m_dib.swap(block);
    }
    m_alpha = copyAlpha ? src.m_alpha : std::vector<BYTE>{};
    m_selection = copySelection ? src.m_selection : std::vector<BYTE>{};
  } catch (const std::bad_alloc&) {
    // One of the planes may already be replaced when memory runs out, so the picture is emptied
    // rather than left with parts of two pictures. Fail comes after CopyAttributes and so
    // overrides the error text copied from src.
    Destroy();
    return Fail("CxImage::Copy : cannot allocate memory");
  }
  m_width = src.m_width;
  m_height = src.m_height;
  m_bpp = src.m_bpp;
  m_effWidth = src.m_effWidth;
  return true;
}

// other gets the old block and alpha but keeps its own width, height and depth, so those no longer
// describe its contents. Callers must treat it as used up: destroy it or assign to it, but not
// read pixels from it.
void CxImage::Transfer(CxImage& other) {
  m_dib.swap(other.m_dib);
  m_alpha.swap(other.m_alpha);
  m_width = other.m_width;
  m_height = other.m_height;
  m_bpp = other.m_bpp;
  m_effWidth = other.m_effWidth;
  m_selection.clear();
}

void CxImage::Clear(BYTE value) {
  if (!IsValid()) return;
  // Row padding is filled as well, while the palette is left alone. On a palette picture value is
  // a raw byte of packed indices: at 4 bits 0x11 sets both pixels to index 1.
  std::memset(GetBits(), value, size_t(m_effWidth) * m_height);
}

BYTE* CxImage::GetBits(DWORD row) {
  if (!IsValid() || row >= m_height) return nullptr;
  // The rows start after the header and the palette, whose size follows from m_bpp. The pointer
  // goes stale when the block is replaced, for example by Create, Transfer or Swap.
  return m_dib.data() + sizeof(BITMAPINFOHEADER) + GetPaletteSize() + size_t(row) * m_effWidth;
}

const BYTE* CxImage::GetBits(DWORD row) const { return const_cast<CxImage*>(this)->GetBits(row); }

// ---- palette -------------------------------------------------------------------

RGBQUAD* CxImage::GetPalette() {
  if (!IsIndexed()) return nullptr;
  return reinterpret_cast<RGBQUAD*>(m_dib.data() + sizeof(BITMAPINFOHEADER));
}

const RGBQUAD* CxImage::GetPalette() const { return const_cast<CxImage*>(this)->GetPalette(); }

RGBQUAD CxImage::GetPaletteColor(BYTE index) const {
  const RGBQUAD* pal = GetPalette();
  if (!pal || index >= GetNumColors()) return RGBQUAD{};
  return pal[index];
}

bool CxImage::SetPaletteColor(BYTE index, RGBQUAD colour) {
  RGBQUAD* pal = GetPalette();
  if (!pal || index >= GetNumColors()) return false;
  pal[index] = colour;
  return true;
}

bool CxImage::SetPaletteColor(BYTE index, BYTE r, BYTE g, BYTE b, BYTE alpha) {
  return SetPaletteColor(index, RGBQUAD{b, g, r, alpha});
}

void CxImage::SetPalette(const RGBQUAD* palette, DWORD count) {
  RGBQUAD* pal = GetPalette();
  if (!pal) return;
  const DWORD n = GetNumColors();
  for (DWORD i = 0; i < n; ++i) pal[i] = (palette && i < count) ? palette[i] : RGBQUAD{};
}

void CxImage::SetGrayPalette() {
  RGBQUAD* pal = GetPalette();
  if (!pal) return;
  const DWORD n = GetNumColors();
  for (DWORD i = 0; i < n; ++i) {
    // Equal steps up to 255: 0, 17, 34 ... at 4 bits and 0, 255 at 1 bit. An indexed picture has
    // at least two colours, so n - 1 is not zero.
    const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
    pal[i] = RGBQUAD{v, v, v, 0};
  }
}

void CxImage::SetStdPalette() {
  RGBQUAD* pal = GetPalette();
  if (!pal) return;
  if (m_bpp == 1) {
    pal[0] = RGBQUAD{0, 0, 0, 0};
    pal[1] = RGBQUAD{255, 255, 255, 0};
  } else if (m_bpp == 4) {
    std::copy(kStd16, kStd16 + 16, pal);
  } else {
    // 6 x 6 x 6 colour cube (216 entries), then 40 greys.
    int i = 0;
    // Blue runs fastest, so the colour with steps (r, g, b) has index 36 r + 6 g + b; pure red (5,
    // 0, 0) is entry 180. The steps are 51 apart, as 5 x 51 = 255.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          pal[i++] = RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0};
    for (int k = 0; i < 256; ++i, ++k) {
      // k runs 0..39 over entries 216..255, giving 0, 6, 13 ... 255. Black and white thus occur
      // twice, and GetNearestIndex finds the cube's entries first.
      const BYTE v = static_cast<BYTE>(k * 255 / 39);
      pal[i] = RGBQUAD{v, v, v, 0};
    }
  }
}

// Tests for exactly the ramp that SetGrayPalette writes, so that an index can stand for a grey
// level. A palette of greys in another order gives false; the reserved byte is not looked at.
bool CxImage::IsGrayScale() const {
  const RGBQUAD* pal = GetPalette();
  if (!pal) return false;
  const DWORD n = GetNumColors();
  for (DWORD i = 0; i < n; ++i) {
    const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
    if (pal[i].rgbBlue != v || pal[i].rgbGreen != v || pal[i].rgbRed != v) return false;
  }
  return true;
}

BYTE CxImage::GetNearestIndex(RGBQUAD c) const {
  const RGBQUAD* pal = GetPalette();
  if (!pal) return 0;
  const DWORD n = GetNumColors();
  int best = 0;
  // Any value above 765, the largest possible sum of three channel differences, would do; it makes
  // entry 0 win the first comparison.
  int bestDist = 1 << 30;
  for (DWORD i = 0; i < n; ++i) {
    const int d = std::abs(int(pal[i].rgbBlue) - c.rgbBlue) + std::abs(int(pal[i].rgbGreen) - c.rgbGreen) +
                  std::abs(int(pal[i].rgbRed) - c.rgbRed);
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return static_cast<BYTE>(best);
}

// This scans the palette, and GetPixelColor calls it for each palette pixel read with alpha while
// palette alpha is enabled.
bool CxImage::AlphaPaletteIsValid() const {
  const RGBQUAD* pal = GetPalette();
  if (!pal) return false;
  for (DWORD i = 0; i < GetNumColors(); ++i)
    if (pal[i].rgbReserved != 0) return true;
  return false;
}

// ---- pixels --------------------------------------------------------------------

BYTE CxImage::GetPixelIndex(long x, long y) const {
  if (!IsIndexed() || !IsInside(x, y)) return 0;
  const BYTE* row = GetBits(static_cast<DWORD>(y));
  switch (m_bpp) {
    case 8: return row[x];
    // Two pixels share a byte, the left (even) one in the high half.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    // The leftmost pixel is the top bit. For x = 10 this reads byte 1 and shifts by 7 - 2 = 5.
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

void CxImage::SetPixelIndex(long x, long y, BYTE index) {
  if (!IsIndexed() || !IsInside(x, y)) return;
  BYTE* row = GetBits(static_cast<DWORD>(y));
  switch (m_bpp) {
    case 8: row[x] = index; break;
    case 4: {
      BYTE& b = row[x >> 1];
      // The neighbour's half is kept, and bits of index above the fourth are dropped; the 1-bit
      // case below likewise uses just the lowest bit.
      b = (x & 1) ? BYTE((b & 0xF0) | (index & 0x0F)) : BYTE((b & 0x0F) | (index << 4));
      break;
    }
    default: {
      BYTE& b = row[x >> 3];
      const BYTE mask = BYTE(0x80 >> (x & 7));
      b = (index & 1) ? BYTE(b | mask) : BYTE(b & ~mask);
    }
  }
}

RGBQUAD CxImage::GetPixelColor(long x, long y, bool withAlpha) const {
  if (!IsValid() || !IsInside(x, y)) {
    RGBQUAD c = m_bkColor;
    if (!withAlpha) c.rgbReserved = 0;
    return c;
  }
  RGBQUAD c;
  if (IsIndexed()) {
    c = GetPaletteColor(GetPixelIndex(x, y));
    // Palette alpha counts when it is asked for, enabled and present in some entry. An alpha plane
    // takes precedence: then the code goes on and overwrites the reserved byte with the plane's
    // value.
    if (!(withAlpha && m_alphaPaletteEnabled && AlphaPaletteIsValid())) c.rgbReserved = 0;
    else if (!AlphaIsValid()) return c;  // palette alpha stands
  } else {
    const BYTE* p = GetBits(static_cast<DWORD>(y)) + size_t(x) * 3;
    c = RGBQUAD{p[0], p[1], p[2], 0};
  }
  if (withAlpha) c.rgbReserved = AlphaIsValid() ? m_alpha[size_t(y) * m_width + x] : BYTE(255);
  return c;
}

void CxImage::SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha) {
  if (!IsValid() || !IsInside(x, y)) return;
  if (IsIndexed()) {
    // This searches the whole palette for each pixel. Code that already knows the index is faster
    // with SetPixelIndex, and also exact when two entries have the same colour.
    SetPixelIndex(x, y, GetNearestIndex(c));
  } else {
    BYTE* p = GetBits(static_cast<DWORD>(y)) + size_t(x) * 3;
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
  }
  if (setAlpha && AlphaIsValid()) m_alpha[size_t(y) * m_width + x] = c.rgbReserved;
}

void CxImage::SetPixelColor(long x, long y, COLORREF c) { SetPixelColor(x, y, RGBtoRGBQUAD(c), false); }

BYTE CxImage::GetPixelGray(long x, long y) const {
  const RGBQUAD c = GetPixelColor(x, y, false);
  // The weights add up to 1000, so white gives exactly 255 and a grey keeps its level. Outside the
  // picture the result is the grey of the background colour.
  return static_cast<BYTE>((299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue) / 1000);
}

// ---- attributes ----------------------------------------------------------------

RGBQUAD CxImage::GetTransColor() const {
  // A valid transparent index wins over the stored colour, so on such a picture the colour given
  // to SetTransColor is not the one returned.
  if (IsIndexed() && m_transIndex >= 0 && DWORD(m_transIndex) < GetNumColors())
    return GetPaletteColor(static_cast<BYTE>(m_transIndex));
  return m_transColor;
}

void CxImage::SetTransColor(RGBQUAD colour) {
  colour.rgbReserved = 0;
  m_transColor = colour;
}

DWORD CxImage::GetCodecOption(int type) const {
  // A type outside the table means the picture's own type. If that is unknown too, the getter
  // gives 0 and the setter stores nothing.
  if (type <= 0 || type >= CXIMAGE_TYPE_COUNT) type = m_type;
  return (type > 0 && type < CXIMAGE_TYPE_COUNT) ? m_codecOption[type] : 0;
}

void CxImage::SetCodecOption(DWORD option, int type) {
  if (type <= 0 || type >= CXIMAGE_TYPE_COUNT) type = m_type;
  if (type > 0 && type < CXIMAGE_TYPE_COUNT) m_codecOption[type] = option;
}

// ---- alpha ---------------------------------------------------------------------

bool CxImage::AlphaCreate() {
  if (!IsValid()) return false;
  if (m_alpha.empty()) {
    try {
      m_alpha.assign(size_t(m_width) * m_height, 255);
    } catch (const std::bad_alloc&) {
      return Fail("CxImage::AlphaCreate : cannot allocate memory");
    }
  }
  return true;
}

void CxImage::AlphaInvert() {
  if (m_alpha.empty()) return;
  // The mask has the same layout as the alpha plane, one byte per pixel without padding, so one
  // index serves both. Any non-zero level counts as fully selected.
  const bool sel = SelectionIsValid();
  for (size_t i = 0; i < m_alpha.size(); ++i)
    if (!sel || m_selection[i]) m_alpha[i] = BYTE(255 - m_alpha[i]);
}

void CxImage::AlphaSet(BYTE level) {
  if (m_alpha.empty()) return;
  if (!SelectionIsValid()) {
    std::fill(m_alpha.begin(), m_alpha.end(), level);
    return;
  }
  for (size_t i = 0; i < m_alpha.size(); ++i)
    if (m_selection[i]) m_alpha[i] = level;
}

void CxImage::AlphaSet(long x, long y, BYTE level) {
  // Unlike the whole-plane AlphaSet, this one doesn't consult the selection, and it does nothing
  // when there is no alpha plane.
  if (!m_alpha.empty() && IsInside(x, y)) m_alpha[size_t(y) * m_width + x] = level;
}

bool CxImage::AlphaSet(const CxImage& from) {
  if (!IsValid() || !from.IsValid() || from.m_width != m_width || from.m_height != m_height)
    return Fail("CxImage::AlphaSet : the pictures differ in size");
  if (!AlphaCreate()) return false;
  for (DWORD y = 0; y < m_height; ++y)
    for (DWORD x = 0; x < m_width; ++x) m_alpha[size_t(y) * m_width + x] = from.GetPixelGray(long(x), long(y));
  return true;
}

BYTE CxImage::AlphaGet(long x, long y) const {
  if (!IsInside(x, y)) return 0;
  if (m_alpha.empty()) return 255;
  return m_alpha[size_t(y) * m_width + x];
}

BYTE* CxImage::AlphaGetPointer(long x, long y) {
  if (m_alpha.empty() || !IsInside(x, y)) return nullptr;
  // The plane has no row padding, so the pointer may be advanced through the following rows up to
  // the end of the plane. It is valid until the plane is deleted or replaced.
  return m_alpha.data() + size_t(y) * m_width + x;
}

const BYTE* CxImage::AlphaGetPointer(long x, long y) const { return const_cast<CxImage*>(this)->AlphaGetPointer(x, y); }

bool CxImage::AlphaStrip() {
  if (!IsValid()) return false;
  const bool palAlpha = IsIndexed() && m_alphaPaletteEnabled && AlphaPaletteIsValid();
  if (m_alpha.empty() && !palAlpha) return true;
  const RGBQUAD bk = m_transColor;
  if (IsIndexed()) IncreaseBpp(24);  // blending needs true colour
  for (DWORD y = 0; y < m_height; ++y) {
    BYTE* p = GetBits(y);
    for (DWORD x = 0; x < m_width; ++x, p += 3) {
      const int a = m_alpha.empty() ? 255 : m_alpha[size_t(y) * m_width + x];
      // The plane's value is scaled by the picture-wide maximum before blending: alpha 255 with
      // m_alphaMax 128 gives weight 128. With weight 128, a channel of 200 over a background of
      // 100 becomes (200 x 128 + 100 x 127) / 255 = 150.
      const int k = a * m_alphaMax / 255;
      p[0] = BYTE((p[0] * k + bk.rgbBlue * (255 - k)) / 255);
      p[1] = BYTE((p[1] * k + bk.rgbGreen * (255 - k)) / 255);
      p[2] = BYTE((p[2] * k + bk.rgbRed * (255 - k)) / 255);
    }
  }
  // The transparency is now part of the colours, so plane, maximum and index are all reset;
  // otherwise the picture would still count as transparent and could be blended a second time.
  AlphaDelete();
  m_alphaMax = 255;
  m_transIndex = -1;
  return true;
}

bool CxImage::AlphaSplit(CxImage& dest) const {
  if (!IsValid() || m_alpha.empty()) return Fail("CxImage::AlphaSplit : no alpha channel");
  CxImage out;
  if (!out.Create(m_width, m_height, 8)) return Fail(out.GetLastErrorText());
  // Copied row by row because picture rows are padded to 4 bytes and the alpha plane is not.
  // Create gave out a grey ramp palette, so each index shows as its alpha level.
  for (DWORD y = 0; y < m_height; ++y) std::memcpy(out.GetBits(y), &m_alpha[size_t(y) * m_width], m_width);
  // dest changes here and not before, so it is untouched on failure. It takes over all of out,
  // attributes included.
  dest.Swap(out);
  return true;
}

// ---- selection -----------------------------------------------------------------

bool CxImage::SelectionCreate() {
  if (!IsValid()) return false;
  // A new mask of zeros selects nothing, which is the opposite of having no mask:
  // SelectionIsInside then accepts every pixel of the picture.
  if (m_selection.empty()) {
    try {
      m_selection.assign(size_t(m_width) * m_height, 0);
    } catch (const std::bad_alloc&) {
      return Fail("CxImage::SelectionCreate : cannot allocate memory");
    }
  }
  return true;
}

void CxImage::SelectionDelete() {
  // Without a mask, operations apply to the whole picture again. To select nothing, use
  // SelectionClear instead.
  m_selection.clear();
  m_selection.shrink_to_fit();
}

bool CxImage::SelectionClear(BYTE level) {
  if (!SelectionCreate()) return false;
  std::fill(m_selection.begin(), m_selection.end(), level);
  return true;
}

bool CxImage::SelectionAddRect(RECT r, BYTE level) {
  if (!SelectionCreate()) return false;
  // Columns left..right-1; rows from top (inclusive) towards bottom (exclusive),
  // whichever of the two is higher.
  long x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right) - 1;
  long y0, y1;
  // Top 5 and bottom 10 give rows 5..9; top 10 and bottom 5 give rows 6..10. With top equal to
  // bottom, y1 is y0 - 1 and no row is set.
  if (r.top <= r.bottom) {
    y0 = r.top;
    y1 = r.bottom - 1;
  } else {
    y0 = r.bottom + 1;
    y1 = r.top;
  }
  // Clipping can leave an upper limit below the lower one, in which case the loops don't run. The
  // result is still true, and the mask exists from then on even if it is empty.
  x0 = std::max(x0, 0L);
  y0 = std::max(y0, 0L);
  x1 = std::min(x1, long(m_width) - 1);
  y1 = std::min(y1, long(m_height) - 1);
  for (long y = y0; y <= y1; ++y)
    for (long x = x0; x <= x1; ++x) m_selection[size_t(y) * m_width + x] = level;
  return true;
}

bool CxImage::SelectionAddPixel(long x, long y, BYTE level) {
  // The position is tested first, so a pixel outside the picture doesn't create a mask as a side
  // effect.
  if (!IsInside(x, y) || !SelectionCreate()) return false;
  m_selection[size_t(y) * m_width + x] = level;
  return true;
}

bool CxImage::SelectionAddPolygon(const POINT* pts, long n, BYTE level) {
  if (!pts || n < 1 || !SelectionCreate()) return false;
  // Interior: even-odd rule sampled at pixel centres (integer coordinates); an
  // edge counts for rows ymin <= y < ymax so shared vertices are not doubled.
  long ymin = pts[0].y, ymax = pts[0].y;
  for (long i = 1; i < n; ++i) {
    ymin = std::min(ymin, long(pts[i].y));
    ymax = std::max(ymax, long(pts[i].y));
  }
  ymin = std::max(ymin, 0L);
  // Just the rows are clipped here; the vertices keep their real positions so that the edges keep
  // their slopes.
  ymax = std::min(ymax, long(m_height) - 1);
  std::vector<double> xs;
  for (long y = ymin; y <= ymax; ++y) {
    xs.clear();
    for (long i = 0; i < n; ++i) {
      const POINT a = pts[i], b = pts[(i + 1) % n];
      if (a.y == b.y) continue;
      const long lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      // At a vertex where one edge ends and the next continues upwards, just the upper edge
      // counts, which keeps the number of crossings in a row even. The polygon's highest row gets
      // no crossings at all; its pixels come from the outline pass.
      if (y < lo || y >= hi) continue;
      // The x where the edge crosses this row. An edge from (0, 0) to (10, 4) crosses row 1 at 0 +
      // 1 x 10 / 4 = 2.5.
      xs.push_back(a.x + double(y - a.y) * (b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // The sorted crossings are taken in pairs, entering and leaving. Rounding inwards picks the
    // pixel centres between them: crossings at 2.5 and 7.5 fill columns 3..7.
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      long xa = static_cast<long>(std::ceil(xs[k]));
      long xb = static_cast<long>(std::floor(xs[k + 1]));
      xa = std::max(xa, 0L);
      xb = std::min(xb, long(m_width) - 1);
      for (long x = xa; x <= xb; ++x) m_selection[size_t(y) * m_width + x] = level;
    }
  }
  // Outline: every pixel the closed outline passes through.
  for (long i = 0; i < n; ++i) {
    const POINT a = pts[i], b = pts[(i + 1) % n];
    // Vertices may lie outside the picture, so each outline pixel is tested before it is written.
    cxpixel::ForEachLinePixel(a.x, a.y, b.x, b.y, [&](long x, long y) {
      if (IsInside(x, y)) m_selection[size_t(y) * m_width + x] = level;
    });
  }
  return true;
}

bool CxImage::SelectionInvert() {
  if (m_selection.empty()) return false;
  // 0 and 255 change places, but a level in between stays non-zero and thus selected: 100 becomes
  // 155.
  for (BYTE& b : m_selection) b = BYTE(255 - b);
  return true;
}

bool CxImage::SelectionIsInside(long x, long y) const {
  if (!IsInside(x, y)) return false;
  if (m_selection.empty()) return true;
  return m_selection[size_t(y) * m_width + x] != 0;
}

BYTE CxImage::SelectionGet(long x, long y) const {
  if (!IsInside(x, y)) return 0;
  if (m_selection.empty()) return 255;
  return m_selection[size_t(y) * m_width + x];
}

bool CxImage::SelectionGetBox(RECT& box) const {
  // The box for the whole picture, left in place when false is returned. Row 0 is the bottom, so
  // the exclusive lower limit is -1.
  box = RECT{0, LONG(m_height) - 1, LONG(m_width), -1};
  if (m_selection.empty()) return false;
  long x0 = long(m_width), x1 = -1, y0 = long(m_height), y1 = -1;
  for (DWORD y = 0; y < m_height; ++y) {
    const BYTE* row = &m_selection[size_t(y) * m_width];
    // The row is searched from both ends. A result of m_width or more means that nothing is set in
    // it, and the row is left out of the box.
    const size_t first = cxpixel::FindSet(row, 0, m_width);
    if (first >= m_width) continue;
    const size_t last = cxpixel::FindLastSet(row, first, m_width);
    x0 = std::min(x0, long(first));
    x1 = std::max(x1, long(last));
    y0 = std::min(y0, long(y));
    y1 = std::max(y1, long(y));
  }
  if (x1 < 0) return false;
  // Columns 3..7 and rows 2..5 give left 3, top 5, right 8, bottom 1. SelectionAddRect reads such
  // a box back as the same columns and rows.
  box = RECT{LONG(x0), LONG(y1), LONG(x1 + 1), LONG(y0 - 1)};
  return true;
}

void CxImage::ApplyWithinSelection(CxImage& result) {
  // Without a mask, or when the size has changed, there is nothing to merge pixel by pixel and
  // result is taken whole. Transfer clears the selection, so the mask is set aside around it and
  // put back if it still fits the new size.
  if (m_selection.empty() || result.m_width != m_width || result.m_height != m_height) {
    std::vector<BYTE> sel;
    sel.swap(m_selection);
    Transfer(result);
    m_selection.swap(sel);
    if (m_selection.size() != size_t(m_width) * m_height) m_selection.clear();
    return;
  }
  // Pixels outside the selection keep their old colour; both must share depth
  // and palette, which callers ensure by working on a copy.
  if (result.m_bpp != m_bpp) {
    // The operation changed depth (e.g. grey scale of a colour picture): bring
    // the old pixels to the new depth is not possible without loss, so the old
    // colour is written into the result through its own pixel setter.
    for (DWORD y = 0; y < m_height; ++y)
      for (DWORD x = 0; x < m_width; ++x)
        if (!m_selection[size_t(y) * m_width + x])
          result.SetPixelColor(long(x), long(y), GetPixelColor(long(x), long(y), false));
  } else if (m_bpp == 24) {
    // The merge goes into result, restoring the old pixels where the mask is 0, and Transfer then
    // takes the block over. Afterwards result is used up.
    for (DWORD y = 0; y < m_height; ++y) {
      const BYTE* s = &m_selection[size_t(y) * m_width];
      const BYTE* o = GetBits(y);
      BYTE* r = result.GetBits(y);
      for (DWORD x = 0; x < m_width; ++x)
        if (!s[x]) std::memcpy(r + 3 * x, o + 3 * x, 3);
    }
  } else {
    // Raw indices are copied, which gives the right colours as long as both pictures have the same
    // palette.
    for (DWORD y = 0; y < m_height; ++y)
      for (DWORD x = 0; x < m_width; ++x)
        if (!m_selection[size_t(y) * m_width + x]) result.SetPixelIndex(long(x), long(y), GetPixelIndex(long(x), long(y)));
  }
  // Alpha is restored in the same way, provided both pictures have a plane; Transfer will take
  // result's plane.
  if (!m_alpha.empty() && result.m_alpha.size() == m_alpha.size())
    for (size_t i = 0; i < m_alpha.size(); ++i)
      if (!m_selection[i]) result.m_alpha[i] = m_alpha[i];
  std::vector<BYTE> sel;
  sel.swap(m_selection);
  Transfer(result);
  m_selection.swap(sel);
}

// ---- colour conversions --------------------------------------------------------

RGBQUAD CxImage::RGBtoRGBQUAD(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// A COLORREF keeps red in its lowest byte while an RGBQUAD starts with blue, so the fields are
// passed by name rather than copying the bytes. The reserved byte is dropped.
COLORREF CxImage::RGBQUADtoRGB(RGBQUAD c) { return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue); }
