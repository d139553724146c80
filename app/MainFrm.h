#pragma once
// CMainFrame: the program's main window (menu bar, MDI area with its tab strip).
#include "MDIFrameWnd.h"

class CMainFrame : public CMDIFrameWnd {
public:
  CMainFrame();
  // Builds the window from resource nIDResource (menu, keys, title); false on failure.
  bool LoadFrame(UINT nIDResource);
};
