#include "Menus.h"

#include "Resource.h"

#include <iterator>

namespace {
const CommandInfo kAppCommands[] = {
    {ID_FILE_NEW, "&New", "Ctrl+N", "Create a new document\nNew"},
    {ID_FILE_OPEN, "&Open...", "Ctrl+O", "Open an existing picture\nOpen"},
    {ID_FILE_CLOSE, "&Close", nullptr, "Close the active window\nClose"},
    {ID_FILE_SAVE, "&Save", "Ctrl+S", "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save &As...", nullptr, "Save the active document with a new name\nSave As"},
    {ID_FILE_PRINT_SETUP, "Print Set&up...", nullptr, "Change the printer and printing options\nPrint Setup"},
    {ID_FILE_PRINT, "&Print...", "Ctrl+P", "Print the active document\nPrint"},
    {ID_FILE_MRU_FILE1, "Recent File", nullptr, "Open this document"},
    {ID_APP_EXIT, "Quit", nullptr, "Quit the application\nQuit"},
    {ID_EDIT_COPY, "&Copy", "Ctrl+C;Ctrl+Ins", "Copy the selection to the clipboard\nCopy"},
    {ID_EDIT_CUT, "Cu&t", "Ctrl+X;Shift+Del", "Cut the selection to the clipboard\nCut"},
    {ID_EDIT_PASTE, "&Paste", "Ctrl+V;Shift+Ins", "Insert the clipboard's picture\nPaste"},
    {ID_EDIT_UNDO, "&Undo", "Ctrl+Z;Alt+Backspace", "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "&Redo", nullptr, "Redo the last undone action\nRedo"},
    {ID_NEXT_PANE, "Next Pane", "F6", "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Previous Pane", "Shift+F6", "Switch back to the previous window pane\nPrevious Pane"},
    {ID_HELP_FINDER, "Help", "F1", "Open the help file\nHelp"},
    {ID_VIEW_TOOLBAR, "&ToolBar", nullptr, "Show or hide the toolbar\nToolbar"},
    {ID_VIEW_STATUS_BAR, "&StatusBar", nullptr, "Show or hide the status bar\nStatus Bar"},
    {ID_APP_ABOUT, "&About Hair Style Software...", nullptr, "Show the program's version\nAbout"},
    {ID_EXPLORE, "Explore", nullptr, "Browse the pictures of a folder\nExplore"},
    {ID_CLOSE_ALL, "Close all", nullptr, "Close every design window\nClose all"},
    {ID_NEW_VIDEO_CAPTURE, "New Video Capture", nullptr, "Open a video capture window\nNew Video Capture"},
    {ID_OPEN_PICTURE, "&Open Picture...\tCtrl+O", nullptr, "Open an existing picture\nOpen Picture"},
    {ID_CUSTOMER_WINDOW, "Customer Management", nullptr, "Show the customer management window"},
    {ID_WEB_HOME, "Home Page", nullptr, "Visit the web site"},
};

using M = MenuItemDef;

M fileMenu(bool design) {
  std::vector<M> items = {M::Cmd(ID_FILE_OPEN)};
  if (design) {
    items.push_back(M::Cmd(ID_FILE_CLOSE));
    items.push_back(M::Cmd(ID_FILE_SAVE_AS));
  }
  items.push_back(M::Separator());
  items.push_back(M::Cmd(ID_FILE_MRU_FILE1));
  items.push_back(M::Separator());
  items.push_back(M::Cmd(ID_APP_EXIT));
  return M::Popup("&File", std::move(items));
}

M windowMenu() {
  return M::Popup("&Window", {M::Cmd(ID_EXPLORE), M::Cmd(ID_NEW_VIDEO_CAPTURE), M::Cmd(ID_CLOSE_ALL)});
}

M viewMenu() { return M::Popup("&View", {M::Cmd(ID_VIEW_TOOLBAR), M::Cmd(ID_VIEW_STATUS_BAR)}); }
M helpMenu() { return M::Popup("&Help", {M::Cmd(ID_APP_ABOUT)}); }
}  // namespace

void RegisterAppCommands() { pel::RegisterCommands(kAppCommands); }

MenuSpec MainFrameMenu() { return {fileMenu(false), viewMenu(), helpMenu()}; }
MenuSpec ProcessMenu() { return {fileMenu(true), viewMenu(), windowMenu(), helpMenu()}; }
MenuSpec ThumbMenu() { return {fileMenu(false), viewMenu(), windowMenu(), helpMenu()}; }
MenuSpec VideoMenu() { return ThumbMenu(); }
MenuSpec ReportMenu() { return ThumbMenu(); }
