// Printing from the design view: picture lists and the composition through
// the page templates (written to PDF files and rendered back), the dialogs a
// script must never wait for, and the template import and export commands.
#include "workspace/DesignHost.h"
#include "workspace/view/DesignPrinting.h"
#include "tests/panels_result/ResultTestUtil.h"
#include "tests/ruvex/RuvexTestUtil.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace wstest;

namespace {

constexpr int kDpi = 20;  // PDF pages are rendered back at this resolution
const QColor kPhoto(40, 170, 60), kLayer(30, 40, 210);

using resulttest::SolidPicture;

// The config folder of a test: the one-picture and the sixteen-picture templates.
class ConfigHost : public CDesignHost {
public:
  QString dir;
  QString GetConfigDir() const override { return dir; }
};

class DesignPrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    host.dir = tmp.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(host.dir));
    for (const char* name : {"Quarlen.rpt", "Quarlen16.rpt"})
      ASSERT_TRUE(QFile::copy(ruvextest::TemplatesDir() + u'/' + QLatin1String(name), Config(name)));
    pel::setDesignHost(&host);
    pel::setPrompts(&prompts);
    pel::setTraceFile(tmp.filePath(QStringLiteral("trace.txt")).toStdString());
    doc = design.NewWith(SolidPicture(kPhoto, 160, 120));
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  }
  void TearDown() override {
    designprint::SetPdfFile(QString());
    design.tmpl.CloseAllDocuments(false);
    pel::setTraceFile("");
    pel::setPrompts(nullptr);
    pel::setDesignHost(nullptr);
  }

  QString Config(const char* name) const { return host.dir + u'/' + QLatin1String(name); }
  QString Pdf(const QString& name) const { return tmp.filePath(name + QStringLiteral(".pdf")); }
  bool Exec(UINT id) { return view->OnCmdMsg(id, CmdCode::Execute, nullptr); }
  QStringList Trace() const {
    return QString::fromUtf8(ReadAll(tmp.filePath(QStringLiteral("trace.txt")))).split(u'\n');
  }
  std::string LastMessage() const {
    const auto r = prompts.records();
    for (auto it = r.rbegin(); it != r.rend(); ++it)
      if (it->kind == "message") return it->text;
    return {};
  }

  QTemporaryDir tmp;
  ConfigHost host;
  pel::ScriptedPrompts prompts;
  DesignTemplate design;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
};

// Each file of the list in its own picture field of "Quarlen16.rpt", page
// after page; the fields after the last file stay white.
TEST_F(DesignPrintTest, AListPrintsOneFilePerFieldOverAsManyPagesAsNeeded) {
  const struct {
    int files;
    int pages;
  } cases[] = {{2, 1}, {17, 2}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files << " files");
    tagPRINT_IMAGE_LIST list;
    list.mode = 1;
    std::vector<QColor> colors;
    for (int i = 0; i < c.files; ++i) {
      colors.push_back(QColor::fromHsv((i * 53) % 360, 255, 210));
      list.paths << ruvextest::WriteSolidPicture(tmp.path(), QStringLiteral("r%1.png").arg(i), colors.back());
    }
    const QString pdf = Pdf(QStringLiteral("list%1").arg(c.files));
    designprint::SetPdfFile(pdf);
    view->PrintImageList(&list);
    ASSERT_EQ(ruvextest::PdfPageCount(pdf), c.pages) << LastMessage();
    for (int p = 1; p <= c.pages; ++p) {
      const QImage page = ruvextest::RenderPdfPage(pdf, p, kDpi);
      ASSERT_FALSE(page.isNull());
      for (int f = 0; f < 16; ++f) {
        const int file = (p - 1) * 16 + f;
        const QColor want = file < c.files ? colors[size_t(file)] : QColor(Qt::white);
        EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(Config("Quarlen16.rpt"), page, kDpi, f), want))
            << "page " << p << " field " << f;
      }
    }
  }
}

// Print, direct print and preview print the photo with its layers into the
// one-picture template, also right after a list was printed.
TEST_F(DesignPrintTest, CompositionCommandsPrintThePhotoWithItsLayers) {
  // The layer covers the photo's left half.
  CxImage layer = SolidPicture(kLayer, 80, 120);
  view->SetHairImageWithPlacement(&layer, tagHAIR_IMAGE_INFOR{0, 0, 80, 120, 1.0});
  tagPRINT_IMAGE_LIST list;
  list.mode = 1;
  list.paths << ruvextest::WriteSolidPicture(tmp.path(), QStringLiteral("before.png"), Qt::red);
  designprint::SetPdfFile(Pdf(QStringLiteral("before")));
  view->PrintImageList(&list);
  ASSERT_EQ(ruvextest::PdfPageCount(Pdf(QStringLiteral("before"))), 1);

  for (UINT id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW}) {
    SCOPED_TRACE(id);
    const QString pdf = Pdf(QString::number(id));
    designprint::SetPdfFile(pdf);
    ASSERT_TRUE(Exec(id));
    ASSERT_EQ(ruvextest::PdfPageCount(pdf), 1) << LastMessage();
    EXPECT_TRUE(Trace().contains(QStringLiteral("file\t") + pdf));
    const QImage page = ruvextest::RenderPdfPage(pdf, 1, kDpi);
    ASSERT_FALSE(page.isNull());
    // The 4:3 photo fills the width of the template's tall picture field:
    // the field's left quarter shows the layer, its right quarter the photo.
    const QString single = Config("Quarlen.rpt");
    EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(single, page, kDpi, 0, QPointF(0.25, 0.5)), kLayer));
    EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(single, page, kDpi, 0, QPointF(0.75, 0.5)), kPhoto));
  }
}

// With scripted prompts and no PDF file, the print dialog and the preview
// count as cancelled (they are traced, nothing waits); direct print without a
// printer says so.
TEST_F(DesignPrintTest, ScriptedPrintsNeverOpenADialogAndDirectPrintNeedsAPrinter) {
  ASSERT_TRUE(Exec(ID_FILE_PRINT));
  ASSERT_TRUE(Exec(ID_FILE_PRINT_PREVIEW));
  const QStringList trace = Trace();
  EXPECT_TRUE(trace.contains(QStringLiteral("prompt\tprint\tPrint\t")));
  EXPECT_TRUE(trace.contains(QStringLiteral("prompt\tpreview\tPrint Preview\t")));
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
  prompts.clear();
  ASSERT_TRUE(Exec(ID_FILE_PRINT_DIRECT));
  EXPECT_NE(LastMessage().find("No default printer"), std::string::npos) << LastMessage();
}

// A person at the screen (prompts that are not scripted): the preview opens
// and shows the list's pages.
TEST_F(DesignPrintTest, OutsideScriptsThePreviewShowsTheListPages) {
  struct Person : pel::IPromptService {
    int messageBox(const std::string&, const std::string&, unsigned) override { return pel::IDOK; }
    bool fileDialog(pel::FileDialogRequest&) override { return false; }
    bool folderDialog(const std::string&, std::string&) override { return false; }
    bool colorDialog(uint32_t&) override { return false; }
    bool shellOpen(const std::string&, const std::string&) override { return false; }
  } person;
  pel::setPrompts(&person);
  tagPRINT_IMAGE_LIST list;
  list.mode = 1;
  for (int i = 0; i < 17; ++i)
    list.paths << ruvextest::WriteSolidPicture(tmp.path(), QStringLiteral("p%1.png").arg(i), Qt::red);
  int pages = -1;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
    dialog->reject();
  });
  closer.start(10);
  view->PreviewImageList(&list);
  EXPECT_EQ(pages, 2);
}

// A list template that cannot be read or has no picture field stops the
// print with a message, before any page is written.
TEST_F(DesignPrintTest, AListTemplateWithoutPictureFieldsPrintsNothing) {
  const struct {
    const char* label;
    QByteArray bytes;  // empty: no file
    const char* says;
  } cases[] = {
      {"no picture field",
       "RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\nlabel name=t rect=40,20,754,60 text=T\r\n",
       "no picture field"},
      {"no template", QByteArray(), "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QFile::remove(Config("Quarlen16.rpt"));
    if (!c.bytes.isEmpty()) {
      QFile f(Config("Quarlen16.rpt"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    tagPRINT_IMAGE_LIST list;
    list.mode = 1;
    list.paths << ruvextest::WriteSolidPicture(tmp.path(), QStringLiteral("one.png"), Qt::red);
    const QString pdf = Pdf(QStringLiteral("none"));
    designprint::SetPdfFile(pdf);
    view->PrintImageList(&list);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_NE(LastMessage().find(c.says), std::string::npos) << LastMessage();
  }
}

// Import (32964) replaces "Quarlen.rpt" only with a whole, valid template;
// export (32963) copies it out.
TEST_F(DesignPrintTest, TemplateImportKeepsTheOldTemplateUnlessTheNewOneIsWholeAndValid) {
  const QByteArray before = ReadAll(Config("Quarlen.rpt"));
  const QString damaged = tmp.filePath(QStringLiteral("damaged.rpt"));
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ReadAll(Config("Quarlen16.rpt")).left(300));  // cut inside an object's line
  }
  const QString empty = tmp.filePath(QStringLiteral("empty.rpt"));
  QFile(empty).open(QIODevice::WriteOnly);
  const struct {
    const char* label;
    QString source;
  } failures[] = {{"damaged", damaged}, {"empty", empty}, {"missing", tmp.filePath(QStringLiteral("none.rpt"))}};
  for (const auto& c : failures) {
    SCOPED_TRACE(c.label);
    prompts.push({pel::IDYES});
    prompts.push({pel::IDOK, c.source.toStdString()});
    ASSERT_TRUE(Exec(ID_PRINT_TEMPLATE_IMPORT));
    EXPECT_EQ(LastMessage(), "导入失败");
    EXPECT_EQ(ReadAll(Config("Quarlen.rpt")), before);
  }

  prompts.push({pel::IDYES});
  prompts.push({pel::IDOK, Config("Quarlen16.rpt").toStdString()});
  ASSERT_TRUE(Exec(ID_PRINT_TEMPLATE_IMPORT));
  EXPECT_EQ(LastMessage(), "导入成功");
  EXPECT_EQ(ReadAll(Config("Quarlen.rpt")), ReadAll(Config("Quarlen16.rpt")));

  const QString exported = tmp.filePath(QStringLiteral("exported.rpt"));
  prompts.push({pel::IDOK, exported.toStdString()});
  ASSERT_TRUE(Exec(ID_PRINT_TEMPLATE_EXPORT));
  EXPECT_EQ(LastMessage(), "导出成功");
  EXPECT_EQ(ReadAll(exported), ReadAll(Config("Quarlen16.rpt")));
}

}  // namespace
