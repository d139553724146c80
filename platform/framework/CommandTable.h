#pragma once
// The command table and the menu tables.
//
// Each command id has one row: its menu text, its accelerator keys and its
// status prompt with tooltip. Rows live in registries: one per window kind
// (a document template, named by its resource id) and one shared by every
// kind (kSharedCommands). The same id may mean different commands in two
// kinds (a design window's "Normalize" and a video window's "Add Label"), so
// a window looks an id up in its own kind's registry first, then in the
// shared one. No row can replace another: an id twice in one registry with a
// different row, or in both a kind's registry and the shared one, is refused
// when it is registered. Menus are data: a MenuSpec lists popups of command
// ids; an item's text comes from the command table unless the menu gives its
// own (the same command may read differently in two menus).
#include "base/WinTypes.h"

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct CommandInfo {
  UINT id;
  const char* text;      // menu text, '&' marks the mnemonic; may be null
  const char* shortcut;  // accelerator keys, "Ctrl+O" or "Ctrl+C;Ctrl+Ins"; may be null
  const char* prompt;    // "status prompt\ntooltip" (either part may be empty); may be null
};

namespace pel {

// The registry of rows that every window kind shows.
inline constexpr UINT kSharedCommands = 0;

// A row that would replace or shadow another one.
struct CommandConflict : std::logic_error {
  using std::logic_error::logic_error;
};

// Registers rows in kind's registry (kSharedCommands: the shared one).
// Registering the same rows again changes nothing. Throws CommandConflict,
// registering none of rows, when an id already has a different row in that
// registry (or twice in rows), or when it has a row in the shared registry and
// a kind's one.
void RegisterCommands(UINT kind, std::span<const CommandInfo> rows);
// The row a window of kind shows for id: its kind's row, else the shared row;
// null when there is none.
const CommandInfo* FindCommand(UINT kind, UINT id);
// The kinds that have rows, kSharedCommands among them when it has any; ascending.
std::vector<UINT> RegisteredCommandKinds();
// The ids with a row in kind's own registry, ascending.
std::vector<UINT> RegisteredCommandIds(UINT kind);
// Every id with a row in any registry, ascending, once each.
std::vector<UINT> RegisteredCommandIds();
// The menu text of id for kind: the row's text, followed by a tab and the
// first accelerator key when the row has keys and its text no tab; the id in
// digits when there is no row.
std::string CommandMenuText(UINT kind, UINT id);
// The status prompt (text before '\n') and the tooltip (after it).
std::string CommandStatusPrompt(UINT kind, UINT id);
std::string CommandToolTip(UINT kind, UINT id);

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
