#pragma once
// The design window's own command rows (the image-processing commands and the
// view's context-menu commands), the popups "Process", "Image Filter" and
// "Transform" of its menu bar, and the view's context menu, which shows those
// popups under "CxImage" with its own wording of a few items.
#include <span>
#include <vector>

#include "framework/CommandTable.h"

// Rows (text, status prompt and tooltip) of the design window's own commands,
// to be registered under the design template's kind (IDR_PROCESSTYPE): some of
// their ids mean other commands in the video window.
std::span<const CommandInfo> DesignCommandRows();
// The three popups; context: with the context menu's texts.
std::vector<MenuItemDef> ImageMenuPopups(bool context);
// The design view's context menu: the edit, zoom and tool commands, then the
// three popups under "CxImage".
std::vector<MenuItemDef> DesignContextMenu();
