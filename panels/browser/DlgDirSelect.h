#pragma once
// CDlgDirSelect ("选择目录"): picks a folder from a tree of folders whose
// roots are the file system's root, the home folder and the program's data
// folder. The caller sets the second path ("原始路径") before the dialog
// opens and reads the path after OK.
#include <QDialog>
#include <QString>

class CFoldersTreeCtrl;
class QLineEdit;

class CDlgDirSelect : public QDialog {
public:
  // dataFolder: what "默认" chooses (the program folder's Data folder).
  explicit CDlgDirSelect(const QString& dataFolder, QWidget* parent = nullptr);

  QString m_strPath;        // the chosen folder (edit 1052)
  QString m_strSecondPath;  // shown read-only under "原始路径" (edit 1054)

  // Shows both members in their edits.
  void UpdateEdits();
  // "默认": the data folder.
  void OnDefault();
  // A folder of the tree was selected.
  void OnSelectFolder(const QString& path);
  CFoldersTreeCtrl* Tree() const { return m_pTree; }

protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;

private:
  QString m_strDataFolder;
  QLineEdit* m_pPathEdit = nullptr;
  QLineEdit* m_pSecondEdit = nullptr;
  CFoldersTreeCtrl* m_pTree = nullptr;
};
