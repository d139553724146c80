// The clip index file: golden bytes of the three length forms, round trips,
// and damaged files refused without trusting their counts.
#include "strovik/CClipIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using strovik::CClipIndex;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The four magic bytes, then the count, low byte first. The count is not tied to what a test
// appends, so Header(2) followed by one clip makes a file that promises more than it holds.
Bytes Header(std::uint32_t count) {
  return {0x4E, 0x61, 0xBC, 0x00, std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
          std::uint8_t(count >> 24)};
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ClipIndex, GoldenBytes) {
  CClipIndex empty;
  EXPECT_EQ(empty.Serialize(), Header(0));

  CClipIndex one;
  one.AddClip(0, "000.avi");
  EXPECT_EQ(one.Serialize(), (Bytes{0x4E, 0x61, 0xBC, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07,
                                    0x30, 0x30, 0x30, 0x2E, 0x61, 0x76, 0x69}));

  // Name lengths on both sides of each length form.
  struct Case {
    std::size_t len;
    // The length bytes expected before the name. Up to 254 one byte is enough; from 255 on, 0xFF
    // introduces a 16-bit length, and FF FF FF a 32-bit one. 65534 already needs the long form,
    // because its 16-bit form would be FF FE FF, which the reader refuses as a wide-string marker.
    // 70000 is 0x11170, hence 70 11 01 00.
    Bytes prefix;
  } cases[] = {{0, {0x00}},
               {254, {0xFE}},
               {255, {0xFF, 0xFF, 0x00}},
               {65533, {0xFF, 0xFD, 0xFF}},
               {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
               {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    CClipIndex idx;
    const std::string name(c.len, 'n');
    // Four different bytes in the start time make a wrong byte order show.
    idx.AddClip(0x01020304, name);
    const Bytes want = Cat(Cat(Cat(Header(1), {0x04, 0x03, 0x02, 0x01}), c.prefix), Bytes(name.begin(), name.end()));
    const Bytes got = idx.Serialize();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    CClipIndex back;
    ASSERT_TRUE(back.Deserialize(got));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetClipName(0), name);
    std::vector<int> starts;
    back.GetStartTimes(starts);
    EXPECT_EQ(starts, std::vector<int>{0x01020304});
  }
}

TEST(ClipIndex, DamagedFilesAreRefused) {
  const Bytes clip0 = {0x00, 0x00, 0x00, 0x00, 0x01, 'a'};
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    int clipsAfter;  // -1: the earlier list is kept
  } cases[] = {
      {"empty file", {}, false, -1},
      {"wrong magic", Cat({0x4F, 0x61, 0xBC, 0x00}, {0, 0, 0, 0}), false, -1},
      {"magic only", {0x4E, 0x61, 0xBC, 0x00}, false, 0},
      {"count 0xFFFFFFFF in 8 bytes", Header(0xFFFFFFFF), false, 0},
      {"count past the clips", Cat(Header(2), clip0), false, 1},
      {"length 0xFFFFFFFF", Cat(Header(1), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, 0},
      {"length past the end", Cat(Header(1), {0, 0, 0, 0, 0x05, 'a', 'b'}), false, 0},
      {"wide-string marker 0xFFFE", Cat(Header(1), {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x01, 'a'}), false, 0},
      {"start time cut", Cat(Header(1), {0, 0}), false, 0},
      {"two good clips", Cat(Cat(Header(2), clip0), {0x88, 0x13, 0, 0, 0x01, 'b'}), true, 2},
      {"trailing bytes ignored", Cat(Cat(Header(1), clip0), {0x99}), true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CClipIndex idx;
    // Three earlier clips tell the outcomes apart. A count of 3 afterwards means the file was
    // turned down at its magic and the list left alone. Past the magic the old clips are gone, and
    // those read before the damage stay although the call returns false, so "count past the clips"
    // ends with 1.
    idx.AddClip(1, "x");
    idx.AddClip(2, "y");
    idx.AddClip(3, "z");
    EXPECT_EQ(idx.Deserialize(c.bytes), c.ok);
    EXPECT_EQ(idx.Count(), c.clipsAfter < 0 ? 3 : c.clipsAfter);
  }
}

class ClipIndexFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart; clearing first removes what an interrupted run
    // with the same id left.
    dir_ = fs::temp_directory_path() / ("clipindex-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ClipIndexFile, SaveLoadAndAddBeforeSave) {
  CClipIndex idx;
  idx.AddClip(0, "000.avi");  // no save yet: no file
  EXPECT_TRUE(fs::is_empty(dir_));
  const std::string path = (dir_ / "zuv_index.vid").string();
  ASSERT_TRUE(idx.Save(path));
  EXPECT_EQ(idx.Path(), path);
  idx.AddClip(5000, "001.avi");  // saved again at once
  // The 8-byte header plus two clips of 4 bytes start time, 1 byte length and 7 bytes name: 32 in
  // all, and 20 once the last clip is removed.
  EXPECT_EQ(fs::file_size(path), 8u + 2 * 12u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  CClipIndex back;
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.GetClipName(1), "001.avi");
  EXPECT_EQ(back.GetClipName(2), "");
  EXPECT_EQ(back.GetClipName(-1), "");
  idx.RemoveLastClip();
  EXPECT_EQ(fs::file_size(path), 20u);

  CClipIndex other;
  // The parent directory does not exist, so the save fails and the path is not kept.
  EXPECT_FALSE(other.Save((dir_ / "missing" / "zuv_index.vid").string()));
  EXPECT_EQ(other.Path(), "");
  EXPECT_FALSE(other.Load((dir_ / "missing.vid").string()));
}

}  // namespace
