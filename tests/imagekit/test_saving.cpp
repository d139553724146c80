// Saving over a file: what the file keeps (mode, owner, links), the syncs, the
// file systems without a no-replace rename or hard links, temporary files left
// by a crash, and failures that name the file and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imagekit/FilePlacement.h"
#include "tests/FileSizeLimit.h"
#include "tests/imagekit/TestPictures.h"

namespace fs = std::filesystem;
using testpics::Gradient;
using testpics::SamePixels;

namespace {

struct Folder {
  fs::path dir;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "imagekit_saving_XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
  std::vector<std::string> Names(const fs::path& in = {}) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(in.empty() ? dir : in)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

bool Holds(const std::string& path, const CxImage& picture) {
  CxImage back;
  return back.Load(path) && SamePixels(back, picture);
}

// Replaces the file-system calls for one test; the real ones come back after it.
struct FakeCalls {
  explicit FakeCalls(const pel::FileSystemCalls& calls) : m_calls(calls) { pel::SetFileSystemCallsForTest(&m_calls); }
  ~FakeCalls() { pel::SetFileSystemCallsForTest(nullptr); }
  pel::FileSystemCalls m_calls;
};

}  // namespace

// A private customer photo stays private: the file keeps its mode, and its
// owner and group (where this user may give them), after a save over it.
TEST(Saving, AnExistingFileKeepsItsModeOwnerAndGroup) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  const bool root = ::geteuid() == 0;
  const struct {
    const char* label;
    mode_t mode;
    bool otherOwner;  // root only: the file belongs to someone else
  } cases[] = {
      {"private photo", 0600, false},
      {"owner and group", 0640, false},
      {"read-only for all", 0444, false},
      {"another user's file", 0660, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.otherOwner && !root) continue;
    const std::string path = f / (std::string(c.label) + ".png");
    ASSERT_TRUE(Gradient(8, 8).Save(path, CXIMAGE_TYPE_PNG));
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    }
    const struct stat before = Stat(path);
    const CxImage picture = Gradient(9, 7);
    ASSERT_TRUE(picture.Save(path, CXIMAGE_TYPE_PNG)) << picture.GetLastError();
    const struct stat after = Stat(path);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(Holds(path, picture));
  }
  EXPECT_EQ(f.Names().size(), root ? 4u : 3u);  // no temporary file left
}

// A save through a symbolic link (or a chain of them, relative or not) writes
// the file they lead to; the links stay links. A link to a file that does not
// exist yet makes that file; a loop of links is refused with its reason.
TEST(Saving, ThroughSymbolicLinksTheFileTheyLeadToIsWritten) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  fs::create_directory(f.dir / "photos");
  const std::string real = f / "photos/real.bmp";
  ASSERT_TRUE(Gradient(4, 4).Save(real, CXIMAGE_TYPE_BMP));
  fs::create_symlink("photos/real.bmp", f.dir / "near.bmp");      // relative
  fs::create_symlink(f.dir / "near.bmp", f.dir / "far.bmp");       // absolute, to a link
  fs::create_symlink("photos/new.bmp", f.dir / "dangling.bmp");    // to a file not there yet
  fs::create_symlink("loop-b.bmp", f.dir / "loop-a.bmp");
  fs::create_symlink("loop-a.bmp", f.dir / "loop-b.bmp");

  const CxImage picture = Gradient(6, 5);
  ASSERT_TRUE(picture.Save(f / "far.bmp", CXIMAGE_TYPE_BMP)) << picture.GetLastError();
  EXPECT_TRUE(fs::is_symlink(f.dir / "far.bmp"));
  EXPECT_TRUE(fs::is_symlink(f.dir / "near.bmp"));
  EXPECT_TRUE(Holds(real, picture));

  ASSERT_TRUE(picture.Save(f / "dangling.bmp", CXIMAGE_TYPE_BMP)) << picture.GetLastError();
  EXPECT_TRUE(fs::is_symlink(f.dir / "dangling.bmp"));
  EXPECT_TRUE(Holds(f / "photos/new.bmp", picture));

  const CxImage refused = Gradient(3, 3);
  EXPECT_FALSE(refused.Save(f / "loop-a.bmp", CXIMAGE_TYPE_BMP));
  EXPECT_EQ(refused.GetLastError(),
            "Cannot write the file " + (f / "loop-a.bmp") + ": " + std::strerror(ELOOP));
  EXPECT_EQ(f.Names(f.dir / "photos"), (std::vector<std::string>{"new.bmp", "real.bmp"}));
  EXPECT_EQ(f.Names().size(), 6u);
}

// A file with several hard links is rewritten in place: every name shows the
// new picture (a shorter one than before too), and the links stay.
TEST(Saving, AFileWithHardLinksKeepsThem) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  const std::string a = f / "a.bmp", b = f / "b.bmp";
  ASSERT_TRUE(Gradient(64, 64).Save(a, CXIMAGE_TYPE_BMP));
  ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  const struct stat before = Stat(a);
  const CxImage picture = Gradient(5, 3);
  ASSERT_TRUE(picture.Save(a, CXIMAGE_TYPE_BMP)) << picture.GetLastError();
  const struct stat after = Stat(b);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  std::vector<BYTE> encoded;
  ASSERT_TRUE(picture.Encode(encoded, CXIMAGE_TYPE_BMP));
  EXPECT_EQ(std::uintmax_t(after.st_size), encoded.size());
  EXPECT_TRUE(Holds(a, picture));
  EXPECT_TRUE(Holds(b, picture));
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

namespace {
std::vector<std::string>* g_log = nullptr;
std::string WhatFdIs(int fd) {
  char buffer[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  const std::string path = n > 0 ? std::string(buffer, size_t(n)) : "?";
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return "folder";
  return path.find("/.~save-") != std::string::npos ? "temporary file" : "file " + fs::path(path).filename().string();
}
int LoggedFsync(int fd) {
  g_log->push_back("sync " + WhatFdIs(fd));
  return ::fsync(fd);
}
int LoggedRename(const char* from, const char* to) {
  g_log->push_back(std::string("rename to ") + fs::path(to).filename().string());
  return pel::RealFileSystemCalls().rename(from, to);
}
int LoggedRenameNoReplace(const char* from, const char* to) {
  g_log->push_back(std::string("rename without replacing to ") + fs::path(to).filename().string());
  return pel::RealFileSystemCalls().renameNoReplace(from, to);
}
}  // namespace

// A power cut leaves the old picture or the new one, never an empty file: the
// new file's data is synced before it takes the name, and the folder after.
TEST(Saving, TheFileIsSyncedBeforeItTakesTheNameAndTheFolderAfter) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  std::vector<std::string> log;
  g_log = &log;
  pel::FileSystemCalls calls = pel::RealFileSystemCalls();
  calls.fsync = LoggedFsync;
  calls.rename = LoggedRename;
  calls.renameNoReplace = LoggedRenameNoReplace;
  FakeCalls fake(calls);
  const std::string path = f / "photo.jpg";
  ASSERT_TRUE(Gradient(8, 8).Save(path, CXIMAGE_TYPE_BMP));
  EXPECT_EQ(log, (std::vector<std::string>{"sync temporary file", "rename to photo.jpg", "sync folder"}));
  log.clear();
  ASSERT_TRUE(Gradient(8, 8).SaveNew([&](int n) { return n == 1 ? f / "new.png" : std::string(); }, CXIMAGE_TYPE_PNG));
  EXPECT_EQ(log,
            (std::vector<std::string>{"sync temporary file", "rename without replacing to new.png", "sync folder"}));
  log.clear();
  ASSERT_EQ(::link(path.c_str(), (f / "other.jpg").c_str()), 0);
  ASSERT_TRUE(Gradient(4, 4).Save(path, CXIMAGE_TYPE_BMP));  // in place: the file itself is synced
  EXPECT_EQ(log, (std::vector<std::string>{"sync temporary file", "sync file photo.jpg"}));
  g_log = nullptr;
}

namespace {
int NoRenameNoReplace(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
int NoLinks(const char*, const char*) {
  errno = EPERM;
  return -1;
}
int NoLinkCall(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}
}  // namespace

// Where the file system has no rename that refuses to replace (and perhaps no
// hard links either: exFAT, many FUSE mounts), a new result is still saved
// under the first free name and never replaces a file, a dangling link included.
TEST(Saving, NewFilesNeverReplaceAFileOnEveryKindOfFileSystem) {
  const struct {
    const char* label;
    int (*renameNoReplace)(const char*, const char*);
    int (*link)(const char*, const char*);
  } cases[] = {
      {"rename without replacing", nullptr, nullptr},
      {"hard links only", NoRenameNoReplace, nullptr},
      {"neither (links not permitted)", NoRenameNoReplace, NoLinks},
      {"neither (no link call)", NoRenameNoReplace, NoLinkCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Folder f;
    ASSERT_FALSE(f.dir.empty());
    pel::FileSystemCalls calls = pel::RealFileSystemCalls();
    if (c.renameNoReplace) calls.renameNoReplace = c.renameNoReplace;
    if (c.link) calls.link = c.link;
    FakeCalls fake(calls);
    const auto name = [&](int n) { return n > 4 ? std::string() : f / ("r" + std::to_string(n) + ".bmp"); };
    fs::create_symlink("/nonexistent-target", name(2));
    const CxImage kept = Gradient(2, 2);
    ASSERT_TRUE(kept.Save(name(3), CXIMAGE_TYPE_BMP));
    std::string saved;
    const CxImage first = Gradient(5, 5), second = Gradient(6, 5), third = Gradient(7, 5);
    ASSERT_TRUE(first.SaveNew(name, CXIMAGE_TYPE_BMP, &saved)) << first.GetLastError();
    EXPECT_EQ(saved, name(1));
    ASSERT_TRUE(second.SaveNew(name, CXIMAGE_TYPE_BMP, &saved)) << second.GetLastError();
    EXPECT_EQ(saved, name(4));
    EXPECT_FALSE(third.SaveNew(name, CXIMAGE_TYPE_BMP, &saved));
    EXPECT_EQ(third.GetLastError(), CxImage::kFileExistsError);
    EXPECT_TRUE(Holds(name(1), first));
    EXPECT_TRUE(Holds(name(3), kept));
    EXPECT_TRUE(Holds(name(4), second));
    EXPECT_TRUE(fs::is_symlink(name(2)));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"r1.bmp", "r2.bmp", "r3.bmp", "r4.bmp"}));
  }
}

// A temporary file that a save which never finished left behind is removed by
// the next save into its folder once it is certainly stale: named as ours, a
// regular file of this user, unchanged for more than a day, and locked by no
// save that still runs. Nothing else is touched.
TEST(Saving, TemporaryFilesLeftByACrashAreRemovedOnceCertainlyStale) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  const std::time_t twoDaysAgo = std::time(nullptr) - 2 * 24 * 3600;
  const auto make = [&](const std::string& name, bool old) {
    const int fd = ::open((f / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(fd, 0) << name;
    EXPECT_EQ(::write(fd, "half a picture", 14), 14);
    ::close(fd);
    if (old) {
      const struct timespec times[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, (f / name).c_str(), times, 0), 0);
    }
  };
  make(".~save-Aa1Bb2", true);   // stale: removed
  make(".~save-Cc3Dd4", false);  // recent: a save may still be writing it
  make(".~save-Ee5Ff6", true);   // old but locked: its save still runs
  make(".~save-Gg7Hh8.bmp", true);
  make(".~save-Ii9", true);
  make("photo.bmp", true);
  fs::create_directory(f.dir / ".~save-Jj0Kk1");
  const int locked = ::open((f / ".~save-Ee5Ff6").c_str(), O_RDONLY);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  std::vector<std::string> expected = {".~save-Cc3Dd4", ".~save-Ee5Ff6", ".~save-Gg7Hh8.bmp", ".~save-Ii9",
                                       ".~save-Jj0Kk1", "photo.bmp", "result.png"};
  if (::geteuid() == 0) {
    make(".~save-Ll2Mm3", true);  // another user's
    ASSERT_EQ(::chown((f / ".~save-Ll2Mm3").c_str(), 4321, 4321), 0);
    const struct timespec times[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (f / ".~save-Ll2Mm3").c_str(), times, 0), 0);
    expected.insert(expected.begin() + 5, ".~save-Ll2Mm3");
  }
  ASSERT_TRUE(Gradient(4, 4).Save(f / "result.png", CXIMAGE_TYPE_PNG));
  ::close(locked);
  EXPECT_EQ(f.Names(), expected);
}

namespace {
int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}
}  // namespace

// A failed save says which file and why (a full disk, a missing folder, no
// permission), leaves the old file as it was and no temporary file behind.
TEST(Saving, FailuresNameTheFileAndTheReason) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  const std::string old = f / "old.png";
  const CxImage before = Gradient(4, 4);
  ASSERT_TRUE(before.Save(old, CXIMAGE_TYPE_PNG));
  fs::create_directory(f.dir / "folder.bmp");
  const CxImage big = Gradient(300, 200);

  const std::string missing = f / "missing/photo.bmp";
  EXPECT_FALSE(big.Save(missing, CXIMAGE_TYPE_BMP));
  EXPECT_EQ(big.GetLastError(), "Cannot create the file " + missing + ": " + std::strerror(ENOENT));
  EXPECT_FALSE(big.SaveNew([&](int n) { return n == 1 ? missing : std::string(); }, CXIMAGE_TYPE_BMP));
  EXPECT_EQ(big.GetLastError(), "Cannot create the file " + missing + ": " + std::strerror(ENOENT));

  EXPECT_FALSE(big.Save(f / "folder.bmp", CXIMAGE_TYPE_BMP));
  EXPECT_EQ(big.GetLastError(), "Cannot write the file " + (f / "folder.bmp") + ": " + std::strerror(EISDIR));

  // The disk fills up (here: the file-size limit) while the picture is written,
  // through memory (BMP) and straight into the file (JPEG).
  for (const int type : {CXIMAGE_TYPE_BMP, CXIMAGE_TYPE_JPG}) {
    SCOPED_TRACE(type);
    bool saved = true;
    {
      const FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.Set());
      saved = big.Save(old, type);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(big.GetLastError(), "Cannot write the file " + old + ": " + std::strerror(EFBIG));
  }
  {
    pel::FileSystemCalls calls = pel::RealFileSystemCalls();
    calls.rename = FailingRename;
    FakeCalls fake(calls);
    EXPECT_FALSE(big.Save(old, CXIMAGE_TYPE_PNG));
    EXPECT_EQ(big.GetLastError(), "Cannot write the file " + old + ": " + std::strerror(EIO));
  }
  EXPECT_TRUE(Holds(old, before));
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"folder.bmp", "old.png"}));
}
