#pragma once
// The command table (texts, keys, prompts), the menus of the main window and
// of the document templates, and the toolbars' button lists.
//
// Adding a command: give it a row in the command table (Menus.cpp, kAppCommands
// or a table of its own registered from RegisterAppCommands) and put its id in
// the popup of the menu that shows it. Each popup is one function in Menus.cpp;
// the template menus are lists of those popups.
#include "framework/CommandTable.h"

#include <span>

// Registers the program's command rows (once; registering again is harmless).
void RegisterAppCommands();

MenuSpec MainFrameMenu();   // 128: no child window open
MenuSpec ProcessMenu();     // 246: design window
MenuSpec ThumbMenu();       // 132: image explorer
MenuSpec VideoMenu();       // 163: video capture
MenuSpec ReportMenu();      // 187: page layout and customer management
MenuSpec TabContextMenu();  // 244: context menu of the window tabs ("Close")

// Toolbar buttons in order; 0 is a separator.
std::span<const UINT> MainToolBarButtons();    // toolbar 128
std::span<const UINT> SecondToolBarButtons();  // toolbar 226
