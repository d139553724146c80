#pragma once
// Metafiles made record by record for the image kit's tests.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "imagekit/CxImage.h"

namespace testmeta {

inline void Put16(std::vector<BYTE>& v, int x) {
  v.push_back(BYTE(x & 0xFF));
  v.push_back(BYTE((x >> 8) & 0xFF));
}
inline void Put32(std::vector<BYTE>& v, long x) {
  Put16(v, int(x & 0xFFFF));
  Put16(v, int((x >> 16) & 0xFFFF));
}

// A placeable WMF of 200 x 100 logical units at 100 units per inch around the
// records rec (which end with the end record).
inline std::vector<BYTE> WrapWmf(const std::vector<BYTE>& rec) {
  std::vector<BYTE> v;
  const int words[] = {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 100, 0, 0};  // key, handle, box, 100 units per inch
  int checksum = 0;
  for (int w : words) {
    Put16(v, w);
    checksum ^= w;
  }
  Put16(v, checksum);
  // The largest record, in words.
  long largest = 0;
  for (size_t at = 0; at + 4 <= rec.size();) {
    const long n = long(rec[at] | (rec[at + 1] << 8) | (rec[at + 2] << 16) | (long(rec[at + 3]) << 24));
    largest = std::max(largest, n);
    if (n <= 0) break;
    at += size_t(n) * 2;
  }
  const size_t words16 = (18 + rec.size()) / 2;
  Put16(v, 1);
  Put16(v, 9);
  Put16(v, 0x0300);
  Put32(v, long(words16));
  Put16(v, 1);
  Put32(v, largest);
  Put16(v, 0);
  v.insert(v.end(), rec.begin(), rec.end());
  return v;
}

// Appends a record of the function with 16-bit parameters and then the bytes tail.
inline void PutRecord(std::vector<BYTE>& rec, int function, std::initializer_list<int> params,
                      const std::vector<BYTE>& tail = {}) {
  Put32(rec, long(3 + params.size() + (tail.size() + 1) / 2));
  Put16(rec, function);
  for (int p : params) Put16(rec, p);
  rec.insert(rec.end(), tail.begin(), tail.end());
  if (tail.size() % 2) rec.push_back(0);
}

// The WMF of WrapWmf with a red rectangle over its left half.
inline std::vector<BYTE> MakeWmf() {
  std::vector<BYTE> rec;
  PutRecord(rec, 0x020B, {0, 0});                   // SetWindowOrg(y, x)
  PutRecord(rec, 0x020C, {100, 200});               // SetWindowExt(y, x)
  PutRecord(rec, 0x02FC, {0, 0x00FF, 0x0000, 0});   // CreateBrushIndirect: solid, red (COLORREF 0x0000FF), hatch
  PutRecord(rec, 0x012D, {0});                      // SelectObject(0)
  PutRecord(rec, 0x041B, {100, 100, 0, 0});         // Rectangle(bottom, right, top, left)
  PutRecord(rec, 0x0000, {});                       // end
  return WrapWmf(rec);
}

// A packed DIB of a 40-byte header: width x height at bpp bits, colours palette
// entries claimed, and then the bytes given.
inline std::vector<BYTE> MakeDib(long width, long height, int bpp, long colours, size_t bytes) {
  std::vector<BYTE> v;
  Put32(v, 40);
  Put32(v, width);
  Put32(v, height);
  Put16(v, 1);
  Put16(v, bpp);
  for (long x : {0L, 0L, 2835L, 2835L, colours, 0L}) Put32(v, x);
  v.resize(v.size() + bytes, 0x55);
  return v;
}

// The WMF of WrapWmf drawing dib with a stretched-DIB record (colour usage
// usage) over the window of 200 x 100 units.
inline std::vector<BYTE> MakeWmfWithDib(const std::vector<BYTE>& dib, int usage = 0) {
  std::vector<BYTE> rec;
  PutRecord(rec, 0x020B, {0, 0});
  PutRecord(rec, 0x020C, {100, 200});
  // Raster operation SRCCOPY, usage, source size and origin, destination size and origin.
  const long height = long(dib[8] | (dib[9] << 8)), width = long(dib[4] | (dib[5] << 8));
  PutRecord(rec, 0x0F43, {0x0020, 0x00CC, usage, int(height), int(width), 0, 0, 100, 200, 0, 0}, dib);
  PutRecord(rec, 0x0000, {});
  return WrapWmf(rec);
}
// An EMF of 100 x 50 device units with a blue rectangle on its right half; its
// page (bounds and frame) scaled by `page` times.
inline std::vector<BYTE> MakeEmf(long page = 1) {
  std::vector<BYTE> recs;
  auto header = [&](std::vector<BYTE>& v, long total, long count) {
    Put32(v, 1);
    Put32(v, 88);
    for (long b : {0L, 0L, 100 * page - 1, 50 * page - 1}) Put32(v, b);  // bounds
    for (long f : {0L, 0L, 2645 * page, 1322 * page}) Put32(v, f);      // frame, 0.01 mm
    Put32(v, 0x464D4520);
    Put32(v, 0x10000);
    Put32(v, total);
    Put32(v, count);
    Put16(v, 2);
    Put16(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 1024);
    Put32(v, 768);
    Put32(v, 271);
    Put32(v, 203);
  };
  // CreateBrushIndirect(1, solid, blue), SelectObject(1), Rectangle, EOF.
  for (long x : {39L, 24L, 1L, 0L, 0xFF0000L, 0L}) Put32(recs, x);
  for (long x : {37L, 12L, 1L}) Put32(recs, x);
  for (long x : {43L, 24L, 50L, 0L, 100L, 50L}) Put32(recs, x);
  for (long x : {14L, 20L, 0L, 16L, 20L}) Put32(recs, x);
  std::vector<BYTE> v;
  header(v, long(88 + recs.size()), 5);
  v.insert(v.end(), recs.begin(), recs.end());
  return v;
}
}  // namespace testmeta
