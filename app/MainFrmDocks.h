#pragma once
// The docking bars of the main window. They are empty frames here; the panels
// that fill them put their widgets into the pages (Tool Panel) or the bar
// itself (setWidget). Each bar has its own objectName so that the saved bar
// layout finds it again.
#include "workspace/DesignHost.h"

#include <QDockWidget>
#include <QPoint>

class CHairResultExplorer;
class CToolSetupFormView;
class IResultBarHost;
class QTabWidget;

// The explorer bar "Tool Panel": three pages, 0 "Hair", 1 "Customer",
// 2 "Picture", each tab with its image, the caption with the bar's icon.
class CGuiSolExplorer : public QDockWidget {
public:
  enum Tab { kHairTab = 0, kCustomerTab = 1, kPictureTab = 2 };
  static constexpr int kPanelWidth = 280;
  explicit CGuiSolExplorer(QWidget* parent);

  void SetCurrentTab(int tab);
  int GetActiveTab() const;
  // The page of a tab (its content is the panel's); null for a wrong index.
  QWidget* GetPage(int tab) const;
  QTabWidget* GetTabs() const { return m_pTabs; }
  // Follows a change of the window look (32769 "XP", 32770 "2003").
  void StyleDispl(int look);
  int GetLook() const { return m_nLook; }

private:
  QTabWidget* m_pTabs = nullptr;
  int m_nLook = 32770;
};

// "Hair Designed Result": the results of the session, on the right. Its content
// is the result bar (CHairResultExplorer) over the results folder resultFolder;
// host is what the bar asks of the program and must outlive the bar.
class CHairResultBar : public QDockWidget {
public:
  CHairResultBar(QWidget* parent, IResultBarHost* host, const QString& resultFolder);
  QSize sizeHint() const override;
  CHairResultExplorer* GetExplorer() const { return m_pExplorer; }

private:
  CHairResultExplorer* m_pExplorer = nullptr;
};

// "Setup": the paint-tool settings; docks on the left only, floats at start.
class CToolSetupBar : public QDockWidget {
public:
  static constexpr QPoint kFloatingPlace{400, 400};
  explicit CToolSetupBar(QWidget* parent);
  // Hides the bar and floats it at kFloatingPlace (screen coordinates),
  // without a caption.
  void FloatBar();
  // The form's record: what every paint stroke reads.
  tagTOOL_SETTINGS GetToolSettings() const;
  // A picked or chosen paint colour for the colour box and the record.
  void SetPaintColor(unsigned int colour);
  CToolSetupFormView* GetForm() const { return m_pForm; }

private:
  CToolSetupFormView* m_pForm = nullptr;
};
