// Playback: the clip choice, the clamped seek, colours of clips chosen by
// position, and clip files that must not play.
#include "strovik/CClipPlayer.h"
#include "strovik/CRecordGraph.h"
#include "tests/strovik/ClipFixtures.h"
#include "strovik/VideoDialogs.h"
#include "tests/strovik/VideoTestSupport.h"

#include <sys/stat.h>

using namespace strovik;
using namespace videotest;

namespace {

TEST(ClipChoice, TableOfPositions) {
  struct Case {
    std::vector<int> starts;
    int position;
    int clip;
  } cases[] = {
      {{0, 5000, 10000}, -1, 0},       {{0, 5000, 10000}, 0, 0},          {{0, 5000, 10000}, 4999, 0},
      {{0, 5000, 10000}, 5000, 1},     {{0, 5000, 10000}, 7500, 1},       {{0, 5000, 10000}, 12000, 2},
      {{0, 5000, 10000}, 1000000000, 2}, {{1000, 5000}, 500, 0},          {{0, 9000, 5000}, 7000, 0},
      {{0, 9000, 5000}, 9500, 2},      {{7}, 3, 0},                        {{}, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(ChooseClip(c.starts, c.position), c.clip);
  }
}

class Playback : public VideoTest {
 protected:
  // The index of three 5-second clips red, green, blue, written byte by byte.
  void MakeRecording() {
    ASSERT_TRUE(MakeClip((dir_ / "000.avi").string(), "red", 150));
    ASSERT_TRUE(MakeClip((dir_ / "001.avi").string(), "green", 150));
    ASSERT_TRUE(MakeClip((dir_ / "002.avi").string(), "blue", 150));
    const unsigned char bytes[] = {0x4E, 0x61, 0xBC, 0x00, 0x03, 0x00, 0x00, 0x00,                         //
                                   0x00, 0x00, 0x00, 0x00, 0x07, '0',  '0',  '0',  '.', 'a', 'v', 'i',    //
                                   0x88, 0x13, 0x00, 0x00, 0x07, '0',  '0',  '1',  '.', 'a', 'v', 'i',    //
                                   0x10, 0x27, 0x00, 0x00, 0x07, '0',  '0',  '2',  '.', 'a', 'v', 'i'};
    std::ofstream(dir_ / "zuv_index.vid", std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  QColor CentreColour(CClipPlayer& p) {
    QColor c;
    PumpUntil(
        [&] {
          if (!p.file.Surface() || p.file.Surface()->Frame().isNull()) return false;
          const QImage f = p.file.Surface()->Frame();
          c = QColor(f.pixel(f.width() / 2, f.height() / 2));
          return true;
        },
        3000);
    return c;
  }
};

TEST_F(Playback, PositionPlaysTheClipThatCoversIt) {
  MakeRecording();
  std::unique_ptr<QWidget> owner(BlackOwner(320, 240));
  CClipPlayer p;
  p.window = owner.get();
  ASSERT_TRUE(p.OpenIndex((dir_ / "zuv_index.vid").string()));
  EXPECT_EQ(p.starts, (std::vector<int>{0, 5000, 10000}));
  struct Case {
    int position;
    QColor colour;
    std::int64_t at;  // expected position in the clip, ms
  } cases[] = {{7500, Qt::green, 2500}, {0, Qt::red, 0}, {-20, Qt::red, 0}, {12000, Qt::blue, 2000}, {1000000, Qt::blue, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    ASSERT_TRUE(p.SetPos(c.position));
    const QColor got = CentreColour(p);
    EXPECT_NEAR(got.red(), c.colour.red(), 40);
    EXPECT_NEAR(got.green(), c.colour.green(), 40);
    EXPECT_NEAR(got.blue(), c.colour.blue(), 40);
    if (c.at > 0) EXPECT_NEAR(double(p.file.PositionMs()), double(c.at), 150);
  }
  // The video sits at the window's top-left with the player's rectangle.
  EXPECT_EQ(p.file.Surface()->parentWidget(), owner.get());
  RefitPlayer(&p, 200, 100);
  EXPECT_EQ(p.file.Surface()->geometry(), QRect(0, 0, 200, 100));
}

TEST_F(Playback, SeekIsClampedToTheClip) {
  ASSERT_TRUE(MakeClip((dir_ / "three.avi").string(), "ball", 90));
  CFilePlayer f;
  ASSERT_TRUE(f.Open((dir_ / "three.avi").string(), nullptr));
  EXPECT_NEAR(double(f.DurationMs()), 3000, 50);
  struct Case {
    int ms;
    double at;
  } cases[] = {{300000, 3000}, {1500, 1500}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(f.Seek(c.ms), 1);
    EXPECT_NEAR(double(f.PositionMs()), c.at, 100) << c.ms;
  }
}

TEST_F(Playback, IndexesThatMustNotPlay) {
  ASSERT_TRUE(MakeClip((dir_ / "ok.avi").string(), "red", 30));
  fs::create_directories(dir_ / "sub");
  ASSERT_EQ(::mkfifo((dir_ / "sub" / "pipe.avi").c_str(), 0600), 0);  // a reader would wait for a writer for ever
  fs::create_directories(dir_ / "sub" / "folder.avi");
  fs::create_symlink(dir_ / "sub" / "pipe.avi", dir_ / "sub" / "link.avi");
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {{"slash", "sub/../ok.avi"}, {"parent", "..ok.avi"}, {"empty", ""},           {"missing", "none.avi"},
               {"fifo", "pipe.avi"},       {"folder", "folder.avi"}, {"link to a fifo", "link.avi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CClipIndex idx;
    idx.AddClip(0, c.name);
    const fs::path index = dir_ / "sub" / "zuv_index.vid";
    ASSERT_TRUE(idx.Save(index.string()));
    CClipPlayer p;
    ASSERT_TRUE(p.OpenIndex(index.string()));
    EXPECT_TRUE(p.SetPos(0));
    EXPECT_FALSE(p.file.HasGraph());
  }
  // An index that is a FIFO is not read.
  ASSERT_EQ(::mkfifo((dir_ / "index-pipe.vid").c_str(), 0600), 0);
  {
    CClipPlayer p;
    EXPECT_FALSE(p.OpenIndex((dir_ / "index-pipe.vid").string()));
    EXPECT_FALSE(p.SetPos(0));
  }
  // A damaged index: no clips, and nothing to play.
  std::ofstream(dir_ / "bad.vid", std::ios::binary) << "junk";
  CClipPlayer p;
  EXPECT_FALSE(p.OpenIndex((dir_ / "bad.vid").string()));
  EXPECT_FALSE(p.SetPos(0));
  // A path without a folder keeps the folder from before.
  p.folder = "/kept";
  EXPECT_FALSE(p.OpenIndex("no-folder.vid"));
  EXPECT_EQ(p.folder, "/kept");
}

TEST_F(Playback, ClipStillBeingRecordedPlaysWithoutCrashing) {
  const fs::path avi = dir_ / "live.avi";
  CRecordGraph g;
  ASSERT_EQ(g.BuildRecordGraph(0, 0, 640, 480, avi.string()), 0);
  Pump(800);
  CFilePlayer f;
  f.Open(avi.string(), nullptr);  // may or may not play: the file has no index yet
  f.Seek(500);
  Pump(200);
  f.Close();
  g.Teardown();
  EXPECT_EQ(AviProblems(avi), "");
}

}  // namespace
