// The system's camera list: looked up again when it is asked for, because a
// device provider may never announce a camera plugged in or unplugged later.
// A provider of the test's own plays the system's cameras; it only probes and
// sends no add or remove message. Its own program, because the list is kept
// per process.
#include "media/Devices.h"
#include "tests/strovik/TestCameras.h"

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
using namespace testcameras;

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const auto& d : media::ListVideoDevices(nullptr)) out.push_back(d.Name());
  return out;
}

}  // namespace

TEST(DeviceLookup, CamerasPluggedInOrOutLaterAreSeenWithoutTheCallerWaiting) {
  ASSERT_TRUE(media::EnsureGstreamer());
  ASSERT_TRUE(Register());
  media::SetVideoDeviceLookupInterval(1h);

  // Only named devices count.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cam One", "Cam Two"}));
  // Asked for again and again within the interval: the list is fresh, no new probe.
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

  // What only looks at the list (an enable rule, many times a second) gets
  // the last one, however old, and starts no lookup; asking does.
  media::WaitForVideoDeviceLookup();  // the one the last ask started
  Plug({"Cam Four"});
  const int probes = g_probes;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(media::LastVideoDevices(nullptr).empty());
  media::WaitForVideoDeviceLookup();
  EXPECT_EQ(g_probes.load(), probes);
  Names();
  media::WaitForVideoDeviceLookup();
  EXPECT_EQ(g_probes.load(), probes + 1);
  media::SetVideoDeviceLookupInterval(1h);  // no lookup left running when the program ends
  EXPECT_EQ(Names(), std::vector<std::string>{"Cam Four"});
}
