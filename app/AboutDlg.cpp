/*
 * Builds a modal box of fixed size from an icon, two text lines and an OK button. The constructor
 * nests the layouts and ties OK to accept(), which ends the exec() call in Show. Show is the way
 * in that also serves scripted runs, where no window is built.
 */
#include "app/AboutDlg.h"

#include "app/PanelArt.h"
#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(ProgramIcon());
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("AboutIcon"));
  icon->setPixmap(ProgramIconPixmap(64));
  auto* program = new QLabel(QString::fromLatin1(kProgramLine), this);
  program->setObjectName(QStringLiteral("AboutProgram"));
  // font() hands back a copy, so the bold setting reaches the label only through setFont.
  QFont bold = program->font();
  bold.setBold(true);
  program->setFont(bold);
  auto* version = new QLabel(QString::fromLatin1(kVersionLine), this);
  version->setObjectName(QStringLiteral("AboutVersion"));
  auto* texts = new QVBoxLayout;
  texts->addWidget(program);
  texts->addWidget(version);
  texts->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addLayout(texts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  setSizeGripEnabled(false);
  // The layout now holds the dialog at its size hint, so the window follows its texts and cannot
  // be dragged larger.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CAboutDlg::Show(QWidget* parent) {
  // The prompt object's dynamic type tells a scripted run; exec() would block there, with nobody
  // to press OK.
  if (dynamic_cast<pel::ScriptedPrompts*>(&pel::prompts())) {
    pel::tracePrompt("about", kCaption, std::string(kProgramLine) + " " + kVersionLine);
    return;
  }
  CAboutDlg dialog(parent);
  dialog.exec();
}
