#pragma once
// Cameras of a test's own: a GStreamer device provider that only probes, as
// some providers of the system's cameras do (it is never started, so no
// message ever announces a camera plugged in or out), answering with the
// cameras plugged in now ("" a camera without a name). It counts its probes,
// that is the lookups of the camera list, and a probe can be made to wait at
// a gate (hardware that is slow to answer). Include it in one source of a
// program.
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace testcameras {

inline std::mutex g_mutex;
inline std::condition_variable g_changed;
inline std::vector<std::string> g_present = {"Cam One", "", "Cam Two"};
inline bool g_gateOpen = true;
inline bool g_probeWaiting = false;
inline bool g_gateTimedOut = false;
inline std::atomic<int> g_probes{0};

struct TestCamera {
  GstDevice parent;
};
struct TestCameraClass {
  GstDeviceClass parent_class;
};
G_DEFINE_TYPE(TestCamera, test_camera, GST_TYPE_DEVICE)
inline void test_camera_class_init(TestCameraClass*) {}
inline void test_camera_init(TestCamera*) {}

inline GstDevice* Camera(const std::string& name) {
  GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
  auto* d = GST_DEVICE(g_object_new(test_camera_get_type(), "display-name", name.c_str(), "device-class",
                                    "Video/Source", "caps", caps, nullptr));
  gst_caps_unref(caps);
  return d;
}

struct TestCameras {
  GstDeviceProvider parent;
};
struct TestCamerasClass {
  GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(TestCameras, test_cameras, GST_TYPE_DEVICE_PROVIDER)

inline GList* ProbeCameras(GstDeviceProvider*) {
  ++g_probes;
  std::unique_lock lock(g_mutex);
  g_probeWaiting = !g_gateOpen;
  g_changed.notify_all();
  if (!g_changed.wait_for(lock, std::chrono::seconds(20), [] { return g_gateOpen; })) g_gateTimedOut = true;
  g_probeWaiting = false;
  GList* out = nullptr;
  for (const std::string& name : g_present) out = g_list_append(out, Camera(name));
  return out;
}

// Probing only: no start, so no message ever announces a change.
inline void test_cameras_class_init(TestCamerasClass* klass) {
  auto* provider = GST_DEVICE_PROVIDER_CLASS(klass);
  provider->probe = ProbeCameras;
  gst_device_provider_class_set_static_metadata(provider, "Test cameras", "Video/Source", "Cameras of the test",
                                                "Pelmont");
}
inline void test_cameras_init(TestCameras*) {}

// Registers the provider with GStreamer (already started), ahead of the system's.
inline bool Register() {
  return gst_device_provider_register(nullptr, "pelmonttestcameras", GST_RANK_PRIMARY, test_cameras_get_type());
}

inline void Plug(std::vector<std::string> present) {
  std::lock_guard lock(g_mutex);
  g_present = std::move(present);
}

}  // namespace testcameras
