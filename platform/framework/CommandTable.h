#pragma once
// The command table and the menu tables.
//
// Each command id has one row: its menu text, its accelerator keys and its
// status prompt with tooltip. Rows are registered once at start-up by the
// program (several tables may be registered; a later row for the same id
// replaces an earlier one). Menus are data: a MenuSpec lists popups of
// command ids; an item's text comes from the command table unless the menu
// gives its own (the same command may read differently in two menus).
#include "base/WinTypes.h"

#include <span>
#include <string>
#include <vector>

struct CommandInfo {
  UINT id;
  const char* text;      // menu text, '&' marks the mnemonic; may be null
  const char* shortcut;  // accelerator keys, "Ctrl+O" or "Ctrl+C;Ctrl+Ins"; may be null
  const char* prompt;    // "status prompt\ntooltip" (either part may be empty); may be null
};

namespace pel {

void RegisterCommands(std::span<const CommandInfo> rows);
// The row for id, or null.
const CommandInfo* FindCommand(UINT id);
// Every registered id, ascending.
std::vector<UINT> RegisteredCommandIds();
// The status prompt (text before '\n') and the tooltip (after it).
std::string CommandStatusPrompt(UINT id);
std::string CommandToolTip(UINT id);

}  // namespace pel

// One entry of a menu: a command, a separator or a popup.
struct MenuItemDef {
  UINT id = 0;                    // command id; 0 for separators and popups
  std::string text;               // empty: the command table's text
  std::vector<MenuItemDef> items; // a popup's entries

  static MenuItemDef Cmd(UINT id, std::string text = {}) { return {id, std::move(text), {}}; }
  static MenuItemDef Separator() { return {}; }
  static MenuItemDef Popup(std::string text, std::vector<MenuItemDef> items) {
    return {0, std::move(text), std::move(items)};
  }
  bool IsSeparator() const { return id == 0 && text.empty() && items.empty(); }
  bool IsPopup() const { return id == 0 && !text.empty(); }
};

// A menu bar: its top-level popups.
using MenuSpec = std::vector<MenuItemDef>;
