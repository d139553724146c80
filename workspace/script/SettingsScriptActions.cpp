// Test-script actions of the settings dialogs (see ScriptActions.h).
#include "workspace/dialogs/DialogRunner.h"
#include "workspace/dialogs/DlgText.h"
#include "workspace/script/ScriptActions.h"

#include "framework/Script.h"
#include "framework/Trace.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>

#include <deque>

namespace {

// Answers are used in script order: textform appends at the back and each text dialog takes one
// from the front, so an answer has to be queued before its dialog opens.
std::deque<QString>& TextAnswers() {
  static std::deque<QString> answers;
  return answers;
}

// COLORREF of "RRGGBB"; false when it is not six hexadecimal digits.
bool ParseColour(const QString& text, COLORREF& out) {
  bool ok = false;
  const uint v = text.toUInt(&ok, 16);
  // toUInt also accepts shorter text: "FFF" parses, and only the length test refuses it.
  if (!ok || text.size() != 6) return false;
  // Red is the highest byte of the parsed number, so "FF8000" gives RGB(255, 128, 0).
  out = RGB(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
  return true;
}

// Fills the text dialog in from one answer and ends it; Rejected for "cancel".
int AnswerTextDialog(DlgText& dlg, const QString& answer) {
  if (answer == QLatin1String("cancel")) return QDialog::Rejected;
  for (const QString& pair : answer.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed();
    // Everything after the first equals sign is the value, so "text=a=b" yields "a=b". A semicolon
    // cannot be part of a value, because the split above has already used it.
    const QString value = pair.section(QLatin1Char('='), 1);
    COLORREF colour = 0;
    if (key == QLatin1String("text")) {
      dlg.GetEdit()->setPlainText(QString(value).replace(QLatin1String("\\n"), QLatin1String("\n")));
    } else if (key == QLatin1String("color") && ParseColour(value, colour)) {
      // A colour that does not parse fails the condition, matches no later key and leaves the
      // dialog's colour as it was.
      dlg.m_textInfo.foreColor = colour;
    } else if (key == QLatin1String("background") && ParseColour(value, colour)) {
      dlg.m_textInfo.backColor = colour;
    } else if (key == QLatin1String("opaque")) {
      dlg.GetBackgroundBox()->setChecked(value.toInt() != 0);
    } else if (key == QLatin1String("opacity")) {
      dlg.GetOpacitySlider()->setValue(value.toInt());
    } else if (key == QLatin1String("radius")) {
      dlg.GetRadiusSlider()->setValue(value.toInt());
    } else if (key == QLatin1String("align") && value.toInt() >= 0 && value.toInt() <= 2) {
      dlg.GetAlignRadio(value.toInt())->setChecked(true);
    } else if (key == QLatin1String("face")) {
      // Cut to 31 characters, the most a Windows LOGFONT face name holds besides its terminator.
      dlg.m_textInfo.faceName = value.left(31).toStdString();
    } else if (key == QLatin1String("height") && value.toInt() > 0) {
      dlg.m_textInfo.height = value.toInt();
    }
  }
  dlg.accept();
  // The dialog is not executed here; accept() sets the result, which is read back for the caller.
  return dlg.result();
}

}  // namespace

namespace pel {

void RegisterSettingsScriptActions() {
  // Without the variable neither the runner nor the textform action is installed.
  if (qEnvironmentVariableIsEmpty("PELMONT_SCRIPT")) return;
  SetSettingsDialogRunner([](QDialog& dialog) {
    pel::trace("dialog", dialog.windowTitle().toStdString());
    auto* text = dynamic_cast<DlgText*>(&dialog);
    // The type is tested first, so a dialog of another kind is rejected without using up a queued
    // answer.
    if (!text || TextAnswers().empty()) return int(QDialog::Rejected);
    // Copied before the pop, which destroys the front element.
    const QString answer = TextAnswers().front();
    TextAnswers().pop_front();
    return AnswerTextDialog(*text, answer);
  });
  AddScriptAction(QStringLiteral("textform"), [](const QString& args, QString&) {
    TextAnswers().push_back(args);
    return true;
  });
}

}  // namespace pel
