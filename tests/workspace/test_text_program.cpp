// The text tool in the running program: the menu command, the dialog's OK and
// a click on the portrait write the text into the photo.
#include "tests/ProgramRun.h"

#include <QDir>
#include <QImage>

namespace {

TEST(TextProgram, MenuDialogAndClickWriteTheText) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage portrait(160, 120, QImage::Format_RGB32);
  portrait.fill(Qt::white);
  const QString in = dir.filePath(QStringLiteral("portrait.png"));
  const QString before = dir.filePath(QStringLiteral("before.png"));
  const QString after = dir.filePath(QStringLiteral("after.png"));
  ASSERT_TRUE(portrait.save(in));

  const programtest::ProgramRun run = programtest::runProgram(
      dir, QStringLiteral("open %1\n"
                          "saveas %2\n"
                          "textform text=Salon\\nBella;color=0000FF;background=FF0000;opaque=1;opacity=100;radius=0;height=24\n"
                          "cmd 32886\n"
                          "dump\n"
                          "click 30,40\n"
                          "saveas %3\n"
                          "quit\n")
               .arg(in, before, after));
  EXPECT_EQ(run.exitCode, 0) << run.trace.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(run.trace.contains(QStringLiteral("dialog\tPlace text to image")));
  EXPECT_TRUE(run.trace.contains(QStringLiteral("command\t32886\tenabled\tchecked")));  // text mode is on

  const QImage a = QImage(before).convertToFormat(QImage::Format_RGB32);
  const QImage b = QImage(after).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  // Just right of and below the click: the red box under the text.
  const QColor at = b.pixelColor(32, 42);
  EXPECT_GT(at.red(), 200);
  EXPECT_LT(at.green(), 60);
  EXPECT_NE(a.pixelColor(32, 42), at);
  // Blue glyphs inside the block, and nothing well left of or above the click (the box has a margin).
  int blue = 0;
  for (int y = 40; y < 100; ++y)
    for (int x = 30; x < 160; ++x) blue += b.pixelColor(x, y).blue() > 150 && b.pixelColor(x, y).red() < 100;
  EXPECT_GT(blue, 10);
  for (QPoint p : {QPoint(10, 10), QPoint(15, 60), QPoint(60, 25)}) EXPECT_EQ(b.pixelColor(p), QColor(Qt::white)) << p.x();
}

TEST(TextProgram, CancelledDialogLeavesTheToolAlone) {
  QTemporaryDir dir;
  QImage portrait(60, 40, QImage::Format_RGB32);
  portrait.fill(Qt::white);
  const QString in = dir.filePath(QStringLiteral("p.png"));
  ASSERT_TRUE(portrait.save(in));
  const programtest::ProgramRun run =
      programtest::runProgram(dir, QStringLiteral("open %1\ntextform cancel\ncmd 32886\ndump\nquit\n").arg(in));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.trace.contains(QStringLiteral("command\t32886\tenabled\tunchecked")));
  EXPECT_TRUE(run.trace.contains(QStringLiteral("command\t32877\tdisabled\tunchecked")) ||
              run.trace.contains(QStringLiteral("command\t32877\tdisabled")));  // a true-colour photo has no palette
}

}  // namespace
