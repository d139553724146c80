/*
 * Lets the user pick a folder from a tree, type one, or take the data folder. Tree and default
 * choices go into m_strPath and from there to the edit; accept reads the edit back, so typed text
 * has the last word.
 */
#include "panels/browser/DlgDirSelect.h"

#include "panels/browser/FoldersTree.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>


CDlgDirSelect::CDlgDirSelect(const QString& dataFolder, QWidget* parent)
    : QDialog(parent), m_strDataFolder(dataFolder) {
  setWindowTitle(QStringLiteral("选择目录"));
  setObjectName(QStringLiteral("DlgDirSelect"));
  m_pTree = new CFoldersTreeCtrl(this);
  m_pTree->setMinimumSize(360, 300);
  m_pPathEdit = new QLineEdit(this);
  m_pPathEdit->setObjectName(QStringLiteral("path"));
  m_pSecondEdit = new QLineEdit(this);
  m_pSecondEdit->setObjectName(QStringLiteral("secondPath"));
  m_pSecondEdit->setReadOnly(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("路径"), m_pPathEdit);
  form->addRow(QStringLiteral("原始路径"), m_pSecondEdit);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  QPushButton* defaultButton = buttons->addButton(QStringLiteral("默认"), QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A ResetRole button triggers neither accepted nor rejected, so the dialog stays open.
  connect(defaultButton, &QPushButton::clicked, this, [this] { OnDefault(); });
  connect(m_pTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnSelectFolder(CFoldersTreeCtrl::PathOf(item)); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pTree, 1);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Comes last: filling the tree selects a root, and the handler connected above then writes to
  // both edits.
  m_pTree->Populate(m_strDataFolder);
}

void CDlgDirSelect::UpdateEdits() {
  m_pPathEdit->setText(m_strPath);
  m_pSecondEdit->setText(m_strSecondPath);
}

void CDlgDirSelect::OnDefault() {
  m_strPath = m_strDataFolder;
  UpdateEdits();
}

void CDlgDirSelect::OnSelectFolder(const QString& path) {
  // The path is empty when the tree has no current item; the earlier choice is kept.
  if (path.isEmpty()) return;
  m_strPath = path;
  UpdateEdits();
}

// The caller may set the members after construction, so the edits are refreshed before each
// showing.
void CDlgDirSelect::showEvent(QShowEvent* event) {
  UpdateEdits();
  QDialog::showEvent(event);
}

void CDlgDirSelect::accept() {
  // Typed text reaches m_strPath only here. After a cancel the member still holds the last tree
  // choice, so callers must check the dialog's result.
  m_strPath = m_pPathEdit->text();  // the path field, as typed or chosen
  QDialog::accept();
}
