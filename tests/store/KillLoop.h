#pragma once
// Shared by the tests that kill a process in the middle of its work with
// SIGKILL and then check what it left on disk: the child process and its
// report pipe, the kill, and the checks every killed library must pass.
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace storetest {

// A folder in memory where there is one: a killed process loses nothing that
// the kernel already holds, so a kill loop tests the stores' transactions
// without waiting on the disk.
class MemoryDir {
public:
  MemoryDir() {
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
                       "/pelmont-crash-XXXXXX";
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~MemoryDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  MemoryDir(const MemoryDir&) = delete;
  MemoryDir& operator=(const MemoryDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// A child process running work(fd), fd the writing end of its report pipe;
// work never returns (it ends with _Exit or is killed). The parent keeps the
// reading end in reports.
struct Child {
  pid_t pid = -1;
  int reports = -1;
};
template <class Work>
Child StartChild(Work&& work) {
  Child child;
  int fds[2];
  if (::pipe(fds) != 0) return child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(fds[0]);
    work(fds[1]);
    std::_Exit(9);
  }
  ::close(fds[1]);
  child.reports = fds[0];
  return child;
}

// Everything left on a pipe until its writer is gone.
inline std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  return out;
}

// Kills the child and waits for it; the exit code, or -1 when the kill ended
// it (as the caller wants: the child was still at work).
inline int KillChild(const Child& child) {
  ::kill(child.pid, SIGKILL);
  int status = 0;
  if (::waitpid(child.pid, &status, 0) != child.pid) return -2;
  return WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
}

// What every hair library must be after a kill: SQLite's integrity check
// passes, no record without its picture row and no picture row without records.
inline void ExpectSoundLibrary(const std::string& file) {
  EXPECT_EQ(Sql1(file, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Name] WHERE [SymbolID] NOT IN (SELECT [SymbolID] FROM [Symbol])"), "0");
  EXPECT_EQ(Sql1(file, "SELECT count(*) FROM [Symbol] WHERE [SymbolID] NOT IN (SELECT [SymbolID] FROM [Name])"), "0");
}

}  // namespace storetest
