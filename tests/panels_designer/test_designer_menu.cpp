// The designer's menu: every command under its text and keys.
#include "panels/designer/DesignerCommands.h"

#include "common/Resource.h"
#include "framework/CommandTable.h"
#include "framework/FrameworkIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text the menu shows for id (its own, else the command row's), or "" when not listed.
std::string MenuText(const std::vector<MenuItemDef>& items, UINT id) {
  for (const MenuItemDef& item : items) {
    if (item.IsPopup()) {
      // Popups are searched depth first. An empty result means the command is not inside, so the
      // search goes on with the next item; the first match in menu order wins.
      const std::string inner = MenuText(item.items, id);
      if (!inner.empty()) return inner;
    } else if (item.id == id) {
      // A text on the item itself takes precedence over the one in the command row.
      if (!item.text.empty()) return item.text;
      const CommandInfo* row = pel::FindCommand(IDR_REPORTTYPE, id);
      // The "?" stands for a command that is listed but has no text, which keeps it distinct from
      // the empty string for one that is not listed at all.
      return row && row->text ? row->text : "?";
    }
  }
  return {};
}

TEST(DesignerMenu, EveryCommandHasItsTextAndKeys) {
  // Registration comes before the menu is built and before any command row is looked up.
  designer::RegisterDesignerCommands();
  const std::vector<MenuItemDef> menu = designer::DesignerMenuPopups();
  struct Case {
    UINT id;
    const char* text;
    const char* keys;  // null: no keys of its own
  };
  const Case cases[] = {
      {ID_EDIT_UNDO, "&Undo\tCtrl+Z", nullptr},
      {ID_EDIT_CUT, "Cut\tCtrl+X", nullptr},
      {ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
      {ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
      {ID_REPORT_ADD_BOX, "Add Box\tCtrl+B", "Ctrl+B"},
      {ID_REPORT_ADD_ELLIPSE, "Add Ellipse\tCtrl+E", "Ctrl+E"},
      {ID_REPORT_ADD_LINE, "Add Line\tCtrl+L", "Ctrl+L"},
      {ID_REPORT_ADD_LABEL, "Add Label\tCtrl+T", "Ctrl+T"},
      {ID_REPORT_ADD_PICTURE, "Add Picture", nullptr},
      {ID_REPORT_ADD_GRID, "Add Grid", nullptr},
      {ID_REPORT_PROPERTIES, "&Object Property...", nullptr},
      {ID_REPORT_ALIGN_LEFT, "Left", nullptr},
      {ID_REPORT_ALIGN_RIGHT, "Right", nullptr},
      {ID_REPORT_ALIGN_TOP, "Top", nullptr},
      {ID_REPORT_ALIGN_BOTTOM, "Bottom", nullptr},
      {ID_REPORT_ZOOM_TO_FIT, "Zoom to fit", nullptr},
      {ID_REPORT_SNAP, "Snap to grid", nullptr},
      {ID_REPORT_GRID, "&Grid\tCtrl+G", "Ctrl+G"},
      {ID_REPORT_MARGIN, "&Margin\tCtrl+M", "Ctrl+M"},
      {ID_REPORT_SETUP, "Setup", nullptr},
      // Our own entries for the commands that had none.
      {ID_REPORT_ADD_FIELD, "Add Field", nullptr},
      {ID_REPORT_ZOOM_IN, "Zoom In", nullptr},
      {ID_REPORT_ZOOM_OUT, "Zoom Out", nullptr},
      {ID_REPORT_DUPLICATE, "Duplicate", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(MenuText(menu, c.id), c.text);
    // The keys are checked twice, as the part of the menu text after the tab and as the shortcut
    // in the row: Add Box needs "Ctrl+B" in both. A null skips only the second check, so Undo has
    // its Ctrl+Z compared as text alone.
    if (c.keys) {
      const CommandInfo* row = pel::FindCommand(IDR_REPORTTYPE, c.id);
      // Both pointers are asserted, not just expected, because the next lines read through them.
      ASSERT_NE(row, nullptr);
      ASSERT_NE(row->shortcut, nullptr);
      EXPECT_STREQ(row->shortcut, c.keys);
    }
  }
  // Templates are opened, saved, closed and printed from the File menu.
  for (UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
    EXPECT_FALSE(MenuText(menu, id).empty()) << id;
  // This row is looked up under IDR_PROCESSTYPE, not under the IDR_REPORTTYPE used for the
  // designer's own commands above.
  const CommandInfo* open = pel::FindCommand(IDR_PROCESSTYPE, ID_OPEN_TEMPLATE_DESIGNER);
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->text, "编辑打印模板...");
}

}  // namespace
