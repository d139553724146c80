// The system's camera list: kept from the device monitor's add and remove
// messages, without probing again each time it is asked for. A device provider
// of the test's own plays the system's cameras. Its own program, because the
// monitor starts once per process.
#include "media/Devices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

std::atomic<int> g_starts{0};
GstDeviceProvider* g_provider = nullptr;

struct TestCamera {
  GstDevice parent;
};
struct TestCameraClass {
  GstDeviceClass parent_class;
};
G_DEFINE_TYPE(TestCamera, test_camera, GST_TYPE_DEVICE)
void test_camera_class_init(TestCameraClass*) {}
void test_camera_init(TestCamera*) {}

GstDevice* Camera(const char* name) {
  GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
  auto* d = GST_DEVICE(g_object_new(test_camera_get_type(), "display-name", name, "device-class", "Video/Source",
                                    "caps", caps, nullptr));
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

gboolean StartCameras(GstDeviceProvider* provider) {
  ++g_starts;
  g_provider = provider;
  for (const char* name : {"Cam One", "", "Cam Two"}) gst_device_provider_device_add(provider, Camera(name));
  return TRUE;
}
void StopCameras(GstDeviceProvider*) {}
GList* ProbeCameras(GstDeviceProvider*) {
  ++g_starts;  // a probe is a start too, as far as the hardware is concerned
  return nullptr;
}

void test_cameras_class_init(TestCamerasClass* klass) {
  auto* provider = GST_DEVICE_PROVIDER_CLASS(klass);
  provider->start = StartCameras;
  provider->stop = StopCameras;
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

GstDevice* Listed(const char* name) {
  GList* devices = gst_device_provider_get_devices(g_provider);
  GstDevice* found = nullptr;
  for (GList* l = devices; l; l = l->next) {
    gchar* n = gst_device_get_display_name(GST_DEVICE(l->data));
    if (!found && std::string(n) == name) found = GST_DEVICE(gst_object_ref(l->data));
    g_free(n);
  }
  g_list_free_full(devices, gst_object_unref);
  return found;
}

}  // namespace

TEST(DeviceWatch, TheListFollowsTheMonitorWithoutProbingAgain) {
  ASSERT_TRUE(media::EnsureGstreamer());
  ASSERT_TRUE(gst_device_provider_register(nullptr, "pelmonttestcameras", GST_RANK_PRIMARY, test_cameras_get_type()));

  // Only named devices count.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam One", "Cam Two"}));
  // Asked for again and again (an enable rule does that on every update): no new start.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Names().size(), 2u);
  EXPECT_EQ(g_starts.load(), 1);

  ASSERT_NE(g_provider, nullptr);
  gst_device_provider_device_add(g_provider, Camera("Cam Three"));  // plugged in
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam One", "Cam Two", "Cam Three"}));
  GstDevice* one = Listed("Cam One");
  ASSERT_NE(one, nullptr);
  gst_device_provider_device_remove(g_provider, one);  // unplugged
  gst_object_unref(one);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam Two", "Cam Three"}));
  EXPECT_EQ(g_starts.load(), 1);
}
