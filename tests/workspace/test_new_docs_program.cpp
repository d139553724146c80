// The new-picture commands in the running program, driven by a script: new
// design windows with their titles.
#include "tests/ProgramRun.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>

using programtest::ProgramRun;
using programtest::runProgram;

namespace {

int Find(const QStringList& lines, const QString& line) { return int(lines.indexOf(line)); }

using NewDocProgram = programtest::ProgramFolderTest;

}  // namespace

TEST_F(NewDocProgram, SplitCopyAndJpegOpenTitledWindows) {
  // The demonstration portrait opens at start; the counter starts at 1.
  const ProgramRun run = runProgram(dir, QStringLiteral("cmd 32800\n"   // split to RGB: 2
                                                        "cmd 32776\n"   // copy of the current (blue) window: 2, then 3
                                                        "cmd 32887\n"   // split the copy to CMYK: 4
                                                        "cmd 32918\n"   // JPEG round trip of the K window: 5
                                                        "dump\nquit\n"));
  EXPECT_EQ(run.exitCode, 0);
  const QString model = QStringLiteral("Model1.jpg");
  const QString copy = QStringLiteral("Copy 2 of Blue Channel 2 from Model1.jpg");
  for (const QString& title :
       {QStringLiteral("Red Channel 2 from ") + model, QStringLiteral("Green Channel 2 from ") + model,
        QStringLiteral("Blue Channel 2 from ") + model, copy, QStringLiteral("C Channel 4 from ") + copy,
        QStringLiteral("M Channel 4 from ") + copy, QStringLiteral("Y Channel 4 from ") + copy,
        QStringLiteral("K Channel 4 from ") + copy})
    EXPECT_GE(Find(run.trace, QStringLiteral("title\t") + title), 0) << title.toStdString();
  // The JPEG dialog is answered with its defaults (quality 50, JPEG).
  EXPECT_GE(Find(run.trace, QStringLiteral("prompt\tmessage\tJPEG compression\tJPEG compression")), 0);
  const QRegularExpression jpeg(QStringLiteral("^window\\tJpeg compr\\. 5, q = 50, size = [1-9][0-9]*\\tcurrent$"));
  EXPECT_TRUE(std::any_of(run.trace.begin(), run.trace.end(), [&](const QString& l) { return jpeg.match(l).hasMatch(); }))
      << run.trace.join(QLatin1Char('\n')).toStdString();
  EXPECT_GE(Find(run.trace, QStringLiteral("command\t32887\tenabled\tunchecked")), 0);
  EXPECT_GE(Find(run.trace, QStringLiteral("command\t32885\tdisabled\tunchecked")), 0);  // no alpha channel
}
