// The generator: the shipped templates, filling objects, and printing page by
// page through QPrinter into PDF files checked with poppler's tools.
#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "ruvex/ReportGenerator.h"
#include "tests/ruvex/RuvexTestUtil.h"
#include "ruvex/TemplateFile.h"

namespace {

using namespace ruvextest;

// A4 comes out at about 165 by 234 pixels, which is enough because the tests sample the middle of
// solid areas. The page must be rendered at this same value, since FieldCentre uses it to turn
// template units into pixels.
constexpr int kRenderDpi = 20;

QString TemplatePath(const char* file) { return TemplatesDir() + u'/' + QString::fromLatin1(file); }

// Steps the hue by 47 degrees and wraps at 360: picture 0 has hue 0, picture 1 has 47, picture 8
// has 376 - 360 = 16. As 47 and 360 share no factor, no hue repeats within 360 pictures, and full
// saturation keeps them apart from the white of an empty field.
QColor PictureColor(int i) { return QColor::fromHsv((i * 47) % 360, 255, 220); }

void SetUpPdf(QPrinter& printer, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  // Puts the painter's origin at the paper's edge instead of at the printable margin. The margin
  // test switches this off again after calling the helper.
  printer.setFullPage(true);
}

// The colour at the centre of picture object `picture` (0-based among pictures) on a rendered page.
QColor FieldCentre(const CReportGenerator& g, const QImage& page, int picture) {
  int seen = 0;
  for (int i = 0; i < g.GetObjectCount(); ++i) {
    if (g.GetObjectType(i) != ruvex::TYPE_PICTURE) continue;
    // The count goes up for each picture passed, whether or not it is the one wanted. With a label
    // at index 0, picture 0 is therefore object 1.
    if (seen++ != picture) continue;
    const QRect r = g.GetField(i)->GetRect();
    // Pixels per template unit: at 96 dpi this is 20 / 96, about 0.208. A field from x = 40 to x =
    // 300 has its centre at 170, which lands on pixel 35.
    const double s = double(kRenderDpi) / g.GetContainer().GetHeader().dpi;
    return page.pixelColor(int((r.left() + r.right()) / 2.0 * s), int((r.top() + r.bottom()) / 2.0 * s));
  }
  // Reached when the template has fewer pictures than asked for; the default QColor is an invalid
  // one.
  return QColor();
}

class RuvexGenerator : public ::testing::Test {
protected:
  // File i is named r<i>.png and carries PictureColor(i), so a test can tell from a colour on the
  // page which list entry was printed there. A second call in one test reuses the names and the
  // colours.
  QStringList MakePictures(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
      paths.append(WriteSolidPicture(m_dir.path(), QStringLiteral("r%1.png").arg(i), PictureColor(i)));
    return paths;
  }
  QString Pdf(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".pdf")); }

  // Each test gets its own directory, and QTemporaryDir removes it with its contents when the
  // fixture is destroyed, so files of the same name in two tests do not meet.
  QTemporaryDir m_dir;
};

TEST_F(RuvexGenerator, ShippedTemplatesAreOursAndLoad) {
  // The variable counts as set even with an empty value. In that mode each template is written
  // first and the rest of the loop then runs on the new file, so loading and saving are still
  // checked.
  const bool write = qEnvironmentVariableIsSet("RUVEX_WRITE_TEMPLATES");  // regenerates the committed files
  for (const QuarlenLayout& layout : kQuarlen) {
    SCOPED_TRACE(layout.file);
    const QByteArray made = MakeQuarlenTemplate(layout.cols, layout.rows);
    QString error;
    if (write) {
      ASSERT_TRUE(ruvex::WriteFileAtomically(TemplatePath(layout.file), made, &error));
    }
    QByteArray shipped;
    ASSERT_TRUE(ruvex::ReadWholeFile(TemplatePath(layout.file), ruvex::kMaxTemplateBytes, &shipped, &error))
        << error.toStdString();
    // Compares bytes, so a change to MakeQuarlenTemplate or to the line endings of a shipped file
    // fails here until the files are written anew.
    EXPECT_EQ(shipped, made);

    CReportGenerator g;
    ASSERT_TRUE(g.Load(TemplatePath(layout.file))) << g.GetLastError().toStdString();
    EXPECT_EQ(g.GetPictureCount(), layout.cols * layout.rows);
    // Besides the pictures there is one label, and it comes first. Pictures therefore start at
    // object index 1, which later tests rely on when they call GetField(1).
    EXPECT_EQ(g.GetObjectCount(), layout.cols * layout.rows + 1);
    EXPECT_EQ(g.GetObjectType(0), ruvex::TYPE_LABEL);
    EXPECT_EQ(g.GetObjectName(1), QStringLiteral("picture1"));
    EXPECT_EQ(g.GetPageCount(), 1);

    // Save and reload give the identical file.
    const QString copy = m_dir.filePath(QString::fromLatin1(layout.file));
    CDiagramEntityContainer c;
    ASSERT_TRUE(c.LoadFile(TemplatePath(layout.file), &error));
    ASSERT_TRUE(c.SaveFile(copy, &error));
    CDiagramEntityContainer again;
    ASSERT_TRUE(again.LoadFile(copy, &error));
    // This checks that a second load and save changes nothing; the read below checks the bytes
    // that SaveFile put on disk.
    EXPECT_EQ(again.SaveToBytes(), shipped);
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), shipped);
  }
}

TEST_F(RuvexGenerator, EveryShippedTemplatePrintsAPictureIntoEachField) {
  for (const QuarlenLayout& layout : kQuarlen) {
    SCOPED_TRACE(layout.file);
    CReportGenerator g;
    ASSERT_TRUE(g.Load(TemplatePath(layout.file)));
    const int k = g.GetPictureCount();
    // Exactly as many pictures as fields, so the list fills one page with nothing left over and
    // field i must show picture i.
    const QStringList paths = MakePictures(k);
    const QString pdf = Pdf(QString::fromLatin1(layout.file));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, pdf);
    QString error;
    ASSERT_TRUE(g.PrintImageList(printer, paths, &error)) << error.toStdString();
    EXPECT_EQ(PdfPageCount(pdf), 1);
    const QImage page = RenderPdfPage(pdf, 1, kRenderDpi);
    ASSERT_FALSE(page.isNull());
    for (int i = 0; i < k; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(NearColor(FieldCentre(g, page, i), PictureColor(i))) << FieldCentre(g, page, i).name().toStdString();
    }
  }
}

TEST_F(RuvexGenerator, AListSpreadsOverAsManyPagesAsNeeded) {
  const struct {
    const char* file;
    int files;
    int pages;
  } cases[] = {
      {"Quarlen4.rpt", 10, 3},   // 4 + 4 + 2
      {"Quarlen16.rpt", 17, 2},  // the second page: one picture and 15 empty fields
      {"Quarlen4.rpt", 0, 1},    // an empty list: one page of empty fields
      {"Quarlen6.rpt", 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with " + std::to_string(c.files));
    CReportGenerator g;
    ASSERT_TRUE(g.Load(TemplatePath(c.file)));
    const int k = g.GetPictureCount();
    const QStringList paths = MakePictures(c.files);
    // The field count and the file count both go into the name, because Quarlen4.rpt appears
    // twice: its cases write list4_10.pdf and list4_0.pdf.
    const QString pdf = Pdf(QStringLiteral("list%1_%2").arg(k).arg(c.files));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, pdf);
    QString error;
    ASSERT_TRUE(g.PrintImageList(printer, paths, &error)) << error.toStdString();
    ASSERT_EQ(PdfPageCount(pdf), c.pages);
    // The page count computed without printing has to agree with the pages found in the PDF.
    ASSERT_EQ(CReportGenerator::GetListPageCount(c.files, k), c.pages);
    const QImage last = RenderPdfPage(pdf, c.pages, kRenderDpi);
    ASSERT_FALSE(last.isNull());
    for (int i = 0; i < k; ++i) {
      SCOPED_TRACE(i);
      // Index in the list of the file due in field i of the last page. With 10 files and 4 fields
      // there are 3 pages, so the fields stand for files 8 to 11: the first two show colours 8 and
      // 9, and the other two lie past the end and stay white.
      const int file = (c.pages - 1) * k + i;
      const QColor want = file < c.files ? PictureColor(file) : QColor(Qt::white);
      EXPECT_TRUE(NearColor(FieldCentre(g, last, i), want)) << FieldCentre(g, last, i).name().toStdString();
    }
  }
}

TEST_F(RuvexGenerator, AFileThatCannotBeReadLeavesItsFieldEmpty) {
  CReportGenerator g;
  ASSERT_TRUE(g.Load(TemplatePath("Quarlen4.rpt")));
  QStringList paths = MakePictures(4);
  paths[1] = m_dir.filePath(QStringLiteral("missing.png"));
  QFile broken(m_dir.filePath(QStringLiteral("broken.png")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The bytes begin with the PNG signature but no valid chunk follows. The file exists and looks
  // like a PNG, so this exercises a failure in decoding, while missing.png exercises one in
  // opening.
  broken.write("\x89PNG\r\n\x1a\n truncated");
  broken.close();
  paths[2] = broken.fileName();
  // The result is the number of files that could not be read, here the missing and the broken one.
  EXPECT_EQ(g.FillPicturesFromList(1, paths), 2);
  const QString pdf = Pdf(QStringLiteral("broken"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, pdf);
  QString error;
  // Unreadable files do not make printing fail. The pictures after them keep their own fields too:
  // picture 3 is expected in field 3, not moved up into a gap.
  ASSERT_TRUE(g.PrintImageList(printer, paths, &error));
  const QImage page = RenderPdfPage(pdf, 1, kRenderDpi);
  EXPECT_TRUE(NearColor(FieldCentre(g, page, 0), PictureColor(0)));
  EXPECT_TRUE(NearColor(FieldCentre(g, page, 1), Qt::white));
  EXPECT_TRUE(NearColor(FieldCentre(g, page, 2), Qt::white));
  EXPECT_TRUE(NearColor(FieldCentre(g, page, 3), PictureColor(3)));
}

TEST_F(RuvexGenerator, LargePictureFilesAreReadReduced) {
  const QString path = WriteSolidPicture(m_dir.path(), QStringLiteral("big.png"), Qt::darkCyan, 3000, 1500);
  CReportEntityPicture picture;
  // The limit applies to the longer side and the shape is kept: 3000 by 1500 with a limit of 1000
  // becomes 1000 by 500.
  ASSERT_TRUE(picture.SetImageFile(path, 1000));
  EXPECT_EQ(picture.GetImage().size(), QSize(1000, 500));
  ASSERT_TRUE(picture.SetImageFile(path, 0));  // no limit
  EXPECT_EQ(picture.GetImage().size(), QSize(3000, 1500));
  // A failed read also drops the picture held before, so an object never goes on showing the
  // previous file.
  EXPECT_FALSE(picture.SetImageFile(m_dir.filePath(QStringLiteral("none.png"))));
  EXPECT_FALSE(picture.HasImage());

  // In a list, a picture is read no larger than its field needs at 600 dpi.
  CReportGenerator g;
  ASSERT_TRUE(g.Load(TemplatePath("Quarlen20.rpt")));
  EXPECT_EQ(g.FillPicturesFromList(1, {path}), 0);
  const auto* first = dynamic_cast<CDrawPicture*>(g.GetField(1));
  ASSERT_TRUE(first && first->HasImage());
  const QRect field = first->GetRect();
  // The picture is wider than high, so its width is the side that meets the limit. A field whose
  // longer side is 160 units at 96 dpi gives 160 * 600 / 96 = 1000 pixels. The file's own 3000
  // pixels correspond to a side of 480 units.
  EXPECT_EQ(first->GetImage().width(), std::max(field.width(), field.height()) * 600 / 96);
}

TEST_F(RuvexGenerator, SingleModePrintsOnePictureInEveryField) {
  CReportGenerator g;
  ASSERT_TRUE(g.Load(TemplatePath("Quarlen.rpt")));
  QImage composition(300, 400, QImage::Format_ARGB32);
  // One solid colour, so the sample at the field's centre is the same however the 300 by 400
  // picture is scaled to fit.
  composition.fill(QColor(20, 160, 40));
  g.SetAllPictures(composition);
  const QString pdf = Pdf(QStringLiteral("single"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, pdf);
  QString error;
  ASSERT_TRUE(g.Print(printer, 1, g.GetPageCount(), nullptr, &error)) << error.toStdString();
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_TRUE(NearColor(FieldCentre(g, RenderPdfPage(pdf, 1, kRenderDpi), 0), QColor(20, 160, 40)));
}

TEST_F(RuvexGenerator, FieldsAndGridsPrintTheirTexts) {
  CReportGenerator g;
  ASSERT_TRUE(g.LoadFromBytes(
      "RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\n"
      "field name=a rect=40,40,400,70 font=Arial,12,400,0\r\n"
      "field name=b rect=40,80,400,110 font=Arial,12,400,0\r\n"
      "label name=c rect=40,120,400,150 text=Template%20text font=Arial,12,400,0\r\n"
      "grid name=g rect=40,200,754,500 cols=3 widths=200,200,200 rowh=24 font=Arial,10,400,0\r\n"
      "picture name=p rect=40,600,300,800\r\n"))
      << g.GetLastError().toStdString();
  // Indices follow the order of the object lines after the header: a is 0, b is 1, c is 2, g is 3
  // and p is 4. Object 0 is a text field and so reports no columns; index 5 is one past the end
  // and gives type 0 and a null pointer instead of failing.
  EXPECT_EQ(g.GetGridColumnCount(3), 3);
  EXPECT_EQ(g.GetGridColumnCount(0), 0);
  EXPECT_EQ(g.GetObjectType(4), ruvex::TYPE_PICTURE);
  EXPECT_EQ(g.GetObjectType(5), 0);
  EXPECT_EQ(g.GetField(5), nullptr);
  // What the design view does with a freshly loaded template.
  int field = 0;
  for (int i = 0; i < g.GetObjectCount(); ++i) {
    if (g.GetObjectType(i) == ruvex::TYPE_FIELD) {
      // Objects are addressed by name, and the result is the number of objects that took the text.
      // The counter advances with the fields alone, so a gets "Field 1" and b gets "Field 2".
      EXPECT_EQ(g.SetFieldText(g.GetObjectName(i), QStringLiteral("Field %1").arg(++field)), 1);
    } else if (g.GetObjectType(i) == ruvex::TYPE_GRID) {
      QStringList rows;
      // Ten rows of height 24 take 240 units, which fits the 300 units between the grid's top at
      // 200 and its bottom at 500, so the last row is expected on the page.
      for (int r = 0; r < 10; ++r) {
        QString row;
        // A grid row is one string with a bar after each cell: row 0 is "L0C0|L0C1|L0C2|".
        for (int j = 0; j < g.GetGridColumnCount(i); ++j) row += QStringLiteral("L%1C%2|").arg(r).arg(j);
        rows.append(row);
      }
      EXPECT_EQ(g.SetGridRows(g.GetObjectName(i), rows), 1);
    } else if (g.GetObjectType(i) == ruvex::TYPE_LABEL) {
      dynamic_cast<CDrawLabel*>(g.GetField(i))->SetText(QString());
    }
  }
  const QString pdf = Pdf(QStringLiteral("texts"));
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, pdf);
  QString error;
  ASSERT_TRUE(g.Print(printer, 1, 1, nullptr, &error)) << error.toStdString();
  // The dash makes pdftotext write to standard output, where RunTool picks the text up.
  const QString text = QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
  // Covers both fields and two opposite corners of the grid, the first cell and the last one.
  for (const char* want : {"Field 1", "Field 2", "L0C0", "L9C2"}) {
    SCOPED_TRACE(want);
    EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << text.toStdString();
  }
  // The label's text was emptied in the loop above, so the text from the template must not reach
  // the page.
  EXPECT_FALSE(text.contains(QStringLiteral("Template text")));
}

TEST_F(RuvexGenerator, AFailedLoadLeavesNothingLoaded) {
  CReportGenerator g;
  ASSERT_TRUE(g.Load(TemplatePath("Quarlen4.rpt")));
  const QString bad = m_dir.filePath(QStringLiteral("bad.rpt"));
  QString error;
  ASSERT_TRUE(ruvex::WriteFileAtomically(bad, "RVXTPL 1\r\npicture rect=1\r\n", &error));
  EXPECT_FALSE(g.Load(bad));
  EXPECT_TRUE(g.GetLastError().contains(QStringLiteral("line 2"))) << g.GetLastError().toStdString();
  EXPECT_FALSE(g.IsLoaded());
  EXPECT_EQ(g.GetObjectCount(), 0);
  EXPECT_EQ(g.GetPageCount(), 0);
  EXPECT_EQ(g.GetPictureCount(), 0);
  EXPECT_FALSE(g.Load(m_dir.filePath(QStringLiteral("absent.rpt"))));

  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, Pdf(QStringLiteral("none")));
  EXPECT_FALSE(g.PrintImageList(printer, MakePictures(2), &error));
  // The print must be refused before painting starts on the printer, otherwise a PDF file would be
  // left behind.
  EXPECT_FALSE(QFile::exists(Pdf(QStringLiteral("none"))));

  // A template without picture fields cannot print a list.
  ASSERT_TRUE(g.LoadFromBytes("box name=b rect=0,0,10,10\r\n"));
  EXPECT_FALSE(g.PrintImageList(printer, MakePictures(2), &error));
  EXPECT_EQ(error, QStringLiteral("the template has no picture field"));
}

TEST_F(RuvexGenerator, PrintsFromThePaperEdgeWithOrWithoutFullPage) {
  // Template coordinates run from the paper's edge whether or not the printer
  // leaves its printable margins out of the painter's area.
  CReportGenerator g;
  ASSERT_TRUE(g.Load(TemplatePath("Quarlen4.rpt")));
  const QStringList paths = MakePictures(4);
  QImage pages[2];
  for (int fullPage = 0; fullPage < 2; ++fullPage) {
    SCOPED_TRACE(fullPage);
    const QString pdf = Pdf(QStringLiteral("full%1").arg(fullPage));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, pdf);
    // Overrides the setting made by SetUpPdf: the first round prints without full page, the second
    // with it.
    printer.setFullPage(fullPage != 0);
    // The margins are wide enough to be seen. At 20 dpi, 15 mm is about 12 pixels and 20 mm about
    // 16, so a page that started at the margin would move the samples and the title clearly.
    printer.setPageMargins(QMarginsF(15, 20, 15, 20), QPageLayout::Millimeter);
    QString error;
    ASSERT_TRUE(g.PrintImageList(printer, paths, &error)) << error.toStdString();
    pages[fullPage] = RenderPdfPage(pdf, 1, kRenderDpi);
    ASSERT_FALSE(pages[fullPage].isNull());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearColor(FieldCentre(g, pages[fullPage], i), PictureColor(i)));
  }
  // The title's first dark pixel sits at the same place on both.
  auto firstDarkRow = [](const QImage& image) {
    // Scans from the top down and relies on the title standing above the pictures: their colours
    // have a lightness of 110 and would count as dark too.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).lightness() < 128) return y;
    return -1;
  };
  // Without this check two pages lacking dark pixels would both give -1 and pass the comparison
  // below.
  EXPECT_NE(firstDarkRow(pages[0]), -1);
  EXPECT_EQ(firstDarkRow(pages[0]), firstDarkRow(pages[1]));
}

TEST(RuvexPrintPage, PrintedPagesCycleThroughTheTemplatePages) {
  CReportGenerator g;
  ASSERT_TRUE(g.LoadFromBytes("RVXTPL 1 size=100,100 dpi=96 margins=0,0,0,0 pages=2\n"
                              "box name=one rect=0,0,100,100 pen=none fill=#FF0000\n"
                              "box name=two rect=0,0,100,100 page=2 pen=none fill=#0000FF\n"));
  EXPECT_EQ(g.GetPageCount(), 2);
  const QColor want[] = {Qt::red, Qt::blue, Qt::red, Qt::blue};
  // The template has two pages, so printed pages 3 and 4 repeat pages 1 and 2. The first box names
  // no page and belongs to page 1.
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    g.PrintPage(page, painter, QRectF(0, 0, 200, 200), 192);  // twice the template's dpi
    painter.end();
    // Pixel 190 is template position 95 at twice the scale, just inside the box. If the dpi
    // argument were ignored, the box would end at pixel 100 and this pixel would still be white.
    EXPECT_TRUE(NearColor(image.pixelColor(190, 190), want[page - 1]));
  }
}

TEST(RuvexListPages, PageCountOfAList) {
  // The count is files divided by fields, rounded up: 5 files in 4 fields need 2 pages and 10 need
  // 3. An empty list still takes one page, while a template with no picture fields gives 0 pages.
  EXPECT_EQ(CReportGenerator::GetListPageCount(0, 4), 1);
  EXPECT_EQ(CReportGenerator::GetListPageCount(4, 4), 1);
  EXPECT_EQ(CReportGenerator::GetListPageCount(5, 4), 2);
  EXPECT_EQ(CReportGenerator::GetListPageCount(10, 4), 3);
  EXPECT_EQ(CReportGenerator::GetListPageCount(17, 16), 2);
  EXPECT_EQ(CReportGenerator::GetListPageCount(3, 0), 0);
}

}  // namespace
