#pragma once
// The still-frame file: a 24-bit uncompressed bitmap with the 14-byte file
// header and the 40-byte info header (54 bytes before the pixels), rows
// bottom-up and padded to 4 bytes, no colour table.
#include <cstdint>
#include <string>
#include <vector>

namespace media {

inline constexpr std::uint32_t kBmpHeaderBytes = 54;

// Row size of a 24-bit bitmap row: width * 3 rounded up to 4 bytes.
inline int BmpStride(int width) { return (width * 3 + 3) & ~3; }

// The whole file for a frame given top row first, srcStride bytes apart,
// with pixels of srcPixelBytes bytes: 3 (B, G, R) or 4 (B, G, R, unused).
// Empty for a frame without pixels.
std::vector<std::uint8_t> EncodeBmp24(int width, int height, int srcStride, const std::uint8_t* topDownRows,
                                      int srcPixelBytes = 3);

// Writes EncodeBmp24's bytes to path (created anew). False when the frame is
// empty or the file cannot be written; a partly written file is removed.
bool WriteBmp24(const std::string& path, int width, int height, int srcStride, const std::uint8_t* topDownRows,
                int srcPixelBytes = 3);

}  // namespace media
