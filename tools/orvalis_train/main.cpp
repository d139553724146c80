// orvalis-train: builds a face model file.
//   orvalis-train <output> --synthetic <count> <seed>
//   orvalis-train <output> --folder <dir> <count>   (face<i>.ppm + face<i>.pts, as orvalis-synth writes)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/orvalis_train/Trainer.h"

namespace {

// Accepts only binary P6 pictures with maxval 255 and sides of 1 to 20000, checked before pixel
// memory is taken. A '#' comment in the header fails the number parse, so such a file is refused,
// as is one whose pixels run short.
bool ReadPpm(const std::string& path, cv::Mat& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0 ||
      w > 20000 || h > 20000)
    return false;
  // One whitespace byte ends the header and >> leaves it unread; without this skip every pixel
  // would shift by a byte.
  in.get();
  out.create(h, w, CV_8UC3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      char rgb[3];
      if (!in.read(rgb, 3)) return false;
      // The file stores red, green, blue; the picture is kept in OpenCV's usual blue, green, red
      // order.
      out.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>(rgb[2]), static_cast<uchar>(rgb[1]),
                                          static_cast<uchar>(rgb[0]));
    }
  return true;
}

// Reads the box as x0 x1 y0 y1, then 60 x y pairs split into two halves: pair 2 fills points[2]
// and points[62].
bool ReadPoints(const std::string& path, orvalis::train::Sample& s) {
  std::ifstream in(path);
  if (!(in >> s.box.x0 >> s.box.x1 >> s.box.y0 >> s.box.y1)) return false;
  for (int i = 0; i < 60; ++i)
    if (!(in >> s.points[i] >> s.points[60 + i])) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: orvalis-train <output> --synthetic <count> <seed>\n"
                 "       orvalis-train <output> --folder <dir> <count>\n");
    return 2;
  }
  const std::string output = argv[1], mode = argv[2];
  std::vector<orvalis::train::Sample> samples;
  if (mode == "--synthetic") {
    // The seed comes last on the command line but first in this call.
    samples = orvalis::train::SyntheticSamples(static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)),
                                               std::atoi(argv[3]));
  } else if (mode == "--folder" && argc >= 5) {
    const int count = std::atoi(argv[4]);
    // Numbering starts at 0, so a count of 3 reads face0 to face2; one unreadable file ends the
    // run before training.
    for (int i = 0; i < count; ++i) {
      orvalis::train::Sample s;
      const std::string base = std::string(argv[3]) + "/face" + std::to_string(i);
      if (!ReadPpm(base + ".ppm", s.picture) || !ReadPoints(base + ".pts", s)) {
        std::fprintf(stderr, "cannot read %s\n", base.c_str());
        return 1;
      }
      samples.push_back(std::move(s));
    }
  } else {
    std::fprintf(stderr, "unknown source %s\n", mode.c_str());
    return 2;
  }
  orvalis::AamModel model;
  orvalis::train::Report report;
  std::string error;
  // The || stops at a failed training, so saving is tried only with a trained model.
  if (!orvalis::train::Train(samples, {}, model, &error, &report) ||
      !orvalis::SaveModel(output, model, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d faces, reference scale %.2f, Hessian condition %.3g\n", output.c_str(),
              report.samplesUsed, report.referenceScale, report.hessianCondition);
  return 0;
}
