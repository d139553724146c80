#pragma once
// The child frame of a design window.
#include "framework/ChildFrame.h"

class CProcessChildFrame : public CMDIChildWnd {
public:
  CProcessChildFrame() = default;
};
