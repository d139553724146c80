#pragma once
// Bridge between CxImage and QImage, for drawing and the clipboard. Both
// directions copy the pixels (QImage rows run top-down, ours bottom-up).
#include <QImage>
#include <QRect>

class QPainter;

#include "imagekit/CxImage.h"

// A QImage of the picture: Format_ARGB32 (not premultiplied) when it has an
// alpha channel or palette transparency, else Format_RGB32. Null when invalid.
QImage ToQImage(const CxImage& image);
// Copies the pixels of area (rows from the top) into out, which must be a
// picture ToQImage made of this image (same size and format); false, and
// nothing written, otherwise. For redrawing the part a tool changed.
bool ToQImageRect(const CxImage& image, QImage& out, const QRect& area);
// Replaces image with the QImage's pixels: 8-bit palette pictures for indexed and
// grey QImages, otherwise 24 bits plus an alpha channel when the QImage has one.
bool FromQImage(CxImage& image, const QImage& source);

// Draws the picture stretched into target (alpha blended), smoothly when asked.
// Nothing is drawn for an invalid picture. Returns whether it drew.
bool DrawCxImage(QPainter& painter, const CxImage& image, const QRect& target, bool smooth);

// Lets the kit read EMF files (converted to SVG and rasterised by Qt SVG). Runs
// by itself when this part of the kit is linked in; calling it again is harmless.
void InstallQtImageCodecs();
