#pragma once
// CPrintChildFrame: the page-layout designer's MDI child window, always
// maximised and without a system menu; closing it asks the document first
// (the framework's handling).
#include "framework/ChildFrame.h"

class CPrintChildFrame : public CMDIChildWnd {
public:
  explicit CPrintChildFrame(QWidget* parent = nullptr);
  void ActivateFrame() override;
};
