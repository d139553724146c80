#pragma once
// The design document's image-processing commands: their ids (the photo's
// tone, filter, transform, bit-depth and alpha commands; the few that sit on
// the toolbars are declared with the document's own commands), the operations
// the worker runs for them, and the document's own picture operations.
#include <array>
#include <string>
#include <vector>

#include "imagekit/CxImage.h"
#include "workspace/ProcessDoc.h"

enum : UINT {
  ID_IMAGE_SQUARE_TO_CIRCLE = 32772,  // no menu entry
  ID_IMAGE_ROTATE = 32779,
  ID_IMAGE_SETTRANSPARENCY = 32792,
  ID_IMAGE_REMOVETRANSPARENCY = 32793,
  ID_IMAGE_RESAMPLE = 32794,
  ID_IMAGE_DECREASEBPP = 32795,
  ID_IMAGE_INCREASEBPP = 32796,
  ID_IMAGE_OPTIONS = 32797,
  ID_IMAGE_DITHER = 32798,
  ID_IMAGE_THRESHOLD = 32799,
  ID_IMAGE_PSEUDOCOLOR = 32803,
  ID_IMAGE_COLORIZE = 32808,
  ID_IMAGE_EMBOSS = 32812,
  ID_IMAGE_BLUR = 32813,
  ID_IMAGE_SOFTEN = 32814,
  ID_IMAGE_SHARPEN = 32815,
  ID_IMAGE_EDGE = 32816,
  ID_IMAGE_ERODE = 32817,
  ID_IMAGE_DILATE = 32818,
  ID_IMAGE_CROP = 32848,
  ID_ALPHA_REMOVE = 32850,
  ID_ALPHA_OPACITY = 32851,
  ID_ALPHA_INVERT = 32852,
  ID_ALPHA_PALETTETOGGLE = 32853,
  ID_ALPHA_STRIP = 32854,
  ID_IMAGE_GAMMA = 32863,
  ID_IMAGE_MEDIAN = 32864,
  ID_IMAGE_NOISE = 32865,
  ID_IMAGE_PALETTE = 32877,
  ID_IMAGE_REPAIR = 32883,
  ID_ALPHA_FROM_LIGHTNESS = 32888,
  ID_HISTOGRAM_STRETCH = 32889,
  ID_HISTOGRAM_EQUALIZE = 32890,
  ID_HISTOGRAM_NORMALIZE = 32891,
  ID_HISTOGRAM_LOG = 32894,
  ID_HISTOGRAM_ROOT = 32895,
  ID_IMAGE_GAUSSIAN3 = 32896,
  ID_IMAGE_GAUSSIAN5 = 32897,
  ID_IMAGE_CONTOUR = 32898,
  ID_IMAGE_LESSCONTRAST = 32900,
  ID_IMAGE_JITTER = 32901,
  ID_IMAGE_PINCH = 32904,
  ID_IMAGE_PUNCH = 32905,
  ID_IMAGE_TWIRL = 32906,
  ID_IMAGE_CYLINDER = 32907,
  ID_IMAGE_BATHROOM = 32909,
  ID_HISTOGRAM_STRETCH1 = 32911,  // no menu entry
  ID_HISTOGRAM_STRETCH2 = 32912,  // no menu entry
  ID_IMAGE_MORPH_EDGE = 32914,    // no menu entry
  ID_IMAGE_SKEW = 32915,          // no menu entry
};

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
