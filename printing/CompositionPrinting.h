#pragma once
// Printing the design composition and lists of result pictures through the
// page templates of the program's "config" folder, and the import and export
// of the composition's template. The design view calls these; nothing here
// knows the view.
//
// Single mode (mode 0): "Quarlen.rpt", every picture field shows the rendered
// composition. List mode (mode 1): the list template (index 3, "Quarlen16.rpt"),
// the picture fields of page n take the files (n - 1) * k ... of the list.
//
// CONTRACT: labels keep the text of their template (the shipped templates'
// title is a label); fields get "Field 1", "Field 2", ...; grids get ten rows
// of "L<r>C<c>|" cells.
#include <QImage>
#include <QString>
#include <QStringList>

#include "printing/PrintImageList.h"

class CReportGenerator;
class CxImage;
class QPrinter;
class QWidget;

namespace resultprint {

// Template file names in the config folder.
inline constexpr const char* kSingleTemplate = "Quarlen.rpt";
// The list template index the design view always uses.
inline constexpr int kListTemplateIndex = 3;
// "Quarlen4.rpt", "Quarlen6.rpt", "Quarlen9.rpt", "Quarlen16.rpt", "Quarlen20.rpt"
// for 0..4; "Quarlen16.rpt" for any other index.
QString ListTemplateName(int index);

// Loads a template into the generator and prepares its objects (see CONTRACT
// above). Returns the number of picture fields; 0 when the file cannot be read.
int LoadPrintTemplate(CReportGenerator& generator, const QString& path);

// One printing run: the composition (mode 0) or a picture list (mode 1).
struct CPrintJob {
  int mode = 0;
  QImage composition;   // mode 0: the rendered photo with its layers
  QStringList paths;    // mode 1
  int templateIndex = kListTemplateIndex;

  static CPrintJob Composition(const QImage& image);
  static CPrintJob Composition(const CxImage& image);
  static CPrintJob FromList(const tagPRINT_IMAGE_LIST& list);
};

// Prepares and prints jobs for the templates of one config folder.
class CCompositionPrinter {
public:
  // configDir: the program folder's "config" folder (no trailing '/').
  explicit CCompositionPrinter(QString configDir);
  ~CCompositionPrinter();
  CCompositionPrinter(const CCompositionPrinter&) = delete;
  CCompositionPrinter& operator=(const CCompositionPrinter&) = delete;

  QString TemplatePath(const CPrintJob& job) const;
  // Loads the job's template and fills what does not change from page to page.
  // Returns the last page to print (the range starts at 1), or 0 when the job
  // cannot be printed (list: no template or no picture field; single: no
  // template); error says why.
  int Prepare(const CPrintJob& job, QString* error);
  // Fills the picture fields of page n of the prepared job.
  void PreparePage(int page);
  // Prints pages from..to of the prepared job (no dialog).
  bool PrintPages(QPrinter& printer, int from, int to, QString* error);

  // Prepare + print every page onto printer, without a dialog (direct print,
  // PDF files). False, and nothing printed, when the job cannot be printed.
  bool Print(QPrinter& printer, const CPrintJob& job, QString* error);

  // The interactive commands: the print dialog, the print preview dialog, or
  // the default printer at once. Errors are shown through the prompt service.
  // True when something was printed (preview: when the preview was shown).
  bool PrintWithDialog(QWidget* parent, const CPrintJob& job);
  bool PrintPreview(QWidget* parent, const CPrintJob& job);
  bool PrintDirect(const CPrintJob& job);

  const CReportGenerator& Generator() const { return *m_generator; }

private:
  bool ReportUnprintable(const QString& error) const;

  QString m_configDir;
  CReportGenerator* m_generator;
  CPrintJob m_job;
  int m_lastPage = 0;
};

// Template import: asks first, then an open dialog for a ".rpt" file; the file
// replaces configDir/"Quarlen.rpt" only when it was read whole and is a valid
// template, otherwise the old template stays byte-identical. Shows "导入成功"
// or "导入失败". True when the template was replaced.
bool ImportPrintTemplate(const QString& configDir);
// Template export: a save dialog, then configDir/"Quarlen.rpt" is copied to the
// chosen file. Shows "导出成功" or "导出失败". True when it was written.
bool ExportPrintTemplate(const QString& configDir);

}  // namespace resultprint
