#pragma once
// Resource and command ids of the program (the framework's standard ids are
// in FrameworkIds.h). Menus, toolbars, keys and test scripts use these numbers.
#include "FrameworkIds.h"

// Menus, toolbars and document templates.
enum : UINT {
  IDR_MAINFRAME = 128,
  IDR_THUMBTYPE = 132,     // image explorer
  IDR_VIDEOTYPE = 163,     // video capture
  IDR_REPORTTYPE = 187,    // page-layout designer and customer management
  IDR_PROCESSTYPE = 246,   // design window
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
