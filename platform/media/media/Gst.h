#pragma once
// Small owning handles for GStreamer objects and the one-time initialisation.
#include <gst/gst.h>

#include <memory>

namespace media {

// Initialises GStreamer once for the process; false when it cannot start.
bool EnsureGstreamer();

struct GstObjectUnref {
  void operator()(gpointer p) const {
    if (p) gst_object_unref(p);
  }
};
struct GstCapsUnref {
  void operator()(GstCaps* c) const {
    if (c) gst_caps_unref(c);
  }
};
struct GstSampleUnref {
  void operator()(GstSample* s) const {
    if (s) gst_sample_unref(s);
  }
};

template <class T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;
using CapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;
using SampleRef = std::unique_ptr<GstSample, GstSampleUnref>;

}  // namespace media
