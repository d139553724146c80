#pragma once
// Solid-colour MPEG-4 AVI clips made on the spot, for playback tests and
// benchmarks.
#include <gst/gst.h>

#include <string>

namespace videotest {

// Writes frames frames (30 a second) of a videotestsrc pattern as an MP42 AVI
// at path; false when the pipeline fails.
inline bool MakeClip(const std::string& path, const char* pattern, int frames, int width = 160, int height = 120) {
  gst_init(nullptr, nullptr);
  const std::string launch = std::string("videotestsrc pattern=") + pattern + " num-buffers=" + std::to_string(frames) +
                             " ! video/x-raw,format=I420,width=" + std::to_string(width) + ",height=" +
                             std::to_string(height) + ",framerate=30/1 ! avenc_msmpeg4v2 ! avimux ! filesink location=\"" +
                             path + "\"";
  GError* err = nullptr;
  GstElement* p = gst_parse_launch(launch.c_str(), &err);
  if (!p) {
    if (err) g_error_free(err);
    return false;
  }
  gst_element_set_state(p, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(p);
  GstMessage* m =
      gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
  return ok;
}

}  // namespace videotest
