#pragma once
// The command table (texts, keys, prompts) and the menus of the main window
// and of the document templates. Later parts add their commands here.
#include "CommandTable.h"

// Registers the program's command rows (once).
void RegisterAppCommands();

MenuSpec MainFrameMenu();   // 128: no child window open
MenuSpec ProcessMenu();     // 246: design window
MenuSpec ThumbMenu();       // 132: image explorer
MenuSpec VideoMenu();       // 163: video capture
MenuSpec ReportMenu();      // 187: page layout and customer management
