/*
 * Shows folders as a tree that reads each level from disk only when it is needed. Every item
 * carries its path and a mark telling whether its folder was read; expanding, clicking and
 * SelectPath all go through FillChildren, which reads a folder once. Later changes on disk
 * therefore appear only after Populate has rebuilt the tree.
 */
#include "panels/browser/FoldersTree.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
}  // namespace

CFoldersTreeCtrl::CFoldersTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) { FillChildren(item); });
}

QTreeWidgetItem* CFoldersTreeCtrl::MakeItem(const QString& text, const QString& path) {
  auto* item = new QTreeWidgetItem({text});
  item->setData(0, kPathRole, path);
  item->setToolTip(0, path);
  // An expander until the folder has been read.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

QString CFoldersTreeCtrl::PathOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kPathRole).toString() : QString();
}

void CFoldersTreeCtrl::Populate(const QString& dataFolder) {
  clear();
  // The program's picture folder first: the browser opens on it.
  if (!dataFolder.isEmpty()) addTopLevelItem(MakeItem(dataFolder, QDir::cleanPath(dataFolder)));
  QTreeWidgetItem* home = MakeItem(QDir::homePath(), QDir::homePath());
  addTopLevelItem(home);
  addTopLevelItem(MakeItem(QStringLiteral("/"), QStringLiteral("/")));
  // Takes effect only once the item is in the tree; it fires itemExpanded, which reads the home
  // folder.
  home->setExpanded(true);
  setCurrentItem(topLevelItem(0));
}

void CFoldersTreeCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) FillChildren(item);
}

void CFoldersTreeCtrl::FillChildren(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  // Marked before reading, so an unreadable folder counts as empty and is not tried again.
  item->setData(0, kFilledRole, true);
  const QDir dir(PathOf(item));
  const QFileInfoList folders =
      dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : folders) item->addChild(MakeItem(info.fileName(), info.absoluteFilePath()));
  if (folders.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool CFoldersTreeCtrl::SelectPath(const QString& path) {
  // Removes "..", doubled and trailing slashes, since the paths are compared as text below.
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The deepest root that holds the path.
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QString root = PathOf(topLevelItem(i));
    // The added slash keeps "/home/a" from holding "/home/ab"; the root "/" already ends in one.
    const bool holds = target == root || target.startsWith(root.endsWith(u'/') ? root : root + u'/');
    if (holds && (!item || root.size() > PathOf(item).size())) item = topLevelItem(i);
  }
  if (!item) return false;
  while (PathOf(item) != target) {
    // The children must exist before they are searched; this does nothing if the folder was read
    // before.
    FillChildren(item);
    item->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i) {
      const QString p = PathOf(item->child(i));
      if (target == p || target.startsWith(p + u'/')) next = item->child(i);
    }
    // No child leads on, as with a missing or hidden folder. The selection stays, but the folders
    // opened on the way remain expanded.
    if (!next) return false;
    item = next;
  }
  setCurrentItem(item);
  return true;
}
