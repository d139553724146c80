/*
 * Supplies template bytes, PDF checks and colour checks to the page-layout tests. Both PDF helpers
 * go through RunTool and read its null result as failure. PictureFieldColor links the two sides:
 * it takes a field's place from a template and looks it up on a rendered page. A global gtest
 * environment holds the QApplication for the run.
 */
#include "tests/ruvex/RuvexTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/ReportEntities.h"
#include "ruvex/ReportGenerator.h"

namespace {

// One QApplication for the whole test run (fonts, printing).
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they must outlive it; hence the statics.
    static int argc = 1;
    static char name[] = "test_ruvex";
    static char* argv[] = {name, nullptr};
    // With an application already present m_app stays null, and the delete in TearDown does
    // nothing.
    if (!QCoreApplication::instance()) m_app = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete m_app;
    m_app = nullptr;
  }

private:
  QApplication* m_app = nullptr;
};

// Registered during static initialisation, before the tests run; gtest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

namespace ruvextest {

QByteArray MakeQuarlenTemplate(int cols, int rows) {
  constexpr int kPageW = 794, kPageH = 1123;  // A4 at 96 dpi
  constexpr int kMargin = 30, kGap = 10, kTitleTop = 24, kTitleBottom = 64, kPicturesTop = 76;
  CDiagramEntityContainer c;
  ruvex::CTemplateHeader header;
  header.size = QSize(kPageW, kPageH);
  header.dpi = 96;
  header.margins = QMargins(kMargin, kMargin, kMargin, kMargin);
  c.SetHeader(header);

  auto title = std::make_unique<CReportEntityLabel>();
  title->SetName(QStringLiteral("title"));
  title->SetRect(QRect(QPoint(kMargin, kTitleTop), QPoint(kPageW - kMargin, kTitleBottom)));
  title->SetText(QStringLiteral("发型设计效果"));
  ruvex::CEntityFont font;
  font.family = QStringLiteral("SimHei");
  font.pointSize = 18;
  font.weight = 700;
  title->SetFont(font);
  title->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  c.Add(std::move(title));

  const int areaW = kPageW - 2 * kMargin, areaH = kPageH - kMargin - kPicturesTop;
  // Integer division, so neither count may be zero. For 2 x 3 the area is 734 x 1017, which gives
  // cells of (734 - 10) / 2 = 362 by (1017 - 20) / 3 = 332.
  const int cellW = (areaW - (cols - 1) * kGap) / cols, cellH = (areaH - (rows - 1) * kGap) / rows;
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < cols; ++col) {
      auto picture = std::make_unique<CReportEntityPicture>();
      picture->SetName(QStringLiteral("picture%1").arg(++n));
      const int left = kMargin + col * (cellW + kGap), top = kPicturesTop + r * (cellH + kGap);
      picture->SetRect(QRect(QPoint(left, top), QPoint(left + cellW, top + cellH)));
      c.Add(std::move(picture));
    }
  }
  return c.SaveToBytes();
}

QString TemplatesDir() { return QStringLiteral(PELMONT_SOURCE_DIR "/resources/templates"); }

QByteArray RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  // A program that does not start, runs past 60 seconds, crashes or exits with a nonzero code
  // gives the null array.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return QByteArray();
  QByteArray out = process.readAllStandardOutput();
  // A successful run without output must not look like a failure, so a null result becomes empty
  // but not null. RenderPdfPage needs this, as pdftoppm writes its picture to a file.
  if (out.isNull()) out = QByteArray("");
  return out;
}

int PdfPageCount(const QString& pdf) {
  const QByteArray info = RunTool(QStringLiteral("pdfinfo"), {pdf});
  for (const QByteArray& line : info.split('\n')) {
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

QImage RenderPdfPage(const QString& pdf, int page, int dpi) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("page"));
  // With -singlefile the output is named prefix.png, without a page number.
  if (RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                           QString::number(page), QStringLiteral("-l"), QString::number(page),
                                           QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix})
          .isNull())
    return QImage();
  // The picture is read here, before dir goes out of scope and deletes the folder.
  return QImage(prefix + QStringLiteral(".png"));
}

QString WriteSolidPicture(const QString& dir, const QString& name, const QColor& color, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  const QString path = QDir(dir).filePath(name);
  image.save(path);
  return path;
}

QColor PictureFieldColor(const QString& templatePath, const QImage& page, int dpi, int k, QPointF at) {
  CReportGenerator g;
  if (!g.Load(templatePath)) return QColor();
  int seen = 0;
  for (int i = 0; i < g.GetObjectCount(); ++i) {
    // seen grows only for picture fields, because || skips its right side for other types. With k
    // = 1 the first picture compares 0 and is passed over, the second compares 1 and is used.
    if (g.GetObjectType(i) != ruvex::TYPE_PICTURE || seen++ != k) continue;
    const QRectF r(g.GetField(i)->GetRect());
    const QPointF point(r.left() + r.width() * at.x(), r.top() + r.height() * at.y());
    // Scales from template units to pixels: with a 96 dpi template and a page at 192 dpi, (100,
    // 50) becomes pixel (200, 100).
    return page.pixelColor((point * (double(dpi) / g.GetContainer().GetHeader().dpi)).toPoint());
  }
  return QColor();
}

bool NearColor(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace ruvextest
