// The image kit's decoders from memory. The first byte chooses the decoder:
// 0..15 a picture type (0 detects it from the data), 16 the packed DIB reader;
// the rest is the data. A picture that decodes is checked for consistency and
// written again as BMP, which reads every pixel.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "imagekit/CxImage.h"

PELMONT_FUZZ_NO_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int selector = data[0] % 17;
  // A copy of exactly the data's length, so a read past it is seen.
  const std::size_t n = size - 1;
  std::unique_ptr<BYTE[]> bytes(new BYTE[n ? n : 1]);
  if (n) std::memcpy(bytes.get(), data + 1, n);
  CxImage img;
  const bool ok = selector == 16 ? img.CreateFromDIB(bytes.get(), n) : img.Decode(bytes.get(), n, selector);
  if (!ok) {
    if (img.IsValid()) FuzzFailure("a refused picture is still valid");
    if (img.GetLastError().empty()) FuzzFailure("a refused picture has no error text");
    return 0;
  }
  if (!img.IsValid() || img.GetWidth() == 0 || img.GetHeight() == 0) FuzzFailure("a decoded picture is empty");
  if (img.GetSize() < std::size_t(img.GetEffWidth()) * img.GetHeight()) FuzzFailure("the pixel block is too small");
  std::vector<BYTE> out;
  if (std::size_t(img.GetWidth()) * img.GetHeight() <= (1u << 22) && !img.Encode(out, CXIMAGE_TYPE_BMP))
    FuzzFailure("a decoded picture cannot be written");
  return 0;
}
