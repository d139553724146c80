#pragma once
// Runs the built program with the trace and a script, in a program folder of
// its own (settings under it too); extra environment variables may be given.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace programtest {

struct ProgramRun {
  int exitCode = -1;
  QStringList trace;
};

inline ProgramRun runProgram(const QTemporaryDir& dir, const QString& script, const QStringList& args = {},
                             const std::vector<std::pair<QString, QString>>& extraEnv = {}) {
  const QString scriptPath = dir.filePath(QStringLiteral("script.txt"));
  QFile s(scriptPath);
  EXPECT_TRUE(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
  s.write(script.toUtf8());
  s.close();
  const QString tracePath = dir.filePath(QStringLiteral("trace.txt"));
  QFile::remove(tracePath);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PELMONT_TRACE"), tracePath);
  env.insert(QStringLiteral("PELMONT_SCRIPT"), scriptPath);
  env.insert(QStringLiteral("PELMONT_PROGRAM_DIR"), dir.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("settings")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const auto& [name, value] : extraEnv) env.insert(name, value);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral(PELMONT_BINARY_DIR "/Pelmont/Pelmont"), args);
  ProgramRun run;
  if (!p.waitForFinished(60000)) {
    p.kill();
    ADD_FAILURE() << "the program did not end";
    return run;
  }
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  QFile t(tracePath);
  if (t.open(QIODevice::ReadOnly)) run.trace = QString::fromUtf8(t.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return run;
}

// A program folder whose demonstration portrait (demo/Model1.jpg) is a small
// plain picture, so that the program starts as it does on a real folder.
class ProgramFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("demo")));
    QImage portrait(64, 80, QImage::Format_RGB32);
    portrait.fill(QColor(200, 160, 140));
    ASSERT_TRUE(portrait.save(dir.filePath(QStringLiteral("demo/Model1.jpg"))));
  }
  QTemporaryDir dir;
};

}  // namespace programtest
