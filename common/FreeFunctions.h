#pragma once
// Free helpers shared by many windows: fitting a picture into a frame without
// distortion and copying a file in one piece. Widget-free.
#include "base/WinTypes.h"

#include <filesystem>

// Shrinks *rect in place, centred, to the aspect ratio of a picture of
// width x height pixels. The shortened side ends up 4 to 5 pixels shorter than
// the exact fit (4 when the ratios are equal), which leaves a small margin
// around every thumbnail and preview.
// CONTRACT: the result is never inverted. A rectangle without area (or an
// inverted one), a null rect or a picture without size leaves *rect as it is;
// a side too short for the margin collapses to its centre (0 or 1 pixel).
void FitRectToAspect(RECT* rect, int width, int height);

// Copies the file source to destination (created or replaced) and returns TRUE
// when every byte was written. The destination is written through a temporary
// file in its folder and renamed into place, so a failure leaves an existing
// destination as it was. A file is never copied onto itself (FALSE).
BOOL CopyFileBinary(const std::filesystem::path& source, const std::filesystem::path& destination);
