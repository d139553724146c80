#include "panels/browser/DlgDirSelect.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QTreeWidgetItem* FolderItem(const QString& text, const QString& path) {
  auto* item = new QTreeWidgetItem({text});
  item->setData(0, kPathRole, path);
  item->setToolTip(0, path);
  // Shows an expander until the folder has been read.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}
}  // namespace

CDlgDirSelect::CDlgDirSelect(const QString& dataFolder, QWidget* parent)
    : QDialog(parent), m_strDataFolder(dataFolder) {
  setWindowTitle(QStringLiteral("选择目录"));
  setObjectName(QStringLiteral("DlgDirSelect"));
  m_pTree = new QTreeWidget(this);
  m_pTree->setHeaderHidden(true);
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
  connect(defaultButton, &QPushButton::clicked, this, [this] { OnDefault(); });
  connect(m_pTree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) { FillChildren(item); });
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) OnSelectFolder(item->data(0, kPathRole).toString());
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pTree, 1);
  layout->addLayout(form);
  layout->addWidget(buttons);
  Populate();
}

void CDlgDirSelect::Populate() {
  m_pTree->clear();
  m_pTree->addTopLevelItem(FolderItem(QStringLiteral("/"), QStringLiteral("/")));
  m_pTree->addTopLevelItem(FolderItem(QDir::homePath(), QDir::homePath()));
  if (!m_strDataFolder.isEmpty())
    m_pTree->addTopLevelItem(FolderItem(m_strDataFolder, m_strDataFolder));
  if (QTreeWidgetItem* home = m_pTree->topLevelItem(1)) home->setExpanded(true);
}

void CDlgDirSelect::FillChildren(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  const QDir dir(item->data(0, kPathRole).toString());
  // Folders only; names as the file system spells them (case matters here).
  const QFileInfoList folders =
      dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : folders) item->addChild(FolderItem(info.fileName(), info.absoluteFilePath()));
  if (folders.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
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
  if (path.isEmpty()) return;
  m_strPath = path;
  UpdateEdits();
}

void CDlgDirSelect::showEvent(QShowEvent* event) {
  UpdateEdits();
  QDialog::showEvent(event);
}

void CDlgDirSelect::accept() {
  m_strPath = m_pPathEdit->text();  // the path field, as typed or chosen
  QDialog::accept();
}
