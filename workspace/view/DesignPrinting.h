#pragma once
// Printing from the design view: the composition (the photo with its layers)
// or a list of picture files, through the page templates of the program's
// "config" folder, to the print dialog, the default printer or the print
// preview.
//
// Where the pages go:
// - normally Qt's print dialog, the default printer (without a dialog), or
//   Qt's print preview;
// - while a PDF file is set (SetPdfFile, the script action "printpdf"), every
//   print and preview writes its pages to that file instead, without a dialog;
// - while the prompts are scripted (a test or a test script) and no PDF file
//   is set, the print dialog and the preview count as cancelled: a script
//   never waits for a person. They are traced as prompts of the kinds "print"
//   and "preview".
#include <QString>

class QWidget;

namespace resultprint {
struct CPrintJob;
}

namespace designprint {

enum class PrintKind { Dialog, Direct, Preview };

// Prints job through the templates of configDir. Errors (no template, no
// printer, a printer that fails) are shown through the prompt service. True
// when pages were printed (preview: when it was shown).
bool Run(const QString& configDir, const resultprint::CPrintJob& job, PrintKind kind, QWidget* parent);

// Test hook: every later print and preview writes this PDF file (replaced
// each time) in the template's page size; empty restores the normal output.
void SetPdfFile(const QString& path);
QString PdfFile();

// Script action:
//   printpdf <file>       SetPdfFile(file); without an argument, the normal output again
void RegisterScriptActions();

}  // namespace designprint
