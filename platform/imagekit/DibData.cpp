// CDibData: pixel access over a packed DIB.
#include "imagekit/DibData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Rounds up to the next depth the class handles: 5 becomes 8, 15 becomes 16 and 0 becomes 1. Above
// 32 the result is 0, which AttachLayout rejects.
WORD RoundBits(WORD b) {
  for (WORD v : {1, 2, 4, 8, 16, 24, 32})
    if (b <= v) return v;
  return 0;
}
// Shift is the number of zero bits below the mask and loss is 8 minus its width: 0x03E0 gives
// shift 5 and loss 3. A mask wider than 8 bits gives a negative loss, which the colour conversions
// take as a shift the other way. A zero mask must leave early, or the first loop would never end.
void MaskInfo(DWORD mask, int& shift, int& loss) {
  shift = 0;
  if (!mask) {
    loss = 8;
    return;
  }
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  int bits = 0;
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
  loss = 8 - bits;
}
}  // namespace

// Works on a private copy of the whole DIB, so edits reach the picture only through CopyToBitmap.
// AttachInPlace edits the picture directly.
bool CDibData::CreateFromBitmap(const CxImage* bitmap) {
  if (IsAttached()) return Fail(DibError::AlreadyInitialized);
  if (!bitmap) return Fail(DibError::InvalidParameter);
  if (!bitmap->IsValid()) return Fail(DibError::InvalidHandle);
  const BYTE* dib = reinterpret_cast<const BYTE*>(bitmap->GetDIB());
  std::vector<BYTE> block;
  try {
    block.assign(dib, dib + bitmap->GetSize());
  } catch (const std::bad_alloc&) {
    return Fail(DibError::OutOfMemory);
  }
  return Attach(std::move(block));
}

// The row pointers lead into the picture's own memory, so the picture must stay alive and keep its
// pixel buffer until Detach. The header and palette are copies: a later palette change in the
// picture is not seen here.
bool CDibData::AttachInPlace(CxImage* bitmap) {
  if (IsAttached()) return Fail(DibError::AlreadyInitialized);
  if (!bitmap) return Fail(DibError::InvalidParameter);
  if (!bitmap->IsValid()) return Fail(DibError::InvalidHandle);
  BYTE* dib = reinterpret_cast<BYTE*>(bitmap->GetDIB());
  const size_t size = bitmap->GetSize();
  if (size <= 39) return Fail(DibError::InvalidParameter);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  // The header, masks and palette are copied; the rows stay the picture's.
  const bool fields = h.biCompression == BI_BITFIELDS;
  const std::uint64_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << RoundBits(h.biBitCount))) : 0;
  // Capping at 256 entries bounds the copy whatever biClrUsed says. AttachLayout counts the
  // colours again and rejects too many. A full 8-bit palette gives 40 + 1024 = 1064 bytes.
  const std::uint64_t head = 40 + (fields ? 12 : 0) + std::min<std::uint64_t>(colours, 256) * 4;
  if (head > size) return Fail(DibError::InvalidParameter);
  std::vector<BYTE> block;
  try {
    block.assign(dib, dib + head);
  } catch (const std::bad_alloc&) {
    return Fail(DibError::OutOfMemory);
  }
  if (!AttachLayout(std::move(block), dib + head, size - head)) return false;
  // Set only after success, because CopyToBitmap takes this pointer as proof that no copying is
  // needed.
  m_pInPlace = bitmap;
  return true;
}

bool CDibData::Attach(std::vector<BYTE> block) { return AttachLayout(std::move(block), nullptr, 0); }

// With pixels null, the rows follow the header inside block; otherwise block holds only the head
// and pixels has available bytes. The layout members are set after every check and allocation has
// passed, so a refused DIB leaves the object unattached.
bool CDibData::AttachLayout(std::vector<BYTE> block, BYTE* pixels, std::uint64_t available) {
  if (block.empty()) return Fail(DibError::InvalidHandle);
  if (IsAttached()) return Fail(DibError::AlreadyInitialized);
  if (block.size() <= 39) return Fail(DibError::InvalidParameter);
  BITMAPINFOHEADER h;
  std::memcpy(&h, block.data(), sizeof h);
  // INT32_MIN is refused because its positive value does not fit 32 bits.
  if (h.biSize != 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return Fail(DibError::InvalidParameter);
  const WORD bpp = RoundBits(h.biBitCount);
  if (bpp == 0 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) return Fail(DibError::InvalidParameter);
  const bool fields = h.biCompression == BI_BITFIELDS;
  if (fields && bpp != 16 && bpp != 32) return Fail(DibError::InvalidParameter);
  // Layout sizes in 64 bits: a header cannot make them wrap.
  const std::uint64_t height = std::uint64_t(std::llabs(std::int64_t(h.biHeight)));
  std::uint64_t colours = 0;
  if (bpp <= 8) {
    // A count of 0 means a full palette, such as 16 entries at 4 bits.
    colours = h.biClrUsed ? h.biClrUsed : (1u << bpp);
    if (colours > (1u << bpp)) return Fail(DibError::InvalidParameter);
  }
  const std::uint64_t head = 40 + (fields ? 12 : 0) + colours * 4;
  const std::uint64_t row = DibRowBytes(std::uint64_t(h.biWidth), bpp);
  if (pixels ? (head > block.size() || row * height > available) : head + row * height > block.size())
    return Fail(DibError::InvalidParameter);
  std::vector<BYTE*> rows;
  try {
    rows.resize(size_t(height));
  } catch (const std::bad_alloc&) {
    return Fail(DibError::OutOfMemory);
  }
  // From here the header, the palette and, without separate pixels, the rows are pointers into
  // m_block, so it must not be resized while attached.
  m_block = std::move(block);
  m_header = reinterpret_cast<BITMAPINFOHEADER*>(m_block.data());
  m_bpp = bpp;
  m_colours = int(colours);
  m_palette = colours ? reinterpret_cast<RGBQUAD*>(m_block.data() + 40) : nullptr;
  m_bits = pixels ? pixels : m_block.data() + head;
  const bool bottomUp = h.biHeight > 0;
  // Makes m_rows[0] the top row for either storage order. A positive height is stored bottom-up:
  // with 3 rows, the top one starts at m_bits + 2 * row.
  for (std::uint64_t i = 0; i < height; ++i) rows[size_t(i)] = m_bits + row * (bottomUp ? height - 1 - i : i);
  m_rows = std::move(rows);
  // 32 bits without masks are handled as plain 0xRRGGBB, while 16 bits always need masks.
  m_hasMasks = bpp == 16 || (bpp == 32 && fields);
  // Without masks in the file, 16 bits mean five each for red, green and blue.
  if (bpp == 16) {
    m_masks[0] = 0x7C00;
    m_masks[1] = 0x03E0;
    m_masks[2] = 0x001F;
  } else {
    m_masks[0] = 0xFF0000;
    m_masks[1] = 0x00FF00;
    m_masks[2] = 0x0000FF;
  }
  // Masks and palette both start at byte 40 but cannot meet: masks need 16 or 32 bits, a palette
  // at most 8.
  if (fields) std::memcpy(m_masks, m_block.data() + 40, 12);
  for (int i = 0; i < 3; ++i) MaskInfo(m_masks[i], m_shift[i], m_loss[i]);
  m_error = DibError::None;
  return true;
}

bool CDibData::Detach() {
  // Only the class's own block is released; rows attached in place belong to the picture and stay
  // as edited.
  m_pInPlace = nullptr;
  m_block.clear();
  m_block.shrink_to_fit();
  m_rows.clear();
  m_header = nullptr;
  m_bits = nullptr;
  m_palette = nullptr;
  m_bpp = 0;
  m_colours = 0;
  std::fill(std::begin(m_masks), std::end(m_masks), 0);
  std::fill(std::begin(m_shift), std::end(m_shift), 0);
  std::fill(std::begin(m_loss), std::end(m_loss), 0);
  m_hasMasks = false;
  return true;
}

// Only pixel rows are written back, not the palette. Size and depth must be equal, since the rows
// are copied byte for byte.
bool CDibData::CopyToBitmap(CxImage* bitmap) const {
  if (!bitmap) return Fail(DibError::InvalidParameter);
  if (!bitmap->IsValid() || !IsAttached()) return Fail(DibError::InvalidHandle);
  if (int(bitmap->GetWidth()) != GetWidth() || int(bitmap->GetHeight()) != GetHeight() || bitmap->GetBpp() != m_bpp)
    return Fail(DibError::InvalidParameter);
  if (bitmap == m_pInPlace) return true;  // the rows are the picture's own
  const size_t row = size_t(DibRowBytes(DWORD(GetWidth()), m_bpp));
  // Row 0 here is the top, while GetBits counts from the bottom.
  for (int i = 0; i < GetHeight(); ++i)
    std::memcpy(bitmap->GetBits(DWORD(GetHeight() - 1 - i)), m_rows[size_t(i)], row);
  return true;
}

DibPixel CDibData::GetPixelValue(int x, int row) const {
  if (!Inside(x, row)) return kNoPixel;
  const BYTE* r = m_rows[size_t(row)];
  switch (m_bpp) {
    // The leftmost pixel sits in the highest bits: x = 10 at 1 bit is byte 1, bit 5. At 2 bits, x
    // = 5 is byte 1 shifted right by 4.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (r[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
    case 8: return r[x];
    case 16: return DibPixel(r[2 * x] | (r[2 * x + 1] << 8));
    case 24: return DibPixel(r[3 * x]) | (DibPixel(r[3 * x + 1]) << 8) | (DibPixel(r[3 * x + 2]) << 16);
    default: {
      DWORD v;
      std::memcpy(&v, r + 4 * size_t(x), 4);
      return DibPixel(v);  // the whole DWORD; as a 64-bit value never the error value -1
    }
  }
}

// Bits of value beyond the depth are cut off. Below 8 bits the neighbours in the same byte are
// kept by masking.
bool CDibData::SetPixelValue(int x, int row, DibPixel value) {
  if (!Inside(x, row) || value < 0) return false;
  BYTE* r = m_rows[size_t(row)];
  const DWORD v = DWORD(value);
  switch (m_bpp) {
    case 1: {
      const BYTE m = BYTE(0x80 >> (x & 7));
      r[x >> 3] = (v & 1) ? BYTE(r[x >> 3] | m) : BYTE(r[x >> 3] & ~m);
      break;
    }
    case 2: {
      const int s = 6 - 2 * (x & 3);
      r[x >> 2] = BYTE((r[x >> 2] & ~(3 << s)) | ((v & 3) << s));
      break;
    }
    case 4:
      r[x >> 1] = (x & 1) ? BYTE((r[x >> 1] & 0xF0) | (v & 0x0F)) : BYTE((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    case 8: r[x] = BYTE(v); break;
    case 16:
      r[2 * x] = BYTE(v);
      r[2 * x + 1] = BYTE(v >> 8);
      break;
    case 24:
      r[3 * x] = BYTE(v);
      r[3 * x + 1] = BYTE(v >> 8);
      r[3 * x + 2] = BYTE(v >> 16);
      break;
    default: std::memcpy(r + 4 * size_t(x), &v, 4);
  }
  return true;
}

// Distance is the sum of the three channel differences. The lowest index wins a tie, and an exact
// match ends the search.
int CDibData::FindNearestPaletteIndex(RGBQUAD c) const {
  if (!m_palette || m_colours <= 0) return -1;
  int best = 0, bestDist = 1 << 30;
  for (int i = 0; i < m_colours; ++i) {
    const RGBQUAD p = m_palette[i];
    const int d = std::abs(p.rgbRed - c.rgbRed) + std::abs(p.rgbGreen - c.rgbGreen) + std::abs(p.rgbBlue - c.rgbBlue);
    if (d < bestDist) {
      bestDist = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// Gives a palette index up to 8 bits, otherwise a packed value. With 5-5-5 masks, red 255 becomes
// 255 >> 3 = 31, then 31 << 10 = 0x7C00.
DibPixel CDibData::ColorToPixelValue(COLORREF colour) const {
  if (colour == kNoColour || !IsAttached()) return kNoPixel;
  const DWORD r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  if (m_bpp <= 8) {
    const int i = FindNearestPaletteIndex(RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0});
    return i < 0 ? kNoPixel : i;
  }
  if (!m_hasMasks) return DibPixel((r << 16) | (g << 8) | b);
  const DWORD c[3] = {r, g, b};
  DWORD v = 0;
  for (int i = 0; i < 3; ++i) {
    const DWORD part = m_loss[i] >= 0 ? (c[i] >> m_loss[i]) : (c[i] << -m_loss[i]);
    v |= (part << m_shift[i]) & m_masks[i];
  }
  return DibPixel(v);
}

COLORREF CDibData::PixelValueToColor(DibPixel value) const {
  if (!IsAttached()) {
    // Only a detached object records an error; a negative value or an index past the palette just
    // returns kNoColour.
    m_error = DibError::InvalidHandle;
    return kNoColour;
  }
  if (value < 0) return kNoColour;
  if (m_bpp <= 8) {
    if (value >= m_colours) return kNoColour;
    const RGBQUAD p = m_palette[value];
    return RGB(p.rgbRed, p.rgbGreen, p.rgbBlue);
  }
  const DWORD v = DWORD(value);
  if (!m_hasMasks) return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  int c[3];
  for (int i = 0; i < 3; ++i) {
    // The reverse of ColorToPixelValue, with the lost low bits left at zero: 0x7C00 gives 31 and
    // then 31 << 3 = 248, so red 255 does not come back whole.
    const DWORD part = (v & m_masks[i]) >> m_shift[i];
    c[i] = int(m_loss[i] >= 0 ? (part << m_loss[i]) : (part >> -m_loss[i])) & 0xFF;
  }
  return RGB(c[0], c[1], c[2]);
}

bool CDibData::SetPixel(int x, int row, COLORREF colour) {
  // This searches the palette on every call at 8 bits or less. For many pixels of one colour,
  // convert once and use SetPixelValue or FillLine.
  const DibPixel v = ColorToPixelValue(colour);
  if (v == kNoPixel) return false;
  return SetPixelValue(x, row, v);
}

// Both ends are included and may come in either order. The line is clipped to the row, so -5 to 3
// paints 0 to 3; one wholly outside paints nothing and returns false.
bool CDibData::FillLine(int x1, int x2, int row, DibPixel value) {
  if (!IsAttached() || value < 0) return false;
  if (x2 < x1) std::swap(x1, x2);
  const int w = GetWidth();
  if ((x1 < 0 && x2 < 0) || (x1 >= w && x2 >= w) || row < 0 || row >= GetHeight()) return false;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, w - 1);
  BYTE* r = m_rows[size_t(row)];
  const DWORD v = DWORD(value);
  switch (m_bpp) {
    case 8: std::memset(r + x1, int(v & 0xFF), size_t(x2 - x1 + 1)); break;
    case 1:
    case 2:
    case 4: {
      // The value replicated over a byte; partial first and last bytes merged.
      BYTE full = 0;
      if (m_bpp == 1) full = v ? 0xFF : 0x00;
      else if (m_bpp == 2) full = BYTE((v & 3) * 0x55);
      else full = BYTE((v & 0x0F) * 0x11);
      const int per = 8 / m_bpp;
      for (int x = x1; x <= x2;) {
        // A whole byte is written only when all its pixels lie in the line. At 4 bits, columns 1
        // to 4 are done as pixel 1, the byte of 2 and 3, then pixel 4.
        if (x % per == 0 && x + per - 1 <= x2) {
          r[x / per] = full;
          x += per;
        } else {
          SetPixelValue(x, row, value);
          ++x;
        }
      }
      break;
    }
    case 24: {
      const BYTE b0 = BYTE(v), b1 = BYTE(v >> 8), b2 = BYTE(v >> 16);
      for (BYTE* p = r + 3 * size_t(x1), *end = r + 3 * (size_t(x2) + 1); p < end; p += 3) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
      }
      break;
    }
    case 16:
      for (int x = x1; x <= x2; ++x) SetPixelValue(x, row, value);
      break;
    default:  // 32 bits: the whole DWORD
      for (BYTE* p = r + 4 * size_t(x1), *end = r + 4 * (size_t(x2) + 1); p < end; p += 4) std::memcpy(p, &v, 4);
  }
  return true;
}

// Returns the first column that ends the search, or limit + step if there is none; bad arguments
// give that same result. For the row 7 7 7 2 from 0, value 7 while equal, limit 3 returns 3 at the
// mismatch and limit 2 returns 3 as one past the end. The wrappers below pass a step of +1 or -1.
int CDibData::Scan(int start, int row, int limit, DibPixel value, int step, bool whileEqual) const {
  const int failed = limit + step;
  if (!IsAttached() || value < 0 || !Inside(start, row) || limit < 0 || limit >= GetWidth()) return failed;
  int x = start;
  const bool inRange = step > 0 ? x <= limit : x >= limit;
  // A value wider than the pixels equals none of them (compared whole, not cut
  // to the depth).
  const DibPixel widest = m_bpp >= 32 ? DibPixel(0xFFFFFFFFu) : (DibPixel(1) << m_bpp) - 1;
  // At 8 bits, 300 cut to a byte would wrongly match 44. As nothing equals it, a while-equal scan
  // stops at start and an until scan finds nothing.
  if (value > widest) return inRange && whileEqual ? x : failed;
  const BYTE* r = m_rows[size_t(row)];
  if (m_bpp == 24) {
    // Three bytes a pixel compared directly: the fill's hot loop.
    const BYTE b0 = BYTE(value), b1 = BYTE(value >> 8), b2 = BYTE(value >> 16);
    for (; step > 0 ? x <= limit : x >= limit; x += step) {
      const BYTE* p = r + 3 * size_t(x);
      // Comparing with whileEqual lets one loop serve both searches: it stops at the first
      // difference when true, at the first match when false.
      if ((p[0] == b0 && p[1] == b1 && p[2] == b2) != whileEqual) return x;
    }
    return failed;
  }
  if (m_bpp == 32) {
    // The whole DWORD, fourth byte included.
    const DWORD want = DWORD(value);
    for (; step > 0 ? x <= limit : x >= limit; x += step) {
      DWORD v;
      std::memcpy(&v, r + 4 * size_t(x), 4);
      if ((v == want) != whileEqual) return x;
    }
    return failed;
  }
  if (m_bpp == 8) {
    for (; step > 0 ? x <= limit : x >= limit; x += step)
      if ((r[x] == BYTE(value)) != whileEqual) return x;
    return failed;
  }
  // The remaining depths, 1, 2, 4 and 16 bits, go through GetPixelValue for unpacking.
  for (; step > 0 ? x <= limit : x >= limit; x += step)
    if ((GetPixelValue(x, row) == value) != whileEqual) return x;
  return failed;
}

// The result minus start is the length of the run, whether a mismatch or limit ended it.
int CDibData::ScanRightWhileEqual(int start, int row, int limit, DibPixel value) const {
  return Scan(start, row, limit, value, +1, true);
}
// A result of limit + 1 means the value was not found.
int CDibData::ScanRightUntil(int start, int row, int limit, DibPixel value) const {
  return Scan(start, row, limit, value, +1, false);
}
// The run's leftmost column is the result plus 1; with limit 0, a run reaching the edge returns
// -1.
int CDibData::ScanLeftWhileEqual(int start, int row, int limit, DibPixel value) const {
  return Scan(start, row, limit, value, -1, true);
}
// Not found is limit - 1 here, so callers must test for it before using the result as a column.
int CDibData::ScanLeftUntil(int start, int row, int limit, DibPixel value) const {
  return Scan(start, row, limit, value, -1, false);
}
