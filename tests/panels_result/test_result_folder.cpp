// The results folder: which files are listed, file names by the clock, and
// that adding and deleting keep the array true to the files on disk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "panels/result/HairResultFolder.h"
#include "tests/FileSizeLimit.h"
#include "tests/panels_result/ResultTestUtil.h"

namespace {

using resulttest::SolidPicture;

void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

QDateTime Fixed() { return QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9)); }

class ResultFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_tmp.isValid());
    m_dir = m_tmp.filePath(QStringLiteral("HairResult"));
    ASSERT_TRUE(QDir().mkpath(m_dir));
  }
  QTemporaryDir m_tmp;
  QString m_dir;
};

TEST_F(ResultFolder, ScanListsBmpByCaseAsWrittenInNameOrder) {
  struct Entry {
    const char* name;
    bool listed;
  };
  const Entry entries[] = {{"B.BMP", true}, {"A.bmp", true},  {"c.Bmp", false},
                           {"d.png", false}, {"e.bmp.txt", true}, {"f.bmp", false /* a folder */}};
  for (const Entry& e : entries) {
    if (QString::fromLatin1(e.name) == QStringLiteral("f.bmp")) {
      ASSERT_TRUE(QDir(m_dir).mkdir(QStringLiteral("f.bmp")));
    } else {
      Touch(m_dir + u'/' + QString::fromLatin1(e.name));
    }
  }
  CHairResultFolder folder;
  folder.Scan(m_dir + u'/');
  EXPECT_EQ(folder.GetFolder(), m_dir);
  const QStringList expected = {m_dir + "/A.bmp", m_dir + "/B.BMP", m_dir + "/e.bmp.txt"};
  EXPECT_EQ(folder.GetPaths(), expected);
  // A second scan appends (the array is never emptied by a scan).
  folder.Scan(m_dir);
  EXPECT_EQ(folder.GetCount(), 6);
}

TEST_F(ResultFolder, IndexOutsideTheArrayAnswersFalseInsideAlwaysTrue) {
  Touch(m_dir + "/broken.bmp");  // not a picture
  CHairResultFolder folder;
  folder.Scan(m_dir);
  CxImage picture;
  QString path;
  EXPECT_FALSE(folder.GetPath(-1, path));
  EXPECT_FALSE(folder.GetPath(1, path));
  EXPECT_FALSE(folder.LoadImage(picture, 1));
  EXPECT_TRUE(folder.LoadImage(picture, 0));
  EXPECT_FALSE(picture.IsValid());
}

TEST_F(ResultFolder, SameSecondGivesNewNamesAndNeverOverwrites) {
  CHairResultFolder folder;
  folder.Scan(m_dir);
  folder.SetClock(Fixed);
  EXPECT_EQ(folder.MakeFileName(), m_dir + "/2009_03_05_14_07_09.bmp");
  ASSERT_TRUE(folder.AddImage(SolidPicture(Qt::red)));
  ASSERT_TRUE(folder.AddImage(SolidPicture(Qt::blue)));
  ASSERT_TRUE(folder.AddImage(SolidPicture(Qt::green)));
  const QStringList expected = {m_dir + "/2009_03_05_14_07_09.bmp", m_dir + "/2009_03_05_14_07_09_2.bmp",
                                m_dir + "/2009_03_05_14_07_09_3.bmp"};
  ASSERT_EQ(folder.GetPaths(), expected);
  // Each file holds its own picture.
  const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CxImage picture;
    ASSERT_TRUE(folder.LoadImage(picture, i));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(ToQImage(picture).pixelColor(5, 5), colors[i]);
  }
}

// Programs on one results folder, each adding many results in the same
// second at once: every result lands in a file of its own, none is replaced
// by another's, every add succeeds, and no temporary file is left. The race
// is run in several folders, since one run may happen not to interleave.
TEST_F(ResultFolder, WritersAddingAtOnceNeverLoseOrOverwriteAResult) {
  constexpr int kWriters = 3, kEach = 40, kRounds = 4;
  std::vector<CxImage> pictures;  // each result its own colour
  auto colour = [](int w, int i) { return QColor(40 + 100 * w, 2 * i, 200); };
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; ++i) pictures.push_back(SolidPicture(colour(w, i), 64, 48));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const QString dir = m_dir + QStringLiteral("/round%1").arg(round);
    CHairResultFolder folders[kWriters];
    for (CHairResultFolder& folder : folders) {
      folder.Scan(dir);  // the folder is made by the first add
      folder.SetClock(Fixed);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < kEach; ++i)
          if (!folders[w].AddImage(pictures[size_t(w * kEach + i)])) ++failures;
      });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    QStringList all;
    for (int w = 0; w < kWriters; ++w) {
      SCOPED_TRACE(w);
      ASSERT_EQ(folders[w].GetCount(), kEach);
      // Each path holds the picture its writer added there.
      for (int i = 0; i < kEach; ++i) {
        CxImage picture;
        ASSERT_TRUE(folders[w].LoadImage(picture, i));
        ASSERT_TRUE(picture.IsValid()) << folders[w].GetPaths()[i].toStdString();
        EXPECT_EQ(ToQImage(picture).pixelColor(3, 3), colour(w, i)) << i;
      }
      all << folders[w].GetPaths();
    }
    all.removeDuplicates();
    EXPECT_EQ(all.size(), kWriters * kEach);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), kWriters * kEach);
  }
}

TEST_F(ResultFolder, AddFailsWhenTheFolderIsAFileAndListsNothing) {
  const QString blocked = m_tmp.filePath(QStringLiteral("blocked"));
  Touch(blocked);
  CHairResultFolder folder;
  folder.Scan(blocked);
  QString error;
  EXPECT_FALSE(folder.AddImage(SolidPicture(Qt::red), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(folder.GetCount(), 0);
  EXPECT_FALSE(folder.AddImage(CxImage(), &error));  // no picture
}

// A write that fails (here: the process's file-size limit, which holds for
// root too) is explained once, by the file and the reason; nothing is listed
// and nothing is left in the folder.
TEST_F(ResultFolder, AFailedWriteNamesTheFileAndTheReasonOnce) {
  CHairResultFolder folder;
  folder.Scan(m_dir);
  QString error;
  bool kept = true;
  {
    const FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.Set());
    kept = folder.AddImage(SolidPicture(Qt::red), &error);
  }
  EXPECT_FALSE(kept);
  EXPECT_TRUE(error.startsWith("Cannot write the file " + m_dir + "/")) << error.toStdString();
  EXPECT_TRUE(error.endsWith(": File too large")) << error.toStdString();
  EXPECT_EQ(error.count(m_dir), 1) << error.toStdString();
  EXPECT_EQ(folder.GetCount(), 0);
  EXPECT_TRUE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ResultFolder, DeleteAllKeepsOnlyWhatCouldNotBeDeleted) {
  CHairResultFolder folder;
  folder.Scan(m_dir);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(folder.AddImage(SolidPicture(Qt::red)));
  const QStringList paths = folder.GetPaths();
  // The middle result becomes a folder with a file in it: it cannot be removed
  // as a file (root ignores permissions, so a folder stands in).
  ASSERT_TRUE(QFile::remove(paths[1]));
  ASSERT_TRUE(QDir().mkpath(paths[1]));
  Touch(paths[1] + "/inside");
  QString error;
  EXPECT_FALSE(folder.DeleteAll(&error));
  EXPECT_EQ(error, paths[1]);
  EXPECT_EQ(folder.GetPaths(), QStringList{paths[1]});
  EXPECT_FALSE(QFileInfo::exists(paths[0]));
  EXPECT_FALSE(QFileInfo::exists(paths[2]));
  // Single delete of the same entry fails the same way and keeps it.
  EXPECT_FALSE(folder.Delete(0, &error));
  EXPECT_EQ(folder.GetCount(), 1);
}

TEST_F(ResultFolder, DeleteRemovesFileAndPathAndAGoneFileCountsAsDeleted) {
  CHairResultFolder folder;
  folder.Scan(m_dir);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(folder.AddImage(SolidPicture(Qt::red)));
  const QStringList paths = folder.GetPaths();
  EXPECT_TRUE(folder.Delete(1));
  EXPECT_FALSE(QFileInfo::exists(paths[1]));
  EXPECT_EQ(folder.GetPaths(), (QStringList{paths[0], paths[2]}));
  ASSERT_TRUE(QFile::remove(paths[2]));  // another program took it away
  EXPECT_TRUE(folder.Delete(1));
  EXPECT_FALSE(folder.Delete(5));
  EXPECT_EQ(folder.GetPaths(), QStringList{paths[0]});
}

}  // namespace
