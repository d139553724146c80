#pragma once
// The command table (texts, keys, prompts), the menus of the main window and
// of the document templates, and the toolbars' button lists.
//
// Adding a command: give it a row in the command table and put its id in the
// popup of the menu that shows it. A command of one window kind only goes into
// that kind's rows (the design window's in workspace/commands/ImageMenus.cpp,
// the video window's and the shared ones in Menus.cpp, the page designer's in
// panels/designer/DesignerCommands.cpp), so that its id may mean something else
// in another kind; a command that several kinds show goes into the shared rows.
// Each popup is one function in Menus.cpp; the template menus are lists of
// those popups, shown with their template's rows.
#include "framework/CommandTable.h"

#include <span>

// Registers the program's command rows (registering again is harmless). Throws
// pel::CommandConflict when two rows claim one id in one window kind.
void RegisterAppCommands();

MenuSpec MainFrameMenu();   // 128: no child window open
MenuSpec ProcessMenu();     // 246: design window
MenuSpec ThumbMenu();       // 132: image explorer
MenuSpec VideoMenu();       // 163: video capture
MenuSpec ReportMenu();      // 187: page layout and customer management
MenuSpec TabContextMenu();  // 244: context menu of the window tabs ("Close")

// A toolbar: the window kind whose rows give its buttons' tooltips and
// prompts, and its buttons in order (0 is a separator).
struct ToolBarSpec {
  UINT kind;
  std::span<const UINT> buttons;
};
ToolBarSpec MainToolBar();    // toolbar 128
ToolBarSpec SecondToolBar();  // toolbar 226
