#pragma once
// The bare libjpeg-turbo decode the benchmarks compare the program against:
// a JPEG file's bytes decoded to blue, green, red rows (no padding).
#include <csetjmp>
#include <vector>

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include "imagekit/CxImage.h"

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
inline void JpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// Decodes into the buffer allocate(bytes) gives (rows top-down).
template <class Allocate>
bool BareJpegDecodeWith(const std::vector<BYTE>& data, Allocate allocate) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t(cinfo.output_width) * 3;
  BYTE* out = allocate(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

inline bool BareJpegDecode(const std::vector<BYTE>& data, std::vector<BYTE>& out) {
  return BareJpegDecodeWith(data, [&out](size_t bytes) {
    out.resize(bytes);
    return out.data();
  });
}
