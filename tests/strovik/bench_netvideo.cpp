// Network video on loopback: the server's send graph with a camera of 352 x 288
// and one of 640 x 480 (which the server sends at its own size), 30 frames a
// second, seen by a peer of the session in the same process. Reports the
// frames a second that arrive, the delay from the camera's timestamp to the
// arrival at the peer, and the server's CPU time against a bare gst-launch-1.0
// pipeline of the same source and encoder (the ratio judged, goal 1.3).
// STROVIK_BENCH_SECONDS shortens the runs (default 10 s; 1 s in the smoke run).
#include "tests/BenchRatio.h"
#include "tests/strovik/BenchSupport.h"
#include "tests/strovik/PeerEventsBase.h"
#include "strovik/CNetVideo.h"

#include <comrt/Com.h>
#include <dplay/VideoSession.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace strovik;

using videobench::ProcessCpu;
using videobench::PumpFor;
using videobench::Seconds;

// Counts media-data messages and their delay against the sender's pipeline clock.
class CountingPeer : public videotest::PeerEventsBase {
 public:
  explicit CountingPeer(GstElement* pipeline) : pipeline_(pipeline) {}
  HRESULT OnReceive(DPNID, BYTE* d, DWORD n) override {
    const NetMessage m = ClassifyNetMessage(d, n);
    if (m.kind != NetMessage::Kind::MediaData || !counting) return S_OK;
    const auto s = ParseSamplePayload(m.payload, m.payloadSize);
    if (!s) return S_OK;
    if (GstClock* clock = gst_element_get_clock(pipeline_)) {
      const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline_);
      gst_object_unref(clock);
      const double delayMs = (static_cast<double>(now) - static_cast<double>(s->pts100ns) * 100.0) / 1e6;
      delaySum = delaySum + delayMs;
      if (delayMs > delayMax) delayMax = delayMs;
    }
    ++frames;
    return S_OK;
  }

  std::atomic<bool> counting{false};
  std::atomic<int> frames{0};
  std::atomic<double> delaySum{0}, delayMax{0};

 private:
  GstElement* pipeline_;
};

bool RegisterKaldrin(const std::filesystem::path& dir) {
  ::setenv("PELMONT_COM_REGISTRY", (dir / "reg.ini").c_str(), 1);
  ::setenv("PELMONT_DPLAY_BIND", "127.0.0.1", 1);
  ::setenv("PELMONT_DPLAY_PORT", "47731", 0);
  ::setenv("PELMONT_VOICE_SOURCE", "audiotestsrc", 1);
  ::setenv("PELMONT_VOICE_SINK", "fakesink", 1);
  void* lib = ::dlopen(KALDRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllRegisterServer"));
  CoInitialize(nullptr);
  return reg && reg() == S_OK;
}

// The camera's size, as the benchmark's arguments give it.
std::string CameraSize(const benchmark::State& state) {
  return std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
}

void BM_NetSend(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("netvideo-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("STROVIK_DEVICES", ("Cam=videotestsrc:" + CameraSize(state)).c_str(), 1);
  ::setenv("STROVIK_MESSAGE_LOG", (dir / "messages.log").c_str(), 1);
  if (!RegisterKaldrin(dir)) {
    state.SkipWithError("peer component not available");
    return;
  }
  QWidget owner;
  owner.resize(352, 288);
  owner.show();
  for (auto _ : state) {
    CNetVideoServer server;
    if (!server.Start(0, static_cast<HWND>(owner.winId()), 0)) {
      state.SkipWithError("server did not start");
      break;
    }
    CountingPeer counter(server.Pipeline());
    IDPlayPeer* peer = nullptr;
    CoCreateInstance(kaldrin::CLSID_DPlayPeer, nullptr, CLSCTX_INPROC_SERVER, kaldrin::IID_IDPlayPeer,
                     reinterpret_cast<void**>(&peer));
    std::u16string host(u"127.0.0.1"), password;
    if (!peer || FAILED(peer->Initialize(dp8::kVideoApplication)) || FAILED(peer->SetEventSink(&counter)) ||
        FAILED(peer->EnumHosts(host.data(), 0, 1, 0, nullptr)) || FAILED(peer->Connect(0, TRUE, password.data(), nullptr))) {
      state.SkipWithError("peer did not join");
      if (peer) peer->Release();
      break;
    }
    PumpFor(1.0);  // settle
    const double seconds = Seconds(10);
    counter.counting = true;
    const double cpu0 = ProcessCpu();
    PumpFor(seconds);
    const double cpu = ProcessCpu() - cpu0;
    counter.counting = false;
    state.SetIterationTime(cpu);
    const int frames = counter.frames;
    state.counters["fps"] = frames / seconds;
    state.counters["delay_ms"] = frames ? counter.delaySum / frames : 0.0;
    state.counters["delay_max_ms"] = counter.delayMax.load();
    std::printf("network video, camera %s: %.1f frames/s received (goal 30), delay %.1f ms mean, %.1f ms max "
                "(goal under 150 ms)\n",
                CameraSize(state).c_str(), frames / seconds, frames ? counter.delaySum / frames : 0.0, counter.delayMax.load());
    peer->SetEventSink(nullptr);
    peer->Close();
    peer->Release();
    server.Teardown();
    StopNetwork();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_NetSend)->Args({352, 288})->Args({640, 480})->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// The same source, preview branch and encoder with nothing sent.
void BM_NetSendBareLaunch(benchmark::State& state) {
  const std::string pipeline =
      "videotestsrc is-live=true ! video/x-raw,width=" + std::to_string(state.range(0)) +
      ",height=" + std::to_string(state.range(1)) + ",framerate=30/1 ! videoconvert ! "
      "video/x-raw,format=BGRx ! tee name=t ! queue leaky=downstream max-size-buffers=2 ! fakesink sync=false t. ! "
      "queue ! videoconvert ! avenc_msmpeg4v2 bitrate=1500000 gop-size=30 ! fakesink sync=false";
  // The server's run includes a second of settling; so does this one.
  for (auto _ : state) state.SetIterationTime(videobench::BareLaunchCpu(pipeline, Seconds(10) + 1.0));
}
BENCHMARK(BM_NetSendBareLaunch)->Args({352, 288})->Args({640, 480})->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  videobench::Start(argc, argv);
  QApplication app(argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string size : {"352/288", "640/480"}) {
    const std::string what = "network send CPU, camera " + size + ", server / bare encode",
                      server = "BM_NetSend/" + size + "/iterations:1/manual_time",
                      bare = "BM_NetSendBareLaunch/" + size + "/iterations:1/manual_time";
    benchratio::PrintRatio(reporter, what.c_str(), server.c_str(), bare.c_str(), 1.3);
  }
  return 0;
}
