#include "media/Devices.h"

#include <gst/video/video.h>

#include <cstdio>
#include <mutex>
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

// The system's cameras, kept up to date from a device monitor that runs for
// the life of the process: its add and remove messages change the list, so
// asking for the devices never probes the hardware again. Devices whose name
// cannot be read are left out.
class DeviceWatch {
 public:
  static DeviceWatch& Instance() {
    static DeviceWatch* watch = new DeviceWatch;  // lives for the process, like its monitor
    return *watch;
  }

  std::vector<VideoDevice> Devices() {
    std::lock_guard lock(m_);
    return devices_;
  }

 private:
  DeviceWatch() {
    if (!EnsureGstreamer()) return;
    monitor_ = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    // Called on the thread that posts the message; nothing needs a main loop.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer self) {
          static_cast<DeviceWatch*>(self)->OnMessage(msg);
          return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);
    if (!gst_device_monitor_start(monitor_)) return;
    GList* list = gst_device_monitor_get_devices(monitor_);
    for (GList* l = list; l; l = l->next) Add(GST_DEVICE(l->data));  // takes the list's references
    g_list_free(list);
  }

  void OnMessage(GstMessage* msg) {
    GstDevice* device = nullptr;
    switch (GST_MESSAGE_TYPE(msg)) {
      case GST_MESSAGE_DEVICE_ADDED:
        gst_message_parse_device_added(msg, &device);
        Add(device);
        break;
      case GST_MESSAGE_DEVICE_REMOVED:
        gst_message_parse_device_removed(msg, &device);
        Remove(device);
        break;
      default:
        break;
    }
  }

  // Takes the reference to device.
  void Add(GstDevice* device) {
    if (!device) return;
    VideoDevice d = VideoDevice::FromGst(device);
    if (d.Name().empty()) return;
    std::lock_guard lock(m_);
    for (const VideoDevice& known : devices_)
      if (known.Is(device)) return;  // listed by the start and announced as well
    devices_.push_back(std::move(d));
  }

  // Takes the reference to device.
  void Remove(GstDevice* device) {
    if (!device) return;
    {
      std::lock_guard lock(m_);
      std::erase_if(devices_, [&](const VideoDevice& d) { return d.Is(device); });
    }
    gst_object_unref(device);
  }

  std::mutex m_;
  std::vector<VideoDevice> devices_;
  GstDeviceMonitor* monitor_ = nullptr;
};

}  // namespace

std::vector<VideoDevice> ListVideoDevices(const char* fakeSpec) {
  if (fakeSpec) return VideoDevice::ParseFake(fakeSpec);
  return DeviceWatch::Instance().Devices();
}

}  // namespace media
