// The program's scanner path on the test backend: feeder pages open one
// design window each, titled in order; a failed transfer shows the message
// and opens nothing.
#include "tests/ProgramRun.h"

#include <QDir>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using ScanProgram = programtest::ProgramFolderTest;

TEST_F(ScanProgram, FeederPagesOpenWindowsAndAJamOpensNone) {
  const programtest::ProgramRun run = programtest::runProgram(
      dir,
      QStringLiteral("scan test:0;source=Automatic Document Feeder;resolution=25\n"
                     "scan test:0;source=Flatbed;read-return-value=SANE_STATUS_JAMMED\n"
                     "dump\nquit\n"),
      {}, {{QStringLiteral("SANE_CONFIG_DIR"), QStringLiteral(SANE_FIXTURE_DIR)}});
  EXPECT_EQ(run.exitCode, 0);
  QStringList windows, scans, messages;
  for (const QString& line : run.trace) {
    if (line.startsWith(QLatin1String("window\tCaptured Image"))) windows << line.section(QLatin1Char('\t'), 1, 1);
    if (line.startsWith(QLatin1String("scan\t"))) scans << line.section(QLatin1Char('\t'), 1);
    if (line.startsWith(QLatin1String("prompt\tmessage"))) messages << line.section(QLatin1Char('\t'), 3);
  }
  QStringList expected;
  for (int i = 1; i <= 10; ++i) expected << QStringLiteral("Captured Image %1").arg(i);
  EXPECT_EQ(windows, expected);
  EXPECT_EQ(scans, (QStringList{QStringLiteral("Success"), QStringLiteral("Document feeder jammed")}));
  EXPECT_TRUE(messages.contains(QStringLiteral("没有找到视频或相机设备")));
}

// Quitting while a slow feeder scans: the scan is stopped and its pages are
// open before the quit asks about unsaved pictures; every page window is asked
// about, and none opens after the questions.
TEST_F(ScanProgram, QuittingDuringAFeederScanAsksAboutEveryPageThatArrived) {
  QString script;
  for (int i = 0; i < 12; ++i) script += QStringLiteral("answer no\n");
  script += QStringLiteral(
      "scanstart test:0;source=Automatic Document Feeder;resolution=25;read-delay=yes;"
      "read-delay-duration=100000;read-limit=yes;read-limit-size=20000\n"
      "quit\n");
  const programtest::ProgramRun run =
      programtest::runProgram(dir, script, {}, {{QStringLiteral("SANE_CONFIG_DIR"), QStringLiteral(SANE_FIXTURE_DIR)}});
  EXPECT_EQ(run.exitCode, 0);
  QStringList opened, asked;
  int scanEnd = -1, firstQuestion = -1, lastOpened = -1;
  for (int i = 0; i < run.trace.size(); ++i) {
    const QString& line = run.trace[i];
    const QString title = line.section(QLatin1Char('\t'), 1, 1);
    if (line.startsWith(QLatin1String("title\t")) && title.startsWith(QLatin1String("Captured Image"))) {
      if (!opened.contains(title)) opened << title;
      lastOpened = i;
    }
    if (line.startsWith(QLatin1String("scan\t"))) scanEnd = i;
    if (line.startsWith(QLatin1String("prompt\tmessage\t")) && line.section(QLatin1Char('\t'), 3).startsWith(QLatin1String("Save changes to"))) {
      asked << line.section(QLatin1Char('\t'), 3).mid(16).chopped(1);
      if (firstQuestion < 0) firstQuestion = i;
    }
  }
  ASSERT_FALSE(opened.isEmpty()) << "the first page had its window before the quit";
  EXPECT_EQ(asked, opened);
  ASSERT_GE(scanEnd, 0);
  EXPECT_LT(scanEnd, firstQuestion) << "the scan ended before the questions";
  EXPECT_LT(lastOpened, firstQuestion) << "no page opened after the questions";
}

// Select Source and Capture under a script: the source is picked by the
// script's answer, and the Capture dialog counts as closed (the program goes on).
TEST_F(ScanProgram, ScriptPicksTheSourceAndCaptureDoesNotWait) {
  const programtest::ProgramRun run = programtest::runProgram(
      dir, QStringLiteral("answer test:0\ncmd 32824\ncmd 32825\ndump\nquit\n"), {},
      {{QStringLiteral("SANE_CONFIG_DIR"), QStringLiteral(SANE_FIXTURE_DIR)}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.trace.contains(QStringLiteral("prompt\tchoice\tSelect Source\ttest:0")));
  EXPECT_TRUE(run.trace.contains(QStringLiteral("prompt\tdialog\tCapture\ttest:0")));
  QSettings settings(dir.filePath(QStringLiteral("settings/Pelmont200607/Velmora.conf")), QSettings::IniFormat);
  EXPECT_EQ(settings.value(QStringLiteral("Twain/DefaultSource")).toString(), QStringLiteral("test:0"));
}

}  // namespace
