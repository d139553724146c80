#include "common/FileCopy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pel {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Owns a file descriptor.
class Fd {
public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  // Closes now; false (errno set) when close reports a failure, which for a
  // written file can mean data that never reached the disk.
  bool close() {
    int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  void adopt(int fd) {
    reset();
    m_fd = fd;
  }

private:
  int m_fd;
};

// The temporary file beside the target; removed unless committed.
class TempFile {
public:
  explicit TempFile(const fs::path& target) {
    // Hidden, beside the target (a rename stays on one file system), and
    // short enough for the longest file names.
    const std::string base = target.filename().string().substr(0, 200);
    std::string name = (target.parent_path() / ("." + base + ".XXXXXX")).string();
    m_name.assign(name.begin(), name.end());
    m_name.push_back('\0');
    m_fd.adopt(::mkostemp(m_name.data(), O_CLOEXEC));
    m_created = m_fd.get() >= 0;
  }
  ~TempFile() {
    m_fd.reset();
    if (!m_committed && m_created) ::unlink(m_name.data());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return m_fd.get() >= 0; }
  int fd() const { return m_fd.get(); }
  bool close() { return m_fd.close(); }
  const char* path() const { return m_name.data(); }
  void commit() { m_committed = true; }

private:
  std::string m_name;
  Fd m_fd;
  bool m_created = false;
  bool m_committed = false;
};

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

CopyResult CopyFileAtomically(const fs::path& source, const fs::path& target, std::error_code& ec) {
  ec.clear();
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    ec = lastError();
    return CopyResult::Failed;
  }
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) {
    ec = lastError();
    return CopyResult::Failed;
  }
  if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return CopyResult::Failed;
  }
  // The same file under another name (hard link, symbolic link, "a/../a"):
  // writing the target would destroy the source.
  struct stat tst{};
  if (::stat(target.c_str(), &tst) == 0) {
    if (tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
      ec = std::make_error_code(std::errc::file_exists);
      return CopyResult::SameFile;
    }
    if (S_ISDIR(tst.st_mode)) {
      ec = std::make_error_code(std::errc::is_a_directory);
      return CopyResult::Failed;
    }
  }

  TempFile tmp(target);
  if (!tmp.ok()) {
    ec = lastError();
    return CopyResult::Failed;
  }
  // The copy keeps the source's permission bits, as a file copy does.
  ::fchmod(tmp.fd(), st.st_mode & 07777);

  static constexpr size_t kChunk = 1 << 16;
  auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = lastError();
      return CopyResult::Failed;
    }
    if (n == 0) break;
    if (!writeAll(tmp.fd(), buffer.get(), static_cast<size_t>(n))) {
      ec = lastError();
      return CopyResult::Failed;
    }
  }
  if (::fsync(tmp.fd()) != 0 && errno != EINVAL && errno != EROFS) {
    ec = lastError();
    return CopyResult::Failed;
  }
  if (!tmp.close()) {
    ec = lastError();
    return CopyResult::Failed;
  }
  if (::rename(tmp.path(), target.c_str()) != 0) {
    ec = lastError();
    return CopyResult::Failed;
  }
  tmp.commit();
  return CopyResult::Copied;
}

}  // namespace pel
