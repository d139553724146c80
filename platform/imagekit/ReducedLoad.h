#pragma once
// Reading a picture file at a small size, for thumbnails: only what the small
// picture needs is read and decoded, where the format allows it.
#include <functional>
#include <string>

#include "imagekit/CxImage.h"

namespace cxreduced {

// Given the whole picture's size, sets the small picture's size (each side
// at least 1).
using FitSize = std::function<void(DWORD width, DWORD height, DWORD& outWidth, DWORD& outHeight)>;

// Loads the file (its type found from its data) as a 24-bit picture of the
// size `fit` gives, each pixel the pixel of the whole picture under its centre.
// - Uncompressed 24- and 32-bit BMP files: only the rows sampled are read.
// - JPEG files: the decoder scales down while it decodes (by 2, 4 or 8, never
//   below the small size); the decoded rows are then sampled.
// - Every other file, and every other kind of BMP or JPEG (compressed,
//   palette, CMYK), is decoded whole by the image kit first.
// Alpha is not kept. A file the image kit refuses (damaged, truncated,
// unknown) is refused here too: false, out invalid, and out's GetLastError
// says why.
bool LoadReduced(const std::string& path, const FitSize& fit, CxImage& out);

}  // namespace cxreduced
