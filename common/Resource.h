#pragma once
// Resource and command ids of the program (the framework's standard ids are
// in FrameworkIds.h). Menus, toolbars, keys and test scripts use these numbers.
#include "FrameworkIds.h"

// Menus, toolbars and document templates.
enum : UINT {
  IDR_MAINFRAME = 128,     // main menu, main toolbar (50-pixel buttons)
  IDR_THUMBTYPE = 132,     // image explorer
  IDR_VIDEOTYPE = 163,     // video capture
  IDR_REPORTTYPE = 187,    // page-layout designer and customer management
  IDR_TOOLBAR2 = 226,      // second toolbar (24-pixel buttons), hidden at start
  IDR_TAB_MENU = 244,      // context menu of the window tabs
  IDR_PROCESSTYPE = 246,   // design window
};

// Docking bars.
enum : UINT {
  IDW_RESULT_BAR = 2454,
  IDW_TOOL_PANEL = 2457,
};

// Status bar panes after the stretching message pane.
enum : UINT {
  ID_INDICATOR_PANE1 = 59142,
  ID_INDICATOR_PANE2 = 59143,
  ID_INDICATOR_PANE3 = 59144,
  ID_INDICATOR_PANE4 = 59145,
};

// Application commands.
enum : UINT {
  ID_EXPLORE = 32839,
  ID_CLOSE_ALL = 32840,
  ID_NEW_VIDEO_CAPTURE = 32841,
  ID_OPEN_PICTURE = 32941,
  ID_CUSTOMER_WINDOW = 33068,
  ID_WEB_HOME = 33094,
};

// Main-frame commands.
enum : UINT {
  ID_SELECT_SOURCE = 32824,     // scanner and camera commands: served by the acquisition part
  ID_CAPTURE = 32825,
  ID_HAIR_YELLOW = 32994,
  ID_HAIR_BROWN = 32995,
  ID_HAIR_RED = 32996,
  ID_HAIR_BLACK = 32997,
  ID_HAIR_ORIGINAL = 32998,
  ID_VIEW_FULL_SCREEN = 32872,  // "Full Screen": served by the design window's part
  ID_ADD_HAIR_RESULT = 33016,   // keeps the current design window's picture in the result bar
  ID_SHOW_HAIR_PICTURE = 33020, // Tool Panel, "Hair" tab
  ID_SHOW_HAIR_RESULT = 33021,  // Tool Panel, "Customer" tab
  ID_HAIR_MODEL_FIRST = 33056,  // demonstration portraits: demo/Model<id - 33056>.jpg
  ID_HAIR_MODEL = 33057,        // the menu's "Hair Model" (Model1.jpg)
  ID_HAIR_MODEL_LAST = 33060,
  ID_AUTO_HAIR = 33063,
  ID_CUSTOMER_ADD = 33080,      // customer commands: served by the customer part
  ID_CUSTOMER_PANEL = 33085,
  ID_PROCESS_FILE = 33092,      // opens the haircut-procedure file of the last hairstyle
  ID_VIEW_TOOL_PANEL = 62787,   // show or hide the Tool Panel
  ID_LOOK_XP = 62795,           // window looks; the values are also the looks' numbers
  ID_LOOK_2003 = 62796,
};

// Looks of the bars (m_nSkinStyle and the look commands).
enum : int {
  kLookXP = 32769,
  kLook2003 = 32770,
};
