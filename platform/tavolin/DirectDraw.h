#pragma once
// Writing straight into the image a QPainter paints on, where the painter's
// state allows it, for drawing that QPainter's general path makes slow: the
// layer pictures of the design view and the selection's dotted outline.
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QRgb>

class QPainter;

namespace tavolin {

// The image a painter draws into, when what it draws can be written there
// directly: a raster painter on a QImage (also through a widget's backing
// store) of Format_ARGB32_Premultiplied or Format_RGB32, one device pixel per
// pixel, source-over, opacity 1, transformed by a whole-pixel translation
// only, and a clip that is known exactly (none, or one whole-pixel
// rectangle, with the engine's system clip).
struct DirectTarget {
  QImage* image = nullptr;
  QPoint offset;  // the device pixel of the painter's logical (0, 0)
  QRegion clip;   // the device pixels the painter may change, inside the image
};
// False when the painter is not such a painter (draw through it then).
bool FindDirectTarget(QPainter& painter, DirectTarget& target);

// painter.drawRect(rect) with a 1-pixel Qt::DotLine pen of the opaque
// `colour`, without antialiasing; leaves the painter's pen, brush, render
// hints and background mode as that drawing sets them. Where the painter is
// a direct target and the rectangle lies on whole pixels, inside the image
// or at most one pixel beyond it, the dots are written directly, the same
// pixels QPainter sets.
void DrawDottedRect(QPainter& painter, const QRectF& rect, QRgb colour);

// The dots of DrawDottedRect for the rectangle at `topLeft` (device pixels)
// of `width` x `height` (>= 0; its outline runs through the pixel columns
// left .. left + width and rows top .. top + height), written into the
// target inside its clip. These are QPainter's pixels only for an outline
// inside the target's image or at most one pixel beyond it.
void WriteDottedRect(const DirectTarget& target, QPoint topLeft, int width, int height, QRgb colour);

}  // namespace tavolin
