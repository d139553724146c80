#include "framework/MDIFrameWnd.h"

#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FrameworkIds.h"
#include "framework/MdiTabStrip.h"
#include "framework/Trace.h"
#include "framework/WindowTrace.h"
#include "framework/View.h"
#include "framework/WinApp.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr const char* kIdProperty = "pelCommandId";
constexpr const char* kRecentProperty = "pelRecentEntry";

constexpr const char* kKindProperty = "pelCommandKind";

QString menuText(UINT kind, UINT id, const std::string& given) {
  return QString::fromStdString(given.empty() ? pel::CommandMenuText(kind, id) : given);
}

void applyState(QAction* action, const CCmdUI& ui) {
  action->setEnabled(ui.IsEnabled());
  if (ui.HasText()) action->setText(ui.GetText());
  if (ui.IsCheckable()) {
    action->setCheckable(true);
    action->setChecked(ui.GetCheck() != 0);
  } else if (action->isCheckable()) {
    action->setChecked(false);
    action->setCheckable(false);
  }
}
}  // namespace

CMDIFrameWnd::CMDIFrameWnd(QWidget* parent) : QMainWindow(parent) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_pMdiArea = new QMdiArea(central);
  m_pMdiArea->setViewMode(QMdiArea::SubWindowView);
  m_pMdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  m_pTabs = new CMdiTabStrip(m_pMdiArea, central);
  layout->addWidget(m_pTabs);
  layout->addWidget(m_pMdiArea, 1);
  setCentralWidget(central);
  connect(m_pMdiArea, &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* w) { onSubWindowActivated(w); });

  // Toolbar buttons follow the commands' state the way idle processing did.
  m_pIdleTimer = new QTimer(this);
  m_pIdleTimer->setInterval(200);
  connect(m_pIdleTimer, &QTimer::timeout, this, [this] {
    UpdateCommandActions();
    UpdateOpenMenus();
  });
  m_pIdleTimer->start();
}

CMDIFrameWnd::~CMDIFrameWnd() {
  // Children first, while this frame can still route their last calls.
  const auto children = GetChildFrames();
  for (CMDIChildWnd* c : children) delete c;
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  return dynamic_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
  if (child) m_pMdiArea->setActiveSubWindow(child);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames(bool stackingOrder) const {
  std::vector<CMDIChildWnd*> out;
  const auto order = stackingOrder ? QMdiArea::StackingOrder : QMdiArea::CreationOrder;
  for (QMdiSubWindow* w : m_pMdiArea->subWindowList(order))
    if (auto* c = dynamic_cast<CMDIChildWnd*>(w)) out.push_back(c);
  return out;
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveView() : nullptr;
}

CDocument* CMDIFrameWnd::GetActiveDocument() const {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd* child) {
  m_pMdiArea->addSubWindow(child);
  // The maximised state of the current child, as the user or the program sets
  // it; read when that child goes (see onSubWindowActivated).
  connect(child, &QMdiSubWindow::windowStateChanged, this, [this, child](Qt::WindowStates, Qt::WindowStates now) {
    if (child == m_pLastActive) m_bCurrentMaximized = (now & Qt::WindowMaximized) != 0;
  });
  m_pTabs->sync();
}

// ------------------------------------------------------------------ commands

bool CMDIFrameWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
  if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, ui)) return true;
  if (CCmdTarget::OnCmdMsg(id, code, ui)) return true;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, ui);
}

bool CMDIFrameWnd::UpdateCmdUI(CCmdUI& ui) {
  // A command is enabled only when something on the route runs it: an update
  // handler alone (nothing to run) leaves it disabled, so the menus, the keys
  // and ExecuteCommand all agree on one rule.
  const bool runs = OnCmdMsg(ui.m_nID, CmdCode::HasHandler, nullptr);
  const bool updated = OnCmdMsg(ui.m_nID, CmdCode::Update, &ui);
  if (!runs || !updated) ui.Enable(runs);
  return runs || updated;
}

bool CMDIFrameWnd::ExecuteCommand(UINT id) {
  CCmdUI ui(id);
  if (!UpdateCmdUI(ui) || !ui.IsEnabled()) return false;
  return OnCmdMsg(id, CmdCode::Execute, nullptr);
}

QAction* CMDIFrameWnd::makeCommandAction(UINT kind, UINT id, const QString& text, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setProperty(kIdProperty, id);
  action->setProperty(kKindProperty, kind);
  const std::string tip = pel::CommandToolTip(kind, id);
  const std::string status = pel::CommandStatusPrompt(kind, id);
  if (!status.empty()) action->setStatusTip(QString::fromStdString(status));
  if (!tip.empty()) action->setToolTip(QString::fromStdString(tip));
  // Queued: a command may close the window whose menu triggered it.
  connect(action, &QAction::triggered, this, [this, id] {
    QTimer::singleShot(0, this, [this, id] { ExecuteCommand(id); });
  });
  return action;
}

QAction* CMDIFrameWnd::GetCommandAction(UINT kind, UINT id) {
  auto it = m_sharedActions.find({kind, id});
  if (it != m_sharedActions.end()) return it->second;
  QString text = menuText(kind, id, {}).section(QLatin1Char('\t'), 0, 0);
  QAction* action = makeCommandAction(kind, id, text, this);
  m_sharedActions[{kind, id}] = action;
  CCmdUI ui(id);
  UpdateCmdUI(ui);
  applyState(action, ui);
  return action;
}

void CMDIFrameWnd::UpdateCommandActions() {
  for (auto& [key, action] : m_sharedActions) {
    CCmdUI ui(key.second);
    UpdateCmdUI(ui);
    applyState(action, ui);
  }
}

void CMDIFrameWnd::InstallAccelerators() {
  // Key -> the command it runs in each window kind that binds it.
  std::map<QString, std::map<UINT, UINT>> bindings;
  for (UINT kind : pel::RegisteredCommandKinds())
    for (UINT id : pel::RegisteredCommandIds(kind)) {
      const CommandInfo* c = pel::FindCommand(kind, id);
      if (!c || !c->shortcut || !*c->shortcut) continue;
      for (const QString& k : QString::fromUtf8(c->shortcut).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        bindings[QKeySequence(k.trimmed()).toString()][kind] = id;
    }
  for (auto& [key, byKind] : bindings) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);
    // The current window's own command for the key, else the shared one, else
    // the one kind's that binds it. The key is always live; ExecuteCommand
    // refuses the command when it is disabled.
    connect(action, &QAction::triggered, this, [this, byKind] {
      auto it = byKind.find(CurrentCommandKind());
      if (it == byKind.end()) it = byKind.find(pel::kSharedCommands);
      if (it == byKind.end()) it = byKind.begin();
      ExecuteCommand(it->second);
    });
    addAction(action);
  }
}

UINT CMDIFrameWnd::CurrentCommandKind() const {
  CDocument* doc = GetActiveDocument();
  return doc && doc->GetDocTemplate() ? doc->GetDocTemplate()->GetResourceID() : pel::kSharedCommands;
}

// ------------------------------------------------------------------ menus

void CMDIFrameWnd::SetDefaultMenu(MenuSpec menu) {
  m_defaultMenu = std::move(menu);
  m_pShownMenu = nullptr;
  UpdateMenuBar();
}

void CMDIFrameWnd::UpdateMenuBar() {
  const MenuSpec* menuSpec = &m_defaultMenu;
  UINT kind = pel::kSharedCommands;
  if (CDocument* doc = GetActiveDocument(); doc && doc->GetDocTemplate() && !doc->GetDocTemplate()->GetMenu().empty()) {
    menuSpec = &doc->GetDocTemplate()->GetMenu();
    kind = doc->GetDocTemplate()->GetResourceID();
  }
  if (menuSpec == m_pShownMenu && kind == m_nShownKind) return;
  m_pShownMenu = menuSpec;
  m_nShownKind = kind;
  QMenuBar* bar = menuBar();
  bar->clear();
  for (const MenuItemDef& top : *menuSpec) {
    if (!top.IsPopup()) continue;
    QMenu* menu = bar->addMenu(QString::fromStdString(top.text));
    BuildMenu(menu, top.items, kind);
  }
}

void CMDIFrameWnd::BuildMenu(QMenu* menu, const std::vector<MenuItemDef>& items, UINT kind) {
  for (const MenuItemDef& item : items) {
    if (item.IsSeparator()) {
      menu->addSeparator();
    } else if (item.IsPopup()) {
      BuildMenu(menu->addMenu(QString::fromStdString(item.text)), item.items, kind);
    } else {
      menu->addAction(makeCommandAction(kind, item.id, menuText(kind, item.id, item.text), menu));
    }
  }
  // While it is open the menu keeps following the commands' state (a command
  // that ends meanwhile enables its neighbours), as the toolbars do.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    updateMenuItems(menu, true);
    m_openMenus.removeAll(menu);
    m_openMenus.append(menu);
  });
  connect(menu, &QMenu::aboutToHide, this, [this, menu] { m_openMenus.removeAll(menu); });
}

void CMDIFrameWnd::UpdateOpenMenus() {
  m_openMenus.removeIf([](const QPointer<QMenu>& m) { return m.isNull(); });
  const auto open = m_openMenus;
  for (const QPointer<QMenu>& menu : open)
    if (menu && menu->isVisible()) updateMenuItems(menu, false);
}

void CMDIFrameWnd::updateMenuItems(QMenu* menu, bool opening) {
  const auto actions = menu->actions();
  for (QAction* action : actions) {
    if (action->property(kRecentProperty).isValid()) continue;
    const QVariant idv = action->property(kIdProperty);
    if (!idv.isValid()) continue;
    const UINT id = idv.toUInt();
    if (id == ID_FILE_MRU_FILE1) {
      if (opening) fillRecentFiles(menu, action);  // the list is made when the menu opens
      continue;
    }
    CCmdUI ui(id);
    UpdateCmdUI(ui);
    applyState(action, ui);
  }
}

// The "Recent File" item stands for the list: it shows the first entry and
// the others follow it; with an empty list it stays, disabled.
void CMDIFrameWnd::fillRecentFiles(QMenu* menu, QAction* anchor) {
  for (QAction* a : menu->actions())
    if (a->property(kRecentProperty).isValid()) {
      menu->removeAction(a);
      a->deleteLater();
    }
  CWinApp* app = AfxGetApp();
  const QStringList files = app ? app->GetRecentFiles() : QStringList();
  if (!anchor->property("pelRecentText").isValid()) anchor->setProperty("pelRecentText", anchor->text());
  if (files.isEmpty()) {
    anchor->setText(anchor->property("pelRecentText").toString());
    anchor->setEnabled(false);
    return;
  }
  anchor->setEnabled(true);
  anchor->setText(QStringLiteral("&1 ") + files[0]);
  const auto list = menu->actions();
  QAction* before = nullptr;
  for (int i = 0; i < list.size(); ++i)
    if (list[i] == anchor && i + 1 < list.size()) before = list[i + 1];
  for (int i = 1; i < files.size(); ++i) {
    QAction* a = makeCommandAction(anchor->property(kKindProperty).toUInt(), ID_FILE_MRU_FILE1 + i,
                                   QStringLiteral("&%1 %2").arg(i + 1).arg(files[i]), menu);
    a->setProperty(kRecentProperty, i);
    menu->insertAction(before, a);
  }
}

// ------------------------------------------------------------------ titles and activation

void CMDIFrameWnd::SetAppTitle(const QString& title) {
  m_strAppTitle = title;
  OnUpdateFrameTitle();
}

void CMDIFrameWnd::OnUpdateFrameTitle() {
  QString title = m_strAppTitle;
  if (CMDIChildWnd* child = MDIGetActive(); child && !child->windowTitle().isEmpty())
    title += QStringLiteral(" - ") + child->windowTitle();
  setWindowTitle(title);
}

void CMDIFrameWnd::onSubWindowActivated(QMdiSubWindow* window) {
  // Null comes also when another top-level window takes the focus; the
  // current child is then unchanged and nothing is to be done.
  QMdiSubWindow* current = m_pMdiArea->currentSubWindow();
  if (!window && current) return;
  // With no child left, the next window opens at its own size.
  if (!current) m_bCurrentMaximized = false;
  if (current == m_pLastActive) return;
  // The area keeps the maximised state when the user switches children, but
  // not when the maximised current child is closed or deleted: the child that
  // follows it then takes the state over, as it does on a switch.
  const bool lastGone = !m_pLastActive;
  if (auto* old = dynamic_cast<CMDIChildWnd*>(m_pLastActive.data())) old->OnMDIActivate(false);
  m_pLastActive = current;
  auto* child = dynamic_cast<CMDIChildWnd*>(current);
  if (current && !current->isMaximized() &&
      ((lastGone && m_bCurrentMaximized) || (child && child->IsAlwaysMaximized())))
    current->showMaximized();
  m_bCurrentMaximized = current && current->isMaximized();
  if (child) child->OnMDIActivate(true);
  OnChildActivated(child);
}

void CMDIFrameWnd::OnChildActivated(CMDIChildWnd*) {
  UpdateMenuBar();
  OnUpdateFrameTitle();
  UpdateCommandActions();
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
  // Ask each document that may hold changes; any refusal keeps the program open.
  for (CMDIChildWnd* child : GetChildFrames()) {
    CDocument* doc = child->GetActiveDocument();
    if (doc && !doc->SaveModified()) {
      event->ignore();
      return;
    }
  }
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
    app->CloseAllDocuments(false);
    QCoreApplication::exit(app->m_nExitCode);
  }
  event->accept();
}

bool CMDIFrameWnd::event(QEvent* event) {
  pel::traceTitleEvent(this, event, m_bShownOnce);
  return QMainWindow::event(event);
}
