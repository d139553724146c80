#pragma once
// Metafiles made record by record for the image kit's tests.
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

// A placeable WMF of 200 x 100 logical units at 100 units per inch, with a red
// rectangle over its left half.
inline std::vector<BYTE> MakeWmf() {
  std::vector<BYTE> v;
  const int words[] = {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 100, 0, 0};  // key, handle, box, 100 units per inch
  int checksum = 0;
  for (int w : words) {
    Put16(v, w);
    checksum ^= w;
  }
  Put16(v, checksum);
  std::vector<BYTE> rec;
  auto record = [&](int function, std::initializer_list<int> params) {
    Put32(rec, long(3 + params.size()));
    Put16(rec, function);
    for (int p : params) Put16(rec, p);
  };
  record(0x020B, {0, 0});                         // SetWindowOrg(y, x)
  record(0x020C, {100, 200});                     // SetWindowExt(y, x)
  record(0x02FC, {0, 0x00FF, 0x0000, 0});         // CreateBrushIndirect: solid, red (COLORREF 0x0000FF), hatch
  record(0x012D, {0});                            // SelectObject(0)
  record(0x041B, {100, 100, 0, 0});               // Rectangle(bottom, right, top, left)
  record(0x0000, {});                             // end
  const size_t words16 = (18 + rec.size()) / 2;
  Put16(v, 1);
  Put16(v, 9);
  Put16(v, 0x0300);
  Put32(v, long(words16));
  Put16(v, 1);
  Put32(v, 7);
  Put16(v, 0);
  v.insert(v.end(), rec.begin(), rec.end());
  return v;
}

// An EMF of 100 x 50 device units with a blue rectangle on its right half.
inline std::vector<BYTE> MakeEmf() {
  std::vector<BYTE> recs;
  auto header = [&](std::vector<BYTE>& v, long total, long count) {
    Put32(v, 1);
    Put32(v, 88);
    for (long b : {0L, 0L, 99L, 49L}) Put32(v, b);        // bounds
    for (long f : {0L, 0L, 2645L, 1322L}) Put32(v, f);    // frame, 0.01 mm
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
