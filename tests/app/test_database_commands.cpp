// Backup and restore of the two databases in the running program, driven by
// test scripts: the copy is whole, the live file is never its own target, and
// a restore puts the backup back while a foreign or damaged file leaves the
// live database byte for byte as it was.
#include "tests/ProgramRun.h"
#include "tools/demo_customers/DemoCustomers.h"
#include "tools/demo_hairlib/DemoHair.h"
#include "tests/app/ImportFixture.h"

#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "store/Stream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <functional>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Runs the program on scripts and judges it by the messages it shows and the bytes it leaves on
// disk. The fixture puts a customer database and an empty hair library in a temporary folder; a
// test then prepares a backup, restore or import file, and Messages performs one program run and
// returns its message texts. Runs share that folder, so a later run sees what an earlier one
// stored. Hash, which gives an empty array for a file it cannot open, is compared before and after
// a refused command. Helpers further down rewrite stored pictures to make sources that open but
// hold bad ones.
QByteArray Hash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs the statements on file; false when SQLite refused them.
bool ExecSql(const QString& file, const char* sql) {
  sqlite3* db = nullptr;
  // The && keeps sqlite3_exec from running on a handle that did not open. With several statements
  // in sql, execution stops at the first that fails, and those before it may already have taken
  // effect.
  bool ok = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  // sqlite3_open usually hands out a handle even when it fails, so the close runs on both paths;
  // closing a null handle does nothing.
  sqlite3_close(db);
  return ok;
}

class DatabaseCommands : public ::testing::Test {
protected:
  // Runs before each test on that test's own folder. A failed ASSERT here makes GoogleTest skip
  // the test body, so no test starts on half-built databases.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("HairLib")));
    std::string error;
    // The fill returns the number of customers it stored, which later counts are measured against.
    ASSERT_EQ(pel::demo::FillDemoCustomers(live.toStdString(), &error), pel::demo::DemoCustomerCount()) << error;
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(dir.filePath(QStringLiteral("HairLib/internal.mdb")).toStdString()));
  }
  // The message texts the run showed, without the start-up's missing portrait.
  QStringList Messages(const QString& script) {
    const programtest::ProgramRun run = programtest::runProgram(dir, script);
    // Not fatal, so after a bad exit code the messages are still returned and the caller's own
    // checks add to the report.
    EXPECT_EQ(run.exitCode, 0);
    QStringList out;
    // A message line has four fields parted by tabs: prompt, message, title, text. Taking
    // everything from field 3 on turns "prompt, message, Pelmont, Backup successfully" into
    // "Backup successfully" and keeps a tab inside the text.
    for (const QString& line : run.trace)
      if (line.startsWith(QLatin1String("prompt\tmessage\t")) && !line.endsWith(QLatin1String("Cannot open the file")))
        out << line.section(QLatin1Char('\t'), 3);
    return out;
  }
  // Counts through a fresh program run, so the number comes from what is stored on disk. The
  // pattern wants "customer" at the line start with a tab behind it, which keeps out a line that
  // merely begins with "customers".
  int CustomerCount() {
    const programtest::ProgramRun run = programtest::runProgram(dir, QStringLiteral("customers\nquit\n"));
    return static_cast<int>(run.trace.filter(QRegularExpression(QStringLiteral("^customer\\t"))).size());
  }

  // Must stay declared before live: members are built in declaration order, and live's initializer
  // already calls dir.filePath.
  QTemporaryDir dir;
  const QString live = dir.filePath(QStringLiteral("HairLib/Customer.mdb"));
};

TEST_F(DatabaseCommands, BackupAndRestoreBringTheCustomersBack) {
  const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
  // The answer stands ahead of the command that will ask for it. Comparing with a list of one also
  // shows that a backup puts no question first, unlike a restore.
  EXPECT_EQ(Messages(QStringLiteral("answer %1\ncmd 33071\nquit\n").arg(backup)),
            QStringList{QStringLiteral("Backup successfully")});
  std::string error;
  // Checks the copy without the program's help: the success message alone would not prove that the
  // file is a customer database.
  ASSERT_TRUE(pel::CheckDatabase(backup.toStdString(), pel::DbKind::Customers, &error)) << error;
  // A new customer, then the restore: the twelve customers of the backup again.
  Messages(QStringLiteral("customerform name=Extra\ncmd 33080\nquit\n"));
  // Fatal, because without the extra customer in the live file the restore below would have
  // nothing to undo.
  ASSERT_EQ(CustomerCount(), pel::demo::DemoCustomerCount() + 1);
  // The answers are used in order: yes to the warning, then the path of the backup. The whole list
  // is compared, so the warning has to come before the success message.
  EXPECT_EQ(Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33072\nquit\n").arg(backup)),
            (QStringList{QString::fromLatin1(
                             "Current database will be replaced if you restore the database.It's strongly "
                             "recommended that backup the database firstly.Do you really want to restore the "
                             "database?"),
                         QStringLiteral("Restore successfully")}));
  // The count falls back by one, so the restore replaced the database and did not merge the backup
  // into it.
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, NeitherLiveDatabaseIsEverABackup) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  // A second name for the live customer file: comparing path strings would not recognise it as the
  // same file.
  ASSERT_TRUE(QFile::link(live, dir.filePath(QStringLiteral("customers-link.mdb"))));
  const QByteArray before = Hash(live), libraryBefore = Hash(library);
  // Each backup command onto its own file, onto the other live file, its journal, and a link to one.
  const std::pair<int, QString> cases[] = {{33071, live},
                                           {33048, library},
                                           {33048, live},
                                           {33071, library},
                                           {33048, live + QStringLiteral("-journal")},
                                           {33048, dir.filePath(QStringLiteral("customers-link.mdb"))}};
  for (const auto& [command, target] : cases) {
    SCOPED_TRACE(target.toStdString());
    const QStringList messages = Messages(QStringLiteral("answer %1\ncmd %2\nquit\n").arg(target).arg(command));
    // Fatal, since messages[0] is read next and an empty list has no such element.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QLatin1String("Backup failed: "))) << messages[0].toStdString();
    // Both files are compared in each round, because half of the cases aim a command at the other
    // database or at something beside it.
    EXPECT_EQ(Hash(live), before);
    EXPECT_EQ(Hash(library), libraryBefore);
  }
  // SQLite takes a file of this name for the rollback journal of the live database, so a refused
  // backup must not leave one behind.
  EXPECT_FALSE(QFile::exists(live + QStringLiteral("-journal")));
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, AForeignOrDamagedFileLeavesTheLiveDatabaseAsItWas) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  const QString text = dir.filePath(QStringLiteral("notes.mdb"));
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("not a database at all\n");
  // Closing writes out the buffered text, so the program finds the complete file.
  t.close();
  const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
  {
    // The block ends before the first run so that both files are closed and the buffer of half is
    // on disk.
    QFile full(live);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    QFile half(cut);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    // The first half keeps the SQLite header, so the copy begins like a real database and breaks
    // off later. A file of 40960 bytes, for example, would be cut to 20480.
    half.write(full.read(full.size() / 2));
  }
  const QByteArray before = Hash(live);
  // The hair library is another kind of database; a text file and a cut copy are no databases.
  for (const QString& source : {library, text, cut}) {
    SCOPED_TRACE(source.toStdString());
    // Message 0 is the warning and message 1 the outcome. value(1) gives an empty string when
    // there is no second message, so the check below fails instead of reading past the list.
    const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33072\nquit\n").arg(source));
    EXPECT_TRUE(messages.value(1).startsWith(QLatin1String("Restore failed: "))) << messages.value(1).toStdString();
    EXPECT_EQ(Hash(live), before);
  }
  // No answers nothing and changes nothing.
  EXPECT_EQ(Messages(QStringLiteral("answer no\ncmd 33072\nquit\n")).size(), 1);
  EXPECT_EQ(Hash(live), before);
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, ARestoreRefusesAFileWithATriggerAndEditingKeepsEveryCustomer) {
  const QString backup = dir.filePath(QStringLiteral("trap.mdb"));
  // Starts from a proper copy of the live database, which leaves the trigger added next as the
  // only difference.
  ASSERT_TRUE(pel::BackupDatabase(live.toStdString(), backup.toStdString()));
  // With this trigger, updating one customer deletes the rows of all the others, so a restored
  // database would look right until its first edit.
  ASSERT_TRUE(ExecSql(backup, "CREATE TRIGGER wipe AFTER UPDATE ON [CustomerInfor] BEGIN "
                              "DELETE FROM [CustomerInfor] WHERE [NameID]<>NEW.[NameID]; END"));
  const QByteArray before = Hash(live);
  const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33072\nquit\n").arg(backup));
  EXPECT_TRUE(messages.value(1).startsWith(QLatin1String("Restore failed: "))) << messages.value(1).toStdString();
  // The text has to name the trigger, which shows that the refusal came from it and not from some
  // other trouble with the file.
  EXPECT_TRUE(messages.value(1).contains(QLatin1String("trigger [wipe]"))) << messages.value(1).toStdString();
  EXPECT_EQ(Hash(live), before);
  // Editing a customer afterwards changes that customer only.
  Messages(QStringLiteral("customerform name=Edited\ncustomeredit 1\nquit\n"));
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, TheHairLibraryIsBackedUpAndRestoredToo) {
  const QString backup = dir.filePath(QStringLiteral("hair.mdb"));
  EXPECT_EQ(Messages(QStringLiteral("answer %1\ncmd 33048\nquit\n").arg(backup)),
            QStringList{QStringLiteral("Backup successfully")});
  // Checks for the hair library kind: 33048 and 33049 work on this database as 33071 and 33072 do
  // on the customers.
  ASSERT_TRUE(pel::CheckDatabase(backup.toStdString(), pel::DbKind::HairLibrary));
  // hairlist follows in the same run, so the program has to go on working with the library it has
  // just swapped in; Messages checks the exit code.
  EXPECT_EQ(Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33049\nhairlist\nquit\n").arg(backup)).value(1),
            QStringLiteral("Restore successfully"));
  // The reverse mix-up of the two kinds: a sound customer database offered as a hair library.
  const QStringList refused = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33049\nquit\n").arg(live));
  EXPECT_TRUE(refused.value(1).startsWith(QLatin1String("Restore failed: "))) << refused.value(1).toStdString();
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
  // The movie file holds valid JPEG bytes under a video name, so a loader going by content would
  // accept it; the name has to decide.
  ASSERT_TRUE(QFile::copy(sidePath, moviePath));
  // The three answers serve the front, side and back pictures in that order. The second half of
  // the script opens the form again and cancels it, to show that this stores nothing.
  const programtest::ProgramRun run = programtest::runProgram(
      dir, QStringLiteral("hairfilter gender Female\nhairfilter length Long\n"
                          "answer %1\nanswer %2\nanswer %3\nhairform front,side,back\ncmd 33036\nhairlist\n"
                          "hairform cancel\ncmd 33036\nhairlist\nquit\n")
               .arg(frontPath, sidePath, moviePath));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.trace.contains(QStringLiteral("prompt\tmessage\tPelmont\tImport successfully")));
  const QStringList lists = run.trace.filter(QRegularExpression(QStringLiteral("^hairlist\\t")));
  // The first line is the count after the import, the second the count after the cancelled form; a
  // 2 would mean that cancelling stored a hairstyle.
  EXPECT_EQ(lists, (QStringList{QStringLiteral("hairlist\t1"), QStringLiteral("hairlist\t1")}));
  // The hairstyle has its side picture; the video name loaded no back picture.
  CLibraryDb db;
  // Attach takes the path without its .mdb ending, unlike CreateEmptyLibraryDb, which gets the
  // full file name.
  const QString library = dir.filePath(QStringLiteral("HairLib/internal"));
  ASSERT_TRUE(db.Attach(library.toStdString()));
  const auto snapshot = db.GetSnapshot();
  ASSERT_EQ(snapshot->size(), 1u);
  const auto& set = snapshot->begin()->second;
  // The script never enters a gender in the form; this value comes from the filter set to Female.
  EXPECT_EQ(set->GetRecord(0).Info.HairGender, 1);
  // 4 is the number of the PNG row in the table of picture file types, and the front picture is
  // the one PNG here.
  EXPECT_EQ(set->GetRecord(0).Info.ImageType, 4);
  EXPECT_TRUE(set->GetStreamLeft() && set->GetStreamLeft()->GetLength() > 0);
  // No stream and a stream of length 0 both count as no picture; the null test comes first so that
  // GetLength is not called on a null pointer.
  EXPECT_TRUE(!set->GetStreamBack() || set->GetStreamBack()->GetLength() == 0);
}

}  // namespace

namespace {

// Takes the path without .mdb. A library that cannot be attached gives -1, which keeps it apart
// from an empty one, which gives 0.
int HairstyleCount(const QString& base) {
  CLibraryDb db;
  if (!db.AttachReadOnly(base.toStdString())) return -1;
  return static_cast<int>(db.GetSnapshot()->size());
}

TEST_F(DatabaseCommands, ImportingTheLibraryIntoItselfDoublesIt) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  // The fixture has already made an empty library here; it is removed so that the filled one can
  // take its place.
  ASSERT_TRUE(QFile::remove(library));
  std::string error;
  const int n = pel::demo::FillDemoHairLibrary(library.toStdString(), &error);
  ASSERT_GT(n, 0) << error;
  const QStringList messages =
      Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(library));
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], QStringLiteral("Do you really want to import new hair library?"));
  EXPECT_EQ(messages[1], QStringLiteral("Import successfully,import%1Hairs").arg(n));
  // Source and target are one file, so the import must not pick up the hairstyles it is adding
  // itself: 8 have to become 16, not more.
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), 2 * n);
  std::string check;
  EXPECT_TRUE(pel::CheckDatabase(library.toStdString(), pel::DbKind::HairLibrary, &check)) << check;
}

TEST_F(DatabaseCommands, ImportOfAnEmptyForeignOrAccessFileSaysWhy) {
  const QString empty = dir.filePath(QStringLiteral("empty.mdb"));
  // A valid library without hairstyles: it passes as a database, so the message must speak of
  // missing pictures and not of a bad file.
  ASSERT_TRUE(pel::CreateEmptyLibraryDb(empty.toStdString()));
  const QString access = dir.filePath(QStringLiteral("old.mdb"));
  QFile a(access);
  ASSERT_TRUE(a.open(QIODevice::WriteOnly));
  // The length 20 is given because the text contains NUL bytes: 4 in front, 15 letters and spaces,
  // 1 at the end. Without it the array would stop at the first NUL and be empty. With the 2000
  // zeros the file has 2020 bytes.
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

TEST_F(DatabaseCommands, ADamagedLibraryIsNotImported) {
  const QString source = dir.filePath(QStringLiteral("damaged.mdb"));
  std::string error;
  ASSERT_GT(pel::demo::FillDemoHairLibrary(source.toStdString(), &error), 0) << error;
  {
    // Picture pages damaged, the header and the first page kept: the file still opens.
    QFile f(source);
    // ReadWrite keeps the content, whereas WriteOnly alone would empty the file before it could be
    // read.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Touches bytes 8192, 8289, 8386 and so on, about 42 in every 4096. XOR with a value other
    // than zero changes each byte it meets, so no step is without effect.
    for (qsizetype i = 8192; i < bytes.size(); i += 97) bytes[i] = char(bytes[i] ^ 0x5A);
    // readAll leaves the position at the end; without going back, the changed bytes would be
    // appended behind the intact ones.
    f.seek(0);
    f.write(bytes);
  }
  const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(source));
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].contains(QLatin1String("cannot be imported"))) << messages[1].toStdString();
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), 0);
}

TEST_F(DatabaseCommands, ALibraryWhoseNamesAreAnEndlessViewIsRefusedAsARestoreRefusesIt) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  ASSERT_TRUE(QFile::remove(library));
  std::string error;
  const int n = pel::demo::FillDemoHairLibrary(library.toStdString(), &error);
  ASSERT_GT(n, 0) << error;
  const QString source = dir.filePath(QStringLiteral("endless.mdb"));
  ASSERT_TRUE(pel::BackupDatabase(library.toStdString(), source.toStdString(), &error)) << error;
  // The view takes the place of the table under the same name. Its rows count 1, 2, 3 without end,
  // and sorting them in descending order needs the last one first, so a query reading even a
  // single row would not return. The file therefore has to be refused before its rows are read.
  ASSERT_TRUE(ExecSql(source, "DROP TABLE [Name]; CREATE VIEW [Name] AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                              "SELECT x+1 FROM c) SELECT x AS [NameID], 3 AS [Name], 1 AS [SymbolID], '' AS "
                              "[Description], 0 AS [HairGender], 0 AS [HairType], 0 AS [HairLength], 0 AS "
                              "[Direction], '' AS [OtherText1], '' AS [OtherText2], '' AS [OtherText3], 0 AS "
                              "[HairSize], 0 AS [HairUse], '' AS [ProcessFile] FROM c ORDER BY x DESC"));
  const QByteArray before = Hash(library);
  const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(source));
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].contains(QLatin1String("cannot be imported"))) << messages[1].toStdString();
  // The object was created as [Name], but the message gives it in lower case, and contains is case
  // sensitive.
  EXPECT_TRUE(messages[1].contains(QLatin1String("view [name]"))) << messages[1].toStdString();
  EXPECT_EQ(Hash(library), before);
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), n);
}

TEST_F(DatabaseCommands, AfterCloseOnTheImportWindowTheProgramGoesOnUntilTheImportEnds) {
  const QString source = dir.filePath(QStringLiteral("big.mdb"));
  // 400 hairstyles with large pictures keep the import busy long enough for the main window to be
  // painted before it ends.
  ASSERT_TRUE(importtest::WriteLibrary(source.toStdString(), 400, {100000, 2000, 1000, 1000}));
  const programtest::ProgramRun run = programtest::runProgram(
      dir, QStringLiteral("progressclose\nanswer yes\nanswer %1\ncmd 33032\nquit\n").arg(source));
  EXPECT_EQ(run.exitCode, 0);
  // Positions in the trace stand for the order of events. indexOf gives the first match, or -1
  // when there is none, hence the checks against 0 before positions are compared.
  const qsizetype closed = run.trace.indexOf(QStringLiteral("progress\tclosed"));
  const qsizetype painted = run.trace.indexOf(QStringLiteral("progress\tpainted"));
  const qsizetype done = run.trace.indexOf(QStringLiteral("prompt\tmessage\tPelmont\tImport successfully,import400Hairs"));
  ASSERT_GE(done, 0) << run.trace.join(QLatin1Char('\n')).toStdString();
  // The main window was painted after Close, while the import ran on, and the
  // progress window came back at the next position.
  ASSERT_GE(closed, 0);
  EXPECT_GT(painted, closed);
  EXPECT_LT(painted, done);
  const qsizetype shown = run.trace.indexOf(QStringLiteral("progress\tshown"));
  // Because the first "shown" line is the one found, this also demands that none was written
  // before the close.
  EXPECT_GT(shown, closed);
  EXPECT_LT(shown, done);
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), 400);
}

}  // namespace

namespace {

// Rewrites column of the first count rows of table (in id order) through
// change, which gets the picture file's bytes (the main picture without its
// declaration, untransformed) and returns the bytes to store.
void DamagePictures(const QString& file, const char* table, const char* column, int count,
                    const std::function<std::vector<unsigned char>(std::vector<unsigned char>)>& change) {
  // Symbol.Data is the one column handled as transformed and led by a declaration; the other
  // picture columns, CustomerSymbol.Data among them, are changed just as they are stored.
  const bool main = std::string(table) == "Symbol" && std::string(column) == "Data";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
  // Table and column names cannot be bound as SQL parameters, so they are put into the text; the
  // callers pass fixed names.
  const std::string select = std::string("SELECT [SymbolID], [") + column + "] FROM [" + table +
                             "] ORDER BY [SymbolID] LIMIT " + std::to_string(count);
  const std::string update = std::string("UPDATE [") + table + "] SET [" + column + "]=? WHERE [SymbolID]=?";
  // All rows are collected before the first UPDATE, so the table is not changed while the SELECT
  // is still walking through it.
  std::vector<std::pair<int, std::vector<unsigned char>>> rows;
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr), SQLITE_OK);
  while (sqlite3_step(s) == SQLITE_ROW) {
    // The pointer belongs to SQLite and holds until the next step, so the bytes are copied into
    // the vector at once.
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 1));
    rows.emplace_back(sqlite3_column_int(s, 0), std::vector<unsigned char>(p, p + sqlite3_column_bytes(s, 1)));
  }
  sqlite3_finalize(s);
  // A table with fewer rows than asked for fails here; otherwise a test would expect more damaged
  // pictures than there are.
  ASSERT_EQ(int(rows.size()), count);
  ASSERT_EQ(sqlite3_prepare_v2(db, update.c_str(), -1, &s, nullptr), SQLITE_OK);
  for (auto& [id, bytes] : rows) {
    // Undoes the transform in place over the whole column, declaration included; the same call
    // further down applies it again.
    if (main) pel::TransformDataColumn(bytes.data(), bytes.size(), 0);
    const std::size_t skip = main ? pel::kXmlDeclarationSize : 0;
    std::vector<unsigned char> picture = change(std::vector<unsigned char>(bytes.begin() + long(skip), bytes.end()));
    // The declaration goes back in front before the transform is repeated, so the column again
    // starts with what it started with and the picture keeps its offset.
    picture.insert(picture.begin(), bytes.begin(), bytes.begin() + long(skip));
    if (main) pel::TransformDataColumn(picture.data(), picture.size(), 0);
    sqlite3_bind_blob(s, 1, picture.data(), int(picture.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, id);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    // A statement that has been stepped must be reset before new values can be bound for the next
    // row.
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Inverts each byte, so 0x89 becomes 0x76: the length stays, while any signature at the start of
// the picture is lost.
std::vector<unsigned char> Flip(std::vector<unsigned char> bytes) {
  for (auto& b : bytes) b = static_cast<unsigned char>(~b);
  return bytes;
}

// Bytes of the same length that are no picture.
std::vector<unsigned char> NoPicture(std::vector<unsigned char> bytes) {
  return importtest::Noise(static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
}

TEST_F(DatabaseCommands, ALibraryWithPicturesThatCannotBeReadIsNotRestored) {
  const QString library = dir.filePath(QStringLiteral("HairLib/internal.mdb"));
  struct Case {
    const char* label;
    const char* column;
    int count;
    std::vector<unsigned char> (*change)(std::vector<unsigned char>);
  };
  // Of the 8 demo hairstyles the cases damage some, all, and a single one; the last also needs the
  // singular form of the message.
  const Case cases[] = {
      {"main pictures flipped", "Data", 6, Flip},
      {"main pictures that are no pictures", "Data", 8, NoPicture},
      {"side pictures flipped", "DataLeft", 2, Flip},
      {"back pictures that are no pictures", "DataBack", 1, NoPicture},
  };
  const QByteArray before = Hash(library);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The distance from the start of the array is the index of the case, so the files run from
    // damaged-0.mdb to damaged-3.mdb. This works because c is a reference into cases and not a
    // copy.
    const QString source = dir.filePath(QStringLiteral("damaged-%1.mdb").arg(&c - cases));
    std::string error;
    ASSERT_EQ(pel::demo::FillDemoHairLibrary(source.toStdString(), &error), 8) << error;
    DamagePictures(source, "Symbol", c.column, c.count, c.change);
    const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33049\nquit\n").arg(source));
    // The number must match exactly: two flipped side pictures read "2 of the 8 hairstyles in ...
    // hold", one back picture reads "1 of the 8 hairstyles in ... holds".
    EXPECT_EQ(messages.value(1), QStringLiteral("Restore failed: %1 of the 8 hairstyles in %2 %3 a picture that "
                                                "cannot be read (a damaged picture, or bytes that are no picture).")
                                     .arg(c.count)
                                     .arg(source, c.count == 1 ? QStringLiteral("holds") : QStringLiteral("hold")));
    EXPECT_EQ(Hash(library), before);
  }
}

TEST_F(DatabaseCommands, ACustomerDatabaseWithAPictureThatCannotBeReadIsNotRestored) {
  const QString source = dir.filePath(QStringLiteral("customers-damaged.mdb"));
  ASSERT_TRUE(pel::BackupDatabase(live.toStdString(), source.toStdString()));
  DamagePictures(source, "CustomerSymbol", "Data", 1, Flip);
  const QByteArray before = Hash(live);
  const QStringList messages = Messages(QStringLiteral("answer yes\nanswer %1\ncmd 33072\nquit\n").arg(source));
  const QString refused = messages.value(1);
  // Start and end are checked separately, which leaves the total number of customer pictures
  // between them open.
  EXPECT_TRUE(refused.startsWith(QLatin1String("Restore failed: 1 of the "))) << refused.toStdString();
  EXPECT_TRUE(refused.endsWith(QStringLiteral(" customer pictures in %1 cannot be read (a damaged picture, or bytes "
                                              "that are no picture).")
                                   .arg(source)))
      << refused.toStdString();
  EXPECT_EQ(Hash(live), before);
  EXPECT_EQ(CustomerCount(), pel::demo::DemoCustomerCount());
}

TEST_F(DatabaseCommands, AnImportLeavesOutTheHairstylesWhosePicturesCannotBeReadAndNamesThem) {
  const QString source = dir.filePath(QStringLiteral("partly-damaged.mdb"));
  std::string error;
  ASSERT_EQ(pel::demo::FillDemoHairLibrary(source.toStdString(), &error), 8) << error;
  // Hairstyle 1's main picture flipped; hairstyles 1 to 3's thumbnails no pictures.
  DamagePictures(source, "Symbol", "Data", 1, Flip);
  // Hairstyle 1 now has two bad pictures but must be counted and named once: 3 are left out and 8
  // - 3 = 5 imported.
  DamagePictures(source, "Symbol", "DataSmall", 3, NoPicture);
  std::vector<std::string> names;
  {
    CLibraryDb db;
    // Cuts off ".mdb", since the library is attached by its path without the ending.
    ASSERT_TRUE(db.AttachReadOnly(source.chopped(4).toStdString()));
    for (const auto& [id, set] : *db.GetSnapshot())
      if (id <= 3) names.push_back("no. " + std::to_string(id) + " \"" + set->GetRecord(0).Description + "\"");
  }
  // Fatal, because names[0] to names[2] are read below.
  ASSERT_EQ(names.size(), 3u);
  const programtest::ProgramRun run =
      programtest::runProgram(dir, QStringLiteral("answer yes\nanswer %1\ncmd 33032\nquit\n").arg(source));
  EXPECT_EQ(run.exitCode, 0);
  // The message's two lines are two lines of the trace.
  const QString trace = run.trace.join(QLatin1Char('\n'));
  const QString expected = QString::fromStdString(
      "prompt\tmessage\tPelmont\tImport successfully,import5Hairs\r\n3 hairstyles were left out: a picture of "
      "theirs cannot be read (a damaged picture, or bytes that are no picture): " +
      names[0] + ", " + names[1] + ", " + names[2] + ".");
  EXPECT_TRUE(trace.contains(expected)) << trace.toStdString();
  EXPECT_EQ(HairstyleCount(dir.filePath(QStringLiteral("HairLib/internal"))), 5);
}

}  // namespace
