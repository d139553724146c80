#pragma once
// CFoldersTreeCtrl: a tree of folders (folders only) whose roots are the
// program's data folder, the home folder and the file system's root. Folders are
// read when first expanded; names keep their case (file systems here are
// case-sensitive).
#include <QString>
#include <QTreeWidget>

class CFoldersTreeCtrl : public QTreeWidget {
public:
  explicit CFoldersTreeCtrl(QWidget* parent = nullptr);
  // Removes every item and shows the roots; dataFolder may be empty. The home
  // folder is expanded and the first root (the data folder) selected.
  void Populate(const QString& dataFolder);
  // The folder of an item (empty for none).
  static QString PathOf(const QTreeWidgetItem* item);
  // Selects the folder at path, expanding the way to it; false when it lies under no root.
  bool SelectPath(const QString& path);

protected:
  // A click on a folder that was never read reads its subfolders at once.
  void mousePressEvent(QMouseEvent* event) override;

private:
  static QTreeWidgetItem* MakeItem(const QString& text, const QString& path);
  static void FillChildren(QTreeWidgetItem* item);
};
