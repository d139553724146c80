// CPU cost of the live graphs against bare gst-launch-1.0 pipelines of the
// same elements (ending in fakesink, or the same encoder and muxer), run in
// the same process run, and the latencies of a still and of a seek.
// STROVIK_BENCH_SECONDS shortens the runs (default: the judged lengths, 10 s
// for the preview and 20 s for the recording; 1 s in the suite's smoke run).
#include "tests/BenchRatio.h"
#include "tests/strovik/BenchSupport.h"
#include "strovik/CCaptureGraph.h"
#include "strovik/CClipPlayer.h"
#include "strovik/CRecordGraph.h"
#include "tests/strovik/ClipFixtures.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using videobench::BareLaunchCpu;
using videobench::ProcessCpu;
using videobench::PumpFor;
using videobench::Seconds;

// The elements before the graph's split, with the grabber's branch.
const char* kFront =
    "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1 ! videoconvert ! textoverlay ! "
    "videoconvert ! video/x-raw,format=BGRx ! tee name=g ! queue leaky=downstream max-size-buffers=2 ! "
    "fakesink sync=false g. ! ";

// Times processor use of the running preview, not elapsed time. The reading starts after
// BuildPreview returns, so the cost of building the graph stays out of the figure, while painting
// into the shown widget is part of it.
void BM_PreviewIntoWidget(benchmark::State& state) {
  setenv("STROVIK_DEVICES", "Cam=videotestsrc:640x480", 1);
  QWidget owner;
  owner.resize(640, 480);
  owner.show();
  for (auto _ : state) {
    // Declared inside the loop, so the graph is destroyed before the owner widget whose window it
    // draws into.
    strovik::CCaptureGraph g;
    if (g.BuildPreview(0, static_cast<HWND>(owner.winId()), 640, 480) != 0) {
      state.SkipWithError("preview did not start");
      // A range-for over the state does not stop by itself after SkipWithError, so the break is
      // needed to avoid measuring a graph that never started.
      break;
    }
    const double cpu0 = ProcessCpu();
    PumpFor(Seconds(10));
    state.SetIterationTime(ProcessCpu() - cpu0);
    // The surface can be null, in which case the counter reports 0 frames.
    state.counters["frames"] = g.Surface() ? g.Surface()->Target()->Delivered() : 0;
  }
}
// One iteration is one long run. The iteration count and manual time become part of the reported
// name, which main looks up as a literal string, so a change here must be repeated there.
BENCHMARK(BM_PreviewIntoWidget)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// kFront ends in "g. ! ", so the text added here becomes the second branch of that tee, standing
// where the widget's branch is in the component's graph.
void BM_PreviewBareLaunch(benchmark::State& state) {
  for (auto _ : state)
    state.SetIterationTime(BareLaunchCpu(
        std::string(kFront) + "queue leaky=downstream max-size-buffers=2 ! fakesink sync=false", Seconds(10)));
}
BENCHMARK(BM_PreviewBareLaunch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StillLatency(benchmark::State& state) {
  setenv("STROVIK_DEVICES", "Cam=videotestsrc:640x480", 1);
  strovik::CCaptureGraph g;
  if (g.BuildPreview(0, 0, 640, 480) != 0) {
    state.SkipWithError("preview did not start");
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() / "strovik-bench-still.bmp").string();
  // A still needs a frame that has already arrived; without this wait the first iteration could
  // fail or measure the start of the camera.
  PumpFor(0.3);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int r = g.SaveFrameToBmp(path);
    // Elapsed time here, unlike the CPU benchmarks: the figure is how long a caller waits for the
    // file.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (r != 1) state.SkipWithError("no still");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_StillLatency)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The process id leads the name, so process 123 gets "123-bench-record.avi" and two runs at once
// do not write to the same file.
std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
}

// Recording includes building the graph and finishing the file.
void BM_RecordAvi(benchmark::State& state) {
  setenv("STROVIK_DEVICES", "Cam=videotestsrc:640x480", 1);
  QWidget owner;
  owner.resize(640, 480);
  owner.show();
  const std::string path = TempFile("-bench-record.avi");
  for (auto _ : state) {
    const double cpu0 = ProcessCpu();
    strovik::CRecordGraph g;
    if (g.BuildRecordGraph(0, static_cast<HWND>(owner.winId()), 640, 480, path) != 0) {
      state.SkipWithError("recording did not start");
      break;
    }
    PumpFor(Seconds(20));
    // Called explicitly because the destructor would run after the time below is taken, and the
    // work of finishing the file would be lost from the figure.
    g.Teardown();
    state.SetIterationTime(ProcessCpu() - cpu0);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordAvi)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Two tees split the stream three ways: the grabber's branch from kFront, a preview branch, and
// the encoder with its muxer. The file path must stay last, since it is appended directly to
// "location=".
void BM_RecordBareLaunch(benchmark::State& state) {
  const std::string path = TempFile("-bench-bare.avi");
  for (auto _ : state)
    state.SetIterationTime(BareLaunchCpu(
        std::string(kFront) +
            "queue ! tee name=t ! queue leaky=downstream max-size-buffers=2 ! fakesink sync=false t. ! queue ! "
            "videoconvert ! videorate ! avenc_msmpeg4v2 bitrate=1500000 gop-size=30 ! avimux ! filesink location=" +
            path,
        Seconds(20)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordBareLaunch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// From the seek call until the clip plays at the new position.
void BM_SeekLatency(benchmark::State& state) {
  const std::string path = TempFile("-bench-seek.avi");
  if (!videotest::MakeClip(path, "ball", 300, 640, 480)) {
    state.SkipWithError("no clip");
    return;
  }
  strovik::CFilePlayer player;
  if (!player.Open(path, nullptr)) {
    state.SkipWithError("clip does not play");
    return;
  }
  int target = 0;
  for (auto _ : state) {
    // Steps through 3700, 7400, 1100, 4800, 8500, 2200 and so on, mixing forward and backward
    // jumps; no target repeats within the 20 iterations.
    target = (target + 3700) % 10000;
    const auto t0 = std::chrono::steady_clock::now();
    player.Seek(target);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  // The player lets go of the clip before the file is deleted.
  player.Close();
  std::filesystem::remove(path);
}
BENCHMARK(BM_SeekLatency)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

// The reporter collects each benchmark's time under its full name while the benchmarks run; the
// ratios and latencies are worked out from that map afterwards, so the run has to come first.
int main(int argc, char** argv) {
  videobench::Start(argc, argv);
  QApplication app(argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "preview CPU, widget / bare gst-launch", "BM_PreviewIntoWidget/iterations:1/manual_time",
                         "BM_PreviewBareLaunch/iterations:1/manual_time", 1.3);
  benchratio::PrintRatio(reporter, "recording CPU, component / bare gst-launch", "BM_RecordAvi/iterations:1/manual_time",
                         "BM_RecordBareLaunch/iterations:1/manual_time", 1.2);
  const struct {
    const char* what;
    const char* name;
    double goalMs;
  } latencies[] = {{"still latency", "BM_StillLatency/iterations:20/manual_time", 100},
                   {"seek latency", "BM_SeekLatency/iterations:20/manual_time", 200}};
  // A benchmark that left no time, for example one filtered out on the command line, is passed
  // over without a line. Times are held in seconds: 0.045 prints as 45.0 ms and meets a goal of
  // 100, while exactly 100 ms does not.
  for (const auto& l : latencies) {
    const auto it = reporter.times.find(l.name);
    if (it != reporter.times.end())
      std::printf("%s: %.1f ms (goal under %.0f ms) %s\n", l.what, it->second * 1000, l.goalMs,
                  it->second * 1000 < l.goalMs ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  // A missed goal is printed but does not change the exit code.
  return 0;
}
