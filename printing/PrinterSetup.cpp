/*
 * Keeps the chosen printer's name in a function-local static and looks it up among the system's
 * printers at each use, so a printer removed meanwhile is passed over without clearing the choice.
 */
#include "printing/PrinterSetup.h"

#include <QPrinter>

namespace resultprint {
namespace {
QString& chosen() {
  static QString name;
  return name;
}
}  // namespace

void SetChosenPrinter(const QString& name) { chosen() = name; }

QString ChosenPrinter() { return chosen(); }

QPrinterInfo PrinterToUse() {
  if (!chosen().isEmpty()) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(chosen());
    if (!info.isNull()) return info;
  }
  return QPrinterInfo::defaultPrinter();
}

void ApplyChosenPrinter(QPrinter& printer) {
  if (chosen().isEmpty()) return;
  if (!QPrinterInfo::printerInfo(chosen()).isNull()) printer.setPrinterName(chosen());
}

}  // namespace resultprint
