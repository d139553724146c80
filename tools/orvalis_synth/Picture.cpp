/*
 * Copies pictures between OpenCV matrices, top row first, and bottom-up bitmaps with padded rows.
 */
#include "tools/orvalis_synth/Picture.h"

#include <cstring>

namespace orvalis::synth {

OwnedPicture ToPicture(const cv::Mat& m) {
  OwnedPicture p;
  const int bpp = m.channels() == 3 ? 24 : 8;
  // Rounds the row up to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, stored as
  // 16.
  const std::size_t stride = ((static_cast<std::size_t>(m.cols) * bpp / 8) + 3) & ~std::size_t{3};
  p.bits.assign(stride * m.rows, 0);
  for (int r = 0; r < m.rows; ++r)
    std::memcpy(p.bits.data() + (m.rows - 1 - r) * stride, m.ptr(r), m.cols * bpp / 8);
  if (bpp == 8) {
    p.palette.resize(256);
    for (int i = 0; i < 256; ++i)
      p.palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  }
  // The view points into p's own bits and palette, so it is usable only while they live.
  p.view = PictureView{m.cols, m.rows, bpp, p.bits.data(), stride,
                       p.palette.empty() ? nullptr : p.palette.data(),
                       static_cast<int>(p.palette.size())};
  return p;
}

cv::Mat ToMat(const OwnedPicture& p) {
  const PictureView& v = p.view;
  cv::Mat m(v.height, v.width, v.bpp == 24 ? CV_8UC3 : CV_8UC1);
  for (int r = 0; r < v.height; ++r)
    std::memcpy(m.ptr(r), v.bits + (v.height - 1 - r) * v.stride, v.width * v.bpp / 8);
  return m;
}

}  // namespace orvalis::synth
