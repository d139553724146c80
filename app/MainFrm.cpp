#include "app/MainFrm.h"

#include "app/MainFrmDocks.h"
#include "app/MainFrmResultHost.h"
#include "framework/MdiTabStrip.h"
#include "app/Menus.h"
#include "app/PelmontApp.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QToolBar>

namespace {
// The profile group of the bar layout, and the layout's version: a layout of
// another version is ignored (the bars then take their places from creation).
constexpr const char* kBarGroup = "Pelmont";
constexpr const char* kBarStateKey = "BarState";
constexpr int kBarStateVersion = 1;

QSettings profile() {
  CWinApp* app = AfxGetApp();
  const QString org = app && !app->GetRegistryKey().isEmpty() ? app->GetRegistryKey()
                                                              : QStringLiteral("Pelmont200607");
  const QString name = app ? app->GetAppName() : QStringLiteral("Velmora");
  return QSettings(org, name);
}
}  // namespace

CMainFrame::CMainFrame() {
  setObjectName(QStringLiteral("MainFrame"));
  // Latin text in Liberation Sans, Chinese text (window titles, messages) in WenQuanYi Micro Hei.
  QFont f = font();
  f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("WenQuanYi Micro Hei")});
  setFont(f);
  RegisterFrameCommands();
  RegisterResultCommands();
  RegisterScanCommands();
  RegisterCustomerCommands();
  AddScriptActions();
}

CMainFrame::~CMainFrame() {
  // A scan under way stops before the windows it would fill go.
  ReleaseTwain();
  // The result bar calls its host while it goes (loader thread, paint): it
  // goes first, before the host this frame owns.
  delete m_wndResultBar;
  m_wndResultBar = nullptr;
}

CMainFrame* GetMainFrame() {
  CWinApp* app = AfxGetApp();
  return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

// public
bool CMainFrame::LoadFrame(UINT nIDResource) {
  if (nIDResource != IDR_MAINFRAME) return false;
  RegisterAppCommands();
  SetAppTitle(QStringLiteral("Velmora Hair Style Software"));
  m_wndBackground.SubclassWindow(MDIClient(), m_nSkinStyle);

  m_pToolBar = CreateToolBar(QStringLiteral("Toolbar"), QStringLiteral("MainToolBar"), MainToolBar(), 50);
  addToolBar(Qt::TopToolBarArea, m_pToolBar);
  CreateStatusBar();
  m_wndToolBar2 = CreateToolBar(QStringLiteral("Toolbar 2"), QStringLiteral("SecondToolBar"),
                                SecondToolBar(), 24);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, m_wndToolBar2);
  m_wndToolBar2->hide();

  SetDefaultMenu(MainFrameMenu());
  CreateDockingBars();
  InstallAccelerators();

  // Window titles show whole on their tabs: when the tabs do not fit, the
  // strip scrolls instead of cutting titles short.
  TabStrip()->setElideMode(Qt::ElideNone);
  TabStrip()->setUsesScrollButtons(true);
  TabStrip()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TabStrip(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const int index = TabStrip()->tabAt(pos);
    if (QMdiSubWindow* w = TabStrip()->windowAt(index)) MDIClient()->setActiveSubWindow(w);
    QMenu* menu = CreateTabContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(TabStrip()->mapToGlobal(pos));
  });

  LoadBarState();
  // Whatever the saved layout says, the panels appear with the first design
  // window, and the Setup bar floats hidden until the paint tools ask for it.
  m_wndToolPanel->hide();
  m_wndResultBar->hide();
  m_wndHistoBar->hide();
  m_wndSetupBar->FloatBar();

  ApplyLook();
  AddMenuIcons();
  resize(1024, 768);
  return true;
}

// public
void CMainFrame::SaveBarState() const {
  QSettings s = profile();
  s.beginGroup(QLatin1String(kBarGroup));
  s.setValue(QLatin1String(kBarStateKey), saveState(kBarStateVersion));
  s.endGroup();
  s.sync();
}

// public
bool CMainFrame::LoadBarState() {
  QSettings s = profile();
  s.beginGroup(QLatin1String(kBarGroup));
  const QByteArray state = s.value(QLatin1String(kBarStateKey)).toByteArray();
  s.endGroup();
  return !state.isEmpty() && restoreState(state, kBarStateVersion);
}

// protected virtual [base CMDIFrameWnd]
void CMainFrame::closeEvent(QCloseEvent* event) {
  // A scan under way stops first: the pages it finished open their windows
  // now, so the questions below ask about them and none arrives after them.
  ReleaseTwain();
  SaveBarState();
  CMDIFrameWnd::closeEvent(event);
}

// protected virtual [base QWidget]
void CMainFrame::showEvent(QShowEvent* event) { CMDIFrameWnd::showEvent(event); }

// protected virtual [base CMDIFrameWnd]
void CMainFrame::OnChildActivated(CMDIChildWnd* child) {
  CMDIFrameWnd::OnChildActivated(child);
  AddMenuIcons();
  if (child && IsDesignFrame(child)) ShowPanels();
  UpdatePicturePage(child);
  ShowActiveHairColor();
}
