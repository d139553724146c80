/*
 * Builds a complete bitmap file in memory from a top-down frame, then saves it to disk.
 * EncodeBmp24 checks its arguments, fills in the headers and copies the rows in reverse order. An
 * empty result means the frame was refused, and WriteBmp24 tests for that before it opens the
 * path, so an existing file there stays untouched.
 */
#include "media/Bmp.h"

#include <cstdio>
#include <cstring>

namespace media {
namespace {

// Lowest byte first whatever the host's byte order; single-byte writes also suit unaligned fields
// such as the one at offset 2.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(int width, int height, int srcStride, const std::uint8_t* rows,
                                      int srcPixelBytes) {
  // The copies below read width * srcPixelBytes bytes from each row, so a shorter stride is
  // refused.
  if (width <= 0 || height <= 0 || !rows || (srcPixelBytes != 3 && srcPixelBytes != 4) ||
      srcStride < width * srcPixelBytes)
    return {};
  const std::uint32_t stride = static_cast<std::uint32_t>(BmpStride(width));
  const std::uint32_t image = stride * static_cast<std::uint32_t>(height);
  // The zero fill supplies the row padding and the header fields not set below. A 5 x 2 frame has
  // stride 16, so 32 image bytes and 86 in all.
  std::vector<std::uint8_t> out(kBmpHeaderBytes + image, 0);
  std::uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, image + kBmpHeaderBytes);  // file size
  Put32(h + 10, kBmpHeaderBytes);         // pixel offset; the reserved words stay 0
  Put32(h + 14, 40);                      // info header size
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
  Put16(h + 26, 1);                                   // planes
  Put16(h + 28, 24);                                  // bits per pixel
  Put32(h + 34, image);  // compression 0 (uncompressed) at 30; remaining fields 0
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = h + kBmpHeaderBytes + static_cast<std::size_t>(height - 1 - y) * stride;
    const std::uint8_t* src = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(srcStride);
    if (srcPixelBytes == 3) {
      std::memcpy(dst, src, static_cast<std::size_t>(width) * 3);
    } else {
      for (int x = 0; x < width; ++x, dst += 3, src += 4) std::memcpy(dst, src, 3);
    }
  }
  return out;
}

bool WriteBmp24(const std::string& path, int width, int height, int srcStride, const std::uint8_t* rows,
                int srcPixelBytes) {
  const auto bytes = EncodeBmp24(width, height, srcStride, rows, srcPixelBytes);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so the file is closed even after a short write; it can also report a
  // failed flush.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace media
