// orvalis-synth: writes synthetic face pictures with their landmarks.
//   orvalis-synth <folder> <count> [seed]
// Each face i gives face<i>.ppm (binary PPM) and face<i>.pts (the box
// "x0 x1 y0 y1", then 60 lines "x y" in picture pixels).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/orvalis_synth/SynthFace.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orvalis-synth <folder> <count> [seed]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  std::mt19937 rng(argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u);
  for (int i = 0; i < count; ++i) {
    const orvalis::synth::Face face = orvalis::synth::RandomFace(rng);
    const std::string base = folder + "/face" + std::to_string(i);
    std::ofstream ppm(base + ".ppm", std::ios::binary);
    ppm << "P6\n" << face.picture.cols << ' ' << face.picture.rows << "\n255\n";
    for (int r = 0; r < face.picture.rows; ++r)
      for (int c = 0; c < face.picture.cols; ++c) {
        const cv::Vec3b bgr = face.picture.at<cv::Vec3b>(r, c);
        const char rgb[3] = {static_cast<char>(bgr[2]), static_cast<char>(bgr[1]),
                             static_cast<char>(bgr[0])};
        ppm.write(rgb, 3);
      }
    std::ofstream pts(base + ".pts");
    pts << face.box.x0 << ' ' << face.box.x1 << ' ' << face.box.y0 << ' ' << face.box.y1 << '\n';
    for (int k = 0; k < 60; ++k) pts << face.points[k] << ' ' << face.points[60 + k] << '\n';
    if (!ppm || !pts) {
      std::fprintf(stderr, "cannot write %s\n", base.c_str());
      return 1;
    }
  }
  return 0;
}
