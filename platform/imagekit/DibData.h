#pragma once
// CDibData: direct pixel access to a packed device-independent bitmap (header,
// masks or palette, rows) at every depth from 1 to 32 bits: single pixels,
// horizontal runs and colour scans by column and row, row 0 being the top row
// whatever the bitmap's orientation. Used by the flood fill.
//
// Pixel values are 64-bit so that every 32-bit pixel stays apart from the error
// value -1 (kNoPixel); colours use kNoColour (0xFFFFFFFF, never a COLORREF).
#include <cstdint>
#include <vector>

#include "imagekit/CxImage.h"
#include "imagekit/DibTypes.h"

using DibPixel = std::int64_t;
constexpr DibPixel kNoPixel = -1;
constexpr COLORREF kNoColour = 0xFFFFFFFFu;

// Why the last call failed (the meanings of the system codes it stands for).
enum class DibError {
  None,
  AlreadyInitialized,  // attached already
  InvalidParameter,    // no picture, a block too small or inconsistent
  InvalidHandle,       // no block / not attached
  OutOfMemory,
  BadDriverLevel       // the picture has no pixel data to give
};

class CDibData {
 public:
  CDibData() = default;
  CDibData(const CDibData&) = delete;
  CDibData& operator=(const CDibData&) = delete;
  virtual ~CDibData() { Detach(); }

  // Copies the picture's pixels into a block of our own (1, 4, 8 or 24 bits).
  bool CreateFromBitmap(const CxImage* bitmap);
  // Works on the picture's own pixel rows, without a copy: writes change the
  // picture at once (its header and palette are copied). The picture must
  // stay alive and keep its size until Detach. CopyToBitmap into that same
  // picture then has nothing to do.
  bool AttachInPlace(CxImage* bitmap);
  // Takes a packed DIB. Refuses blocks of 39 bytes or less, headers whose size
  // is not 40, and blocks shorter than their layout.
  bool Attach(std::vector<BYTE> block);
  bool Detach();
  // Writes the pixels back into the picture, which must have the same size and depth.
  bool CopyToBitmap(CxImage* bitmap) const;
  bool IsAttached() const { return !m_block.empty(); }
  DibError GetLastError() const { return m_error; }

  int GetWidth() const { return m_header ? m_header->biWidth : 0; }
  int GetHeight() const { return m_rows.empty() ? 0 : int(m_rows.size()); }
  int GetColourCount() const { return m_colours; }
  const BITMAPINFOHEADER* GetHeader() const { return m_header; }
  const std::vector<BYTE>& GetBlock() const { return m_block; }

  DibPixel GetPixelValue(int x, int row) const;
  bool SetPixelValue(int x, int row, DibPixel value);
  DibPixel ColorToPixelValue(COLORREF colour) const;
  COLORREF PixelValueToColor(DibPixel value) const;
  COLORREF GetPixel(int x, int row) const { return PixelValueToColor(GetPixelValue(x, row)); }
  // Values are raw at every depth: a 32-bit pixel is its whole DWORD, fourth
  // byte included, whether read, written, filled or compared by the scans.
  bool SetPixel(int x, int row, COLORREF colour);
  int FindNearestPaletteIndex(RGBQUAD colour) const;
  bool FillLine(int x1, int x2, int row, DibPixel value);

  // Scans along a row from start towards limit; see the flood fill for use.
  int ScanRightWhileEqual(int start, int row, int limit, DibPixel value) const;
  int ScanRightUntil(int start, int row, int limit, DibPixel value) const;
  int ScanLeftWhileEqual(int start, int row, int limit, DibPixel value) const;
  int ScanLeftUntil(int start, int row, int limit, DibPixel value) const;

 private:
  bool Fail(DibError e) const {
    m_error = e;
    return false;
  }
  bool Inside(int x, int row) const { return IsAttached() && x >= 0 && row >= 0 && x < GetWidth() && row < GetHeight(); }
  // Shared guard and loop of the four scans: step +1 or -1, stop when the
  // pixel's equality to value differs from whileEqual.
  int Scan(int start, int row, int limit, DibPixel value, int step, bool whileEqual) const;

  // Takes a block that starts with a DIB header: the pixels follow in the
  // block, or, with pixels given, lie there (available bytes from it).
  bool AttachLayout(std::vector<BYTE> block, BYTE* pixels, std::uint64_t available);

  std::vector<BYTE> m_block;
  const CxImage* m_pInPlace = nullptr;  // the picture whose rows are used in place
  BITMAPINFOHEADER* m_header = nullptr;
  BYTE* m_bits = nullptr;
  std::vector<BYTE*> m_rows;  // row 0 = top
  RGBQUAD* m_palette = nullptr;
  WORD m_bpp = 0;
  int m_colours = 0;
  DWORD m_masks[3] = {0, 0, 0};
  int m_shift[3] = {0, 0, 0};
  int m_loss[3] = {0, 0, 0};
  bool m_hasMasks = false;  // 16 bits, or 32 bits with BI_BITFIELDS
  mutable DibError m_error = DibError::None;
};
