#pragma once
// A picture held in the memory layout of the image kit (rows bottom-up,
// padded to 4 bytes), for tools and tests that feed the library directly.
#include <opencv2/core.hpp>

#include <vector>

#include "orvalis/FaceContour.h"

namespace orvalis::synth {

struct OwnedPicture {
  std::vector<BYTE> bits;
  std::vector<RGBQUAD> palette;
  PictureView view;

  OwnedPicture() = default;
  OwnedPicture(const OwnedPicture&) = delete;
  OwnedPicture& operator=(const OwnedPicture&) = delete;
  OwnedPicture(OwnedPicture&& other) noexcept { *this = std::move(other); }
  OwnedPicture& operator=(OwnedPicture&& other) noexcept {
    bits = std::move(other.bits);
    palette = std::move(other.palette);
    view = other.view;
    view.bits = bits.data();
    view.palette = palette.empty() ? nullptr : palette.data();
    return *this;
  }
};

// 24 bits from an 8-bit BGR picture, or 8 bits with a grey-ramp palette from
// an 8-bit grey picture (both top-down).
OwnedPicture ToPicture(const cv::Mat& topDown);

// Back to a top-down cv::Mat (BGR for 24 bits, palette indices for 8).
cv::Mat ToMat(const OwnedPicture& picture);

}  // namespace orvalis::synth
