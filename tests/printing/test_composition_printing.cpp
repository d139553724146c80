// Printing through the page templates: picture lists spread over pages, the
// composition on its template, template preparation, import and export.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "printing/CompositionPrinting.h"
#include "panels/result/HairResultExplorer.h"
#include "panels/result/HairResultThumbView.h"
#include "ruvex/ReportGenerator.h"
#include "tests/panels_result/ResultTestUtil.h"
#include "tests/ruvex/RuvexTestUtil.h"
#include "framework/ScriptedPrompts.h"
#include "ruvex/TemplateFile.h"

namespace {

using resultprint::CCompositionPrinter;
using resultprint::CPrintJob;
using resulttest::FakeHost;

// An A4 page becomes about 165 x 234 pixels, which is enough to sample the middle of a picture
// field.
constexpr int kRenderDpi = 20;

// A4 portrait PDF output, the whole paper addressable.
void SetUpPdf(QPrinter& printer, const QString& path) {
  printer.setOutputFileName(path);  // also selects PDF output
  // With no margins and the full paper in use, the page origin is the corner of the paper.
  // PictureCentre depends on this: it converts template units to pixels by scaling alone, without
  // an offset.
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  printer.setFullPage(true);
}

// A file that cannot be opened gives the same empty result as an empty file. Comparing two results
// therefore proves something only if one is known to have content, which TemplateTransfer::SetUp
// asserts.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The colour at the centre of the k-th picture field on a page rendered at kRenderDpi.
QColor PictureCentre(const CReportGenerator& g, const QImage& page, int k) {
  // k counts picture fields only, in the order of the objects; labels and other kinds are skipped.
  QList<QRect> pictures;
  for (int i = 0; i < g.GetObjectCount(); ++i)
    if (g.GetObjectType(i) == ruvex::TYPE_PICTURE) pictures << g.GetField(i)->GetRect();
  // An index outside the template's pictures gives an invalid colour instead of reading past the
  // list.
  if (k < 0 || k >= pictures.size()) return QColor();
  // Field rectangles are in the template's own dpi. In a 96 dpi template a centre at x = 480 lands
  // on pixel 480 * 20 / 96 = 100.
  const QPointF centre = QRectF(pictures[k]).center() * (double(kRenderDpi) / g.GetContainer().GetHeader().dpi);
  return page.pixelColor(centre.toPoint());
}

// Gives each test its own config folder with three copied templates, so an import can overwrite
// one without touching the originals. Quarlen6, Quarlen9 and Quarlen20 are left out, and
// ListWithoutPictureFieldsDoesNotStart depends on Quarlen9 being absent.
class CompositionPrinting : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_tmp.isValid());
    m_config = m_tmp.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(m_config));
    for (const char* name : {"Quarlen.rpt", "Quarlen4.rpt", "Quarlen16.rpt"})
      ASSERT_TRUE(QFile::copy(ruvextest::TemplatesDir() + u'/' + QString::fromLatin1(name),
                              m_config + u'/' + QString::fromLatin1(name)));
  }
  QString Pdf(const QString& name) const { return m_tmp.filePath(name + QStringLiteral(".pdf")); }

  QTemporaryDir m_tmp;
  QString m_config;
};

TEST_F(CompositionPrinting, ListTemplateNamesByIndex) {
  const char* expected[] = {"Quarlen4.rpt", "Quarlen6.rpt", "Quarlen9.rpt", "Quarlen16.rpt", "Quarlen20.rpt",
                            "Quarlen16.rpt"};
  // Index 5 gives the same template as index 3, which is also the default checked below.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(resultprint::ListTemplateName(i), QString::fromLatin1(expected[i])) << i;
  EXPECT_EQ(resultprint::kListTemplateIndex, 3);
}

// The result bar's two results printed through a four-picture template, as
// the design view will print the frame's request.
TEST_F(CompositionPrinting, TwoResultsFromTheBarPrintInTheirFields) {
  pel::ScriptedPrompts prompts;
  // Prompts are scripted only while the result bar works; the printing below runs without them.
  pel::setPrompts(&prompts);
  FakeHost host;
  host.colors = {QColor(220, 20, 20), QColor(20, 20, 220)};
  CHairResultExplorer bar(&host, m_tmp.filePath(QStringLiteral("HairResult")));
  ASSERT_TRUE(bar.AddActiveComposition());
  ASSERT_TRUE(bar.AddActiveComposition());
  // Hands the print request to the host, which keeps it in printed. Nothing is printed until the
  // printer below takes the list over.
  bar.OnPrintResults();
  pel::setPrompts(nullptr);
  ASSERT_EQ(host.printed.size(), 1u);

  CPrintJob job = CPrintJob::FromList(host.printed[0]);
  job.templateIndex = 0;  // "Quarlen4.rpt"
  CCompositionPrinter printer(m_config);
  QPrinter pdf(QPrinter::HighResolution);
  SetUpPdf(pdf, Pdf("two"));
  QString error;
  ASSERT_TRUE(printer.Print(pdf, job, &error)) << error.toStdString();
  ASSERT_EQ(ruvextest::PdfPageCount(Pdf("two")), 1);
  const QImage page = ruvextest::RenderPdfPage(Pdf("two"), 1, kRenderDpi);
  ASSERT_FALSE(page.isNull());
  EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, 0), host.colors[0]));
  EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, 1), host.colors[1]));
  // Two results in four fields: the unused ones must stay white, not repeat a picture or show a
  // placeholder.
  EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, 2), Qt::white));
  EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, 3), Qt::white));
}

TEST_F(CompositionPrinting, ListsSpreadOverPagesOneFilePerField) {
  struct Case {
    int files;
    int templateIndex;
    int pages;
  };
  // The page count is the number of files divided by the fields per page, rounded up, but at least
  // 1. With four fields, 5 files need two pages and 8 fill two exactly, without an empty third. An
  // empty list still prints one page.
  const Case cases[] = {{0, 0, 1}, {5, 0, 2}, {8, 0, 2}, {17, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files << " files, template " << c.templateIndex);
    tagPRINT_IMAGE_LIST list;
    list.mode = 1;
    std::vector<QColor> colors;
    for (int i = 0; i < c.files; ++i) {
      // Steps of 47 degrees keep neighbouring fields far apart in hue, and no hue repeats within
      // the 17 files, so a picture in the wrong field is noticed.
      colors.push_back(QColor::fromHsv((i * 47) % 360, 255, 220));
      list.paths << ruvextest::WriteSolidPicture(m_tmp.path(), QStringLiteral("p%1.png").arg(i), colors.back());
    }
    CPrintJob job = CPrintJob::FromList(list);
    job.templateIndex = c.templateIndex;
    CCompositionPrinter printer(m_config);
    const QString pdfPath = Pdf(QStringLiteral("list%1_%2").arg(c.files).arg(c.templateIndex));
    QPrinter pdf(QPrinter::HighResolution);
    SetUpPdf(pdf, pdfPath);
    QString error;
    ASSERT_TRUE(printer.Print(pdf, job, &error)) << error.toStdString();
    ASSERT_EQ(ruvextest::PdfPageCount(pdfPath), c.pages);
    // Read after Print, because the generator gets its fields from the template that the job
    // loads.
    const int k = printer.Generator().GetPictureCount();
    for (int p = 1; p <= c.pages; ++p) {
      const QImage page = ruvextest::RenderPdfPage(pdfPath, p, kRenderDpi);
      ASSERT_FALSE(page.isNull());
      for (int f = 0; f < k; ++f) {
        // Files run on from page to page. With four fields, page 2 field 0 is file (2 - 1) * 4 + 0
        // = 4, the last of five; field 1 would be file 5, which does not exist, so white is
        // expected.
        const int file = (p - 1) * k + f;
        const QColor want = file < c.files ? colors[file] : QColor(Qt::white);
        EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, f), want))
            << "page " << p << " field " << f;
      }
    }
  }
}

TEST_F(CompositionPrinting, ListWithoutPictureFieldsDoesNotStart) {
  tagPRINT_IMAGE_LIST list;
  list.mode = 1;
  CPrintJob job = CPrintJob::FromList(list);
  job.templateIndex = 2;  // "Quarlen9.rpt" is not in this config folder
  CCompositionPrinter printer(m_config);
  QString error;
  // Zero means there is nothing to print on, and the reason is put in error.
  EXPECT_EQ(printer.Prepare(job, &error), 0);
  EXPECT_FALSE(error.isEmpty());
  QPrinter pdf(QPrinter::HighResolution);
  SetUpPdf(pdf, Pdf("none"));
  EXPECT_FALSE(printer.Print(pdf, job, &error));
  // The refusal comes before the printer is started, so not even an empty PDF is left behind.
  EXPECT_FALSE(QFile::exists(Pdf("none")));
}

TEST_F(CompositionPrinting, CompositionFillsEveryPictureAndKeepsTheTitle) {
  // One solid colour, so the sampled centre does not depend on how the picture is scaled into its
  // field.
  QImage composition(300, 400, QImage::Format_RGB32);
  composition.fill(QColor(30, 160, 60));
  CCompositionPrinter printer(m_config);
  QPrinter pdf(QPrinter::HighResolution);
  SetUpPdf(pdf, Pdf("single"));
  QString error;
  // No template index is set here: a composition job goes to its own template, which has a single
  // picture field.
  ASSERT_TRUE(printer.Print(pdf, CPrintJob::Composition(composition), &error)) << error.toStdString();
  ASSERT_EQ(ruvextest::PdfPageCount(Pdf("single")), 1);
  const QImage page = ruvextest::RenderPdfPage(Pdf("single"), 1, kRenderDpi);
  EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, 0), composition.pixelColor(0, 0)));
  const CReportGenerator& g = printer.Generator();
  // Has to be an ASSERT: the static_cast on the next line is valid only if the first object is a
  // label.
  ASSERT_EQ(g.GetObjectType(0), ruvex::TYPE_LABEL);
  EXPECT_EQ(static_cast<const CDrawLabel*>(g.GetField(0))->GetText(), QStringLiteral("发型设计效果"));
  // Some dark pixels (the title's text) in the title band.
  int dark = 0;
  const double s = double(kRenderDpi) / 96.0;
  // The title band runs from 24 to 64 in 96 dpi units, which is pixel rows 5 to 12 at 20 dpi. At
  // this size the text cannot be read, so dark pixels stand for it; its wording was checked on the
  // field above.
  for (int y = int(24 * s); y < int(64 * s); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 0);
}

TEST_F(CompositionPrinting, TemplatePreparationFillsFieldsAndGrids) {
  const QString path = m_tmp.filePath(QStringLiteral("fields.rpt"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The label stands between the two fields on purpose: it must keep its text and must not use up
  // a number, so that b becomes "Field 2". GetField follows the order of these lines.
  f.write("RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\n"
          "field name=a rect=40,70,400,95 font=Arial,10,400,0\r\n"
          "label name=title rect=40,20,754,60 text=Salon font=Arial,14,700,0\r\n"
          "field name=b rect=40,100,400,125 font=Arial,10,400,0\r\n"
          "grid name=g rect=40,900,754,1100 cols=3 widths=238,238,238 rowh=20 font=Arial,9,400,0\r\n"
          "picture name=p rect=40,110,240,360 fit=aspect pen=#969696,1\r\n");
  f.close();
  CReportGenerator g;
  // The result is the number of picture fields, here the single picture p.
  ASSERT_EQ(resultprint::LoadPrintTemplate(g, path), 1) << g.GetLastError().toStdString();
  EXPECT_EQ(static_cast<CDrawLabel*>(g.GetField(0))->GetText(), "Field 1");
  EXPECT_EQ(static_cast<CDrawLabel*>(g.GetField(1))->GetText(), "Salon");
  EXPECT_EQ(static_cast<CDrawLabel*>(g.GetField(2))->GetText(), "Field 2");
  const QStringList rows = static_cast<CDrawGrid*>(g.GetField(3))->GetRows();
  // The grid is 1100 - 900 = 200 high with rows of 20, so it is filled with 10 rows. Each cell
  // names its row and column from 0, as in "L9C2", and is closed by a bar.
  ASSERT_EQ(rows.size(), 10);
  EXPECT_EQ(rows.first(), "L0C0|L0C1|L0C2|");
  EXPECT_EQ(rows.last(), "L9C0|L9C1|L9C2|");
  // A template that cannot be loaded gives 0, the same answer as one without pictures.
  EXPECT_EQ(resultprint::LoadPrintTemplate(g, m_tmp.filePath("missing.rpt")), 0);
}

// Adds scripted prompts and a snapshot of Quarlen.rpt, the one template that import replaces and
// export copies. The tests compare the file with the snapshot or with the import source, byte by
// byte.
class TemplateTransfer : public CompositionPrinting {
protected:
  void SetUp() override {
    CompositionPrinting::SetUp();
    pel::setPrompts(&m_prompts);
    m_target = m_config + QStringLiteral("/Quarlen.rpt");
    m_before = ReadAll(m_target);
    // ReadAll also returns empty bytes on failure, and the later comparison would then pass for a
    // template that was never there.
    ASSERT_FALSE(m_before.isEmpty());
  }
  void TearDown() override { pel::setPrompts(nullptr); }
  // Searches backwards for the latest record of kind "message", because questions and file dialogs
  // are recorded too. Returns an empty string if no message was shown.
  std::string LastMessage() const {
    const auto r = m_prompts.records();
    for (auto it = r.rbegin(); it != r.rend(); ++it)
      if (it->kind == "message") return it->text;
    return {};
  }

  pel::ScriptedPrompts m_prompts;
  QString m_target;
  QByteArray m_before;
};

TEST_F(TemplateTransfer, FailedImportLeavesTheOldTemplateByteIdentical) {
  const QString bad = m_tmp.filePath(QStringLiteral("bad.rpt"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\nlabel name=x rect=1,2");  // cut short
  f.close();
  struct Case {
    const char* label;
    QString source;
  };
  // Three ways to fail: a file that opens but does not parse, a path that does not exist, and a
  // path that is no file at all.
  const Case cases[] = {{"damaged", bad}, {"missing", m_tmp.filePath("nowhere.rpt")}, {"a folder", m_tmp.path()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes the records of the previous case; its failure message would otherwise satisfy the
    // check even if this case showed none.
    m_prompts.clear();
    // Answers are used in the order they are asked: first the warning about replacing the
    // template, then the file dialog with its path.
    m_prompts.push({pel::IDYES});
    m_prompts.push({pel::IDOK, c.source.toStdString()});
    EXPECT_FALSE(resultprint::ImportPrintTemplate(m_config));
    EXPECT_EQ(LastMessage(), "导入失败");
    EXPECT_EQ(ReadAll(m_target), m_before);
  }
}

TEST_F(TemplateTransfer, ImportAsksThenReplacesAndExportCopies) {
  // "No" to the question: no dialog, nothing changes.
  m_prompts.push({pel::IDNO});
  EXPECT_FALSE(resultprint::ImportPrintTemplate(m_config));
  // The question is the only record, so no file dialog followed the "no".
  ASSERT_EQ(m_prompts.records().size(), 1u);
  EXPECT_EQ(m_prompts.records()[0].text,
            "如果导入新的打印模板,当前打印模板将被替换,建议先保存当前打印模板.真的要导入新的打印模板吗?");

  const QString source = m_config + QStringLiteral("/Quarlen4.rpt");
  m_prompts.push({pel::IDYES});
  m_prompts.push({pel::IDOK, source.toStdString()});
  EXPECT_TRUE(resultprint::ImportPrintTemplate(m_config));
  EXPECT_EQ(LastMessage(), "导入成功");
  // From here on Quarlen.rpt holds the four-picture template, which the export check below builds
  // on.
  EXPECT_EQ(ReadAll(m_target), ReadAll(source));

  const QString exported = m_tmp.filePath(QStringLiteral("out.rpt"));
  // Export replaces nothing in the config folder and asks no question first, so one answer for the
  // file dialog is enough.
  m_prompts.push({pel::IDOK, exported.toStdString()});
  EXPECT_TRUE(resultprint::ExportPrintTemplate(m_config));
  EXPECT_EQ(LastMessage(), "导出成功");
  EXPECT_EQ(ReadAll(exported), ReadAll(m_target));
  // The exported template loads and prints like the original.
  CReportGenerator g;
  // Four picture fields, because the import above put Quarlen4.rpt in place of the original.
  EXPECT_EQ(resultprint::LoadPrintTemplate(g, exported), 4);

  // The folders in this path do not exist and are not created, so the copy has to fail and say so.
  m_prompts.push({pel::IDOK, m_tmp.filePath("no/such/dir/out.rpt").toStdString()});
  EXPECT_FALSE(resultprint::ExportPrintTemplate(m_config));
  EXPECT_EQ(LastMessage(), "导出失败");
}

}  // namespace

namespace {

// A printer that printed a result list prints the composition again next.
TEST_F(CompositionPrinting, CompositionAfterAListShowsNoListPictures) {
  tagPRINT_IMAGE_LIST list;
  list.mode = 1;
  list.paths << ruvextest::WriteSolidPicture(m_tmp.path(), QStringLiteral("r.png"), QColor(200, 30, 30));
  // One printer object serves both jobs; its generator still holds the list's template and
  // pictures when the second job begins.
  CCompositionPrinter printer(m_config);
  QString error;
  {
    // The inner block ends the first QPrinter before the second job starts.
    QPrinter pdf(QPrinter::HighResolution);
    SetUpPdf(pdf, Pdf("first"));
    ASSERT_TRUE(printer.Print(pdf, CPrintJob::FromList(list), &error)) << error.toStdString();
  }
  QImage composition(200, 200, QImage::Format_RGB32);
  composition.fill(QColor(30, 30, 200));
  QPrinter pdf(QPrinter::HighResolution);
  SetUpPdf(pdf, Pdf("second"));
  ASSERT_TRUE(printer.Print(pdf, CPrintJob::Composition(composition), &error)) << error.toStdString();
  const QImage page = ruvextest::RenderPdfPage(Pdf("second"), 1, kRenderDpi);
  // A single picture field shows that the composition's template replaced the list's. The colour
  // check then shows that the field holds the composition and not the red picture.
  ASSERT_EQ(printer.Generator().GetPictureCount(), 1);
  EXPECT_TRUE(ruvextest::NearColor(PictureCentre(printer.Generator(), page, 0), composition.pixelColor(0, 0)));
}

}  // namespace

namespace {

// The preview dialog draws the pages of the job (closed as soon as it shows).
TEST_F(CompositionPrinting, PreviewShowsTheListPages) {
  tagPRINT_IMAGE_LIST list;
  list.mode = 1;
  for (int i = 0; i < 5; ++i)
    list.paths << ruvextest::WriteSolidPicture(m_tmp.path(), QStringLiteral("v%1.png").arg(i), Qt::red);
  CPrintJob job = CPrintJob::FromList(list);
  job.templateIndex = 0;
  CCompositionPrinter printer(m_config);
  // Stays -1 if the timer finds no preview dialog, so a dialog that never opened cannot pass for
  // an empty one.
  int pages = -1;
  // Has to be set up before PrintPreview, which does not return until the dialog closes. The timer
  // fires in the dialog's own event loop, reads the page count and then closes it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
    dialog->reject();
  });
  // Closing the preview without printing still counts as success.
  EXPECT_TRUE(printer.PrintPreview(nullptr, job));
  // Five pictures in four fields per page make two pages, the same as in the printed output.
  EXPECT_EQ(pages, 2);
}

}  // namespace
