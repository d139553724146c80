// The two exports of liborvalis. They only adapt the caller's image class to
// a PictureView; the work is in FaceContour.cpp.
#include "orvalis/Orvalis.h"

#include "orvalis/FaceContour.h"

#ifdef ORVALIS_HAVE_CXIMAGE
#include "imagekit/CxImage.h"
#endif

namespace {

// SEAM: the one place that knows how the image kit lays out its pixels.
// Rows bottom-up, GetEffWidth() bytes each; the alpha plane is separate and
// never touched here.
bool ViewOf(CxImage* image, orvalis::PictureView& view) {
#ifdef ORVALIS_HAVE_CXIMAGE
  if (image == nullptr || !image->IsValid()) return false;
  view.width = static_cast<int>(image->GetWidth());
  view.height = static_cast<int>(image->GetHeight());
  view.bpp = image->GetBpp();
  view.bits = image->GetBits();
  view.stride = image->GetEffWidth();
  view.palette = image->GetPalette();
  view.paletteSize = static_cast<int>(image->GetNumColors());
  return orvalis::IsUsable(view);
#else
  (void)image;
  (void)view;
  return false;  // built without the image kit: no picture can be read
#endif
}

}  // namespace

extern "C" int FindFaceContour(CxImage* image, const FaceBox* box, ContourPoints* out) {
  orvalis::PictureView view;
  if (!ViewOf(image, view)) return 0;
  return orvalis::FindFaceContourIn(view, box, out);
}

extern "C" int FaceWarp(CxImage* image, const ContourPoints* from, const ContourPoints* to) {
  orvalis::PictureView view;
  if (!ViewOf(image, view)) return 0;
  return orvalis::FaceWarpIn(view, from, to);
}
