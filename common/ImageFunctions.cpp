/*
 * Connects CxImage pictures to painting, colour changes and contour refinement. Each function
 * checks the picture first, then hands the real work to FitRectToAspect, the picture's own methods
 * or the snake code.
 */
#include "common/ImageFunctions.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "common/FreeFunctions.h"
#include "common/Snake.h"

#include <QPainter>

long tagIMAGE_FRAME::DrawImageFitted(QPainter* dc) const {
  if (dc == nullptr || image == nullptr || !image->IsValid()) return FALSE;
  RECT r = rect;
  FitRectToAspect(&r, int(image->GetWidth()), int(image->GetHeight()));
  // A very narrow or flat frame can collapse to nothing in the fit, even though the picture is
  // valid.
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  dc->save();
  dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
  dc->drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQImage(*image));
  dc->restore();
  return TRUE;
}

int AdjustLightAndShiftRGB(CxImage* image, int brightness, int contrast, int red, int green, int blue) {
  if (image == nullptr || !image->IsValid()) return 1;
  image->Light(brightness, contrast);
  image->ShiftRGB(red, green, blue);
  return 1;
}

int RefineContourWithSnake(CxImage* image, std::vector<POINT>& points) {
  // Every path returns 1, so the result doesn't tell whether the points were refined.
  if (image == nullptr || !image->IsValid() || points.size() < 3) return 1;
  // 1- and 4-bit pictures are read as 8-bit ones with the same palette.
  CxImage widened;
  const CxImage* pic = image;
  if (image->GetBpp() < 8) {
    widened.Copy(*image, true, false, false);
    if (!widened.IncreaseBpp(8)) return 1;
    pic = &widened;
  }
  SnakeImageView view;
  // The view borrows pixel and palette pointers, so pic, and widened behind it, must live until
  // the refinement returns.
  view.bits = pic->GetBits(0);
  view.width = int(pic->GetWidth());
  view.height = int(pic->GetHeight());
  view.stride = int(pic->GetEffWidth());
  view.bitsPerPixel = pic->GetBpp();
  if (pic->IsIndexed()) {
    view.palette = pic->GetPalette();
    view.paletteSize = int(pic->GetNumColors());
  }
  // The SnakeImageView argument selects the other overload, so this is not recursion.
  return RefineContourWithSnake(view, points);
}
