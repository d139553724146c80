#pragma once
// The printer that File > Print Setup chose for this session: every print,
// preview and direct print starts on it. Empty: the system's default printer.
#include <QPrinterInfo>
#include <QString>

class QPrinter;

namespace resultprint {

void SetChosenPrinter(const QString& name);
QString ChosenPrinter();
// The chosen printer when it still exists, else the system's default (null
// when there is none).
QPrinterInfo PrinterToUse();
// Points printer at the chosen printer (when one was chosen and exists).
void ApplyChosenPrinter(QPrinter& printer);

}  // namespace resultprint
