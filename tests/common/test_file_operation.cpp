/*
 * Drives CFileOperation's Copy over a small tree of files and folders, and checks what is on disk
 * along with the error text and code. The destination decides the meaning: an existing file is
 * replaced, while an existing folder receives the source under its own name. The later tests cover
 * sources and destinations that overlap or link to each other, where a simple recursive copy would
 * destroy data or never end.
 */
#include "common/FileOperation.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every test gets a fresh folder and a fresh operation object, so neither files nor errors carry
// over.
class FileOperationTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeFile(t / "src.txt", "source bytes");
    writeFile(t / "old.txt", "old");
    writeFile(t / "tree/a.txt", "A");
    writeFile(t / "tree/sub/b.txt", "B");
    // The explicit length keeps the zero byte in the middle, which shows whether contents are
    // copied as binary.
    writeFile(t / "tree/sub/deep/c.bin", std::string("C\0C", 3));
    fs::create_directories(t / "tree/empty");
    fs::create_directories(t / "out");
  }
  TempDir t;
  CFileOperation op;
};

TEST_F(FileOperationTest, Defaults) {
  EXPECT_EQ(op.GetErrorString(), "No error");
  EXPECT_EQ(op.GetErrorCode(), 0u);
  EXPECT_TRUE(op.GetOverwriteMode());
  EXPECT_TRUE(op.GetAskIfReadOnly());
  EXPECT_FALSE(op.IsAborted());
}

// The result is 1 for a file, 2 for a folder with or without a trailing slash, and 0 when nothing
// is there, which includes an empty path and a path that goes through a file.
TEST_F(FileOperationTest, CheckPath) {
  writeFile(t / "file", "x");
  struct {
    std::string path;
    int expected;
  } cases[] = {
      {t / "file", 1}, {t / "tree", 2}, {t / "tree/", 2}, {t / "missing", 0},
      {t / "missing/deeper", 0}, {t / "file/child", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(op.CheckPath(c.path), c.expected);
  }
}

struct FailCase {
  const char* label;
  std::string source, destination, error;
};

TEST_F(FileOperationTest, FailuresKeepTheirTextAndChangeNothing) {
  const FailCase cases[] = {
      {"file onto a missing file name", t / "src.txt", t / "new.txt", t / "new.txt" + " not found"},
      {"missing source", t / "missing.txt", t / "old.txt", t / "missing.txt" + " not found"},
      {"missing source folder", t / "nodir", t / "out", t / "nodir" + " not found"},
      {"folder onto a file", t / "tree", t / "old.txt", "Wrong operation"},
      {"folder into a missing folder", t / "tree", t / "nowhere", t / "nowhere" + " not found"},
      {"names as given", t / "missing/", t / "old.txt", t / "missing/" + " not found"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each case, so an error text left by the case before cannot satisfy the
    // check.
    CFileOperation o;
    EXPECT_FALSE(o.Copy(c.source, c.destination));
    EXPECT_EQ(o.GetErrorString(), c.error);
    // These refusals come with their own text and leave the code at 0, unlike the system errors
    // tested further down.
    EXPECT_EQ(o.GetErrorCode(), 0u);
    EXPECT_EQ(readFile(t / "old.txt"), "old");
    EXPECT_FALSE(fs::exists(t / "new.txt"));
    EXPECT_EQ(listing(t / "out"), "");
  }
}

TEST_F(FileOperationTest, FileOntoExistingFileReplacesIt) {
  ASSERT_TRUE(op.Copy(t / "src.txt", t / "old.txt"));
  EXPECT_EQ(readFile(t / "old.txt"), "source bytes");
  EXPECT_EQ(readFile(t / "src.txt"), "source bytes");
  EXPECT_EQ(listing(t.path()), "old.txt;out;src.txt;tree;");  // no temporary file left
}

TEST_F(FileOperationTest, OverwriteOffKeepsTheDestination) {
  op.SetOverwriteMode(false);
  EXPECT_FALSE(op.Copy(t / "src.txt", t / "old.txt"));
  // A refused overwrite does set a code, unlike the refusals in the table above.
  EXPECT_NE(op.GetErrorCode(), 0u);
  EXPECT_EQ(readFile(t / "old.txt"), "old");
}

TEST_F(FileOperationTest, FileIntoFolderTakesItsName) {
  ASSERT_TRUE(op.Copy(t / "src.txt", t / "out"));
  EXPECT_EQ(readFile(t / "out/src.txt"), "source bytes");
  // The second copy meets the file made by the first and replaces it, so the listing still shows
  // one name.
  ASSERT_TRUE(op.Copy(t / "src.txt", t / "out/"));
  EXPECT_EQ(listing(t / "out"), "src.txt;");
}

TEST_F(FileOperationTest, FolderIntoFolderCopiesTheWholeTree) {
  ASSERT_TRUE(op.Copy(t / "tree", t / "out")) << op.GetErrorString();
  EXPECT_EQ(listing(t / "out"), "tree;");
  EXPECT_EQ(listing(t / "out/tree"), "a.txt;empty;sub;");
  EXPECT_EQ(readFile(t / "out/tree/a.txt"), "A");
  EXPECT_EQ(readFile(t / "out/tree/sub/b.txt"), "B");
  EXPECT_EQ(readFile(t / "out/tree/sub/deep/c.bin"), std::string("C\0C", 3));
  EXPECT_TRUE(fs::is_directory(t / "out/tree/empty"));
  // Copying again over the existing copy is fine and replaces files.
  writeFile(t / "tree/a.txt", "A2");
  // Trailing slashes change nothing: the source still lands in out/tree, not directly in out.
  ASSERT_TRUE(op.Copy(t / "tree/", t / "out/")) << op.GetErrorString();
  EXPECT_EQ(readFile(t / "out/tree/a.txt"), "A2");
}

// A folder whose name merely begins like the source's is not inside it: the
// whole tree is copied.
TEST_F(FileOperationTest, SiblingWithSharedPrefixGetsTheFullTree) {
  // "treeX" begins with "tree", so a plain prefix comparison of the paths would wrongly take it
  // for a subfolder of the source.
  fs::create_directories(t / "treeX");
  ASSERT_TRUE(op.Copy(t / "tree", t / "treeX"));
  EXPECT_EQ(readFile(t / "treeX/tree/sub/deep/c.bin"), std::string("C\0C", 3));
}

TEST_F(FileOperationTest, FolderIntoItsParentHasNothingToDo) {
  const std::string before = listing(t.path());
  // Three spellings of the parent folder. Copying tree into it would give tree itself, so the call
  // succeeds without touching anything.
  for (const std::string& dest : {t / "", t / ".", t.path().string()}) {
    SCOPED_TRACE(dest);
    EXPECT_TRUE(op.Copy(t / "tree", dest));
    EXPECT_EQ(listing(t.path()), before);
  }
}

// A folder copied into its own subfolder ends, copies the levels between the
// two, and does not copy its own copy again.
TEST_F(FileOperationTest, FolderIntoItsOwnSubfolderEnds) {
  ASSERT_TRUE(op.Copy(t / "tree", t / "tree/sub")) << op.GetErrorString();
  EXPECT_EQ(readFile(t / "tree/sub/tree/a.txt"), "A");
  EXPECT_EQ(readFile(t / "tree/sub/tree/sub/b.txt"), "B");
  // The copy holds tree/a.txt and tree/sub/b.txt, the levels leading down to the destination. It
  // contains neither itself nor deep, the other folder beside it in sub.
  EXPECT_FALSE(fs::exists(t / "tree/sub/tree/sub/tree"));
  EXPECT_FALSE(fs::exists(t / "tree/sub/tree/sub/deep"));
}

TEST_F(FileOperationTest, FileOntoItselfIsRefused) {
  ASSERT_EQ(::link((t / "src.txt").c_str(), (t / "hard.txt").c_str()), 0);
  fs::create_symlink(t / "src.txt", t / "soft.txt");
  // Four ways to name the source; writing to any of them could destroy the bytes still to be read.
  for (const std::string& dest : {t / "src.txt", t / "out/../src.txt", t / "hard.txt", t / "soft.txt"}) {
    SCOPED_TRACE(dest);
    CFileOperation o;
    EXPECT_FALSE(o.Copy(t / "src.txt", dest));
    EXPECT_NE(o.GetErrorString(), "No error");
    EXPECT_EQ(readFile(t / "src.txt"), "source bytes");
  }
}

TEST_F(FileOperationTest, SystemErrorsGiveTheSystemText) {
  // A folder in the way of the file's copy.
  fs::create_directories(t / "out/src.txt");
  // The file would land on out/src.txt, which is a folder, so the system's own error must come
  // through in both code and text.
  EXPECT_FALSE(op.Copy(t / "src.txt", t / "out"));
  EXPECT_EQ(op.GetErrorCode(), DWORD(EISDIR));
  EXPECT_EQ(op.GetErrorString(), std::make_error_code(std::errc::is_a_directory).message());
}

TEST_F(FileOperationTest, LinkBackToAnAncestorIsRefused) {
  // The link leads back to the top of the source tree, so following it would descend without end;
  // the copy must stop with ELOOP.
  fs::create_directory_symlink(t / "tree", t / "tree/sub/loop");
  EXPECT_FALSE(op.Copy(t / "tree", t / "out"));
  EXPECT_EQ(op.GetErrorCode(), DWORD(ELOOP));
}

}  // namespace
