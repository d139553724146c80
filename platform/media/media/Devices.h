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

#include <chrono>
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

// The devices now present, for a caller that asks for devices (a device
// dialog, a capture start): parsed from fakeSpec when it is not NULL, else the
// named cameras the device providers find (empty when GStreamer cannot
// start). The first call looks the cameras up and waits for the answer; later
// calls return the last list at once and, when it is older than the lookup
// interval (2 s), look the cameras up again on a thread of their own, for a
// later call to see. Safe from any thread.
std::vector<VideoDevice> ListVideoDevices(const char* fakeSpec);

// The last list, for what only looks at it, often (an enable rule): no lookup
// starts, except the first of the process, which there is no list without.
std::vector<VideoDevice> LastVideoDevices(const char* fakeSpec);

// Tests: the age at which the list is looked up again, and waiting until a
// lookup that runs has finished.
void SetVideoDeviceLookupInterval(std::chrono::milliseconds interval);
void WaitForVideoDeviceLookup();

}  // namespace media
