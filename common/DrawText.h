#pragma once
// Text layout flags as the program stores them (left/centre/right, top/
// vertical centre/bottom, word wrap, one line) and their Qt equivalents.
#include "base/WinTypes.h"

enum : UINT {
  DT_TOP = 0x0000,
  DT_LEFT = 0x0000,
  DT_CENTER = 0x0001,
  DT_RIGHT = 0x0002,
  DT_VCENTER = 0x0004,
  DT_BOTTOM = 0x0008,
  DT_WORDBREAK = 0x0010,
  DT_SINGLELINE = 0x0020,
};

// Qt::AlignmentFlag | Qt::TextFlag bits for QPainter::drawText.
int QtTextFlags(UINT format);
