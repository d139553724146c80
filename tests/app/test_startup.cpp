// Runs the built program with the trace and a script, in a program folder of its own.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

using programtest::ProgramRun;
using programtest::runProgram;

namespace {

// Index of the first line at or after from that equals line, or -1.
int find(const QStringList& lines, const QString& line, int from = 0) {
  // The whole line must match, tabs and trailing fields included, so a longer line that merely
  // begins with the wanted text is passed over.
  for (int i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return -1;
}

using Startup = programtest::ProgramFolderTest;

// Checks order as well as presence: the status texts are compared as one list, so a missing, extra
// or swapped one fails, and the two titles must follow the last status in turn.
TEST_F(Startup, StatusTextsInOrderThenImagePreviewThenTheDemonstrationPortrait) {
  const ProgramRun run = runProgram(dir, QStringLiteral("quit\n"));
  EXPECT_EQ(run.exitCode, 0);
  const char* statuses[] = {"Init COM Library",      "Init OLE",           "Init Application Framework",
                            "Init Hair Library",     "Init customer library", "Load main framework",
                            "init Parameter",        "Show main application"};
  QStringList seen;
  // Other trace lines are skipped; mid(7) drops the six letters of "status" and the tab, leaving
  // the bare text.
  for (const QString& line : run.trace)
    if (line.startsWith(QLatin1String("status\t"))) seen << line.mid(7);
  QStringList want;
  for (const char* s : statuses) want << QString::fromUtf8(s);
  EXPECT_EQ(seen, want);
  const int last = find(run.trace, QStringLiteral("status\tShow main application"));
  // Each search starts at the index found before it, so a title traced earlier than the last
  // status does not count.
  const int preview = find(run.trace, QStringLiteral("title\tImage Preview"), last);
  const int model = find(run.trace, QStringLiteral("title\tModel1.jpg"), preview);
  EXPECT_GT(last, 0);
  EXPECT_GT(preview, last) << run.trace.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(model, preview) << run.trace.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Startup, ScriptDumpsWindowsAndCommandStatesAndSavesTheActivePicture) {
  const QString out = dir.filePath(QStringLiteral("saved.png"));
  // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the first path cannot
  // be taken for the second marker.
  const ProgramRun run = runProgram(dir, QStringLiteral("dump\ncmd 32840\ncmd 57634\nopen %1\nsaveas %2\nquit\n")
                                      .arg(dir.filePath(QStringLiteral("demo/Model1.jpg")), out));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(find(run.trace, QStringLiteral("window\tImage Preview")), 0);
  EXPECT_GE(find(run.trace, QStringLiteral("window\tModel1.jpg\tcurrent")), 0);
  EXPECT_GE(find(run.trace, QStringLiteral("command\t57601\tenabled\tunchecked")), 0);
  EXPECT_GE(find(run.trace, QStringLiteral("command\t57603\tdisabled\tunchecked")), 0);
  // A refused command is only traced: the script goes on and the run still exits with 0, unlike
  // the unknown action in the next test, which gives 3.
  EXPECT_GE(find(run.trace, QStringLiteral("cmd\t57634\trefused")), 0);
  EXPECT_GE(find(run.trace, QStringLiteral("file\t") + out), 0);
  // QImage is null when the file is missing or cannot be decoded, so this proves that a readable
  // picture was written, not just reported.
  EXPECT_FALSE(QImage(out).isNull());
}

TEST_F(Startup, FailuresEndWithANonZeroExitCode) {
  // A command-line picture that cannot be opened ends start-up.
  const ProgramRun missing = runProgram(dir, QStringLiteral("quit\n"), {dir.filePath(QStringLiteral("absent.jpg"))});
  EXPECT_NE(missing.exitCode, 0);
  // The -1 shows that the run ended before the last status was reached.
  EXPECT_EQ(find(missing.trace, QStringLiteral("status\tShow main application")), -1);
  // A wrong script line is reported and fails the run.
  const ProgramRun bad = runProgram(dir, QStringLiteral("frobnicate\nquit\n"));
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_GE(find(bad.trace, QStringLiteral("script\tline 1: unknown action: frobnicate")), 0);
}

}  // namespace
