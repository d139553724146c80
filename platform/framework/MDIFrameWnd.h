#pragma once
// CMDIFrameWnd: the main window. A QMainWindow whose central widget is a
// QMdiArea in sub-window mode under a tab strip of our own (one tab per child
// window). It routes commands (CmdTarget.h), builds its menu bar from the
// current child's template menu (or its own default menu when no child is
// open), keeps the update-UI state of menus, toolbar actions and keys, and
// runs the accelerators.
//
// The current child is QMdiArea::currentSubWindow(), never activeSubWindow():
// the latter is null whenever another top-level window (a floating tool bar)
// has the focus, which would silently cut every command off from the views.
#include "framework/CmdTarget.h"
#include "framework/CommandTable.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <vector>

class CMDIChildWnd;
class CView;
class CDocument;
class CMdiTabStrip;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
public:
  explicit CMDIFrameWnd(QWidget* parent = nullptr);
  ~CMDIFrameWnd() override;

  QMdiArea* MDIClient() const { return m_pMdiArea; }
  CMdiTabStrip* TabStrip() const { return m_pTabs; }

  // The current child frame, or null.
  CMDIChildWnd* MDIGetActive() const;
  void MDIActivate(CMDIChildWnd* child);
  // Child frames; stacking order runs from the bottom to the topmost window.
  std::vector<CMDIChildWnd*> GetChildFrames(bool stackingOrder = false) const;
  CView* GetActiveView() const;
  CDocument* GetActiveDocument() const;
  // Adds a child frame made by a template (called by CMultiDocTemplate).
  void AddChildFrame(CMDIChildWnd* child);

  // --- commands
  // The whole route: current child (view, document, frame), this frame, the application.
  bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;
  // Update pass for id: returns whether anybody claimed it; ui then holds the state.
  bool UpdateCmdUI(CCmdUI& ui);
  // Runs id unless it is disabled; true when it ran.
  bool ExecuteCommand(UINT id);
  // A shared action for id (toolbars): text, prompt and tooltip from the command
  // table's row for a window of kind (pel::FindCommand); triggering it executes
  // the command; kept up to date by a 200 ms timer.
  QAction* GetCommandAction(UINT kind, UINT id);
  // Adds a window-wide action for every accelerator key of every registry of
  // the command table; a key runs the current window kind's command for it.
  void InstallAccelerators();
  // The command kind of the current child: its template's resource id, or
  // pel::kSharedCommands when no child with a template is open.
  UINT CurrentCommandKind() const;

  // --- menus
  void SetDefaultMenu(MenuSpec menu);
  // Rebuilds the menu bar for the current child (called when it changes).
  void UpdateMenuBar();
  // Fills a QMenu from a menu table, with the texts and prompts of a window of
  // kind (a template's resource id; pel::kSharedCommands: the shared rows only);
  // its items update themselves when it opens. The menu bar of a child is built
  // with its template's kind.
  void BuildMenu(QMenu* menu, const std::vector<MenuItemDef>& items, UINT kind);

  // --- titles
  void SetAppTitle(const QString& title);
  const QString& GetAppTitle() const { return m_strAppTitle; }
  // "<app title> - <current child's title>", or the app title alone.
  virtual void OnUpdateFrameTitle();

  // Updates every shared action now (the timer does it every 200 ms).
  void UpdateCommandActions();
  // Updates the items of the menus that are open now (the timer does it every 200 ms).
  void UpdateOpenMenus();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  // The current child changed (null: none left).
  virtual void OnChildActivated(CMDIChildWnd* child);

private:
  void onSubWindowActivated(QMdiSubWindow* window);
  // opening: the menu is about to show (the recent-file list is made again).
  void updateMenuItems(QMenu* menu, bool opening);
  void fillRecentFiles(QMenu* menu, QAction* anchor);
  QAction* makeCommandAction(UINT kind, UINT id, const QString& text, QObject* parent);

  QMdiArea* m_pMdiArea = nullptr;
  CMdiTabStrip* m_pTabs = nullptr;
  QTimer* m_pIdleTimer = nullptr;
  MenuSpec m_defaultMenu;
  const MenuSpec* m_pShownMenu = nullptr;
  UINT m_nShownKind = 0;
  std::map<std::pair<UINT, UINT>, QAction*> m_sharedActions;  // (kind, id) -> toolbar action
  QList<QPointer<QMenu>> m_openMenus;  // menus built here that are open, in the order they opened
  QPointer<QMdiSubWindow> m_pLastActive;
  // The current child is maximised: the child that follows it when it closes
  // is shown maximised too, as switching between children does.
  bool m_bCurrentMaximized = false;
  QString m_strAppTitle;
  bool m_bShownOnce = false;
};
