#pragma once
// Shared by the video benchmarks: run lengths, CPU time of this process and
// of a bare gst-launch-1.0 pipeline, and the event loop while a graph runs.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace videobench {

// STROVIK_BENCH_SECONDS when set, else the judged length.
inline double Seconds(double judged) {
  const char* s = std::getenv("STROVIK_BENCH_SECONDS");
  return s && std::atof(s) > 0 ? std::atof(s) : judged;
}

inline double ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs the event loop (sleeping while idle, as a program does) for seconds.
inline void PumpFor(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

// CPU seconds (user + system) a gst-launch-1.0 pipeline spends in seconds.
inline double BareLaunchCpu(const std::string& pipeline, double seconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("sh", "sh", "-c", ("exec gst-launch-1.0 -q -e " + pipeline + " >/dev/null 2>&1").c_str(), nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  kill(pid, SIGINT);  // -e: end of stream first, so a muxer finishes its file
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Offscreen Qt and the benchmark library's start; the suite's smoke run asks
// for a tiny minimum time, which makes runs of 1 s.
inline void Start(int& argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 0.1)
      setenv("STROVIK_BENCH_SECONDS", "1", 0);
  benchmark::Initialize(&argc, argv);
}

}  // namespace videobench
