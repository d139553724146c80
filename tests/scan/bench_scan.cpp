// Acquiring a 2550 x 3300 24-bit page from the test backend, side by side with
// scanimage writing the same page to /dev/null. Goal: within 1.3x.
#include "tests/BenchRatio.h"
#include "scan/SaneDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The page: 102 x 132 mm at 635 dpi is 2550 x 3300 pixels (the test backend's
// area is at most 200 mm and set in whole millimetres). The option names of
// this library, then scanimage's.
const std::pair<const char*, const char*> kPage[] = {{"resolution", "635"}, {"br-x", "102"}, {"br-y", "132"}};
const char kScanimagePage[] = " --resolution=635 -x 102 -y 132";

void BM_Acquire_Ours(benchmark::State& state) {
  int status = 0;
  pel::scan::InitLibrary(status);
  {
    pel::scan::SaneDevice device;
    if (device.Open("test:0") != pel::scan::kGood) {
      state.SkipWithError("no test device");
      return;
    }
    for (const auto& [name, value] : kPage) device.SetOption(name, value);
    QSize size;
    for (auto _ : state) {
      QImage image;
      std::string detail;
      if (device.ScanPage(image, detail, {}) != pel::scan::kGood) state.SkipWithError(detail.c_str());
      device.Cancel();
      size = image.size();
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
  }
  pel::scan::ExitLibrary();
}
BENCHMARK(BM_Acquire_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Acquire_Scanimage(benchmark::State& state) {
  std::string cmd = "scanimage -d test:0 --format=pnm";
  cmd += kScanimagePage;
  cmd += " > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("scanimage failed");
}
BENCHMARK(BM_Acquire_Scanimage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Only the test backend, never the system's configuration.
  setenv("SANE_CONFIG_DIR", SANE_FIXTURE_DIR, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "Acquire a 2550 x 3300 page, ours / scanimage", "BM_Acquire_Ours/real_time",
                         "BM_Acquire_Scanimage/real_time", 1.3);
  benchmark::Shutdown();
  return 0;
}
