#pragma once
// Command targets and update-UI.
//
// A command is a number (see FrameworkIds.h and the program's own id lists).
// Every object that may serve commands (view, document, child frame, main
// frame, application) is a CCmdTarget with a small table of handlers that its
// constructor fills. The main frame routes each command along
//   active view -> its document -> its child frame -> main frame -> application
// and the first target with a matching entry wins.
//
// Rules (ASSUMPTION: menus, toolbars, keys and scripts all rely on them):
// - update pass: the first target with an update handler for the id decides
//   enabled/checked (and may set the item's text); a command is enabled only
//   when some target has a run handler for it (nobody running it: disabled);
// - execution runs the update pass first and refuses a disabled command, so a
//   key cannot bypass a disabled menu item.
#include "base/WinTypes.h"

#include <QString>

#include <functional>
#include <vector>

class CCmdUI {
public:
  explicit CCmdUI(UINT id) : m_nID(id) {}
  void Enable(bool on = true) { m_bEnabled = on; }
  // 0 unchecked, 1 checked (2, indeterminate, is shown as checked).
  void SetCheck(int check = 1) { m_nCheck = check; m_bCheckable = true; }
  bool IsEnabled() const { return m_bEnabled; }
  // Replaces the menu item's text ("Undo (3)\tCtrl+Z": after the tab the key).
  void SetText(const QString& text) { m_text = text; m_bTextSet = true; }
  bool HasText() const { return m_bTextSet; }
  const QString& GetText() const { return m_text; }
  int GetCheck() const { return m_nCheck; }
  // True once an update handler called SetCheck: the item then shows a check box.
  bool IsCheckable() const { return m_bCheckable; }

  const UINT m_nID;

private:
  bool m_bEnabled = true;
  bool m_bCheckable = false;
  bool m_bTextSet = false;
  QString m_text;
  int m_nCheck = 0;
};

// What a routed call asks of a target.
enum class CmdCode {
  Execute,     // run the command
  Update,      // fill the CCmdUI (update handlers only)
  HasHandler,  // is there a run handler for this id?
};

class CCmdTarget {
public:
  using RunHandler = std::function<void(UINT id)>;
  using UpdateHandler = std::function<void(CCmdUI* ui)>;

  virtual ~CCmdTarget() = default;

  // Looks in this target's own table; derived classes that forward to other
  // targets (views to documents, frames to views) override and chain. Returns
  // true when this target (or one it forwarded to) had a matching entry.
  virtual bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui);

protected:
  // Handlers added later take precedence over earlier ones, so a derived
  // class's constructor can replace an entry of its base class.
  void OnCommand(UINT id, std::function<void()> run, UpdateHandler update = {});
  void OnCommandRange(UINT first, UINT last, RunHandler run, UpdateHandler update = {});
  // An update handler without a run handler (the command runs elsewhere on the route).
  void OnUpdateCommand(UINT id, UpdateHandler update);

private:
  struct Entry {
    UINT first, last;
    RunHandler run;
    UpdateHandler update;
  };
  std::vector<Entry> m_cmdMap;
};
