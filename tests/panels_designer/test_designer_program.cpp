// The designer in the running program, driven by a test script: a print
// template edited and saved in the designer, then used by the design window's
// File Print; and the customer-management window.
#include "../ProgramRun.h"
#include "../ruvex/RuvexTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the whole program on a script of commands and judges it by the trace it returns and the PDF
// files it prints. The fixture first puts copies of two print templates in a configuration folder
// inside a temporary directory, so edits never reach the originals. Each test then makes one run
// and reads its trace afterwards. Script lines depend on those before them, since a command acts
// on the window that is current at that point.
class DesignerProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_config = m_dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(m_config));
    for (const char* name : {"Quarlen.rpt", "Quarlen4.rpt"})
      ASSERT_TRUE(QFile::copy(ruvextest::TemplatesDir() + u'/' + QLatin1String(name), m_config + u'/' + QLatin1String(name)));
  }
  // Joins the lines into one script, ending the last with a newline as well. A wrong exit code is
  // only an expectation, so the trace still reaches the caller and its own checks can report more.
  QStringList Run(const QStringList& lines, int expectedExit = 0) {
    const programtest::ProgramRun run = programtest::runProgram(m_dir, lines.join(u'\n') + u'\n');
    EXPECT_EQ(run.exitCode, expectedExit) << run.trace.join(u'|').toStdString();
    return run.trace;
  }
  // Finds the line with the given prefix, counting from 0. The count goes down only on lines that
  // match the prefix, because the second condition is not evaluated otherwise. With too few
  // matches the result is a null string, which compares as empty.
  static QString LineOf(const QStringList& trace, const QString& prefix, int occurrence = 0) {
    for (const QString& l : trace)
      if (l.startsWith(prefix) && occurrence-- == 0) return l;
    return QString();
  }

  QTemporaryDir m_dir;
  QString m_config;
};

TEST_F(DesignerProgramTest, AnEditedTemplateIsSavedReopenedAndPrintedByTheDesignWindow) {
  const QString quarlen = m_config + QStringLiteral("/Quarlen.rpt");
  const QString four = m_config + QStringLiteral("/Quarlen4.rpt");
  // One solid colour lets a single pixel of the printed page show whether the picture is there.
  const QString red = ruvextest::WriteSolidPicture(m_dir.path(), QStringLiteral("red.bmp"), QColor(220, 30, 30), 160, 120);
  const QString designPdf = m_dir.filePath(QStringLiteral("design.pdf"));
  const QString pagePdf = m_dir.filePath(QStringLiteral("page.pdf"));
  // The order matters. A file answer or PDF path is scripted ahead of the command that uses it,
  // and the same command 57607 writes the designer's page first and the design window's page at
  // the end, once the designers are closed. The three report dumps are what the checks below pick
  // out as occurrences 0, 1 and 2.
  const QStringList trace = Run({
      QStringLiteral("open ") + red,
      QStringLiteral("cmd 32970"),  // the print template in the designer
      QStringLiteral("reportdump"),
      QStringLiteral("answer ") + four, QStringLiteral("cmd 57601"),  // the designer's File Open
      QStringLiteral("reportmove picture2 0 40"),
      QStringLiteral("reportdump"),
      QStringLiteral("cmd 57603"), QStringLiteral("cmd 57602"),
      QStringLiteral("answer ") + four, QStringLiteral("cmd 57601"),
      QStringLiteral("reportdump"),
      QStringLiteral("reportpdf ") + pagePdf, QStringLiteral("cmd 57607"),
      QStringLiteral("cmd 57602"),
      QStringLiteral("reportmove picture1 0 300"),
      QStringLiteral("cmd 57603"), QStringLiteral("cmd 57602"),
      QStringLiteral("dump"),
      QStringLiteral("printpdf ") + designPdf, QStringLiteral("cmd 57607"),
  });
  // Quarlen.rpt opened from the design window, unchanged.
  EXPECT_EQ(LineOf(trace, QStringLiteral("report\t"), 0), QStringLiteral("report\tQuarlen.rpt\t0"));
  // Quarlen4.rpt: moved (modified), saved, and read back with the move.
  EXPECT_EQ(LineOf(trace, QStringLiteral("report\t"), 1), QStringLiteral("report\tQuarlen4.rpt\t1"));
  EXPECT_TRUE(trace.contains(QStringLiteral("file\t") + four)) << trace.join(u'|').toStdString();
  // The last field is 1 after the move and 0 again here, once the template has been saved and
  // reopened.
  EXPECT_EQ(LineOf(trace, QStringLiteral("report\t"), 2), QStringLiteral("report\tQuarlen4.rpt\t0"));
  const QString moved = QStringLiteral("reportline\tpicture name=picture2 rect=402,116,764,619");
  int seen = 0;
  for (const QString& l : trace) seen += l.startsWith(moved) ? 1 : 0;
  // The moved rectangle must turn up twice: in the dump right after the move and in the one after
  // reopening. A move that was not saved would appear only once.
  EXPECT_EQ(seen, 2) << trace.join(u'|').toStdString();
  EXPECT_TRUE(QFile(four).open(QIODevice::ReadOnly));

  // The designer printed the reopened page on one page.
  EXPECT_EQ(ruvextest::PdfPageCount(pagePdf), 1);

  // Back in the design window (the designers closed), File Print uses the saved template.
  EXPECT_FALSE(trace.filter(QStringLiteral("window\tred.bmp\tcurrent")).isEmpty()) << trace.join(u'|').toStdString();
  // This prefix covers both Quarlen.rpt and Quarlen4.rpt, so neither template may still have a
  // window.
  EXPECT_TRUE(LineOf(trace, QStringLiteral("window\tQuarlen")).isEmpty());
  ASSERT_EQ(ruvextest::PdfPageCount(designPdf), 1);
  constexpr int kDpi = 20;
  const QImage page = ruvextest::RenderPdfPage(designPdf, 1, kDpi);
  ASSERT_FALSE(page.isNull());
  const QColor redColor(220, 30, 30);
  // The template file is read after the run, so this looks where the saved template places its
  // first picture. If the move had been lost, file and page would still agree, which is why the
  // fixed points below are tested as well.
  EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(quarlen, page, kDpi, 0), redColor));
  // Where the picture lay before the move (template y 350 of 1123) the paper is white now.
  const QPoint before(397 * kDpi / 96, 350 * kDpi / 96);
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(before), Qt::white));
  // Likewise (397, 800) becomes (82, 166), a point inside the picture after its move down by 300.
  const QPoint after(397 * kDpi / 96, 800 * kDpi / 96);
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(after), redColor));
}

TEST_F(DesignerProgramTest, TheCustomerWindowOpensOnceAndIsActivatedByItsTitle) {
  const QStringList trace = Run({QStringLiteral("customerwindow"), QStringLiteral("customergrid"),
                                 QStringLiteral("cmd 33068"), QStringLiteral("dump")});
  // The expected line borrows everything from the fourth field on from the actual line, so only
  // the name, 1000 and 5 are really compared. If there is no such line, the borrowed part is empty
  // and the check fails.
  EXPECT_TRUE(trace.contains(QStringLiteral("customergrid\t1000\t5\t%1").arg(LineOf(trace, QStringLiteral("customergrid")).section(u'\t', 3))));
  // Anchored only at the start, the pattern counts the window whether or not it is marked current,
  // so a second one opened by the command would make two.
  EXPECT_EQ(trace.filter(QRegularExpression(QStringLiteral("^window\t客户管理"))).size(), 1) << trace.join(u'|').toStdString();
  EXPECT_TRUE(trace.contains(QStringLiteral("window\t客户管理\tcurrent")));
}

TEST_F(DesignerProgramTest, TheDesignerMenuCommandsAreEnabledByTheirRules) {
  const QString picture = ruvextest::WriteSolidPicture(m_dir.path(), QStringLiteral("p.bmp"), Qt::gray);
  const QStringList trace = Run({QStringLiteral("open ") + picture, QStringLiteral("cmd 32970"), QStringLiteral("dump")});
  // Confirms that the designer was the current window when the states were dumped.
  EXPECT_TRUE(trace.contains(QStringLiteral("window\tQuarlen.rpt\tcurrent")));
  const struct {
    int id;
    const char* state;
  } cases[] = {
      {37001, "enabled\tunchecked"}, {37006, "enabled\tunchecked"}, {37007, "disabled\tunchecked"},
      {37012, "disabled\tunchecked"}, {37011, "enabled\tunchecked"}, {37014, "enabled\tunchecked"},
      {57643, "disabled\tunchecked"}, {57637, "disabled\tunchecked"}, {57603, "enabled\tunchecked"},
  };
  // The whole line has to match, for example "command", 37007, "disabled" and "unchecked" with
  // tabs between them, so a wrong check mark fails just as a wrong enabled state does. On failure
  // the lines traced for that command are printed.
  for (const auto& c : cases)
    EXPECT_TRUE(trace.contains(QStringLiteral("command\t%1\t").arg(c.id) + QLatin1String(c.state)))
        << c.id << " " << trace.filter(QStringLiteral("command\t%1").arg(c.id)).join(u'|').toStdString();
}

}  // namespace
