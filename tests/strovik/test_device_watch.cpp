// The system's camera list: looked up again when it is asked for, because a
// device provider may never announce a camera plugged in or unplugged later.
// A provider of the test's own plays the system's cameras; it only probes and
// sends no add or remove message. Its own program, because the list is kept
// per process.
#include "media/Devices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What is plugged in now ("" a camera without a name), and a gate a probe waits at.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::string> g_present = {"Cam One", "", "Cam Two"};
bool g_gateOpen = true;
bool g_probeWaiting = false;
bool g_gateTimedOut = false;
std::atomic<int> g_probes{0};

struct TestCamera {
  GstDevice parent;
};
struct TestCameraClass {
  GstDeviceClass parent_class;
};
G_DEFINE_TYPE(TestCamera, test_camera, GST_TYPE_DEVICE)
void test_camera_class_init(TestCameraClass*) {}
void test_camera_init(TestCamera*) {}

GstDevice* Camera(const std::string& name) {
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

GList* ProbeCameras(GstDeviceProvider*) {
  ++g_probes;
  std::unique_lock lock(g_mutex);
  g_probeWaiting = !g_gateOpen;
  g_changed.notify_all();
  if (!g_changed.wait_for(lock, 20s, [] { return g_gateOpen; })) g_gateTimedOut = true;
  g_probeWaiting = false;
  GList* out = nullptr;
  for (const std::string& name : g_present) out = g_list_append(out, Camera(name));
  return out;
}

// Probing only: no start, so no message ever announces a change.
void test_cameras_class_init(TestCamerasClass* klass) {
  auto* provider = GST_DEVICE_PROVIDER_CLASS(klass);
  provider->probe = ProbeCameras;
  gst_device_provider_class_set_static_metadata(provider, "Test cameras", "Video/Source", "Cameras of the test",
                                                "Pelmont");
}
void test_cameras_init(TestCameras*) {}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const auto& d : media::ListVideoDevices(nullptr)) out.push_back(d.Name());
  return out;
}

void Plug(std::vector<std::string> present) {
  std::lock_guard lock(g_mutex);
  g_present = std::move(present);
}

}  // namespace

TEST(DeviceLookup, CamerasPluggedInOrOutLaterAreSeenWithoutTheCallerWaiting) {
  ASSERT_TRUE(media::EnsureGstreamer());
  ASSERT_TRUE(gst_device_provider_register(nullptr, "pelmonttestcameras", GST_RANK_PRIMARY, test_cameras_get_type()));
  media::SetVideoDeviceLookupInterval(1h);

  // Only named devices count.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam One", "Cam Two"}));
  // Asked for again and again (an enable rule does that on every update): the list is fresh, no new probe.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Names().size(), 2u);
  EXPECT_EQ(g_probes.load(), 1);

  // Cam One unplugged, Cam Three plugged in; the provider says nothing.
  Plug({"Cam Two", "Cam Three"});
  media::SetVideoDeviceLookupInterval(0ms);
  {
    std::lock_guard lock(g_mutex);
    g_gateOpen = false;  // the hardware is slow to answer
  }
  // The caller gets the last list at once while the lookup waits on its own thread.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam One", "Cam Two"}));
  {
    std::unique_lock lock(g_mutex);
    EXPECT_TRUE(g_changed.wait_for(lock, 20s, [] { return g_probeWaiting; }));
    g_gateOpen = true;
    g_changed.notify_all();
  }
  media::WaitForVideoDeviceLookup();
  EXPECT_FALSE(g_gateTimedOut);
  media::SetVideoDeviceLookupInterval(1h);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam Two", "Cam Three"}));
  EXPECT_EQ(g_probes.load(), 2);

  // All unplugged.
  Plug({});
  media::SetVideoDeviceLookupInterval(0ms);
  Names();
  media::WaitForVideoDeviceLookup();
  EXPECT_TRUE(Names().empty());
}
