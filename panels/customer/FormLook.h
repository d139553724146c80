#pragma once
// What the customer pages' forms share: the panel colour and the form's
// dialog units.
#include <QColor>
#include <QRect>

namespace pel::customer {

// The light blue of the forms in the "2003" look.
inline const QColor kPanelColour(160, 190, 230);

// Dialog units of the 8-point form in pixels.
inline QRect Dlu(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

}  // namespace pel::customer
