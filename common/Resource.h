#pragma once
// Resource and command ids of the program, each declared once here (the
// framework's standard ids are in FrameworkIds.h). The main frame, the design
// window and the panels all include this; menus, toolbars, keys and test
// scripts use these numbers.
#include "framework/FrameworkIds.h"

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

// Video-capture window commands.
enum : UINT {
  ID_VIDEO_SIZE_ORIGINAL = 32843,  // "Original Size"; 32844 "Double Size", 32845 "Full Screen"
  ID_VIDEO_SIZE_DOUBLE = 32844,
  ID_VIDEO_SIZE_FIT = 32845,
  ID_CAPTURE_TO_BMP = 32850,
  ID_VIDEO_SAVE_DIRECTORY = 32887,
  ID_VIDEO_TASKS = 32890,          // the timed-task dialog
  ID_VIDEO_ADD_LABEL = 32891,
  ID_CAPTURE_TO_VIDEO = 32932,
  ID_START_CAPTURE = 32939,
  ID_EXPLORE_CAPTURED = 32947,
  ID_VIDEO_CONTROL = 32949,
  ID_VIDEO_FORMAT = 32950,
  ID_VIDEO_INPUT_DEVICE = 32951,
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

// Commands of the design document.
enum : UINT {
  ID_VIEW_ZOOMIN = 32786,
  ID_VIEW_ZOOMOUT = 32787,
  ID_VIEW_NORMALSIZE = 32788,
  ID_VIEW_STRETCH = 32922,
  ID_TOOL_MOVE = 32869,
  ID_TOOL_SELECT = 32871,
  ID_TOOL_ZOOM = 32874,
  ID_TOOL_TEXT = 32886,
  ID_TOOL_SELECT_RECT = 32916,
  ID_REDEYE_REMOVE = 37023,
  ID_IMAGE_MIRROR = 32774,
  ID_IMAGE_FLIP = 32775,
  ID_IMAGE_NEGATIVE = 32777,
  ID_IMAGE_GRAYSCALE = 32778,
  ID_IMAGE_LIGHTEN = 32809,
  ID_IMAGE_DARKEN = 32810,
  ID_IMAGE_CONTRAST = 32811,
  ID_IMAGE_ROTATEL = 32855,
  ID_IMAGE_ROTATER = 32856,
  ID_ADD_PHOTO_TO_HAIR_LIBRARY = 32980,
  ID_CUSTOMER_ADD_PICTURE = 33074,
  ID_CUSTOMER_ADD_HISTORY = 33079,
  ID_CUSTOMER_DELETE = 33082,
};

// The design document's image-processing commands (tone, filters, transforms,
// bit depth, alpha); the few on the toolbars are among the commands above.
enum : UINT {
  ID_IMAGE_SQUARE_TO_CIRCLE = 32772,  // no menu entry
  ID_IMAGE_ROTATE = 32779,
  ID_IMAGE_SETTRANSPARENCY = 32792,
  ID_IMAGE_REMOVETRANSPARENCY = 32793,
  ID_IMAGE_RESAMPLE = 32794,
  ID_IMAGE_DECREASEBPP = 32795,
  ID_IMAGE_INCREASEBPP = 32796,
  ID_IMAGE_OPTIONS = 32797,
  ID_IMAGE_DITHER = 32798,
  ID_IMAGE_THRESHOLD = 32799,
  ID_IMAGE_PSEUDOCOLOR = 32803,
  ID_IMAGE_COLORIZE = 32808,
  ID_IMAGE_EMBOSS = 32812,
  ID_IMAGE_BLUR = 32813,
  ID_IMAGE_SOFTEN = 32814,
  ID_IMAGE_SHARPEN = 32815,
  ID_IMAGE_EDGE = 32816,
  ID_IMAGE_ERODE = 32817,
  ID_IMAGE_DILATE = 32818,
  ID_IMAGE_CROP = 32848,
  ID_ALPHA_REMOVE = 32850,
  ID_ALPHA_OPACITY = 32851,
  ID_ALPHA_INVERT = 32852,
  ID_ALPHA_PALETTETOGGLE = 32853,
  ID_ALPHA_STRIP = 32854,
  ID_IMAGE_GAMMA = 32863,
  ID_IMAGE_MEDIAN = 32864,
  ID_IMAGE_NOISE = 32865,
  ID_IMAGE_PALETTE = 32877,
  ID_VIEW_HISTOGRAM = 32876,  // shows or hides the histogram bar (the bar's own id)
  ID_IMAGE_REPAIR = 32883,
  ID_ALPHA_FROM_LIGHTNESS = 32888,
  ID_HISTOGRAM_STRETCH = 32889,
  ID_HISTOGRAM_EQUALIZE = 32890,
  ID_HISTOGRAM_NORMALIZE = 32891,
  ID_HISTOGRAM_LOG = 32894,
  ID_HISTOGRAM_ROOT = 32895,
  ID_IMAGE_GAUSSIAN3 = 32896,
  ID_IMAGE_GAUSSIAN5 = 32897,
  ID_IMAGE_CONTOUR = 32898,
  ID_IMAGE_LESSCONTRAST = 32900,
  ID_IMAGE_JITTER = 32901,
  ID_IMAGE_PINCH = 32904,
  ID_IMAGE_PUNCH = 32905,
  ID_IMAGE_TWIRL = 32906,
  ID_IMAGE_CYLINDER = 32907,
  ID_IMAGE_BATHROOM = 32909,
  ID_HISTOGRAM_STRETCH1 = 32911,  // no menu entry
  ID_HISTOGRAM_STRETCH2 = 32912,  // no menu entry
  ID_IMAGE_MORPH_EDGE = 32914,    // no menu entry
  ID_IMAGE_SKEW = 32915,          // no menu entry
};

// Hair extraction commands of the design view (menu "Hair Retreive" and
// "Remove Hair" of the "Hair" menu).
enum : UINT {
  ID_HAIR_FROM_COLOR = 33010,
  ID_HAIR_CONTOUR_REFINE = 33012,
  ID_HAIR_FROM_CONTOUR = 33014,
  ID_HAIR_RECOVER_FROM_CONTOUR = 33018,
  ID_HAIR_REMOVE = 33039,
};

// The design view's template commands (print, direct print and preview are
// the framework's ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW).
enum : UINT {
  ID_PRINT_TEMPLATE_EXPORT = 32963,
  ID_PRINT_TEMPLATE_IMPORT = 32964,
};

// The result bar's buttons.
enum : UINT {
  ID_RESULT_OPEN = 852,
  ID_RESULT_SAVE = 853,
  ID_RESULT_PRINT = 854,
  ID_RESULT_PRINT_PREVIEW = 855,
  ID_RESULT_CLEAR_ALL = 872,
};

// Looks of the bars (m_nSkinStyle and the look commands).
enum : int {
  kLookXP = 32769,
  kLook2003 = 32770,
};
