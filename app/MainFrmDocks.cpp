#include "app/MainFrmDocks.h"

#include "panels/result/HairResultExplorer.h"

#include <QTabWidget>
#include <QToolBar>

CToolPanelBar::CToolPanelBar(QWidget* parent) : QDockWidget(QStringLiteral("Tool Panel"), parent) {
  setObjectName(QStringLiteral("ToolPanel"));
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(QStringLiteral("ToolPanelTabs"));
  m_pTabs->setTabPosition(QTabWidget::South);
  for (const char* name : {"Hair", "Customer", "Picture"}) {
    auto* page = new QWidget(m_pTabs);
    page->setObjectName(QStringLiteral("ToolPanelPage") + QLatin1String(name));
    m_pTabs->addTab(page, QString::fromLatin1(name));
  }
  setWidget(m_pTabs);
  setAllowedAreas(Qt::AllDockWidgetAreas);
  // The panel is always kPanelWidth wide, whatever the user drags: the filter
  // form and two thumbnail columns are laid out for that width.
  setMinimumWidth(kPanelWidth);
  setMaximumWidth(kPanelWidth);
}

void CToolPanelBar::SetActiveTab(int tab) {
  if (tab >= 0 && tab < m_pTabs->count()) m_pTabs->setCurrentIndex(tab);
}

int CToolPanelBar::GetActiveTab() const { return m_pTabs->currentIndex(); }

QWidget* CToolPanelBar::GetPage(int tab) const { return m_pTabs->widget(tab); }

CHairResultBar::CHairResultBar(QWidget* parent, IResultBarHost* host, const QString& resultFolder)
    : QDockWidget(QStringLiteral("Hair Designed Result"), parent) {
  setObjectName(QStringLiteral("HairResultBar"));
  setAllowedAreas(Qt::RightDockWidgetArea);
  m_pExplorer = new CHairResultExplorer(host, resultFolder, this);
  m_pExplorer->setObjectName(QStringLiteral("HairResultExplorer"));
  m_pExplorer->GetToolBar()->setObjectName(QStringLiteral("HairResultToolBar"));
  m_pExplorer->setMinimumWidth(CHairResultExplorer::kBarWidth);
  setWidget(m_pExplorer);
}

QSize CHairResultBar::sizeHint() const { return {CHairResultExplorer::kBarWidth, 600}; }

CToolSetupBar::CToolSetupBar(QWidget* parent) : QDockWidget(QStringLiteral("Setup"), parent) {
  setObjectName(QStringLiteral("SetupBar"));
  // Docks on the left only; it starts on the right (addDockWidget ignores the
  // allowed areas) and floats at once.
  setAllowedAreas(Qt::LeftDockWidgetArea);
  auto* content = new QWidget(this);
  content->setMinimumSize(180, 120);
  setWidget(content);
}

void CToolSetupBar::FloatBar() {
  if (!isFloating()) setFloating(true);
}
