#pragma once
// For tests of writes that fail half way: while it lives, the files this
// process writes are limited to a size (RLIMIT_FSIZE, which holds for root
// too), so a write past it fails with EFBIG as one fails on a full disk.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
    m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
    rlimit small = m_old;
    small.rlim_cur = bytes;
    m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (m_set) ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // Whether the limit is in force.
  bool Set() const { return m_set; }

 private:
  void (*m_handler)(int);
  rlimit m_old{};
  bool m_set = false;
};
