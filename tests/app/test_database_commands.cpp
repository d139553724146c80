// Backup and restore of the two databases in the running program, driven by
// test scripts: the copy is whole, the live file is never its own target, and
// a restore puts the backup back while a foreign or damaged file leaves the
// live database byte for byte as it was.
#include "tests/ProgramRun.h"
#include "tools/demo_customers/DemoCustomers.h"
#include "tools/demo_hairlib/DemoHair.h"

#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "store/Stream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray Hash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class DatabaseCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("HairLib")));
    std::string error;
    ASSERT_EQ(pel::demo::FillDemoCustomers(live.toStdString(), &error), pel::demo::DemoCustomerCount()) << error;
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(dir.filePath(QStringLiteral("HairLib/internal.mdb")).toStdString()));
  }
  // The message texts the run showed, without the start-up's missing portrait.
  QStringList Messages(const QString& script) {
    const programtest::ProgramRun run = programtest::runProgram(dir, script);
    EXPECT_EQ(run.exitCode, 0);
    QStringList out;
    for (const QString& line : run.trace)
      if (line.startsWith(QLatin1String("prompt\tmessage\t")) && !line.endsWith(QLatin1String("Cannot open the file")))
        out << line.section(QLatin1Char('\t'), 3);
    return out;
  }
  int CustomerCount() {
    const programtest::ProgramRun run = programtest::runProgram(dir, QStringLiteral("customers\nquit\n"));
    return static_cast<int>(run.trace.filter(QRegularExpression(QStringLiteral("^customer\\t"))).size());
  }

  QTemporaryDir dir;
  const QString live = dir.filePath(QStringLiteral("HairLib/Customer.mdb"));
};

TEST_F(DatabaseCommands, BackupAndRestoreBringTheCustomersBack) {
  const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
  EXPECT_EQ(Messages(QStringLiteral("answer %1\ncmd 33071\nquit\n").arg(backup)),
            QStringList{QStringLiteral("Backup successfully")});
  std::string error;
  ASSERT_TRUE(pel::CheckDatabase(backup.toStdString(), pel::DbKind::Customers, &error)) << error;
  // A new customer, then the restore: the twelve customers of the backup again.
  Messages(QStringLiteral("customerform name=Extra\ncmd 33080\nquit\n"));
  ASSERT_EQ(CustomerCount(), pel::demo::DemoCustomerCount() + 1);
  EXPECT_EQ(Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33072\nquit\n").arg(backup)),
            (QStringList{QString::fromLatin1(
                             "Current database will be replaced if you restore the database.It's strongly "
                             "recommended that backup the database firstly.Do you really want to restore the "
                             "database?"),
                         QStringLiteral("Restore successfully")}));
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, TheLiveFileIsNeverItsOwnBackup) {
  const QByteArray before = Hash(live);
  EXPECT_EQ(Messages(QStringLiteral("answer %1\ncmd 33071\nquit\n").arg(live)),
            QStringList{QStringLiteral("Backup failed")});
  EXPECT_EQ(Hash(live), before);
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, AForeignOrDamagedFileLeavesTheLiveDatabaseAsItWas) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  const QString text = dir.filePath(QStringLiteral("notes.mdb"));
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("not a database at all\n");
  t.close();
  const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
  {
    QFile full(live);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    QFile half(cut);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(full.read(full.size() / 2));
  }
  const QByteArray before = Hash(live);
  // The hair library is another kind of database; a text file and a cut copy are no databases.
  for (const QString& source : {library, text, cut}) {
    SCOPED_TRACE(source.toStdString());
    const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33072\nquit\n").arg(source));
    EXPECT_EQ(messages.value(1), QStringLiteral("Restore failed"));
    EXPECT_EQ(Hash(live), before);
  }
  // No answers nothing and changes nothing.
  EXPECT_EQ(Messages(QStringLiteral("answer no\ncmd 33072\nquit\n")).size(), 1);
  EXPECT_EQ(Hash(live), before);
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, TheHairLibraryIsBackedUpAndRestoredToo) {
  const QString backup = dir.filePath(QStringLiteral("hair.mdb"));
  EXPECT_EQ(Messages(QStringLiteral("answer %1\ncmd 33048\nquit\n").arg(backup)),
            QStringList{QStringLiteral("Backup successfully")});
  ASSERT_TRUE(pel::CheckDatabase(backup.toStdString(), pel::DbKind::HairLibrary));
  EXPECT_EQ(Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33049\nhairlist\nquit\n").arg(backup)).value(1),
            QStringLiteral("Restore successfully"));
  const QStringList refused = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33049\nquit\n").arg(live));
  EXPECT_EQ(refused.value(1), QStringLiteral("Restore failed"));
}

}  // namespace

namespace {

TEST_F(DatabaseCommands, AddHairStoresTheHairstyleUnderTheFilterWithItsSideAndBack) {
  QImage front(60, 80, QImage::Format_RGB32);
  front.fill(QColor(90, 60, 30));
  const QString frontPath = dir.filePath(QStringLiteral("front.PNG"));
  const QString sidePath = dir.filePath(QStringLiteral("side.jpg"));
  const QString moviePath = dir.filePath(QStringLiteral("movie.avi"));
  ASSERT_TRUE(front.save(frontPath, "PNG"));
  ASSERT_TRUE(front.save(sidePath, "JPG"));
  ASSERT_TRUE(QFile::copy(sidePath, moviePath));
  const programtest::ProgramRun run = programtest::runProgram(
      dir, QStringLiteral("hairfilter gender Female\nhairfilter length Long\n"
                          "answer %1\nanswer %2\nanswer %3\nhairform front,side,back\ncmd 33036\nhairlist\n"
                          "hairform cancel\ncmd 33036\nhairlist\nquit\n")
               .arg(frontPath, sidePath, moviePath));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.trace.contains(QStringLiteral("prompt\tmessage\tPelmont\tImport successfully")));
  const QStringList lists = run.trace.filter(QRegularExpression(QStringLiteral("^hairlist\\t")));
  EXPECT_EQ(lists, (QStringList{QStringLiteral("hairlist\t1"), QStringLiteral("hairlist\t1")}));
  // The hairstyle has its side picture; the video name loaded no back picture.
  CLibraryDb db;
  const QString library = dir.filePath(QStringLiteral("HairLib/internal"));
  ASSERT_TRUE(db.Attach(library.toStdString()));
  const auto snapshot = db.GetSnapshot();
  ASSERT_EQ(snapshot->size(), 1u);
  const auto& set = snapshot->begin()->second;
  EXPECT_EQ(set->GetRecord(0).Info.HairGender, 1);
  EXPECT_EQ(set->GetRecord(0).Info.ImageType, 4);
  EXPECT_TRUE(set->GetStreamLeft() && set->GetStreamLeft()->GetLength() > 0);
  EXPECT_TRUE(!set->GetStreamBack() || set->GetStreamBack()->GetLength() == 0);
}

}  // namespace

namespace {

int HairstyleCount(const QString& base) {
  CLibraryDb db;
  if (!db.AttachReadOnly(base.toStdString())) return -1;
  return static_cast<int>(db.GetSnapshot()->size());
}

TEST_F(DatabaseCommands, ImportingTheLibraryIntoItselfDoublesIt) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  ASSERT_TRUE(QFile::remove(library));
  std::string error;
  const int n = pel::demo::FillDemoHairLibrary(library.toStdString(), &error);
  ASSERT_GT(n, 0) << error;
  const QStringList messages =
      Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(library));
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], QStringLiteral("Do you really want to import new hair library?"));
  EXPECT_EQ(messages[1], QStringLiteral("Import successfully,import%1Hairs").arg(n));
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), 2 * n);
  std::string check;
  EXPECT_TRUE(pel::CheckDatabase(library.toStdString(), pel::DbKind::HairLibrary, &check)) << check;
}

TEST_F(DatabaseCommands, ImportOfAnEmptyForeignOrAccessFileSaysWhy) {
  const QString empty = dir.filePath(QStringLiteral("empty.mdb"));
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(empty.toStdString()));
  const QString access = dir.filePath(QStringLiteral("old.mdb"));
  QFile a(access);
  ASSERT_TRUE(a.open(QIODevice::WriteOnly));
  a.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\0'));
  a.close();
  EXPECT_EQ(Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(empty)).value(1),
            QStringLiteral("No hair image is found in the hair library!"));
  const QString accessMessage = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(access)).value(1);
  EXPECT_TRUE(accessMessage.contains(QStringLiteral("Access database"))) << accessMessage.toStdString();
  // No answers nothing.
  EXPECT_EQ(Messages(QStringLiteral("answer no\ncmd 33032\nquit\n")).size(), 1);
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), 0);
}

}  // namespace
