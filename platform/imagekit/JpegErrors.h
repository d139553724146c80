#pragma once
// Internal to the image kit: what its libjpeg readers and writers do with the
// library's errors and warnings. An error keeps the library's message and
// jumps back to the caller's setjmp (the library must not exit the program).
// Warnings are not printed; but data that ends before the picture is complete
// is an error too, since the decoder would fill the rest with grey and a
// damaged photo would pass for a whole one.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace cxcodec {

struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool finishing = false;  // every scan line was read; only the end marker is left
};

inline void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

inline void OnJpegMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && cinfo->is_decompressor && !err->finishing) {
    (*cinfo->err->format_message)(cinfo, err->message);
    std::strncat(err->message, " (the picture data is incomplete)", sizeof err->message - std::strlen(err->message) - 1);
    std::longjmp(err->jump, 1);
  }
}

// The error manager for a compressor's or decompressor's err field: the
// library's defaults with the two handlers above.
inline jpeg_error_mgr* UseJpegErrors(JpegErrors& err) {
  jpeg_error_mgr* pub = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.message[0] = 0;
  return pub;
}

}  // namespace cxcodec
