/*
 * Prints a composition job to a PDF file, straight to a printer, or through the print dialog or
 * preview. Run creates a printer object for each call and picks the route. A PDF path, kept for
 * the life of the process and set by SetPdfFile or the printpdf action, overrides the requested
 * kind until it is set to empty. The PDF and direct routes prepare the job before opening any
 * output, so a job that cannot be prepared ends in a message.
 */
#include "workspace/view/DesignPrinting.h"

#include "printing/CompositionPrinting.h"
#include "printing/PrinterSetup.h"
#include "framework/Prompt.h"
#include "ruvex/ReportGenerator.h"
#include "framework/Script.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVariant>
#include <QWidget>

namespace designprint {

namespace {

QString& pdfFile() {
  static QString path;
  return path;
}

// The result is false in every case, so a caller can show the message and fail in a single return
// statement.
bool Report(const QString& error) {
  pel::MessageBox(error.toUtf8().toStdString(), pel::MB_OK | pel::MB_ICONWARNING);
  return false;
}

// A scripted prompt service answers without a person: no Qt dialog may open.
bool PromptsAreScripted() { return dynamic_cast<pel::ScriptedPrompts*>(&pel::prompts()) != nullptr; }

// The template's own paper: its size in template pixels at its resolution.
QPageLayout TemplatePageLayout(const CReportGenerator& generator) {
  const ruvex::CTemplateHeader& header = generator.GetContainer().GetHeader();
  // Pixels divided by dots per inch: 2480 x 3508 at 300 dpi is about 8.27 x 11.69 inches.
  const QSizeF inches = QSizeF(header.size) / double(header.dpi);
  const bool landscape = inches.width() > inches.height();
  // Qt describes a page size upright and lets the orientation turn it, so a landscape 11 x 8.5
  // template is passed as 8.5 x 11 together with Landscape. Passing it unturned would rotate the
  // page twice.
  const QPageSize size(landscape ? inches.transposed() : inches, QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

bool PrintToPdf(resultprint::CCompositionPrinter& printer, const resultprint::CPrintJob& job, const QString& path) {
  QString error;
  // A positive result doubles as the number of the last page to print; zero or less means failure.
  const int last = printer.Prepare(job, &error);
  if (last <= 0) return Report(error);
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(path);
  pdf.setPageLayout(TemplatePageLayout(printer.Generator()));
  // Full page places the origin at the paper's corner rather than at the printable area.
  pdf.setFullPage(true);
  if (!printer.PrintPages(pdf, 1, last, &error))
    return Report(QStringLiteral("%1 cannot be written: %2").arg(path, error));
  // Traced only after the pages were printed, so a failed run leaves no file entry.
  pel::trace("file", path.toUtf8().toStdString());
  return true;
}

// The default printer without a dialog; a clear message when there is none.
bool PrintDirect(resultprint::CCompositionPrinter& printer, const resultprint::CPrintJob& job) {
  QString error;
  // Prepared ahead of the printer lookup, so a faulty job is reported even where no printer is set
  // up.
  if (printer.Prepare(job, &error) <= 0) return Report(error);
  const QPrinterInfo info = resultprint::PrinterToUse();
  if (info.isNull())
    return Report(QStringLiteral("No default printer is set up, so nothing was printed. "
                                 "Set up a printer, or use Print... to choose one."));
  QPrinter target(info, QPrinter::HighResolution);
  target.setFullPage(true);
  if (!printer.Print(target, job, &error))
    return Report(QStringLiteral("Printing on %1 failed: %2").arg(info.printerName(), error));
  return true;
}

// The print dialog or the preview; under scripted prompts they count as
// cancelled once the job is known to be printable.
bool PrintWithDialog(resultprint::CCompositionPrinter& printer, const resultprint::CPrintJob& job, bool preview,
                     QWidget* parent) {
  if (PromptsAreScripted()) {
    QString error;
    if (printer.Prepare(job, &error) <= 0) return Report(error);
    pel::tracePrompt(preview ? "preview" : "print", preview ? "Print Preview" : "Print", "");
    return false;
  }
  return preview ? printer.PrintPreview(parent, job) : printer.PrintWithDialog(parent, job);
}

}  // namespace

bool Run(const QString& configDir, const resultprint::CPrintJob& job, PrintKind kind, QWidget* parent) {
  resultprint::CCompositionPrinter printer(configDir);
  if (!pdfFile().isEmpty()) return PrintToPdf(printer, job, pdfFile());
  switch (kind) {
    case PrintKind::Direct: return PrintDirect(printer, job);
    case PrintKind::Preview: return PrintWithDialog(printer, job, true, parent);
    case PrintKind::Dialog: break;
  }
  // The Dialog case breaks out of the switch to here, so the function returns a value on every
  // path.
  return PrintWithDialog(printer, job, false, parent);
}

void SetPdfFile(const QString& path) { pdfFile() = path; }
QString PdfFile() { return pdfFile(); }

void RegisterScriptActions() {
  pel::AddScriptAction(QStringLiteral("printpdf"), [](const QString& arg, QString&) {
    // The path is stored unchecked; a file that cannot be written shows up only when Run prints.
    // An empty argument restores the normal routes.
    SetPdfFile(arg);
    return true;
  });
}

}  // namespace designprint
