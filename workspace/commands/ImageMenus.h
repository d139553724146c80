#pragma once
// The menus of the image-processing commands: their command-table rows and
// the popups "Process", "Image Filter" and "Transform" of the design window's
// menu bar, which the view's context menu shows under "CxImage" with its own
// wording of a few items.
#include <span>
#include <vector>

#include "framework/CommandTable.h"

// Rows (text, status prompt and tooltip) of the image commands that have none
// in the program's own table; register them before that table.
std::span<const CommandInfo> ImageCommandRows();
// The three popups; context: with the context menu's texts.
std::vector<MenuItemDef> ImageMenuPopups(bool context);
