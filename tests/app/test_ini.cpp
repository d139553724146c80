// The configuration file reader and writer, and the program folders.
#include "app/AppConfig.h"
#include "app/ConfigIniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own under the system's temporary directory and the path of a
// config.ini inside it. Tests put a text there with write, call the static functions of
// CConfigIniFile on the path in file, and compare the bytes with read. The file does not exist
// until a test writes it.
class Ini : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test name keeps
    // the tests of one run apart.
    dir = fs::temp_directory_path() / ("pelmont_ini_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended early may have left a folder of the same name; remove_all accepts a path
    // that does not exist.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "config.ini").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode puts "\r\n" and a last line without line end on disk as given. Opening truncates,
  // so a table row starts from its own text, and the temporary stream closes at the end of the
  // statement, before another function opens the file.
  void write(const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // Returns the bytes untranslated, so blanks and line ends count in the comparisons. An absent or
  // empty file gives an empty string.
  std::string read() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir;
  std::string file;
};

struct GetCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  // An empty string stands for a key that is not found as well as for an empty value; GetValue
  // does not tell them apart.
  const char* want;
};

// Fixes the reading rules row by row. Line ends and blanks round a line are cut, but blanks beside
// '=' belong to key and value: "VideoDir = D:\Clips" holds the key "VideoDir " and the value "
// D:\Clips". The first '=' splits, so "k=a=b" gives "a=b". A leading '#' does not hide an entry,
// and of two equal keys the first counts.
TEST_F(Ini, GetValueTable) {
  const GetCase cases[] = {
      {"both lines end", "[AppConfig]\nVideoDir=D:\\Clips\n", "AppConfig", "VideoDir", "D:\\Clips"},
      {"last line without line end", "[AppConfig]\nVideoDir=D:\\Clips", "AppConfig", "VideoDir", "D:\\Clips"},
      {"CRLF line ends", "[AppConfig]\r\nVideoDir=/v\r\n", "AppConfig", "VideoDir", "/v"},
      {"blank before '=' is part of the key", "[AppConfig]\nVideoDir = D:\\Clips\n", "AppConfig", "VideoDir", ""},
      {"key with the blank", "[AppConfig]\nVideoDir = D:\\Clips\n", "AppConfig", "VideoDir ", " D:\\Clips"},
      {"commented-out entry is found", "[AppConfig]\n#VideoDir=D:\\Old\n", "AppConfig", "VideoDir", "D:\\Old"},
      {"semicolon comment entry", "[AppConfig]\n; VideoDir=/old\n", "AppConfig", " VideoDir", ""},
      {"first entry wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"case matters", "[AppConfig]\nvideodir=/x\n", "AppConfig", "VideoDir", ""},
      {"other section", "[Other]\nVideoDir=/x\n", "AppConfig", "VideoDir", ""},
      {"'[' inside a value is no section", "[AppConfig]\nVideoDir=/media/[cam]\nJpeg=80\n", "AppConfig", "Jpeg", "80"},
      {"value with '[' kept", "[AppConfig]\nVideoDir=/media/[cam]\n", "AppConfig", "VideoDir", "/media/[cam]"},
      {"split at the first '='", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"header without ']'", "[AppConfig\nVideoDir=/x\n", "AppConfig", "VideoDir", "/x"},
      {"indented lines", "  [AppConfig]  \n\tVideoDir=/x  \n", "AppConfig", "VideoDir", "/x"},
      {"entry before any section", "VideoDir=/x\n[AppConfig]\n", "", "VideoDir", "/x"},
      {"empty file", "", "AppConfig", "VideoDir", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    // The arguments run key, section, file. All of them are strings, so a swapped pair would still
    // compile and simply find nothing.
    EXPECT_EQ(CConfigIniFile::GetValue(c.key, c.section, file), c.want);
  }
  // A file that does not exist reads like a key that does not exist: an empty string and no error.
  EXPECT_EQ(CConfigIniFile::GetValue("VideoDir", "AppConfig", (dir / "absent.ini").string()), "");
}

// Texts of the whole file before and after one SetValue call, shared by the two rewrite tests.
struct SetCase {
  const char* name;
  const char* before;
  const char* after;
};

// A rewrite changes the layout of the whole file: section lines and active entries get one leading
// blank, while comments, commented-out entries and stray lines start at the margin. A new key goes
// directly below its section line, above the entries already there; a section not yet present is
// added after the last entry but before trailing comments.
TEST_F(Ini, SetValueTable) {
  const SetCase cases[] = {
      {"key inserted right after the section line", "[AppConfig]\nOther=1\n", " [AppConfig]\n VideoDir=/v\n Other=1\n"},
      {"value replaced", "[AppConfig]\nVideoDir=/old\n", " [AppConfig]\n VideoDir=/v\n"},
      {"section and key appended", "[Other]\nk=1\n", " [Other]\n k=1\n [AppConfig]\n VideoDir=/v\n"},
      {"empty file", "", " [AppConfig]\n VideoDir=/v\n"},
      {"last line without line end kept", "[AppConfig]\nOther=1", " [AppConfig]\n VideoDir=/v\n Other=1\n"},
      {"comments before a section stay before it", "# top\n[AppConfig]\nVideoDir=/old\n",
       "# top\n [AppConfig]\n VideoDir=/v\n"},
      {"comments after the last entry kept", "[AppConfig]\nVideoDir=/old\n# end one\n; end two\n",
       " [AppConfig]\n VideoDir=/v\n# end one\n; end two\n"},
      {"trailing comments stay last when a section is added", "[Other]\nk=1\n# end\n",
       " [Other]\n k=1\n [AppConfig]\n VideoDir=/v\n# end\n"},
      {"commented-out entry is the one set", "[AppConfig]\n#VideoDir=/old\n", " [AppConfig]\n#VideoDir=/v\n"},
      {"'[' inside a value survives a rewrite", "[AppConfig]\nCam=/media/[cam]\n",
       " [AppConfig]\n VideoDir=/v\n Cam=/media/[cam]\n"},
      {"a stray line is kept as it stood", "[AppConfig]\njunk line\nOther=1\n",
       " [AppConfig]\n VideoDir=/v\njunk line\n Other=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.before);
    // The arguments run key, value, section, file. A refused write ends the test here, since the
    // comparisons below would only repeat the failure.
    ASSERT_TRUE(CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", file));
    EXPECT_EQ(read(), c.after);
    // What was written reads back the same.
    EXPECT_EQ(CConfigIniFile::GetValue("VideoDir", "AppConfig", file), "/v");
  }
}

TEST_F(Ini, ByteOrderMarkAndEmptyKeysSurviveARewrite) {
  // A hex escape takes in as many hex digits as follow, so the byte-order mark must stand before a
  // character such as '[', '#' or 's'. A text starting with a digit or a letter from a to f would
  // be drawn into the last escape.
  const SetCase cases[] = {
      {"byte-order mark before the first section", "\xEF\xBB\xBF[AppConfig]\nVideoDir=/old\n",
       " [AppConfig]\n VideoDir=/v\n"},
      {"byte-order mark before a comment", "\xEF\xBB\xBF# top\n[AppConfig]\n", "# top\n [AppConfig]\n VideoDir=/v\n"},
      {"an empty key keeps its value", "[AppConfig]\n=orphan\nVideoDir=/old\n", " [AppConfig]\n =orphan\n VideoDir=/v\n"},
      {"an empty key and value stay an entry", "[AppConfig]\n=\n", " [AppConfig]\n VideoDir=/v\n =\n"},
      {"a commented-out empty key", "[AppConfig]\n#=old\n", " [AppConfig]\n VideoDir=/v\n#=old\n"},
      {"a byte-order mark inside the file is dropped", "[AppConfig]\n\xEF\xBB\xBFstray\n",
       " [AppConfig]\n VideoDir=/v\nstray\n"},
      {"a carriage return inside a key is text", "[AppConfig]\nk\rx=1\n", " [AppConfig]\n VideoDir=/v\n k\rx=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.before);
    // Asked before the rewrite, while the mark is still in the file, so the section has to be
    // recognised behind the three bytes.
    EXPECT_TRUE(CConfigIniFile::SectionExists("AppConfig", file));
    ASSERT_TRUE(CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", file));
    EXPECT_EQ(read(), c.after);
    EXPECT_EQ(CConfigIniFile::GetValue("VideoDir", "AppConfig", file), "/v");
  }
  // The empty key is an entry of its own: found, set, and not mistaken for the header.
  write("[AppConfig]\n=orphan\n");
  EXPECT_EQ(CConfigIniFile::GetValue("", "AppConfig", file), "orphan");
  EXPECT_TRUE(CConfigIniFile::RecordExists("", "AppConfig", file));
  // Replaces the value of the existing entry; the single " =kept" line below shows that no second
  // entry with an empty key was inserted.
  ASSERT_TRUE(CConfigIniFile::SetValue("", "kept", "AppConfig", file));
  EXPECT_EQ(read(), " [AppConfig]\n =kept\n");
  write("[AppConfig]\nk=1\n");
  // With no "=..." line in the section, an empty key matches nothing, neither the section line nor
  // "k=1".
  EXPECT_FALSE(CConfigIniFile::RecordExists("", "AppConfig", file));
}

// A record is refused when its line would be parsed into something else. "[k=v" would open a
// section, the blanks of "v " and " k" would be trimmed off, and "k=x=v" would split at the first
// '=' into the key "k" and the value "x=v".
TEST_F(Ini, SaveRefusesRecordsThatWouldNotReadBack) {
  struct Case {
    const char* name;
    std::string key, value;
  } cases[] = {
      {"a key that opens a section", "[k", "v"},
      {"a value with a trailing blank", "k", "v "},
      {"a key with a leading blank", " k", "v"},
      {"a key holding '='", "k=x", "v"},
  };
  const std::string before = "[AppConfig]\nVideoDir=/old\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(before);
    std::vector<CConfigIniRecord> records;
    // Loads again for each case, because the case overwrites the last record. back() needs a
    // vector that is not empty, which the section with one entry provides.
    ASSERT_TRUE(CConfigIniFile::Load(file, records));
    records.back().key = c.key;
    records.back().value = c.value;
    EXPECT_FALSE(CConfigIniFile::Save(file, records));
    // The refusal has to come before anything is written: the file still holds its text byte for
    // byte, without even the leading blanks of a rewrite.
    EXPECT_EQ(read(), before);
  }
}

// A line break inside a field would turn one record into two lines: the value "/v\n[Evil]" would
// end the entry after "/v" and open a section "Evil". Key, value and section are tested in turn,
// through SetValue and then through Save.
TEST_F(Ini, LineBreaksAreRefusedAndTheFileKept) {
  struct Case {
    const char* name;
    std::string key, value, section;
  } cases[] = {
      {"line feed in the value", "VideoDir", "/v\n[Evil]", "AppConfig"},
      {"carriage return in the value", "VideoDir", "/v\r", "AppConfig"},
      {"line feed in the key", "Video\nDir", "/v", "AppConfig"},
      {"line feed in the section", "VideoDir", "/v", "App\nConfig"},
  };
  const std::string before = "[AppConfig]\nVideoDir=/old\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(before);
    EXPECT_FALSE(CConfigIniFile::SetValue(c.key, c.value, c.section, file));
    EXPECT_EQ(read(), before);
    // Save refuses such a record as well.
    std::vector<CConfigIniRecord> records;
    // The refused SetValue left the file as it was, so it loads normally and gives Save a valid
    // list in which just the last record is bad.
    ASSERT_TRUE(CConfigIniFile::Load(file, records));
    records.back().key = c.key;
    records.back().value = c.value;
    records.back().section = c.section;
    EXPECT_FALSE(CConfigIniFile::Save(file, records));
    EXPECT_EQ(read(), before);
  }
}

// SetValue changes existing files and does not create one. The folder is there, so creating the
// file would have been possible.
TEST_F(Ini, SetValueOnAMissingFileWritesNothing) {
  const std::string absent = (dir / "absent.ini").string();
  EXPECT_FALSE(CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", absent));
  EXPECT_FALSE(fs::exists(absent));
}

TEST_F(Ini, RewriteGoesThroughATemporaryFileAndRename) {
  write("[AppConfig]\nVideoDir=/old\n");
  // The word struct is needed, because stat is also the name of the function called below.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", file));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The old file keeps its inode number while the new one is written beside it, so the two numbers
  // must differ. Writing into the old file would have kept the number.
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file was renamed over the old one
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

// Renaming a new file into place would lose the mode, the owner and a symbolic link unless the
// writer carries them over. The test checks all three on a linked file, then the mode on a plain
// one.
TEST_F(Ini, ARewriteKeepsTheModeAndOwnerAndWritesThroughALink) {
  // The real file elsewhere, readable by its owner and group only; config.ini a relative link to it.
  fs::create_directories(dir / "real");
  const std::string real = (dir / "real" / "settings.ini").string();
  std::ofstream(real, std::ios::binary) << "[AppConfig]\nVideoDir=/old\n";
  // With the common umask 022 a new file gets 0644, so finding 0640 afterwards means that the mode
  // was taken from the old file.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // The link's target is relative to the folder of the link, not to the working directory, so the
  // writer has to resolve it from there.
  fs::create_symlink(fs::path("real") / "settings.ini", file);
  struct stat before {};
  ASSERT_EQ(::stat(real.c_str(), &before), 0);
  ASSERT_TRUE(CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", file));
  // Renaming over config.ini itself would have put a plain file in place of the link and left
  // real/settings.ini with the old value.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(CConfigIniFile::GetValue("VideoDir", "AppConfig", real), "/v");
  EXPECT_EQ(CConfigIniFile::GetValue("VideoDir", "AppConfig", file), "/v");
  struct stat after {};
  ASSERT_EQ(::stat(real.c_str(), &after), 0);
  // The mask keeps the permission bits with set-user-id, set-group-id and sticky, and drops the
  // file type that st_mode also holds.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // The temporary file was beside the target and is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
  // A plain file keeps its mode too.
  const std::string plain = (dir / "plain.ini").string();
  std::ofstream(plain, std::ios::binary) << "[A]\nk=1\n";
  ASSERT_EQ(::chmod(plain.c_str(), 0600), 0);
  ASSERT_TRUE(CConfigIniFile::SetValue("k", "2", "A", plain));
  ASSERT_EQ(::stat(plain.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
}

// Root passes the permission checks, so for root the folder's mode would not stop the write and
// the test would say nothing.
TEST_F(Ini, AFolderThatCannotBeWrittenLeavesTheFileAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  write("[AppConfig]\nVideoDir=/old\n");
  // Without write permission on the folder no temporary file can be made in it, though config.ini
  // itself can still be written. A writer that fell back to changing the file in place would be
  // found out by the last comparison.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", file));
  // Comes after an EXPECT, which does not end the test, so the permission returns even when the
  // check fails. TearDown needs it to delete the folder.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(read(), "[AppConfig]\nVideoDir=/old\n");
}

TEST_F(Ini, ExistsAndTrim) {
  write("[AppConfig]\nVideoDir=/x\n#Old=1\n");
  EXPECT_TRUE(CConfigIniFile::SectionExists("AppConfig", file));
  EXPECT_FALSE(CConfigIniFile::SectionExists("Other", file));
  EXPECT_TRUE(CConfigIniFile::RecordExists("VideoDir", "AppConfig", file));
  // "#Old=1" counts as a record named "Old", in line with GetValue, which also finds commented-out
  // entries.
  EXPECT_TRUE(CConfigIniFile::RecordExists("Old", "AppConfig", file));
  EXPECT_FALSE(CConfigIniFile::RecordExists("New", "AppConfig", file));
  // Text made up of nothing but trimmed characters becomes empty. The last argument picks the
  // ends: 0 both, 1 the front, 2 the back, so "  ab  " gives "ab", "ab  " and "  ab".
  EXPECT_EQ(CConfigIniFile::Trim(" \t \t", " \t\n\r", 0), "");
  EXPECT_EQ(CConfigIniFile::Trim("  ab  ", " ", 0), "ab");
  EXPECT_EQ(CConfigIniFile::Trim("  ab  ", " ", 1), "ab  ");
  EXPECT_EQ(CConfigIniFile::Trim("  ab  ", " ", 2), "  ab");
}

TEST_F(Ini, ProgramFoldersAndVideoFolder) {
  fs::create_directories(dir / "config");
  // The folder is passed with a slash at its end, which must not stay in m_strProgramDir;
  // otherwise the paths built from it would hold two slashes.
  CAppConfig none(QString::fromStdString(dir.string() + "/"));
  EXPECT_EQ(none.m_strProgramDir.toStdString(), dir.string());
  EXPECT_EQ(none.m_strVideoDir.toStdString(), dir.string() + "/Video");
  EXPECT_EQ(none.m_strDataDir.toStdString(), dir.string() + "/Data");
  EXPECT_EQ(none.GetHairLibraryPath().toStdString(), dir.string() + "/HairLib/internal.mdb");
  EXPECT_EQ(none.GetCustomerLibraryPath().toStdString(), dir.string() + "/HairLib/Customer.mdb");
  EXPECT_EQ(none.GetHairResultDir().toStdString(), dir.string() + "/HairResult");
  // No file: the folder changes for this run only.
  none.SetVideoDir(QStringLiteral("/clips"));
  EXPECT_EQ(none.m_strVideoDir, QStringLiteral("/clips"));
  EXPECT_FALSE(fs::exists(dir / "config" / "config.ini"));

  std::ofstream(dir / "config" / "config.ini") << "[AppConfig]\nVideoDir=\n";
  // An entry with an empty value counts as not set, so the default "/Video" below the program
  // folder applies.
  CAppConfig empty(QString::fromStdString(dir.string()));
  EXPECT_EQ(empty.m_strVideoDir.toStdString(), dir.string() + "/Video");
  // Now config.ini exists, so the new folder is stored in it; a second object built from the same
  // program folder reads it back.
  empty.SetVideoDir(QStringLiteral("/media/clips"));
  CAppConfig again(QString::fromStdString(dir.string()));
  EXPECT_EQ(again.m_strVideoDir, QStringLiteral("/media/clips"));
}

}  // namespace
