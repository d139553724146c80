#pragma once
// The About dialog: caption "About Hair Style Software", the program icon, the
// program's name and version line, and OK.
#include <QDialog>

class CAboutDlg : public QDialog {
public:
  static constexpr const char* kCaption = "About Hair Style Software";
  static constexpr const char* kProgramLine = "Velmora Hair Style Software";
  static constexpr const char* kVersionLine = "Version 1.0";

  explicit CAboutDlg(QWidget* parent = nullptr);

  // Shows the dialog modally; under scripted prompts (tests, scripted runs) it
  // is traced as a prompt ("about") and counts as closed with OK.
  static void Show(QWidget* parent);
};
