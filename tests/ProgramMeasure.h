#pragma once
// Times a run of the built program the way a user waits for it: a fresh
// process started with a script (PELMONT_SCRIPT) and the trace
// (PELMONT_TRACE), in a program folder of its own. It gives the time until a
// trace line with a given beginning appears (for instance the first script
// action's own line: the moment the program answers), the time from then
// until the process has ended, the whole time, and the process's peak
// resident memory. The process inherits this one's CPU affinity, so a
// benchmark run under `taskset -c N` measures the program on that core.
// A benchmark calls StartLauncher first in main().
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace programmeasure {

struct Run {
  bool ok = false;          // the program ended with exit code 0 (and the mark appeared, when asked)
  double markMs = -1;       // start until the first trace line beginning with the mark
  double endMs = -1;        // start until the process had ended
  double afterMarkMs = -1;  // the mark until the process had ended
  long peakKb = -1;         // peak resident memory
  std::string trace;        // the whole trace
};

inline double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The process that starts the measured programs. The system counts a started
// program's peak memory from the process that starts it (whose memory the
// program shares until it is loaded), so a large benchmark would lend its own
// size to the program: a small process, forked before the benchmark makes
// anything large, starts them instead.
struct Launcher {
  int request = -1, answer = -1;  // pipes to and from the launcher
};
inline Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

// Moves all n bytes through io (read or write), however the system splits them.
template <class Bytes, class Io>
bool AllBytes(int fd, Bytes* data, size_t n, Io io) {
  while (n > 0) {
    const ssize_t k = io(fd, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    data += k;
    n -= size_t(k);
  }
  return true;
}
inline bool WriteAllBytes(int fd, const void* data, size_t n) {
  return AllBytes(fd, static_cast<const char*>(data), n, ::write);
}
inline bool ReadAllBytes(int fd, void* data, size_t n) { return AllBytes(fd, static_cast<char*>(data), n, ::read); }

// Call first in main(). The launcher takes a request (the program and its
// environment, NUL-separated, after their length), answers the started
// program's process id, then its wait status and peak memory (kilobytes).
inline void StartLauncher() {
  int toLauncher[2], fromLauncher[2];
  if (::pipe2(toLauncher, O_CLOEXEC) != 0 || ::pipe2(fromLauncher, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid > 0) {
    ::close(toLauncher[0]);
    ::close(fromLauncher[1]);
    TheLauncher() = {toLauncher[1], fromLauncher[0]};
    return;
  }
  ::close(toLauncher[1]);
  ::close(fromLauncher[0]);
  for (;;) {
    std::uint32_t length = 0;
    if (!ReadAllBytes(toLauncher[0], &length, sizeof length)) ::_exit(0);
    std::string blob(length, '\0');
    if (!ReadAllBytes(toLauncher[0], blob.data(), length)) ::_exit(0);
    std::vector<char*> parts;  // the program, then its environment
    for (size_t at = 0;;) {
      parts.push_back(blob.data() + at);
      const size_t end = blob.find('\0', at);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    parts.push_back(nullptr);
    char* argv[] = {parts[0], nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (posix_spawn(&child, parts[0], &files, nullptr, argv, parts.data() + 1) != 0) child = -1;
    posix_spawn_file_actions_destroy(&files);
    WriteAllBytes(fromLauncher[1], &child, sizeof child);
    long result[2] = {-1, -1};
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
      result[0] = status;
      result[1] = usage.ru_maxrss;
    }
    WriteAllBytes(fromLauncher[1], result, sizeof result);
  }
}

// Runs `exe` with the script's lines in `work` (the script and trace files go
// there), the program folder `programDir` and the settings under `configDir`.
// Without the launcher (StartLauncher) nothing runs.
inline Run RunScript(const std::string& exe, const std::string& work, const std::string& programDir,
                     const std::string& configDir, const std::string& script, const std::string& mark = {},
                     int timeoutMs = 600000) {
  Run run;
  const Launcher& launcher = TheLauncher();
  if (launcher.request < 0) return run;
  const std::string scriptPath = work + "/measure-script.txt", tracePath = work + "/measure-trace.txt";
  std::ofstream(scriptPath, std::ios::trunc) << script;
  std::ofstream(tracePath, std::ios::trunc).flush();  // watched from the start
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, tracePath.c_str(), IN_MODIFY) < 0) return run;

  std::string blob = exe + '\0';
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    static const char* const kOwn[] = {"PELMONT_SCRIPT=", "PELMONT_TRACE=", "PELMONT_PROGRAM_DIR=",
                                       "XDG_CONFIG_HOME=", "QT_QPA_PLATFORM="};
    if (std::none_of(std::begin(kOwn), std::end(kOwn), [&v](const char* k) { return v.rfind(k, 0) == 0; }))
      blob += v + '\0';
  }
  blob += "PELMONT_SCRIPT=" + scriptPath + '\0' + "PELMONT_TRACE=" + tracePath + '\0' +
          "PELMONT_PROGRAM_DIR=" + programDir + '\0' + "XDG_CONFIG_HOME=" + configDir + '\0' +
          "QT_QPA_PLATFORM=offscreen" + '\0';
  blob.pop_back();  // the launcher splits at each NUL
  const auto length = std::uint32_t(blob.size());

  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (!WriteAllBytes(launcher.request, &length, sizeof length) || !WriteAllBytes(launcher.request, blob.data(), length) ||
      !ReadAllBytes(launcher.answer, &pid, sizeof pid) || pid <= 0) {
    ::close(watch);
    return run;
  }
  std::ifstream trace(tracePath, std::ios::binary);
  std::string pending;
  long result[2] = {-1, -1};
  for (bool ended = false; !ended;) {
    pollfd fds[2] = {{watch, POLLIN, 0}, {launcher.answer, POLLIN, 0}};
    const double left = timeoutMs - Since(t0);
    if (left <= 0) ::kill(pid, SIGKILL);
    ::poll(fds, 2, left <= 0 ? -1 : int(left));
    if (fds[0].revents & POLLIN) {
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
    ended = (fds[1].revents & (POLLIN | POLLHUP)) != 0;
    if (ended) {
      run.endMs = Since(t0);
      ReadAllBytes(launcher.answer, result, sizeof result);
    }
    // New trace lines: the mark is looked for in whole lines.
    trace.clear();
    const std::string chunk((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    run.trace += chunk;
    pending += chunk;
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
      if (run.markMs < 0 && !mark.empty() && pending.compare(0, mark.size(), mark) == 0) run.markMs = Since(t0);
  }
  ::close(watch);
  run.peakKb = result[1];
  if (run.markMs >= 0) run.afterMarkMs = run.endMs - run.markMs;
  const int status = int(result[0]);
  run.ok = result[0] >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && (mark.empty() || run.markMs >= 0);
  return run;
}

// The median of some times.
inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace programmeasure
