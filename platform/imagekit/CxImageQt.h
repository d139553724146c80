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
// The picture shrunk to `size` (each side at most the picture's) by area
// averaging, as Format_RGB32, without a full-size copy: what a view shows of a
// large photo. Only 24-bit pictures without alpha or transparency; null for
// others (convert them with ToQImage), for an invalid picture and a bad size.
QImage ToQImageShrunk(const CxImage& image, const QSize& size);
// Makes the pixels of `part` (rows from the top) of out, a picture
// ToQImageShrunk made of this image, again from the image's pixels (for
// redrawing the part a tool changed); false, and nothing written, when out
// does not fit the image.
bool ToQImageShrunkRect(const CxImage& image, QImage& out, const QRect& part);
// Replaces image with the QImage's pixels: 8-bit palette pictures for indexed and
// grey QImages, otherwise 24 bits plus an alpha channel when the QImage has one.
bool FromQImage(CxImage& image, const QImage& source);

// Draws the picture stretched into target (alpha blended), smoothly when asked.
// Nothing is drawn for an invalid picture. Returns whether it drew.
bool DrawCxImage(QPainter& painter, const CxImage& image, const QRect& target, bool smooth);

// Lets the kit read EMF files (converted to SVG and rasterised by Qt SVG). Runs
// by itself when this part of the kit is linked in; calling it again is harmless.
void InstallQtImageCodecs();
