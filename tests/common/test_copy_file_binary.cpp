/*
 * Checks CopyFileBinary on real files in a temporary folder: a copy is either complete or reports
 * FALSE with the old target intact. Each test writes its files, copies, and then compares both the
 * contents and the folder listing, so that a leftover temporary file shows up as well as wrong
 * bytes.
 */
#include "common/FreeFunctions.h"

#include "tests/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The i / 7 term shifts the pattern from one run of 256 bytes to the next, so a lost or swapped
// block changes the result.
std::string bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 7) & 0xFF);
  return s;
}

TEST(CopyFileBinary, CopiesEveryByte) {
  TempDir t;
  // Covers an empty file, a single byte, exactly 64 KiB, and a length that is not a multiple of
  // it.
  for (size_t size : {size_t(0), size_t(1), size_t(65536), size_t(200001)}) {
    SCOPED_TRACE(size);
    writeFile(t / "src", bytes(size));
    writeFile(t / "dst", "previous contents");
    EXPECT_EQ(CopyFileBinary(t / "src", t / "dst"), TRUE);
    EXPECT_EQ(readFile(t / "dst"), bytes(size));
    EXPECT_EQ(CopyFileBinary(t / "src", t / "fresh"), TRUE);
    EXPECT_EQ(readFile(t / "fresh"), bytes(size));
    EXPECT_EQ(listing(t.path()), "dst;fresh;src;");
  }
}

TEST(CopyFileBinary, LongestFileNames) {
  TempDir t;
  // 255 bytes is the usual Linux limit for one name, so a temporary name made by lengthening the
  // target's would not fit.
  const std::string name(255, 'n');
  writeFile(t / "src", "abc");
  EXPECT_EQ(CopyFileBinary(t / "src", t / name), TRUE);
  EXPECT_EQ(readFile(t / name), "abc");
}

TEST(CopyFileBinary, RefusesToCopyAFileOntoItself) {
  TempDir t;
  writeFile(t / "src", "keep me");
  fs::create_directories(t / "dir");
  ASSERT_EQ(::link((t / "src").c_str(), (t / "hard").c_str()), 0);
  fs::create_symlink(t / "src", t / "soft");
  // The same file by its own name, by a detour through a folder, by a hard link and by a symbolic
  // link; comparing path strings would catch only the first.
  for (const std::string& dest : {t / "src", t / "dir/../src", t / "hard", t / "soft"}) {
    SCOPED_TRACE(dest);
    EXPECT_EQ(CopyFileBinary(t / "src", dest), FALSE);
    EXPECT_EQ(readFile(t / "src"), "keep me");
    // The link must still be a link, not replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(t / "soft"));
  }
}

TEST(CopyFileBinary, FailuresLeaveTheTargetAlone) {
  TempDir t;
  writeFile(t / "src", "new");
  writeFile(t / "dst", "old");
  writeFile(t / "plainfile", "x");
  fs::create_directories(t / "adir");
  struct {
    const char* label;
    std::string source, target;
  } cases[] = {
      {"missing source", t / "missing", t / "dst"},
      {"source is a folder", t / "adir", t / "dst"},
      {"target is a folder", t / "src", t / "adir"},
      {"parent of the target is a file", t / "src", t / "plainfile/dst"},
      {"missing target folder", t / "src", t / "nowhere/dst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CopyFileBinary(c.source, c.target), FALSE);
    EXPECT_EQ(readFile(t / "dst"), "old");
    EXPECT_EQ(listing(t.path()), "adir;dst;plainfile;src;");
    EXPECT_EQ(listing(t / "adir"), "");
  }
}

// A write that fails half way (here: the process's file-size limit, which
// holds for root too) reports failure and leaves the old target complete.
TEST(CopyFileBinary, FailedWriteLeavesTheOldTarget) {
  TempDir t;
  writeFile(t / "src", bytes(300000));
  writeFile(t / "dst", "old");

  // Starts as TRUE so that only the copy's own answer can make the check below pass.
  BOOL result = TRUE;
  {
    // The source has 300000 bytes, so the write hits the limit after about a third of them.
    const FileSizeLimit limit(100000);
    ASSERT_TRUE(limit.Set());
    result = CopyFileBinary(t / "src", t / "dst");
  }

  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(readFile(t / "dst"), "old");
  EXPECT_EQ(listing(t.path()), "dst;src;");
}

}  // namespace
