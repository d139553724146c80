#pragma once
// File > Print Setup: the printer dialog that chooses the printer every later
// print, preview and direct print of this session starts on.
class QWidget;

// Shows the dialog (titled "Print Setup"); OK keeps the printer chosen. Under
// scripted prompts it is traced as a prompt ("printsetup") and counts as
// cancelled.
void RunPrintSetup(QWidget* parent);
