#pragma once
// For benchmarks that compare two of their runs: a console reporter that keeps
// each benchmark's real time per iteration, and the printed ratio against a goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Prints "<what>: <a/b> x (goal within <goal> x) met|NOT MET"; nothing when
// either benchmark did not run.
inline void PrintRatio(const RatioReporter& r, const char* what, const char* a, const char* b, double goal) {
  const auto ia = r.times.find(a), ib = r.times.find(b);
  if (ia == r.times.end() || ib == r.times.end() || ib->second <= 0) return;
  const double ratio = ia->second / ib->second;
  std::printf("%s: %.2f x (goal within %g x) %s\n", what, ratio, goal, ratio <= goal ? "met" : "NOT MET");
}

// Prints "<what>: <a/b> x (for reference)", a comparison with no goal of its
// own; nothing when either benchmark did not run.
inline void PrintReference(const RatioReporter& r, const char* what, const char* a, const char* b) {
  const auto ia = r.times.find(a), ib = r.times.find(b);
  if (ia == r.times.end() || ib == r.times.end() || ib->second <= 0) return;
  std::printf("%s: %.2f x (for reference)\n", what, ia->second / ib->second);
}

}  // namespace benchratio
