#pragma once
// The design document's image-processing commands (ids in common/Resource.h):
// the operations the worker runs for them, and the document's own picture
// operations.
#include <array>
#include <string>
#include <vector>

#include "imagekit/CxImage.h"
#include "common/Resource.h"
#include "base/WinTypes.h"

namespace imagecmd {

// The worker operation of a command with its five parameters (the command
// record); false for ids without one. Parameters are checked again here, so
// that bad values never crash and leave the picture as it was.
bool RunOperation(UINT id, CxImage& photo, const std::array<int, 5>& params);
// The ids that have a worker operation, in table order.
const std::vector<UINT>& WorkerCommandIds();

// Rotate's parameters: the method index of the dialog's list (by name:
// nearest, bilinear, bilinear 2, bicubic, bicubic 2, B-spline; 6 Hermite) to
// the kit's interpolation, and the fill index to the kit's overflow.
int RotateInterpolation(int methodIndex);
int RotateOverflow(int fillIndex);
// Rotate2 with the command record of the rotate dialog (p1 = angle x 1000,
// p2 method, p3 fill, p4 keep size); the fill colour of fill 0 is the
// picture's own pixel (0, 0) with its alpha, of fill 1 transparent black.
bool RotateByRecord(CxImage& picture, const std::array<int, 5>& params);
// The kit call Decrease Bpp makes for its record (p1 bits, p2 optimised, p3
// error diffusion, p4 colours): with an optimised palette the colour count
// goes with the call at every depth, the palette built by the octree for 4
// and 8 bits (none at 1 bit); with the standard palette neither.
struct DecreaseBppCall {
  DWORD bits = 1;
  bool errorDiffusion = false;
  std::vector<RGBQUAD> palette;  // empty: none
  DWORD colours = 0;
};
DecreaseBppCall DecreaseBppArguments(const CxImage& picture, const std::array<int, 5>& record);
// Size of the bounding box of a w x h picture turned by angle degrees.
void RotatedSize(long w, long h, double angle, long& outW, long& outH);

// The sizes a picture may take: each side 1..32767, at most 2^28 pixels.
bool IsAcceptableSize(double w, double h);
extern const char* const kBadSizeMessage;

// The square-to-circle remap: the photo squeezed into its inscribed ellipse,
// the rest the kit's background colour. Replaces the picture.
bool RemapSquareToCircle(CxImage& photo);
// The alpha channel from the lightness: dark pixels opaque, light ones clear.
bool CreateAlphaFromLightness(CxImage& photo);
// Pseudo colour: grey levels shown through a hue palette (inside the selection
// when there is one, the picture then raised to 24 bits).
bool PseudoColor(CxImage& photo);
// Crop to a Shift box (five closed corners, picture pixels with rows from the
// top; RotatedBoxFromCorners) as a turned rectangle, else to the selection's bounding box.
bool CropToSelection(CxImage& photo, const std::vector<POINT>& polygon, bool boxSelection);

}  // namespace imagecmd
