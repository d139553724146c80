#pragma once
// The docking bars of the main window. They are empty frames here; the panels
// that fill them put their widgets into the pages (Tool Panel) or the bar
// itself (setWidget). Each bar has its own objectName so that the saved bar
// layout finds it again.
#include <QDockWidget>

class QTabWidget;

// "Tool Panel": three pages, 0 "Hair", 1 "Customer", 2 "Picture".
class CToolPanelBar : public QDockWidget {
public:
  enum Tab { kHairTab = 0, kCustomerTab = 1, kPictureTab = 2 };
  explicit CToolPanelBar(QWidget* parent);

  void SetActiveTab(int tab);
  int GetActiveTab() const;
  // The page of a tab (its content is the panel's); null for a wrong index.
  QWidget* GetPage(int tab) const;
  QTabWidget* GetTabs() const { return m_pTabs; }

private:
  QTabWidget* m_pTabs = nullptr;
};

// "Hair Designed Result": the results of the session, on the right, 160 x 600.
class CHairResultBar : public QDockWidget {
public:
  explicit CHairResultBar(QWidget* parent);
  QSize sizeHint() const override { return {160, 600}; }
};

// "Setup": the paint-tool settings; docks on the left only, floats at start.
class CToolSetupBar : public QDockWidget {
public:
  explicit CToolSetupBar(QWidget* parent);
  // Floats the bar (at its last floating place when it had one).
  void FloatBar();
};
