#pragma once
// Checking that encoded picture bytes can be read, for files that hold many
// pictures (a database being restored or imported): JPEG and PNG are checked
// through their structure, which takes a small part of a decode's time; every
// other type is decoded whole.
#include <cstddef>
#include <string>

#include "base/WinTypes.h"

namespace cxcheck {

// Can data be read as a picture of type (CXIMAGE_TYPE_UNKNOWN: the type its
// first bytes show)? False, with the reason in *why, when it cannot.
// - JPEG: the header up to the first scan as the decoder reads it (markers,
//   tables, frame), then the markers of the rest up to the end marker; the
//   compressed data between them is not decoded.
// - PNG: the signature, the header chunk, every chunk's length and checksum,
//   the image data and the end chunk; the image data is not inflated.
// - any other type: decoded whole.
bool IsPictureReadable(const BYTE* data, std::size_t size, int type, std::string* why = nullptr);

}  // namespace cxcheck
