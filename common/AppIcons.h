#pragma once
// The small icons the dialogs and the histogram bar load by number, drawn in
// code: 180 a check mark and 181 a cross (the text dialog's OK and Cancel),
// 182 a red disc with a cross (Cancel; the red curve), 184 a green disc with a
// check mark (OK, "Font"; the green curve), 185 a blue colour swatch (colour
// and file buttons; the blue curve), 186 a grey disc (the grey curve).
#include "base/WinTypes.h"

#include <QPixmap>

constexpr UINT IDI_TEXT_OK = 180;
constexpr UINT IDI_TEXT_CANCEL = 181;
constexpr UINT IDI_CANCEL = 182;
constexpr UINT IDI_OK = 184;
constexpr UINT IDI_COLOR = 185;
constexpr UINT IDI_GRAY = 186;

// The icon of that number at size x size pixels (16 is the icons' default
// size); a null pixmap for a number without an icon.
QPixmap LoadAppIcon(UINT id, int size = 16);
