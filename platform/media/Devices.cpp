#include "media/Devices.h"

#include <gst/video/video.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <sstream>

namespace media {

bool EnsureGstreamer() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  return ok;
}

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool StructureHasSize(const GstStructure* st, int w, int h) {
  GstStructure* want = gst_structure_new("x", "width", G_TYPE_INT, w, "height", G_TYPE_INT, h, nullptr);
  gst_structure_set_name(want, gst_structure_get_name(st));
  const bool ok = gst_structure_can_intersect(st, want);
  gst_structure_free(want);
  return ok;
}

}  // namespace

std::vector<VideoDevice> VideoDevice::ParseFake(const std::string& text) {
  std::vector<VideoDevice> out;
  for (const std::string& entry : Split(text, ';')) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    VideoDevice d;
    d.name_ = Trim(entry.substr(0, eq));
    const auto parts = Split(entry.substr(eq + 1), ':');
    if (d.name_.empty() || parts.empty() || Trim(parts[0]) != "videotestsrc") continue;
    if (parts.size() > 1 && Trim(parts[1]) != "any") {
      for (const std::string& size : Split(parts[1], ',')) {
        int w = 0, h = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) d.sizes_.emplace_back(w, h);
      }
    }
    if (parts.size() > 2 && !Trim(parts[2]).empty()) d.pattern_ = Trim(parts[2]);
    d.controls_ = parts.size() > 3 && Trim(parts[3]) == "controls";
    out.push_back(std::move(d));
  }
  return out;
}

VideoDevice VideoDevice::FromGst(GstDevice* device) {
  VideoDevice d;
  d.device_.reset(device, [](GstDevice* p) { gst_object_unref(p); });
  gchar* name = gst_device_get_display_name(device);
  d.name_ = name ? name : "";
  g_free(name);
  return d;
}

CapsRef VideoDevice::Caps() const {
  if (!EnsureGstreamer()) return CapsRef(gst_caps_new_empty());
  if (device_) {
    GstCaps* c = gst_device_get_caps(device_.get());
    return CapsRef(c ? c : gst_caps_new_any());
  }
  if (sizes_.empty()) return CapsRef(gst_caps_new_empty_simple("video/x-raw"));
  GstCaps* c = gst_caps_new_empty();
  for (const auto& [w, h] : sizes_)
    gst_caps_append_structure(c, gst_structure_new("video/x-raw", "width", G_TYPE_INT, w, "height", G_TYPE_INT, h,
                                                   "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
  return CapsRef(c);
}

bool VideoDevice::OffersSize(int width, int height) const {
  if (width <= 0 || height <= 0) return false;
  const CapsRef caps = Caps();
  if (gst_caps_is_any(caps.get())) return true;
  for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i)
    if (StructureHasSize(gst_caps_get_structure(caps.get(), i), width, height)) return true;
  return false;
}

bool VideoDevice::JpegOnly() const {
  const CapsRef caps = Caps();
  if (gst_caps_is_any(caps.get())) return false;
  bool raw = false, jpeg = false;
  for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
    const char* n = gst_structure_get_name(gst_caps_get_structure(caps.get(), i));
    raw = raw || g_str_equal(n, "video/x-raw");
    jpeg = jpeg || g_str_equal(n, "image/jpeg");
  }
  return jpeg && !raw;
}

std::vector<std::pair<int, int>> VideoDevice::Sizes() const {
  std::vector<std::pair<int, int>> out;
  const CapsRef caps = Caps();
  if (gst_caps_is_any(caps.get())) return out;
  for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
    const GstStructure* st = gst_caps_get_structure(caps.get(), i);
    int w = 0, h = 0;
    if (!gst_structure_get_int(st, "width", &w) || !gst_structure_get_int(st, "height", &h)) continue;
    const std::pair<int, int> s(w, h);
    bool seen = false;
    for (const auto& o : out) seen = seen || o == s;
    if (!seen) out.push_back(s);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> VideoDevice::Properties() const {
  std::vector<std::pair<std::string, std::string>> out{{"Name", name_}};
  if (!device_) {
    out.emplace_back("Source", "test pattern (" + pattern_ + ")");
    return out;
  }
  if (GstStructure* props = gst_device_get_properties(device_.get())) {
    for (int i = 0; i < gst_structure_n_fields(props); ++i) {
      const char* field = gst_structure_nth_field_name(props, i);
      const GValue* v = gst_structure_get_value(props, field);
      gchar* s = gst_value_serialize(v);
      if (s) out.emplace_back(field, s);
      g_free(s);
    }
    gst_structure_free(props);
  }
  return out;
}

GstElement* VideoDevice::MakeSource(const char* elementName) const {
  if (!EnsureGstreamer()) return nullptr;
  if (device_) return gst_device_create_element(device_.get(), elementName);
  GstElement* bin = gst_bin_new(elementName);
  GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
  // The picture controls some cameras have (brightness, contrast, saturation, hue).
  GstElement* controls = controls_ ? gst_element_factory_make("videobalance", nullptr) : nullptr;
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  if (!bin || !src || (controls_ && !controls) || !filter) {
    for (GstElement* e : {bin, src, controls, filter})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
  }
  gst_util_set_object_arg(G_OBJECT(src), "pattern", pattern_.c_str());
  g_object_set(src, "is-live", TRUE, nullptr);
  CapsRef caps = Caps();
  g_object_set(filter, "caps", caps.get(), nullptr);
  gst_bin_add_many(GST_BIN(bin), src, filter, nullptr);
  if (controls) {
    gst_bin_add(GST_BIN(bin), controls);
    gst_element_link_many(src, controls, filter, nullptr);
  } else {
    gst_element_link(src, filter);
  }
  GstPad* pad = gst_element_get_static_pad(filter, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
  gst_object_unref(pad);
  return bin;
}

namespace {

// The system's cameras, looked up through a device monitor that is never
// started: each lookup asks every provider of "Video/Source" devices to probe
// again. A started monitor would keep its list from the providers' add and
// remove messages, and a provider that sends none (one that can only probe, or
// one without the system's device events) would keep a camera plugged in later
// out of the list, and an unplugged one in it, for the life of the process.
// The first request looks up at once; later ones answer with the last list at
// once and, when they ask for devices and the list is older than the
// interval, start the next lookup on a thread of its own, so a caller on the
// GUI thread never waits for the hardware. What only looks at the list (an
// enable rule, many times a second) starts no lookup. Devices whose name
// cannot be read are left out.
class DeviceLookup {
 public:
  static DeviceLookup& Instance() {
    static DeviceLookup* lookup = new DeviceLookup;  // lives for the process, like its threads
    return *lookup;
  }

  // ask: a caller asks for devices (a lookup starts when the list is old).
  std::vector<VideoDevice> Devices(bool ask) {
    std::unique_lock lock(m_);
    if (!done_) {
      lock.unlock();
      std::vector<VideoDevice> found = LookUp();
      lock.lock();
      if (!done_) Store(std::move(found));
      return devices_;
    }
    if (ask && !running_ && Clock::now() - last_ >= interval_) {
      running_ = true;
      std::thread([this] {
        std::vector<VideoDevice> found = LookUp();
        std::lock_guard guard(m_);
        Store(std::move(found));
        running_ = false;
        cv_.notify_all();
      }).detach();
    }
    return devices_;
  }

  void SetInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(m_);
    interval_ = interval;
  }

  void Wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return !running_; });
  }

 private:
  using Clock = std::chrono::steady_clock;

  static std::vector<VideoDevice> LookUp() {
    std::vector<VideoDevice> found;
    if (!EnsureGstreamer()) return found;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* list = gst_device_monitor_get_devices(monitor);  // not started: the providers probe
    for (GList* l = list; l; l = l->next) {
      VideoDevice d = VideoDevice::FromGst(GST_DEVICE(l->data));  // takes the list's reference
      if (!d.Name().empty()) found.push_back(std::move(d));
    }
    g_list_free(list);
    gst_object_unref(monitor);
    return found;
  }

  // With m_ held.
  void Store(std::vector<VideoDevice> found) {
    devices_ = std::move(found);
    last_ = Clock::now();
    done_ = true;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<VideoDevice> devices_;
  bool done_ = false;     // a lookup has finished
  bool running_ = false;  // a lookup runs on its thread
  Clock::time_point last_{};
  std::chrono::milliseconds interval_{2000};
};

}  // namespace

void SetVideoDeviceLookupInterval(std::chrono::milliseconds interval) { DeviceLookup::Instance().SetInterval(interval); }

void WaitForVideoDeviceLookup() { DeviceLookup::Instance().Wait(); }

std::vector<VideoDevice> ListVideoDevices(const char* fakeSpec) {
  if (fakeSpec) return VideoDevice::ParseFake(fakeSpec);
  return DeviceLookup::Instance().Devices(true);
}

std::vector<VideoDevice> LastVideoDevices(const char* fakeSpec) {
  if (fakeSpec) return VideoDevice::ParseFake(fakeSpec);
  return DeviceLookup::Instance().Devices(false);
}

}  // namespace media
