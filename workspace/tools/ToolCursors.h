#pragma once
// The cursors of the paint tools, drawn in code (32 x 32, our own art).
#include "base/WinTypes.h"

#include <QCursor>
#include <QImage>

namespace toolcursor {

// The 32 x 32 picture of cursor resource id (IDC_TOOL_*): the pencil (106) and
// the three brushes (233, 234, 235) have their body in paint, the others
// their own colours. A null picture for an unknown id.
QImage CursorImage(int id, COLORREF paint);
// The hot spot of that cursor (the pencil's tip, the brush's centre...).
QPoint CursorHotSpot(int id);
// The cursor itself; the arrow for an unknown id.
QCursor MakeToolCursor(int id, COLORREF paint);

}  // namespace toolcursor
