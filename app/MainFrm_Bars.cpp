// CMainFrame: toolbars, status bar, docking bars, looks and the tab menu.
#include "app/MainFrm.h"

#include "app/AppConfig.h"
#include "app/LockKeys.h"
#include "panels/result/HairResultExplorer.h"
#include "app/MainFrmDocks.h"
#include "app/MainFrmResultHost.h"
#include "app/Menus.h"
#include "workspace/dialogs/DlgHisto.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {
// The status panes' widths are those of these many blanks (pane 59142..59145).
constexpr int kPaneBlanks[] = {1, 28, 8, 28};
constexpr const char* kIndicators[] = {"CAP", "NUM", "SCRL"};

// Two small looks for the bars. 2003: bluish bars; XP: the plain grey of the system.
const char* const kLook2003Sheet =
    "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fd, stop:1 #c4d6ee);"
    " border: 1px solid #9cb6d9; spacing: 1px; }"
    "QToolButton:hover { background: #ffe6a0; border: 1px solid #c2a050; }"
    "QDockWidget::title { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dde9f8, stop:1 #a9c3e6);"
    " padding: 3px; }";
const char* const kLookXPSheet =
    "QToolBar { background: #ece9d8; border: 1px solid #aca899; spacing: 1px; }"
    "QToolButton:hover { background: #c1d2ee; border: 1px solid #316ac5; }"
    "QDockWidget::title { background: #d4d0c8; padding: 3px; }";

constexpr const char* kIdProperty = "pelCommandId";      // set by the framework on menu actions
constexpr const char* kKindProperty = "pelCommandKind";  // the window kind whose row the action shows

// A toolbar button's image belongs to a menu item only when the item is the
// button's command: an id that means another command in the menu's window kind
// (the design window's "Remove" is 32850, the second toolbar's video "Capture
// to BMP") takes no image.
bool IsAButtonsCommand(UINT kind, UINT id) {
  const CommandInfo* row = pel::FindCommand(kind, id);
  for (const ToolBarSpec& bar : {MainToolBar(), SecondToolBar()})
    if (std::find(bar.buttons.begin(), bar.buttons.end(), id) != bar.buttons.end() &&
        pel::FindCommand(bar.kind, id) == row)
      return true;
  return false;
}
}  // namespace

// private
QToolBar* CMainFrame::CreateToolBar(const QString& title, const QString& name, const ToolBarSpec& buttons,
                                    int button) {
  auto* bar = new QToolBar(title, this);
  bar->setObjectName(name);
  // The image leaves a small margin inside the button.
  const int image = button >= 40 ? button - 10 : button - 6;
  bar->setIconSize(QSize(image, image));
  for (UINT id : buttons.buttons) {
    if (id == 0) {
      bar->addSeparator();
      continue;
    }
    QAction* action = GetCommandAction(buttons.kind, id);
    if (action->icon().isNull()) action->setIcon(CommandIcon(id, image));
    bar->addAction(action);
    if (QWidget* w = bar->widgetForAction(action)) w->setFixedSize(button, button);
  }
  return bar;
}

// private
void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  m_panes[0] = new QLabel(bar);  // the stretching message pane
  bar->addWidget(m_panes[0], 1);
  const QFontMetrics fm(bar->font());
  for (int i = 0; i < 4; ++i) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QStringLiteral("Pane%1").arg(ID_INDICATOR_PANE1 + i));
    pane->setMinimumWidth(fm.horizontalAdvance(QString(kPaneBlanks[i], QLatin1Char(' '))) + 6);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(pane);
    m_panes[1 + i] = pane;
  }
  // The lock keys' indicators: the name while the lock is on, blank while off.
  for (int i = 0; i < 3; ++i) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QLatin1String(kIndicators[i]));
    pane->setMinimumWidth(fm.horizontalAdvance(QLatin1String(kIndicators[i])) + 6);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(pane);
    m_panes[5 + i] = pane;
  }
  auto* locks = new CLockKeyState(QGuiApplication::platformName() == QLatin1String("xcb"), this);
  locks->SetChanged([this, locks] {
    for (int i = 0; i < 3; ++i)
      m_panes[5 + i]->setText(locks->IsOn(CLockKeyState::Key(i)) ? QLatin1String(kIndicators[i]) : QString());
  });
  qApp->installEventFilter(locks);
}

// public
void CMainFrame::SetPaneText(int pane, const QString& text) {
  if (pane >= 0 && pane < kPaneCount && m_panes[pane]) m_panes[pane]->setText(text);
}

QString CMainFrame::GetPaneText(int pane) const {
  return pane >= 0 && pane < kPaneCount && m_panes[pane] ? m_panes[pane]->text() : QString();
}

// private
void CMainFrame::CreateDockingBars() {
  setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
  m_wndToolPanel = new CGuiSolExplorer(this);
  addDockWidget(Qt::LeftDockWidgetArea, m_wndToolPanel);
  m_pResultHost = std::make_unique<CMainFrameResultHost>(this);
  m_wndResultBar = new CHairResultBar(this, m_pResultHost.get(), g_appConfig.GetHairResultDir());
  addDockWidget(Qt::RightDockWidgetArea, m_wndResultBar);
  resizeDocks({m_wndResultBar}, {CHairResultExplorer::kBarWidth}, Qt::Horizontal);
  m_wndSetupBar = new CToolSetupBar(this);
  addDockWidget(Qt::RightDockWidgetArea, m_wndSetupBar);
  // The histogram bar: fixed at the top, not movable, hidden until asked for.
  m_wndHistoBar = new QToolBar(QStringLiteral("Histogram"), this);
  m_wndHistoBar->setObjectName(QStringLiteral("HistogramBar"));
  m_wndHistoBar->setMovable(false);
  m_wndHistoBar->setFloatable(false);
  m_wndHistoBar->setAllowedAreas(Qt::TopToolBarArea);
  m_wndHisto = new DlgHisto(m_wndHistoBar);
  m_wndHistoBar->addWidget(m_wndHisto);
  addToolBar(Qt::TopToolBarArea, m_wndHistoBar);
  m_wndHistoBar->hide();
}

// public
void CMainFrame::ShowPanels() {
  if (!m_wndToolPanel) return;
  m_wndResultBar->show();
  m_wndToolPanel->show();
  if (m_wndToolBar2) m_wndToolBar2->update();
  update();
}

// public
void CMainFrame::SetLook(int look) {
  if (look != kLook2003 && look != kLookXP) return;
  m_nLook = look;
  ApplyLook();
}

// private
void CMainFrame::ApplyLook() {
  const QString sheet = QLatin1String(m_nLook == kLook2003 ? kLook2003Sheet : kLookXPSheet);
  for (QToolBar* bar : {m_pToolBar, m_wndToolBar2})
    if (bar) bar->setStyleSheet(sheet);
  for (QDockWidget* dock : {static_cast<QDockWidget*>(m_wndToolPanel), static_cast<QDockWidget*>(m_wndResultBar),
                            static_cast<QDockWidget*>(m_wndSetupBar)})
    if (dock) dock->setStyleSheet(sheet);
  if (m_wndToolPanel) m_wndToolPanel->StyleDispl(m_nLook);
  update();
}

// private: menu items take the toolbars' images.
void CMainFrame::AddMenuIcons() {
  std::vector<QMenu*> menus;
  for (QAction* top : menuBar()->actions())
    if (top->menu()) menus.push_back(top->menu());
  while (!menus.empty()) {
    QMenu* menu = menus.back();
    menus.pop_back();
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        menus.push_back(a->menu());
        continue;
      }
      const QVariant id = a->property(kIdProperty);
      if (!id.isValid() || !a->icon().isNull()) continue;
      if (!IsAButtonsCommand(a->property(kKindProperty).toUInt(), id.toUInt())) continue;
      if (QIcon icon = CommandIcon(id.toUInt(), 16); !icon.isNull()) a->setIcon(icon);
    }
  }
}

// public
QMenu* CMainFrame::CreateTabContextMenu() {
  auto* menu = new QMenu(this);
  const MenuSpec menuSpec = TabContextMenu();
  BuildMenu(menu, menuSpec.front().items, pel::kSharedCommands);
  return menu;
}
