/*
 * Prints either one rendered picture or a list of picture files through report templates. Prepare
 * loads the job's template into the generator the printer object owns, resets its contents and
 * stores the page count; PrintPages then limits the wanted range and gives the generator a
 * callback that fills a list job's pictures page by page. Job and page count stay in the object
 * between calls, so Prepare has to succeed before PrintPages. The dialog, preview and direct
 * commands put a QPrinter with the session's printer around this path. Two free functions replace
 * or copy out the single-mode template.
 */
#include "printing/CompositionPrinting.h"

#include "printing/PrinterSetup.h"

#include <algorithm>

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "framework/Prompt.h"
#include "ruvex/ReportGenerator.h"
#include "ruvex/TemplateFile.h"

namespace resultprint {

namespace {

// Rows a grid gets when a template is prepared.
constexpr int kGridRows = 10;

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// "打印模板文件(*.rpt) |*.rpt||" as the prompt service's NUL-separated pairs.
std::string TemplateFilter() {
  std::string f = "打印模板文件(*.rpt) ";
  // The NULs are pushed singly because appending a C string literal stops at its first NUL; the
  // last one closes the list.
  f.push_back('\0');
  f += "*.rpt";
  f.push_back('\0');
  f.push_back('\0');
  return f;
}

QString SingleTemplatePath(const QString& configDir) {
  return configDir + u'/' + QString::fromLatin1(kSingleTemplate);
}

}  // namespace

QString ListTemplateName(int index) {
  static const char* const kNames[] = {"Quarlen4.rpt", "Quarlen6.rpt", "Quarlen9.rpt", "Quarlen16.rpt",
                                       "Quarlen20.rpt"};
  if (index < 0 || index > 4) index = 3;
  return QString::fromLatin1(kNames[index]);
}

// A result of 0 stands both for an unreadable file and for a template without picture fields;
// Prepare tells the two apart with IsLoaded.
int LoadPrintTemplate(CReportGenerator& generator, const QString& path) {
  if (!generator.Load(path)) return 0;
  int fields = 0;
  int pictures = 0;
  for (int i = 0; i < generator.GetObjectCount(); ++i) {
    CDrawObject* object = generator.GetField(i);
    switch (generator.GetObjectType(i)) {
      case ruvex::TYPE_FIELD:
        // The counter runs over the text fields alone, so other objects between them leave no gaps
        // in the numbering.
        static_cast<CDrawLabel*>(object)->SetText(QStringLiteral("Field %1").arg(++fields));
        break;
      case ruvex::TYPE_GRID: {
        auto* grid = static_cast<CDrawGrid*>(object);
        const int cols = grid->GetColumnCount();
        if (cols <= 0) break;
        QStringList rows;
        for (int r = 0; r < kGridRows; ++r) {
          QString row;
          // Every cell ends with the separator and both numbers start at 0: with three columns the
          // first row is "L0C0|L0C1|L0C2|".
          for (int c = 0; c < cols; ++c) row += QStringLiteral("L%1C%2|").arg(r).arg(c);
          rows << row;
        }
        grid->SetRows(rows);
        break;
      }
      case ruvex::TYPE_PICTURE:
        static_cast<CDrawPicture*>(object)->ClearImage();
        ++pictures;
        break;
      default:
        // Labels keep the template's text: it is the only text a label has,
        // and blanking it would erase the templates' titles.
        break;
    }
  }
  return pictures;
}

CPrintJob CPrintJob::Composition(const QImage& image) {
  CPrintJob job;
  job.mode = 0;
  job.composition = image;
  return job;
}

CPrintJob CPrintJob::Composition(const CxImage& image) { return Composition(ToQImage(image)); }

// templateIndex keeps its default and composition stays null.
CPrintJob CPrintJob::FromList(const tagPRINT_IMAGE_LIST& list) {
  CPrintJob job;
  job.mode = list.mode;
  job.paths = list.paths;
  return job;
}

CCompositionPrinter::CCompositionPrinter(QString configDir)
    : m_configDir(std::move(configDir)), m_generator(new CReportGenerator) {}

// The generator is held by a raw pointer and deleted here; the deleted copy operations keep two
// printers from freeing the same one.
CCompositionPrinter::~CCompositionPrinter() { delete m_generator; }

QString CCompositionPrinter::TemplatePath(const CPrintJob& job) const {
  if (job.mode == 1) return m_configDir + u'/' + ListTemplateName(job.templateIndex);
  return SingleTemplatePath(m_configDir);
}

int CCompositionPrinter::Prepare(const CPrintJob& job, QString* error) {
  m_job = job;
  // Reset before loading, so that after a failed Prepare PrintPages refuses instead of printing
  // with the count of an earlier job.
  m_lastPage = 0;
  const QString path = TemplatePath(job);
  const int pictures = LoadPrintTemplate(*m_generator, path);
  if (job.mode == 1) {
    if (pictures <= 0) {
      *error = m_generator->IsLoaded()
                   ? QStringLiteral("The print template %1 has no picture field.").arg(path)
                   : QStringLiteral("The print template %1 cannot be read: %2").arg(path, m_generator->GetLastError());
      return 0;
    }
    m_lastPage = CReportGenerator::GetListPageCount(static_cast<int>(job.paths.size()), pictures);
  } else {
    // The picture count plays no part here: a single template without picture fields still prints
    // its pages, and a page count of 0 is what marks the failure.
    m_lastPage = m_generator->GetPageCount();
    if (m_lastPage <= 0) {
      *error = QStringLiteral("The print template %1 cannot be read: %2").arg(path, m_generator->GetLastError());
      return 0;
    }
    // Every picture field shows the composition on every page.
    if (!job.composition.isNull()) m_generator->SetAllPictures(job.composition);
  }
  return m_lastPage;
}

// Single mode needs nothing per page, since Prepare has already put the composition into all
// picture fields. In list mode with 16 fields, page 2 starts at paths[16].
void CCompositionPrinter::PreparePage(int page) {
  if (m_job.mode == 1) m_generator->FillPicturesFromList(page, m_job.paths);
}

bool CCompositionPrinter::PrintPages(QPrinter& printer, int from, int to, QString* error) {
  // This test also protects the clamps below, whose upper bound must not be less than 1.
  if (m_lastPage <= 0) {
    *error = QStringLiteral("nothing to print");
    return false;
  }
  // from is limited first because it becomes the lower bound of to. With 5 pages, a request for
  // 9..2 gives from = 5 and to = 5, so one page is printed.
  from = std::clamp(from, 1, m_lastPage);
  to = std::clamp(to, from, m_lastPage);
  return m_generator->Print(printer, from, to, [this](int page) { PreparePage(page); }, error);
}

bool CCompositionPrinter::Print(QPrinter& printer, const CPrintJob& job, QString* error) {
  if (Prepare(job, error) <= 0) return false;
  return PrintPages(printer, 1, m_lastPage, error);
}

// Returns false in every case, so a command can show the message and fail in one statement.
bool CCompositionPrinter::ReportUnprintable(const QString& error) const {
  pel::MessageBox(Utf8(error), pel::MB_OK | pel::MB_ICONWARNING);
  return false;
}

bool CCompositionPrinter::PrintWithDialog(QWidget* parent, const CPrintJob& job) {
  QString error;
  // Prepared before the dialog opens, because the page range offered there needs m_lastPage.
  if (Prepare(job, &error) <= 0) return ReportUnprintable(error);
  QPrinter printer(QPrinter::HighResolution);
  ApplyChosenPrinter(printer);
  printer.setFullPage(true);
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, m_lastPage);
  printer.setFromTo(1, m_lastPage);
  if (dialog.exec() != QDialog::Accepted) return false;
  int from = 1, to = m_lastPage;
  // Without a page range chosen in the dialog the whole job is printed; a last page of 0 means it
  // was not set and becomes the job's last page.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = printer.fromPage();
    to = printer.toPage() > 0 ? printer.toPage() : m_lastPage;
  }
  if (!PrintPages(printer, from, to, &error)) return ReportUnprintable(error);
  return true;
}

bool CCompositionPrinter::PrintPreview(QWidget* parent, const CPrintJob& job) {
  QString error;
  if (Prepare(job, &error) <= 0) return ReportUnprintable(error);
  QPrinter printer(QPrinter::HighResolution);
  ApplyChosenPrinter(printer);
  printer.setFullPage(true);
  QPrintPreviewDialog dialog(&printer, parent);
  // The dialog emits this signal each time it needs the pages drawn, so the handler may run
  // repeatedly. It uses the job prepared above without loading the template again, and takes the
  // range from the printer it is handed.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter* target) {
    QString e;
    int from = 1, to = m_lastPage;
    if (target->printRange() == QPrinter::PageRange && target->fromPage() > 0) {
      from = target->fromPage();
      to = target->toPage() > 0 ? target->toPage() : m_lastPage;
    }
    PrintPages(*target, from, to, &e);
  });
  dialog.exec();
  return true;
}

bool CCompositionPrinter::PrintDirect(const CPrintJob& job) {
  QPrinter printer(QPrinter::HighResolution);
  ApplyChosenPrinter(printer);
  printer.setFullPage(true);
  QString error;
  if (!Print(printer, job, &error)) return ReportUnprintable(error);
  return true;
}

// Answering no and cancelling the file dialog both return false without a further message.
bool ImportPrintTemplate(const QString& configDir) {
  if (pel::MessageBox("如果导入新的打印模板,当前打印模板将被替换,建议先保存当前打印模板.真的要导入新的打印模板吗?",
                      pel::MB_YESNO | pel::MB_ICONQUESTION) != pel::IDYES)
    return false;
  pel::FileDialogRequest request;
  request.open = true;
  request.filter = TemplateFilter();
  request.defaultExt = "rpt";
  if (!pel::prompts().fileDialog(request)) return false;
  QString error;
  const bool ok = ruvex::ImportTemplate(QString::fromStdString(request.path), SingleTemplatePath(configDir), &error);
  pel::MessageBox(ok ? "导入成功" : "导入失败", ok ? pel::MB_OK : pel::MB_OK | pel::MB_ICONERROR);
  return ok;
}

bool ExportPrintTemplate(const QString& configDir) {
  pel::FileDialogRequest request;
  request.open = false;
  request.filter = TemplateFilter();
  request.defaultExt = "rpt";
  if (!pel::prompts().fileDialog(request)) return false;
  QString error;
  const bool ok = ruvex::ExportTemplate(SingleTemplatePath(configDir), QString::fromStdString(request.path), &error);
  pel::MessageBox(ok ? "导出成功" : "导出失败", ok ? pel::MB_OK : pel::MB_OK | pel::MB_ICONERROR);
  return ok;
}

}  // namespace resultprint
