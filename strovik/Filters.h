#pragma once
// Filters by friendly name: the names the graphs ask for, mapped to the
// GStreamer elements that do their work.
//
//   "Smart Tee"                          tee
//   "Add String"                         textoverlay
//   "Microsoft MPEG-4  VKI  Codec V2"    avenc_msmpeg4v2 (FourCC MP42)
//
// STROVIK_FILTERS="Name=factory;..." replaces or adds entries (a factory that
// is not installed makes the name unavailable), so another encoder can serve
// where the default one is missing.
#include "media/Gst.h"

#include <string>

#include <comrt/Types.h>

namespace strovik {

// The element factory for a friendly name; empty when the name is unknown.
std::string FactoryForName(const std::string& friendlyName);

// A new element (one reference, not floating) for the friendly name into
// *out. S_OK also when nothing matched, and then *out is left as it was;
// E_FAIL with the message "Wrong SysDevEnum" when GStreamer cannot start.
HRESULT FindFilterByName(const std::string& friendlyName, GstElement** out);

// The friendly name of the compressor the record graph uses.
inline constexpr const char* kCompressorName = "Microsoft MPEG-4  VKI  Codec V2";

}  // namespace strovik
