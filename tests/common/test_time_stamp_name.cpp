// Names by the time a file was made: the candidates, and taking one in one
// step when several writers name files in the same second.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "common/TimeStampName.h"

namespace {
QDateTime Fixed() { return QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9)); }
}  // namespace

TEST(TimeStampName, CandidatesCarryTheSuffixBeforeTheExtension) {
  EXPECT_EQ(TimeStampedFileName("/a/b", Fixed(), ".bmp"), "/a/b/2009_03_05_14_07_09.bmp");
  EXPECT_EQ(TimeStampedFileName("/a/b/", Fixed(), ".avi", 2), "/a/b/2009_03_05_14_07_09_2.avi");
  EXPECT_EQ(TimeStampedFileName("", Fixed(), ".bmp", 3), "2009_03_05_14_07_09_3.bmp");
}

// Writers taking names in the same second at once each get a name of their
// own, created empty; a dangling link at a name counts as taken and is not
// followed.
TEST(TimeStampName, ReservingAtOnceGivesEveryWriterItsOwnFile) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  const QString outside = tmp.filePath("outside.bmp");
  ASSERT_TRUE(QFile::link(outside, TimeStampedFileName(dir, Fixed(), ".bmp", 2)));
  constexpr int kWriters = 4, kEach = 30;
  std::mutex lock;
  QStringList names;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        const QString name = ReserveTimeStampedFileName(dir, Fixed(), ".bmp");
        if (name.isEmpty()) ++failures;
        std::lock_guard hold(lock);
        names << name;
      }
    });
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), kWriters * kEach);
  EXPECT_FALSE(names.contains(TimeStampedFileName(dir, Fixed(), ".bmp", 2)));
  EXPECT_FALSE(QFileInfo::exists(outside));
  for (const QString& name : names) {
    EXPECT_TRUE(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink()) << name.toStdString();
    EXPECT_EQ(QFileInfo(name).size(), 0);
  }
}

TEST(TimeStampName, AFolderThatCannotHoldFilesGivesNoNameAndAReason) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QString error;
  EXPECT_TRUE(ReserveTimeStampedFileName(tmp.filePath("missing"), Fixed(), ".bmp", &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}
