#pragma once
// The photo of the image kit's benchmarks and their size: 12 megapixels, or
// about one for the short smoke run (a minimum time below 0.01 s).
#include <cstdlib>
#include <cstring>

#include "imagekit/CxImage.h"

namespace benchphoto {

// Smooth gradients with some texture, so that codecs and filters work as on a
// real portrait.
inline CxImage Make(int width, int height) {
  CxImage p;
  p.Create(DWORD(width), DWORD(height), 24);
  for (int y = 0; y < height; ++y) {
    BYTE* row = p.GetBits(DWORD(y));
    for (int x = 0; x < width; ++x) {
      row[3 * x] = BYTE((x * 255) / width);
      row[3 * x + 1] = BYTE((y * 255) / height);
      row[3 * x + 2] = BYTE(((x ^ y) & 15) * 8 + ((x + y) >> 5));
    }
  }
  return p;
}

// 4000 x 3000, or 1200 x 900 for the smoke run.
inline void SizeFromArgs(int argc, char** argv, int& width, int& height) {
  width = 4000;
  height = 3000;
  for (int i = 1; i < argc; ++i) {
    const char* key = "--benchmark_min_time=";
    if (std::strncmp(argv[i], key, std::strlen(key)) == 0 && std::atof(argv[i] + std::strlen(key)) < 0.01) {
      width = 1200;
      height = 900;
    }
  }
}

}  // namespace benchphoto
