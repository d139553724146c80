#pragma once
// Video input devices: the system's cameras from the device monitor (class
// "Video/Source", in the monitor's order), or fake devices described by a
// text, for machines without a camera:
//
//   "Cam A=videotestsrc:640x480[:pattern[:controls]];Cam B=videotestsrc:any;..."
//
// Each fake device is a live videotestsrc; with "controls" it also has the
// picture controls of a camera (a videobalance: brightness, contrast,
// saturation and hue). Sizes are "any" or a comma list of
// WxH the device offers (at 30 frames a second); pattern is a videotestsrc
// pattern name (smpte, black, red, green, blue, ball, ...). An empty text
// means a machine with no device.
#include "media/Gst.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace media {

class VideoDevice {
 public:
  const std::string& Name() const { return name_; }
  bool IsFake() const { return !device_; }
  // Whether this is the system's device.
  bool Is(const GstDevice* device) const { return device_ && device_.get() == device; }

  // A new source element named elementName with one "src" pad, or NULL.
  GstElement* MakeSource(const char* elementName) const;
  // The formats the device offers (owned by the caller), never NULL.
  CapsRef Caps() const;
  // Whether the device offers frames of exactly width x height.
  bool OffersSize(int width, int height) const;
  // Whether the device offers only compressed (JPEG) frames.
  bool JpegOnly() const;
  // The distinct sizes the device lists, in its order; empty for "any".
  std::vector<std::pair<int, int>> Sizes() const;
  // Name and value lines describing the device, for its property page.
  std::vector<std::pair<std::string, std::string>> Properties() const;

  static std::vector<VideoDevice> ParseFake(const std::string& text);
  static VideoDevice FromGst(GstDevice* device);  // takes a reference

 private:
  std::string name_;
  std::shared_ptr<GstDevice> device_;  // null for a fake device
  std::string pattern_ = "smpte";
  bool controls_ = false;  // fake devices: picture controls
  std::vector<std::pair<int, int>> sizes_;  // fake devices; empty = any size
};

// The devices now present: parsed from fakeSpec when it is not NULL, else the
// named cameras of a device monitor that starts on the first call and then
// keeps the list from its add and remove messages (empty when GStreamer
// cannot start). Cheap after the first call; safe from any thread.
std::vector<VideoDevice> ListVideoDevices(const char* fakeSpec);

}  // namespace media
