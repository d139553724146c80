// The face-model reader, on patches over a valid model: the input is a list of
// patches (u32 offset, u8 length, the bytes), applied to the model the build
// trained from synthetic faces. A first byte 0xFF cuts the model at the first
// patch's offset; a first byte 0xFE fits a face with a model that the reader
// accepted (slow: about a second under the sanitizers), which must not read
// outside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "orvalis/AamModel.h"
#include "orvalis/FaceContour.h"
#include "orvalis/Orvalis.h"

namespace {
std::vector<unsigned char> g_base;
std::vector<unsigned char> g_picture;  // 160 x 120 grey
std::vector<RGBQUAD> g_greys;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* path = std::getenv("PELMONT_FUZZ_MODEL");
  std::ifstream in(path ? path : PELMONT_FUZZ_MODEL, std::ios::binary);
  g_base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (g_base.size() != orvalis::kModelFileBytes) {
    std::fprintf(stderr, "the base model %s is missing or has the wrong size\n", path ? path : PELMONT_FUZZ_MODEL);
    std::exit(2);
  }
  for (int v = 0; v < 256; ++v) g_greys.push_back(RGBQUAD{BYTE(v), BYTE(v), BYTE(v), 0});
  g_picture.resize(160 * 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const int dx = x - 80, dy = y - 60;
      g_picture[size_t(y) * 160 + x] = (dx * dx * 4 + dy * dy * 3 < 2400) ? 190 : 70;
    }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  // Buffers kept between runs: the model is 5 MB, and fresh allocations of
  // that size each run would cost more than the reading itself.
  static std::vector<unsigned char> model;
  static orvalis::AamModel parsed;
  model.assign(g_base.begin(), g_base.end());
  std::size_t length = model.size();
  std::size_t i = 0;
  const bool cut = size > 0 && data[0] == 0xFF;
  const bool fit = size > 0 && data[0] == 0xFE;
  if (cut || fit) ++i;
  while (i + 5 <= size) {
    const std::uint32_t offset =
        (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (std::uint32_t(data[i + 3]) << 24)) % model.size();
    const std::size_t n = std::min<std::size_t>(data[i + 4], size - i - 5);
    if (cut && length == model.size()) length = offset;
    std::memcpy(model.data() + offset, data + i + 5, std::min(n, model.size() - offset));
    i += 5 + n;
  }
  // A cut model is copied to exactly the bytes in use, so a read past them is seen.
  std::vector<unsigned char> bytes;
  if (length != model.size()) bytes.assign(model.begin(), model.begin() + long(length));
  const unsigned char* in = length != model.size() ? bytes.data() : model.data();
  std::string error;
  if (!orvalis::ParseModel(in, length, parsed, &error)) {
    if (error.empty()) FuzzFailure("a refused model has no reason");
    return 0;
  }
  if (!fit) return 0;
  orvalis::PictureView view;
  view.width = 160;
  view.height = 120;
  view.bpp = 8;
  view.stride = 160;
  view.bits = g_picture.data();
  view.palette = g_greys.data();
  view.paletteSize = 256;
  ContourPoints out;
  const FaceBox box{40, 120, 20, 110};
  orvalis::FitFaceContour(view, box, parsed, out);
  return 0;
}
