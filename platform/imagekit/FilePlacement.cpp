// Putting a written file in place: temporary file, sync, rename (see the header).
#include "imagekit/FilePlacement.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace pel {
namespace {

int RealRenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int RealLink(const char* from, const char* to) { return ::link(from, to); }
int RealRename(const char* from, const char* to) { return ::rename(from, to); }
int RealFsync(int fd) { return ::fsync(fd); }
constexpr FileSystemCalls kRealCalls{RealRenameNoReplace, RealLink, RealRename, RealFsync};
std::atomic<const FileSystemCalls*> g_calls{&kRealCalls};
const FileSystemCalls& Sys() { return *g_calls.load(); }

// The temporary files: ".~save-" and mkostemp's six characters.
constexpr char kTemporaryPrefix[] = ".~save-";
constexpr size_t kTemporaryNameLength = sizeof kTemporaryPrefix - 1 + 6;
// A temporary file unchanged for this long belongs to no save that still runs.
constexpr time_t kStaleSeconds = 24 * 60 * 60;

bool IsTemporaryName(const char* name) {
  return std::strlen(name) == kTemporaryNameLength &&
         std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// The mode an ordinary new file gets: 0666 less the process's umask (read
// from /proc, since asking umask() for it would change it for a moment).
mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = 022;
    if (std::unique_ptr<std::FILE, FileCloser> f{std::fopen("/proc/self/status", "re")}) {
      char line[256];
      while (std::fgets(line, sizeof line, f.get()))
        if (std::strncmp(line, "Umask:", 6) == 0) mask = mode_t(std::strtoul(line + 6, nullptr, 8));
    }
    return mode_t(0666 & ~mask);
  }();
  return mode;
}

// The file `path` names, following symbolic links (the last one may lead to a
// file that does not exist yet). False with errno's value in err for a loop.
bool FollowLinks(const std::string& path, std::string& target, int& err) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p;
      return true;
    }
    std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
    if (n < 0 || size_t(n) >= buffer.size()) {
      target = p;  // changed meanwhile: what follows fails with its own reason
      return true;
    }
    const std::string to(buffer.data(), size_t(n));
    p = !to.empty() && to[0] == '/' ? to : FolderOf(p) + "/" + to;
  }
  err = ELOOP;
  return false;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Sys().fsync(fd);  // some file systems cannot; the file itself was synced
  ::close(fd);
}

int ErrnoOr(int fallback) { return errno ? errno : fallback; }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The temporary file's stream writes straight to its descriptor and hands
// every megabyte written to the disk at once, without waiting for it, so that
// the disk writes while the picture is still being encoded and the sync before
// the rename finds little left to do.
struct Sink {
  int fd;
  off_t written = 0;
  off_t handed = 0;
  int error = 0;  // errno of a failed gathered write (the stream's flag cannot be set from outside)
};
constexpr off_t kHandOverBytes = off_t(1) << 20;
void Wrote(Sink& sink, size_t size) {
  sink.written += off_t(size);
  if (sink.written - sink.handed >= kHandOverBytes) {
    ::sync_file_range(sink.fd, sink.handed, sink.written - sink.handed, SYNC_FILE_RANGE_WRITE);
    sink.handed = sink.written;
  }
}
ssize_t SinkWrite(void* cookie, const char* data, size_t size) {
  auto* sink = static_cast<Sink*>(cookie);
  if (!WriteAll(sink->fd, data, size)) return -1;
  Wrote(*sink, size);
  return ssize_t(size);
}

// The temporary file being written on this thread and its sink, for
// WriteGathered (the writer runs inside TemporaryFile::Write, on its thread).
thread_local std::FILE* t_writing = nullptr;
thread_local Sink* t_sink = nullptr;

// Every byte of the ranges into fd, however the system splits the writes.
bool WriteAllGathered(int fd, iovec* v, int n, size_t& total) {
  total = 0;
  while (n > 0) {
    const ssize_t done = ::writev(fd, v, std::min(n, IOV_MAX));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    total += size_t(done);
    auto left = size_t(done);
    for (; n > 0 && left >= v->iov_len; ++v, --n) left -= v->iov_len;
    if (n > 0) {
      v->iov_base = static_cast<char*>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
  return true;
}
int SinkClose(void* cookie) {
  const std::unique_ptr<Sink> sink(static_cast<Sink*>(cookie));
  return ::close(sink->fd);
}

// The temporary file beside the target; removed unless it was put in place.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    m_file.reset();
    if (!m_path.empty() && !m_placed) ::unlink(m_path.c_str());
  }
  const std::string& Path() const { return m_path; }
  void SetPlaced() { m_placed = true; }

  // Creates the file in folder with the given mode (and owner and group from
  // old, where allowed), writes it through write, flushes, syncs and closes it.
  // shown is the name failures give.
  Placed Write(const std::string& folder, const std::string& shown, const struct stat* old,
               const FileWriter& write, std::string& error) {
    std::string name = folder + "/" + kTemporaryPrefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      error = CannotCreateText(shown, errno);
      return Placed::Failed;
    }
    m_path = name;
    // Held while the file lives: a lock no process holds marks a file left by
    // a save that never finished.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (old) {
      // Owner first: giving a file away clears its set-id bits, the mode below
      // sets them again.
      if (::fchown(fd, old->st_uid, old->st_gid) != 0 && ::fchown(fd, uid_t(-1), old->st_gid) != 0) {
        // Not ours to give: the file stays with this user, as any file it writes.
      }
    }
    ::fchmod(fd, old ? old->st_mode & 07777 : NewFileMode());  // not mkstemp's 0600
    auto sink = std::make_unique<Sink>(Sink{fd});
    m_file.reset(::fopencookie(sink.get(), "wb", cookie_io_functions_t{nullptr, SinkWrite, nullptr, SinkClose}));
    if (!m_file) {
      error = CannotCreateText(shown, errno);
      ::close(fd);
      return Placed::Failed;
    }
    Sink* const written = sink.release();  // the stream owns it and closes the descriptor
    std::setvbuf(m_file.get(), nullptr, _IOFBF, size_t(kHandOverBytes));
    errno = 0;
    t_writing = m_file.get();
    t_sink = written;
    const bool wrote = write(m_file.get());
    t_writing = nullptr;
    t_sink = nullptr;
    if (written->error != 0) {
      error = CannotWriteText(shown, written->error);
      return Placed::Failed;
    }
    if (!wrote) {
      if (!std::ferror(m_file.get())) return Placed::WriterFailed;
      error = CannotWriteText(shown, ErrnoOr(EIO));
      return Placed::Failed;
    }
    if (std::fflush(m_file.get()) != 0 || (Sys().fsync(fd) != 0 && errno != EINVAL)) {
      error = CannotWriteText(shown, ErrnoOr(EIO));
      return Placed::Failed;
    }
    if (std::fclose(m_file.release()) != 0) {
      error = CannotWriteText(shown, ErrnoOr(EIO));
      return Placed::Failed;
    }
    return Placed::Done;
  }

 private:
  std::string m_path;
  std::unique_ptr<std::FILE, FileCloser> m_file;
  bool m_placed = false;
};

// Rewrites target in place with the bytes of the complete temporary file, so
// that its inode, and with it every hard link, keeps the new picture. Room for
// the new size is reserved first, so a full disk stops it before any byte of
// the old file changes. 0, or errno's value.
int CopyInPlace(const std::string& from, const std::string& target) {
  struct Fd {
    int fd;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  };
  const Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return errno;
  Fd out{::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (out.fd < 0) return errno;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return errno;
  if (st.st_size > 0 && ::fallocate(out.fd, 0, 0, st.st_size) != 0 && (errno == ENOSPC || errno == EDQUOT))
    return errno;
  std::vector<char> buffer(size_t(1) << 20);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (!WriteAll(out.fd, buffer.data(), size_t(n))) return errno;
  }
  if (::ftruncate(out.fd, st.st_size) != 0) return errno;
  if (Sys().fsync(out.fd) != 0 && errno != EINVAL) return errno;
  const int fd = out.fd;
  out.fd = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

bool NoSuchCall(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

// Puts the temporary file in place under `to` only while nothing has that
// name: 0, EEXIST when something has, or errno's value. Where the file system
// has no rename that refuses to replace, a hard link does the same; where it
// has no hard links either (exFAT, many FUSE file systems), the name is
// reserved by creating it exclusively and the file renamed over the reservation.
int PutNew(const std::string& tmp, const std::string& to) {
  if (Sys().renameNoReplace(tmp.c_str(), to.c_str()) == 0) return 0;
  if (!NoSuchCall(errno)) return errno;
  if (Sys().link(tmp.c_str(), to.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  if (errno != EPERM && !NoSuchCall(errno)) return errno;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode());
  if (fd < 0) return errno;
  ::close(fd);
  if (Sys().rename(tmp.c_str(), to.c_str()) == 0) return 0;
  const int err = errno;
  ::unlink(to.c_str());
  return err;
}

}  // namespace

std::string CannotCreateText(const std::string& path, int err) {
  return "Cannot create the file" + (path.empty() ? std::string() : " " + path) + ": " + std::strerror(err);
}

std::string CannotWriteText(const std::string& path, int err) {
  return "Cannot write the file" + (path.empty() ? std::string() : " " + path) + ": " + std::strerror(err);
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  const int dfd = ::dirfd(dir.get());
  const time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir.get())) {
    if (!IsTemporaryName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < kStaleSeconds) continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat open {};
    if (::fstat(fd, &open) == 0 && open.st_ino == st.st_ino && open.st_dev == st.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
}

bool WriteGathered(std::FILE* file, iovec* ranges, int count) {
  if (std::fflush(file) != 0) return false;
  Sink* const sink = file == t_writing ? t_sink : nullptr;
  if (!sink && ::fileno(file) < 0) {
    // A stream without a descriptor: range by range through it.
    for (int i = 0; i < count; ++i)
      if (std::fwrite(ranges[i].iov_base, 1, ranges[i].iov_len, file) != ranges[i].iov_len) return false;
    return true;
  }
  size_t total = 0;
  const bool ok = WriteAllGathered(sink ? sink->fd : ::fileno(file), ranges, count, total);
  if (sink) {
    Wrote(*sink, total);
    if (!ok) sink->error = errno ? errno : EIO;
  }
  return ok;
}

Placed ReplaceFile(const std::string& path, const FileWriter& write, std::string& error) {
  if (path.empty()) {
    error = CannotCreateText(path, ENOENT);
    return Placed::Failed;
  }
  std::string target;
  int err = 0;
  if (!FollowLinks(path, target, err)) {
    error = CannotWriteText(path, err);
    return Placed::Failed;
  }
  const std::string folder = FolderOf(target);
  RemoveStaleTemporaryFiles(folder);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    error = CannotWriteText(path, EISDIR);
    return Placed::Failed;
  }
  TemporaryFile tmp;
  if (const Placed written = tmp.Write(folder, path, exists ? &old : nullptr, write, error); written != Placed::Done)
    return written;
  if (exists && S_ISREG(old.st_mode) && old.st_nlink > 1) {
    if ((err = CopyInPlace(tmp.Path(), target)) != 0) {
      error = CannotWriteText(path, err);
      return Placed::Failed;
    }
    return Placed::Done;
  }
  if (Sys().rename(tmp.Path().c_str(), target.c_str()) != 0) {
    error = CannotWriteText(path, errno);
    return Placed::Failed;
  }
  tmp.SetPlaced();
  SyncFolder(folder);
  return Placed::Done;
}

Placed CreateNewFile(const std::function<std::string(int)>& name, const FileWriter& write, std::string* saved,
                     std::string& error) {
  const std::string first = name(1);
  if (first.empty()) {
    error = CannotCreateText(first, ENOENT);
    return Placed::Failed;
  }
  const std::string folder = FolderOf(first);
  RemoveStaleTemporaryFiles(folder);
  TemporaryFile tmp;
  if (const Placed written = tmp.Write(folder, first, nullptr, write, error); written != Placed::Done) return written;
  for (int n = 1;; ++n) {
    const std::string target = n == 1 ? first : name(n);
    if (target.empty()) return Placed::AllNamesTaken;
    const int err = PutNew(tmp.Path(), target);
    if (err == EEXIST) continue;
    if (err != 0) {
      error = CannotWriteText(target, err);
      return Placed::Failed;
    }
    tmp.SetPlaced();
    SyncFolder(folder);
    if (saved) *saved = target;
    return Placed::Done;
  }
}

void SetFileSystemCallsForTest(const FileSystemCalls* calls) { g_calls.store(calls ? calls : &kRealCalls); }
const FileSystemCalls& RealFileSystemCalls() { return kRealCalls; }

}  // namespace pel
