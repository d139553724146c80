// The program's scanner path on the test backend: feeder pages open one
// design window each, titled in order; a failed transfer shows the message
// and opens nothing.
#include "tests/ProgramRun.h"

#include <QDir>
#include <QImage>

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

}  // namespace
