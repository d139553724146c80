#pragma once
// How the design document shows its settings dialogs (text, palette): modal,
// with exec(). Tests and scripted runs install a runner that fills the dialog
// in and answers for it; while the prompt service is a scripted one and no
// runner is installed, such a dialog counts as cancelled (nothing may wait
// for a hand).
#include <QDialog>

#include <functional>

namespace pel {
using DialogRunner = std::function<int(QDialog& dialog)>;
// Installs runner (an empty one restores exec()).
void SetSettingsDialogRunner(DialogRunner runner);
// QDialog::Accepted or QDialog::Rejected.
int RunSettingsDialog(QDialog& dialog);
}  // namespace pel
