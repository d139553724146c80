/*
 * Keeps one process-wide runner and checks it before the scripted-prompt test, so an installed
 * runner answers even during a scripted run.
 */
#include "workspace/dialogs/DialogRunner.h"

#include "framework/ScriptedPrompts.h"

namespace pel {
namespace {
DialogRunner& Runner() {
  static DialogRunner runner;
  return runner;
}
}  // namespace

void SetSettingsDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

int RunSettingsDialog(QDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  if (dynamic_cast<ScriptedPrompts*>(&prompts())) return QDialog::Rejected;
  return dialog.exec();
}
}  // namespace pel
