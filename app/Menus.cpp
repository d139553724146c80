/*
 * Describes the program's commands, menu bars and toolbars as data. The command rows give each id
 * its text, keys, status prompt and tooltip, and RegisterAppCommands files them either as shared
 * or under one kind of window, so that one number can mean different things in different windows.
 * The popup functions build fresh trees that refer to commands almost entirely by id, and the
 * functions at the end join these popups into one menu per kind of window. The toolbars are plain
 * lists of ids. The rows must therefore be registered before a menu or toolbar looks up its
 * wording.
 */
#include "app/Menus.h"

#include "common/Resource.h"
#include "workspace/commands/ImageMenus.h"
#include "panels/designer/DesignerCommands.h"

namespace {
// ASSUMPTION: "status prompt\ntooltip"; the toolbars show the tooltip, the
// status bar the prompt while the pointer rests on an item.
const CommandInfo kAppCommands[] = {
    {ID_FILE_NEW, "&New", "Ctrl+N", "Create a new document\nNew"},
    {ID_FILE_OPEN, "&Open...", "Ctrl+O", "Open an existing picture\nOpen"},
    {ID_FILE_CLOSE, "Close", nullptr, "Close the active window\nClose"},
    {ID_FILE_SAVE, "&Save", "Ctrl+S", "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save As...", nullptr, "Save the active document with a new name\nSave As"},
    {ID_FILE_PRINT_SETUP, "Print Setup...", nullptr, "Change the printer and printing options\nPrint Setup"},
    {ID_FILE_PRINT, "&Print...", "Ctrl+P", "Print the active document\nPrint"},
    {ID_FILE_PRINT_DIRECT, "Print &Directly", nullptr, "Print the picture on the default printer\nPrint directly"},
    {ID_FILE_PRINT_PREVIEW, "Print Preview", nullptr, "Show the printed pages\nPrint Preview"},
    {32964, "&Import Print Template...", nullptr, "Replace the print template with a template file\nImport template"},
    {32963, "&Export Print Template...", nullptr, "Save the print template to a file\nExport template"},
    {ID_FILE_MRU_FILE1, "Recent File", nullptr, "Open this document"},
    {ID_APP_EXIT, "Quit", nullptr, "Quit the application\nQuit"},
    {ID_EDIT_COPY, "&Copy", "Ctrl+C;Ctrl+Ins", "Copy the selection to the clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut", "Ctrl+X;Shift+Del", "Cut the selection to the clipboard\nCut"},
    {ID_EDIT_PASTE, "&Paste", "Ctrl+V;Shift+Ins", "Insert the clipboard's picture in a new window\nPaste"},
    {ID_EDIT_UNDO, "&Undo", "Ctrl+Z;Alt+Backspace", "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo\tCtrl+Y", "Ctrl+Y", "Redo the last undone action\nRedo"},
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

    // main frame
    {ID_SELECT_SOURCE, "Select Source...", nullptr, "Choose the scanner or camera\nSelect Source"},
    {ID_CAPTURE, "Capture...", nullptr, "Take pictures from the scanner or camera\nCapture"},
    {ID_HAIR_YELLOW, "Yellow", nullptr, "Tint the hair yellow\nYellow"},
    {ID_HAIR_BROWN, "Brown", nullptr, "Tint the hair brown\nBrown"},
    {ID_HAIR_RED, "Red", nullptr, "Tint the hair red\nRed"},
    {ID_HAIR_BLACK, "Black", nullptr, "Tint the hair black\nBlack"},
    {ID_HAIR_ORIGINAL, "Original", nullptr, "Show the hair in its own colour\nOriginal"},
    {ID_SHOW_HAIR_PICTURE, nullptr, nullptr, "Show hair picture"},
    {ID_SHOW_HAIR_RESULT, nullptr, nullptr, "Show hair style result"},
    {ID_HAIR_MODEL, "Hair Model", nullptr, "Open a demonstration portrait\nHair Model"},
    {ID_AUTO_HAIR, "Auto Hair", nullptr, "Browse the hairstyles automatically\nAuto Hair"},
    {ID_CUSTOMER_ADD, "Add", nullptr, "Add a customer\nAdd customer"},
    {ID_CUSTOMER_PANEL, "Customer Panel", nullptr, "Show the customer page of the Tool Panel\nCustomer Panel"},
    {ID_PROCESS_FILE, nullptr, nullptr, "Open the haircut procedure of the hairstyle"},
    {ID_VIEW_TOOL_PANEL, "Tool Panel", nullptr, "Show or hide the Tool Panel\nTool Panel"},
    {ID_VIEW_HISTOGRAM, "Histogram", nullptr, "Show or hide the histogram bar\nHistogram"},
    {ID_LOOK_2003, "Window 2003", nullptr, "Draw the bars in the 2003 look\nWindow 2003"},
    {ID_LOOK_XP, "Window XP", nullptr, "Draw the bars in the XP look\nWindow XP"},

    // design-window commands that sit on the toolbars (served by the design window)
    {32774, "Mirror", nullptr, "Mirror the picture left to right\nMirror"},
    {32775, "Flip", nullptr, "Flip the picture upside down\nFlip"},
    {32786, "Zoomin\t+", "+", "Enlarge the view\nZoom in"},
    {32787, "Zoomout\t-", "-", "Reduce the view\nZoom out"},
    {32788, "Original Size(1:1)\t/", "/", "Show the picture at its own size\nZoom 1:1"},
    {32794, "Resample...", nullptr, "Change the picture's size\nResample"},
    {32809, "Lighten", nullptr, "Lighten the picture\nLighten"},
    {32810, "Darken", nullptr, "Darken the picture\nDarken"},
    {32848, "Crop", nullptr, "Crop the picture to the selection\nCrop"},
    {32855, "Rotate Left", nullptr, "Rotate the picture a quarter turn left\nRotate left"},
    {32856, "Rotate Right", nullptr, "Rotate the picture a quarter turn right\nRotate right"},
    {32869, "Move", nullptr, "Move the hair layer\nHair move tool"},
    {32871, "Select", nullptr, "Select a free-form area\nSelect"},
    {32874, "Zoom", nullptr, "Zoom with the mouse\nZoom tool"},
    {32886, "Text", nullptr, "Write a text on the picture\nText"},
    {32916, "Select Rect", nullptr, "Select a rectangle\nSelect rect"},
    {32983, "Add to Hair Library", nullptr, "Put the folder's PNG hairstyles into the hair library\nAdd to Hair Library"},
    {33001, "Pencil", nullptr, "Draw with the pencil\nPencil"},
    {33003, "Paint tool", nullptr, "Paint hair\nPaint tool"},
    {33004, "Fill", nullptr, "Fill an area\nFill"},
    {33005, "Cut hair tool", nullptr, "Cut hair away\nCut hair tool"},
    {33008, "Colour Picker", nullptr, "Pick the paint colour from the picture\nColour picker"},
    {33016, "Add to hair style result", nullptr, "Add hair style result to right panel\nAdd to hair style result"},
    {33019, "Paint Colour...", nullptr, "Choose the paint colour\nPaint colour"},
    {33079, "Add to History", nullptr, "Add the picture to the customer's history\nAdd to history"},
    {ID_HAIR_FROM_COLOR, "From Color", nullptr, "Click the hair to pick its colour range\nHair from colour"},
    {ID_HAIR_CONTOUR_REFINE, "Contour Refine", nullptr, "Move the selection outline onto the edges of the picture\nContour refine"},
    {ID_HAIR_FROM_CONTOUR, "From Contour", nullptr, "Keep the inside of the selection outline, whiten the rest\nFrom contour"},
    {ID_HAIR_RECOVER_FROM_CONTOUR, "Recover From Contour", nullptr, "Restore the inside of the selection outline from the opened picture\nRecover from contour"},
    {ID_HAIR_REMOVE, "Remove Hair", nullptr, "Whiten the hair inside the selection outline\nRemove hair"},
    {32980, "Add to Hair Libary", nullptr, "Add the picture to the hair library\nAdd to hair library"},
    {33074, "Add Picture", nullptr, "Add the picture to the customer's pictures\nAdd picture"},
    {33082, "Delete", nullptr, "Delete the selected customer\nDelete customer"},
    {33032, "Import Hair Library", nullptr, "Add the hairstyles of another hair library\nImport Hair Library"},
    {33036, "Add Hair", nullptr, "Add a hairstyle from its pictures\nAdd Hair"},
    {33048, "Backup Hair Library", nullptr, "Copy the hair library to a file\nBackup Hair Library"},
    {33049, "Restore Hair Library", nullptr, "Replace the hair library by a backup\nRestore Hair Library"},
    {33071, "Backup Database", nullptr, "Copy the customer database to a file\nBackup Database"},
    {33072, "Restore Database", nullptr, "Replace the customer database by a backup\nRestore Database"},
};

// The video window's own rows: some of its ids mean other commands in a design
// window (32850 "Remove", 32887 "Split to CMYK", 32890 "Equalize", 32891 "Normalize").
const CommandInfo kVideoCommands[] = {
    {ID_CAPTURE_TO_BMP, "Capture to BMP", nullptr, "Save the video picture as a BMP file\nCapture to BMP"},
    {ID_START_CAPTURE, "Start Capture", nullptr, "Start the video capture\nStart Capture"},
    {ID_CAPTURE_TO_VIDEO, "Capture to Video", nullptr, "Record the video into an AVI file\nCapture to Video"},
    {ID_VIDEO_INPUT_DEVICE, "Input Device", nullptr, "Choose the video input device\nInput Device"},
    {ID_VIDEO_CONTROL, "Video Control", nullptr, "Show the device's settings\nVideo Control"},
    {ID_VIDEO_FORMAT, "Video Format", nullptr, "Choose the capture format\nVideo Format"},
    {ID_VIDEO_SIZE_ORIGINAL, "Original Size", nullptr, "Show the video at its own size\nOriginal Size"},
    {ID_VIDEO_SIZE_DOUBLE, "Double Size", nullptr, "Show the video at double size\nDouble Size"},
    {ID_VIDEO_SIZE_FIT, "Full Screen", nullptr, "Fit the video into the window\nFull Screen"},
    {ID_EXPLORE_CAPTURED, "Explore Captured", nullptr, "Open the folder of captured files\nExplore Captured"},
    {ID_VIDEO_SAVE_DIRECTORY, "Save Directory", nullptr, "Choose the folder of captured files\nSave Directory"},
    {ID_VIDEO_TASKS, "Timed Tasks...", nullptr, "Take pictures, clips and labels at set times\nTimed Tasks"},
    {ID_VIDEO_ADD_LABEL, "Add Label", nullptr, "Show a label over the video for 30 seconds\nAdd Label"},
};

using M = MenuItemDef;

// ------------------------------------------------------------------ popups
// One function per popup; a menu lists the popups it shows.

M fileMenu(bool design) {
  // Builds the short or the long form of one popup. Without design it has five entries: Open, a
  // separator, the recent file, a separator and Quit. With design, ten more go in after Open,
  // fifteen in all. The entries common to both are written once, so a change to them reaches the
  // main, design, thumbnail and video menus alike.
  std::vector<M> items = {M::Cmd(ID_FILE_OPEN)};
  if (design) {
    items.push_back(M::Cmd(ID_FILE_CLOSE));
    items.push_back(M::Cmd(ID_FILE_SAVE_AS));
    items.push_back(M::Separator());
    items.push_back(M::Cmd(ID_FILE_PRINT));
    items.push_back(M::Cmd(ID_FILE_PRINT_DIRECT));
    items.push_back(M::Cmd(ID_FILE_PRINT_PREVIEW));
    items.push_back(M::Cmd(ID_FILE_PRINT_SETUP));
    items.push_back(M::Cmd(32964 /* import print template */));
    items.push_back(M::Cmd(32963 /* export print template */));
    // This command has no row in the tables above, so its wording is not changed here. The same
    // holds for ID_IMAGE_PALETTE in the View popup and ID_WINDOW_COPY in the Window popup.
    items.push_back(M::Cmd(ID_OPEN_TEMPLATE_DESIGNER));
  }
  items.push_back(M::Separator());
  items.push_back(M::Cmd(ID_FILE_MRU_FILE1));
  items.push_back(M::Separator());
  items.push_back(M::Cmd(ID_APP_EXIT));
  return M::Popup("&File", std::move(items));
}

// Paste is the one entry in these popups that brings its own text. Its row says just "&Paste" and
// lists two key combinations, "Ctrl+V;Shift+Ins", while the menu names only Ctrl+V after the tab.
// To change the keys themselves, edit the row, not this label. A command can also have a row and
// keys without an entry here, as Cut does.
M editMenu() {
  return M::Popup("&Edit", {M::Cmd(ID_EDIT_UNDO), M::Cmd(ID_EDIT_REDO), M::Separator(), M::Cmd(ID_EDIT_COPY),
                            M::Cmd(ID_EDIT_PASTE, "&Paste\tCtrl+V")});
}

M viewMenu(bool design) {
  std::vector<M> items = {M::Cmd(ID_VIEW_TOOLBAR), M::Cmd(ID_VIEW_STATUS_BAR)};
  // The panels, the histogram and the two looks are offered only in the design window's menu. The
  // other callers pass false and get just the toolbar and status bar switches.
  if (design) {
    items.push_back(M::Cmd(ID_VIEW_TOOL_PANEL));
    items.push_back(M::Cmd(ID_CUSTOMER_PANEL));
    items.push_back(M::Cmd(ID_IMAGE_PALETTE));
    items.push_back(M::Cmd(ID_VIEW_HISTOGRAM));
    items.push_back(M::Separator());
    items.push_back(M::Cmd(ID_LOOK_2003));
    items.push_back(M::Cmd(ID_LOOK_XP));
  }
  return M::Popup("&View", std::move(items));
}

// A popup is itself a menu item, so the two submenus stand in the list beside plain commands. The
// tint commands end with Original, set apart because it shows the hair in its own colour instead
// of adding a tint. The bare numbers are the library commands; 32980 adds the current picture,
// unlike 32983 in the thumbnail menu, which takes a whole folder.
M hairMenu() {
  return M::Popup("&Hair", {M::Popup("Hair Color", {M::Cmd(ID_HAIR_YELLOW), M::Cmd(ID_HAIR_BROWN),
                                                    M::Cmd(ID_HAIR_RED), M::Cmd(ID_HAIR_BLACK),
                                                    M::Separator(), M::Cmd(ID_HAIR_ORIGINAL)}),
                            M::Popup("Hair Retreive", {M::Cmd(ID_HAIR_FROM_CONTOUR),
                                                       M::Cmd(ID_HAIR_RECOVER_FROM_CONTOUR),
                                                       M::Cmd(ID_HAIR_CONTOUR_REFINE), M::Separator(),
                                                       M::Cmd(ID_HAIR_FROM_COLOR)}),
                            M::Cmd(ID_HAIR_REMOVE),
                            M::Separator(), M::Cmd(ID_HAIR_MODEL), M::Cmd(ID_AUTO_HAIR), M::Separator(),
                            M::Cmd(32980 /* add to hair library */), M::Cmd(33036 /* add hair */),
                            M::Cmd(33032 /* import hair library */), M::Separator(),
                            M::Cmd(33048 /* backup hair library */), M::Cmd(33049 /* restore hair library */)});
}

// Building this popup does not touch the scanner library. That starts when one of the two commands
// runs, as RegisterScanCommands arranges.
M scannerMenu() { return M::Popup("&Scanner", {M::Cmd(ID_SELECT_SOURCE), M::Cmd(ID_CAPTURE)}); }

// Delete stands alone between two separators, away from the commands that add something. The last
// group works on the whole database: 33071 copies it to a file and 33072 replaces it by such a
// copy.
M customerMenu() {
  return M::Popup("&Customer", {M::Cmd(ID_CUSTOMER_ADD), M::Cmd(33074 /* add picture */),
                                M::Cmd(33079 /* add to history */), M::Separator(), M::Cmd(33082 /* delete */),
                                M::Separator(), M::Cmd(33071 /* backup database */),
                                M::Cmd(33072 /* restore database */)});
}

// The default suits the thumbnail, video and report menus, which get three commands. Only the
// design window's menu passes true and gets the fourth, which needs a design picture to copy.
M windowMenu(bool design = false) {
  std::vector<M> items = {M::Cmd(ID_EXPLORE), M::Cmd(ID_NEW_VIDEO_CAPTURE), M::Cmd(ID_CLOSE_ALL)};
  if (design) items.push_back(M::Cmd(ID_WINDOW_COPY));  // the design window's picture in a new window
  return M::Popup("&Window", std::move(items));
}

// Some of these ids carry another meaning in a design window: ID_CAPTURE_TO_BMP is 32850, which
// reads "Remove" there. The popup therefore belongs only in a menu whose window uses the rows
// filed under IDR_VIDEOTYPE, and VideoMenu is the one place that includes it.
M videoMenu() {
  return M::Popup("&Video", {M::Cmd(ID_START_CAPTURE), M::Cmd(ID_CAPTURE_TO_VIDEO), M::Cmd(ID_CAPTURE_TO_BMP),
                             M::Separator(), M::Cmd(ID_VIDEO_INPUT_DEVICE), M::Cmd(ID_VIDEO_CONTROL),
                             M::Cmd(ID_VIDEO_FORMAT), M::Separator(), M::Cmd(ID_VIDEO_SIZE_ORIGINAL),
                             M::Cmd(ID_VIDEO_SIZE_DOUBLE), M::Cmd(ID_VIDEO_SIZE_FIT), M::Separator(),
                             M::Cmd(ID_VIDEO_TASKS), M::Cmd(ID_VIDEO_ADD_LABEL), M::Separator(),
                             M::Cmd(ID_EXPLORE_CAPTURED), M::Cmd(ID_VIDEO_SAVE_DIRECTORY)});
}

// Closes each of the menu bars below, so an entry added here appears in all kinds of windows. The
// help file itself is reached by F1 through its row and has no entry.
M helpMenu() { return M::Popup("&Help", {M::Cmd(ID_APP_ABOUT)}); }

// ------------------------------------------------------------------ toolbars

const UINT kMainToolBar[] = {
    ID_FILE_OPEN, ID_CAPTURE, 0,
    ID_EDIT_UNDO, ID_EDIT_REDO, 0,
    33016 /*add to result*/, 33079 /*add to history*/, ID_FILE_SAVE_AS, 0,
    32869 /*hair move*/, 32916 /*select rect*/, 33003 /*paint*/, 33005 /*cut hair*/, 32848 /*crop*/, 0,
    32786 /*zoom in*/, 32788 /*1:1*/, 32787 /*zoom out*/, 0,
    32855 /*rotate left*/, 32856 /*rotate right*/,
};

// A 0 separates groups and does not end the list; the array's length does that, here 24 entries
// with two separators. The groups are eight picture operations, three capture commands and eleven
// tools. Several ids, such as 32855 and 32848, are on the main toolbar as well. A new number needs
// a command row for its text and a case in drawGlyph for its picture.
const UINT kSecondToolBar[] = {
    32775, 32774, 32855, 32856, 32809, 32810, 32848, 32794, 0,
    32841, 32939, 32850, 0,
    32869, 32874, 32871, 32916, 33001, 33003, 33004, 33005, 32886, 33008, 33019,
};
}  // namespace

// The first argument says for which window the rows hold. Number 32850 shows why it matters: under
// IDR_VIDEOTYPE it is "Capture to BMP", while a design window knows it as "Remove". If the video
// rows were put into the shared table, the two meanings would collide. The tables of this file are
// static, so the rows stay valid after the call.
void RegisterAppCommands() {
  pel::RegisterCommands(pel::kSharedCommands, kAppCommands);
  pel::RegisterCommands(IDR_PROCESSTYPE, DesignCommandRows());
  pel::RegisterCommands(IDR_VIDEOTYPE, kVideoCommands);
  designer::RegisterDesignerCommands();
}

// The smallest bar, made from the short File and View forms. It has no Window popup and nothing
// that works on a picture.
MenuSpec MainFrameMenu() { return {fileMenu(false), viewMenu(false), helpMenu()}; }
// The bar reads File, Edit, View, Hair, then the image popups, then Scanner, Customer, Window and
// Help. It is put together in three steps because the middle part comes as a list whose length is
// not fixed here.
MenuSpec ProcessMenu() {
  MenuSpec menu = {fileMenu(true), editMenu(), viewMenu(true), hairMenu()};
  // The reference lets each popup be moved out with its whole subtree instead of being copied. The
  // list that is walked through is left with emptied items, so it must not be one that is used
  // again.
  for (MenuItemDef& popup : ImageMenuPopups(false)) menu.push_back(std::move(popup));
  // Here the loop variable is a value, not a reference: the elements of a braced list are constant
  // and cannot be moved from. Each popup is copied once, and that copy is then moved into the
  // menu.
  for (MenuItemDef popup : {scannerMenu(), customerMenu(), windowMenu(true), helpMenu()}) menu.push_back(std::move(popup));
  return menu;
}
// The Library popup is written in place because no other menu has it. It holds one command, which
// puts the PNG hairstyles of the folder on show into the hair library.
MenuSpec ThumbMenu() {
  return {fileMenu(false), viewMenu(false), M::Popup("&Library", {M::Cmd(32983 /* add to hair library */)}),
          windowMenu(), helpMenu()};
}
// File and View are the short forms, so this window offers no printing or Save As; its saving
// commands are in the Video popup.
MenuSpec VideoMenu() { return {fileMenu(false), viewMenu(false), videoMenu(), windowMenu(), helpMenu()}; }
// Starts from the designer's own popups instead of fileMenu and viewMenu, so changes to those two
// do not reach this bar. Only Window and Help are shared with the others, and they are appended
// last.
MenuSpec ReportMenu() {
  MenuSpec menu = designer::DesignerMenuPopups();
  menu.push_back(windowMenu());
  menu.push_back(helpMenu());
  return menu;
}
// A context menu uses the same type as a menu bar, so its single command has to be wrapped in a
// popup, here titled "Tab".
MenuSpec TabContextMenu() { return {M::Popup("Tab", {M::Cmd(ID_FILE_CLOSE)})}; }

// The main toolbar serves the design window; the second one also holds the
// video window's "Start Capture" and "Capture to BMP" (32850, which is "Remove"
// in a design window), so its buttons read as the video window's.
ToolBarSpec MainToolBar() { return {IDR_PROCESSTYPE, kMainToolBar}; }
// The window id decides which rows give the buttons their texts. Ids without a video row, such as
// 32774, have to take theirs from the shared rows, in this case "Mirror". This is why the design
// commands on the toolbars have rows in kAppCommands too.
ToolBarSpec SecondToolBar() { return {IDR_VIDEOTYPE, kSecondToolBar}; }
