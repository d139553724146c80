/*
 * Seeds a temporary QPrinter with the session's choice, lets the dialog change it, and hands back
 * only the printer's name, and only on OK.
 */
#include "app/PrintSetup.h"

#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"
#include "printing/PrinterSetup.h"

#include <QPrintDialog>
#include <QPrinter>

void RunPrintSetup(QWidget* parent) {
  // Returns before a dialog exists, because a modal one would hold up the script.
  if (dynamic_cast<pel::ScriptedPrompts*>(&pel::prompts())) {
    pel::tracePrompt("printsetup", "Print Setup", resultprint::ChosenPrinter().toStdString());
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  resultprint::ApplyChosenPrinter(printer);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Print Setup"));
  // Only the printer and its options: pages are chosen when printing.
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  if (dialog.exec() == QDialog::Accepted) resultprint::SetChosenPrinter(printer.printerName());
}
