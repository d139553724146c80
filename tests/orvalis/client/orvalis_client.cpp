// A client program outside the system: it is compiled against the staged
// liborvalis headers and linked with liborvalis alone. It builds its picture
// with the image kit's class that the library exports, round-trips it through
// a codec, fits the face model and warps the picture.
#include <cmath>
#include <cstdio>
#include <vector>

#include "imagekit/CxImage.h"
#include "orvalis/Orvalis.h"

namespace {
int Fail(const char* what) {
  std::fprintf(stderr, "client: %s\n", what);
  return 1;
}
}  // namespace

int main() {
  CxImage image;
  if (!image.Create(320, 240, 24)) return Fail("CxImage::Create failed");
  // A light face-like oval with two dark eyes on a grey background.
  for (long y = 0; y < 240; ++y)
    for (long x = 0; x < 320; ++x) {
      const long top = 239 - y;
      const double dx = (x - 160) / 60.0, dy = (top - 120) / 80.0;
      BYTE v = dx * dx + dy * dy < 1 ? 200 : 90;
      for (long ex : {135L, 185L})
        if ((x - ex) * (x - ex) + (top - 105) * (top - 105) < 36) v = 30;
      image.SetPixelColor(x, y, RGBQUAD{v, BYTE(v * 0.8), BYTE(v * 0.7), 0});
    }
  std::vector<BYTE> png;
  if (!image.Encode(png, CXIMAGE_TYPE_PNG)) return Fail("CxImage::Encode failed");
  CxImage portrait;
  if (!portrait.Decode(png.data(), png.size(), CXIMAGE_TYPE_PNG) || portrait.GetWidth() != 320)
    return Fail("CxImage::Decode failed");

  ContourPoints points{{-1.0}, {-2.0}};  // what the list held stays in front
  const FaceBox box{94, 226, 28, 212};
  if (FindFaceContour(&portrait, &box, &points) != 1) return Fail("FindFaceContour did not return 1");
  if (points.xs.size() != 61 || points.ys.size() != 61) return Fail("FindFaceContour did not append 60 landmarks");
  if (points.xs[0] != -1.0 || points.ys[0] != -2.0) return Fail("FindFaceContour changed what the list held");
  for (size_t i = 1; i < points.xs.size(); ++i)
    if (!std::isfinite(points.xs[i]) || !std::isfinite(points.ys[i])) return Fail("a landmark is not finite");

  ContourPoints from, to;
  from.xs.assign(points.xs.begin() + 1, points.xs.end());
  from.ys.assign(points.ys.begin() + 1, points.ys.end());
  to = from;
  for (double& y : to.ys) y += 3;
  if (FaceWarp(&portrait, &from, &to) != 1) return Fail("FaceWarp did not return 1");
  if (!portrait.IsValid() || portrait.GetHeight() != 240) return Fail("the warped picture is not valid");
  std::printf("client: %zu landmarks, first (%.1f, %.1f)\n", from.xs.size(), from.xs[0], from.ys[0]);
  return 0;
}
