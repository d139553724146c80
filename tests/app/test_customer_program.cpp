// The customer page in the running program, driven by test scripts: adding a
// customer, each find mode, a composition kept in a customer's history across
// a restart, deleting the selected customer after a new search, editing.
#include "tools/demo_customers/DemoCustomers.h"
#include "tests/ProgramRun.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class CustomerProgram : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("HairLib")));
    std::string error;
    ASSERT_EQ(pel::demo::FillDemoCustomers(dir.filePath(QStringLiteral("HairLib/Customer.mdb")).toStdString(), &error),
              pel::demo::DemoCustomerCount())
        << error;
    QImage portrait(120, 160, QImage::Format_RGB32);
    portrait.fill(QColor(180, 140, 120));
    ASSERT_TRUE(portrait.save(dir.filePath(QStringLiteral("portrait.jpg"))));
    CxImage gif;
    ASSERT_TRUE(FromQImage(gif, portrait.convertToFormat(QImage::Format_Indexed8)));
    ASSERT_TRUE(gif.Save(dir.filePath(QStringLiteral("portrait.gif")).toStdString(), CXIMAGE_TYPE_GIF));
  }

  // Runs the program on script; the trace lines that are not start-up noise.
  QStringList Run(const QString& script) {
    const programtest::ProgramRun run = programtest::runProgram(dir, script);
    EXPECT_EQ(run.exitCode, 0);
    QStringList lines;
    for (const QString& line : run.trace)
      if (!line.startsWith(QLatin1String("status\t")) && !line.startsWith(QLatin1String("title\t"))) lines << line;
    return lines;
  }
  static QStringList Only(const QStringList& lines, const QString& kind) {
    QStringList out;
    for (const QString& line : lines)
      if (line.startsWith(kind + QLatin1Char('\t'))) out << line;
    return out;
  }
  // The "customer" lines' NameIDs.
  static QStringList Ids(const QStringList& lines) {
    QStringList ids;
    for (const QString& line : Only(lines, QStringLiteral("customer"))) ids << line.section(QLatin1Char('\t'), 2, 2);
    return ids;
  }

  QTemporaryDir dir;
};

TEST_F(CustomerProgram, AddedCustomerIsFoundByEveryFindMode) {
  const QStringList lines = Run(QStringLiteral(
      "customerform name=Zora Quill;shortcut=ZQ;msn=zora.q;month=6;day=15;gender=1\n"
      "cmd 33080\n"
      "customerfind Name zora\ncustomers\n"
      "customerfind MSN ZORA.Q\ncustomers\n"
      "customerfind ShortCut zq\ncustomers\n"
      "quit\n"));
  EXPECT_TRUE(lines.contains(QStringLiteral("dialog\tAdd customer")));
  const QString zora = QStringLiteral("\t13\tZora Quill\tZQ\tzora.q\t0000-06-15 00:00:00");
  // A customer without a messenger account matches every MSN search (Dario, 4).
  EXPECT_EQ(Only(lines, QStringLiteral("customer")),
            (QStringList{QStringLiteral("customer\t1") + zora, QStringLiteral("customer\t1\t4\tDario Ferrante\tDF\t\t"),
                         QStringLiteral("customer\t2") + zora, QStringLiteral("customer\t1") + zora}));
  EXPECT_EQ(Only(lines, QStringLiteral("customerselected")).value(0), "customerselected\t13");
}

TEST_F(CustomerProgram, TheCompositionStaysInTheHistoryAfterARestart) {
  const QString open = QStringLiteral("open ") + dir.filePath(QStringLiteral("portrait.jpg")) + QLatin1Char('\n');
  Run(open + QStringLiteral("customerclick 4\ncmd 33079\ncmd 33074\nquit\n"));
  // Dario (4) had one picture and no history.
  const QStringList after = Run(QStringLiteral("customerclick 4\ncustomers\ncustomerkind 1\ncustomers\nquit\n"));
  EXPECT_EQ(Only(after, QStringLiteral("customerpictures")),
            (QStringList{QStringLiteral("customerpictures\t0\t2"), QStringLiteral("customerpictures\t1\t1")}));
}

TEST_F(CustomerProgram, AddToHistoryShowsTheHistoryWithTheNewPictureSelected) {
  const QString open = QStringLiteral("open ") + dir.filePath(QStringLiteral("portrait.jpg")) + QLatin1Char('\n');
  // Ada (1) has two pictures and two history pictures; her pictures show.
  const QStringList lines = Run(open + QStringLiteral("customerclick 1\ncustomers\ncmd 33079\ncustomers\nquit\n"));
  EXPECT_EQ(Only(lines, QStringLiteral("customerpictures")),
            (QStringList{QStringLiteral("customerpictures\t0\t2"), QStringLiteral("customerpictures\t1\t3")}));
  EXPECT_EQ(Only(lines, QStringLiteral("customercurrentpicture")),
            (QStringList{QStringLiteral("customercurrentpicture\t-1"), QStringLiteral("customercurrentpicture\t2")}));
}

// Keys move the grid's highlight, and the customer under it is the selected
// one: "Add to History" files the photo under that customer, not the one
// clicked before.
TEST_F(CustomerProgram, TheCustomerReachedWithTheKeysIsTheOneAddToHistoryFilesUnder) {
  const QString open = QStringLiteral("open ") + dir.filePath(QStringLiteral("portrait.jpg")) + QLatin1Char('\n');
  // Ada (1): two pictures, two history pictures; Bruno (2): one and one.
  const QStringList lines = Run(open + QStringLiteral("customerclick 1\nkey Down\ncustomers\ncmd 33079\ncustomers\n"
                                                      "customerclick 1\ncustomerkind 1\ncustomers\nquit\n"));
  EXPECT_EQ(Only(lines, QStringLiteral("customerselected")),
            (QStringList{QStringLiteral("customerselected\t2"), QStringLiteral("customerselected\t2"),
                         QStringLiteral("customerselected\t1")}));
  EXPECT_EQ(Only(lines, QStringLiteral("customerpictures")),
            (QStringList{QStringLiteral("customerpictures\t0\t1"), QStringLiteral("customerpictures\t1\t2"),
                         QStringLiteral("customerpictures\t1\t2")}));
}

// A key name that is no key is a script error.
TEST_F(CustomerProgram, AWrongKeyNameIsAScriptError) {
  const programtest::ProgramRun run = programtest::runProgram(dir, QStringLiteral("key Down\nkey Nokey\nquit\n"));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(run.trace.contains(QStringLiteral("script\tline 2: not a key: Nokey"))) << run.trace.join('|').toStdString();
}

TEST_F(CustomerProgram, ANewSearchDoesNotChangeWhomDeleteDeletes) {
  const QString open = QStringLiteral("open ") + dir.filePath(QStringLiteral("portrait.jpg")) + QLatin1Char('\n');
  // Bruno (2) is selected in row 2; "i" lists Dario, Elena, Farid, Hiro, Ines,
  // Kira: Elena now stands in row 2 and Bruno is not listed.
  const QStringList lines = Run(open + QStringLiteral("customerclick 2\n"
                                                      "customerfind Name i\n"
                                                      "answer yes\ncmd 33082\n"
                                                      "customerfind Name u\ncustomerclick 1\n"
                                                      "customerfind Name r\n"
                                                      "answer yes\ncmd 33082\n"
                                                      "customerfind Name\ncustomers\nquit\n"));
  // The first delete finds nobody selected; the second deletes Bruno, whom "u"
  // listed first and "r" listed among others.
  EXPECT_TRUE(lines.contains(QStringLiteral("prompt\tmessage\tPelmont\tNo customer has been selected")));
  const QStringList ids = Ids(lines);
  EXPECT_EQ(ids.size(), 11);
  EXPECT_FALSE(ids.contains(QStringLiteral("2")));
  EXPECT_TRUE(ids.contains(QStringLiteral("5")));
}

TEST_F(CustomerProgram, PicturesNeedACustomerAndAGifIsNoCustomerPicture) {
  const QStringList lines = Run(QStringLiteral("open ") + dir.filePath(QStringLiteral("portrait.gif")) +
                                QStringLiteral("\ncmd 33074\ncmd 33079\n"
                                               "customerclick 4\ncmd 33074\ncustomers\n"
                                               "cmd 33079\ncustomerkind 1\ncustomers\nquit\n"));
  QStringList prompts = Only(lines, QStringLiteral("prompt"));
  prompts.removeAll(QStringLiteral("prompt\tmessage\tPelmont\tCannot open the file"));  // no demonstration portrait
  EXPECT_EQ(prompts,
            (QStringList{QStringLiteral("prompt\tmessage\tPelmont\tPlease select a customer first"),
                         QStringLiteral("prompt\tmessage\tPelmont\tPlease select a customer first"),
                         QString::fromUtf8("prompt\tmessage\tPelmont\t不支持gif格式的文件")}));
  // The design of a GIF portrait is kept in the history as the rendered composition.
  EXPECT_EQ(Only(lines, QStringLiteral("customerpictures")),
            (QStringList{QStringLiteral("customerpictures\t0\t1"), QStringLiteral("customerpictures\t1\t1")}));
}

TEST_F(CustomerProgram, EditingKeepsTheBirthday) {
  const QStringList lines = Run(QStringLiteral("customerform tel=555-0000\ncustomeredit 1\ncustomers\nquit\n"));
  EXPECT_TRUE(lines.contains(QString::fromUtf8("dialog\t顾客信息")));
  EXPECT_EQ(Only(lines, QStringLiteral("customer")).value(0),
            QStringLiteral("customer\t1\t1\tAda Demo\tAD\tada.demo\t0000-03-14 00:00:00"));
  const QStringList again = Run(QStringLiteral("customers\nquit\n"));
  EXPECT_EQ(Only(again, QStringLiteral("customer")).value(0),
            QStringLiteral("customer\t1\t1\tAda Demo\tAD\tada.demo\t0000-03-14 00:00:00"));
}

TEST_F(CustomerProgram, ATextLongerThanAFieldHoldsIsRefusedNotCut) {
  const QString file = dir.filePath(QStringLiteral("HairLib/Customer.mdb"));
  // The first customer's name, written by another program, is longer than a field holds.
  const std::string stored(40000, 'N');
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    const std::string sql = "UPDATE [CustomerInfor] SET [Name]='" + stored + "' WHERE [NameID]=1";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const QString tooLong(40001, QLatin1Char('L')), longest(32767, QLatin1Char('F'));
  const QStringList lines = Run(QStringLiteral("customerform name=%1\ncmd 33080\n"
                                               "customerform tel=555-0000\ncustomeredit 1\n"
                                               "customerform name=%2\ncmd 33080\ncustomers\nquit\n")
                                    .arg(tooLong, longest));
  const QStringList messages = Only(lines, QStringLiteral("prompt"));
  EXPECT_TRUE(messages.contains(
      QStringLiteral("prompt\tmessage\tPelmont\tName has 40001 characters; at most 32767 fit. Please shorten it.")))
      << messages.join('|').left(2000).toStdString();
  EXPECT_TRUE(messages.contains(
      QStringLiteral("prompt\tmessage\tPelmont\tName has 40000 characters; at most 32767 fit. Please shorten it.")))
      << messages.join('|').left(2000).toStdString();
  // Neither long name was cut; the longest name that fits is stored whole.
  const QStringList customers = Only(lines, QStringLiteral("customer"));
  EXPECT_EQ(customers.size(), pel::demo::DemoCustomerCount() + 1);
  EXPECT_EQ(customers.value(0).section(QLatin1Char('\t'), 3, 3), QString::fromStdString(stored));
  EXPECT_TRUE(customers.filter(QStringLiteral("LLLL")).isEmpty());
  EXPECT_EQ(customers.filter(longest).size(), 1);
}

}  // namespace
