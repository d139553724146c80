// The operations of the design document's image commands: the worker table
// (what each command does to the photo with its command record) and the
// document's own picture operations.
#include "workspace/operations/ImageCommands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>

#include "imagekit/Quantizer.h"
#include "workspace/tools/BoxSelection.h"

namespace imagecmd {

// Spells out the limits that IsAcceptableSize tests; 268435456 is its 1u << 28. Change the two
// together.
const char* const kBadSizeMessage =
    "The new size must be 1 to 32767 pixels a side and at most 268435456 pixels in all.";

// The side and area limits are separate: 16384 x 16384 is exactly 2^28 and passes, while 32767 x
// 32767 passes the side test but fails on area. Taking doubles keeps the product from overflowing,
// and the finite test comes first because NaN would slip through the comparisons that follow.
bool IsAcceptableSize(double w, double h) {
  if (!std::isfinite(w) || !std::isfinite(h)) return false;
  if (w < 1 || h < 1 || w > 32767 || h > 32767) return false;
  return w * h <= double(1u << 28);
}

// Entries 1 and 2 of the list both give bilinear, as does an index outside the table.
int RotateInterpolation(int methodIndex) {
  // By the names of the list, as Resample reads the same list.
  static const int kMap[] = {IM_NEAREST_NEIGHBOUR, IM_BILINEAR, IM_BILINEAR, IM_BICUBIC,
                             IM_BICUBIC2,          IM_BSPLINE,  IM_HERMITE};
  return methodIndex >= 0 && methodIndex < 7 ? kMap[methodIndex] : IM_BILINEAR;
}

// Fills 0, 1 and 2 share one overflow mode; what sets them apart is the replacement colour
// RotateByRecord passes along with it.
int RotateOverflow(int fillIndex) {
  static const int kMap[] = {OM_BACKGROUND, OM_BACKGROUND, OM_BACKGROUND, OM_WRAP,
                             OM_REPEAT,     OM_MIRROR,     OM_TRANSPARENT};
  return fillIndex >= 0 && fillIndex < 7 ? kMap[fillIndex] : OM_BACKGROUND;
}

void RotatedSize(long w, long h, double angle, long& outW, long& outH) {
  // Absolute sine and cosine make one formula serve all four quadrants. A 100 x 50 picture turned
  // by 30 degrees gives 86.6 + 25 = 111.6, so 112 wide, and 50 + 43.3 = 93.3, so 93 high.
  const double rad = std::fmod(angle, 360.0) * 3.14159265358979323846 / 180.0;
  const double cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
  outW = long(std::floor(double(w) * cs + double(h) * sn + 0.5));
  outH = long(std::floor(double(w) * sn + double(h) * cs + 0.5));
}

bool RotateByRecord(CxImage& picture, const std::array<int, 5>& p) {
  if (!picture.IsValid()) return false;
  // The record holds thousandths of a degree and whole turns are dropped: 450000 becomes 90. The
  // sign stays, so -450000 becomes -90.
  const float angle = float(std::fmod(double(p[0]) * 0.001, 360.0));
  const bool keep = p[3] != 0;
  // Without keep the result grows to the bounding box, so its size is checked before the kit is
  // asked to allocate it.
  if (!keep) {
    long w = 0, h = 0;
    RotatedSize(long(picture.GetWidth()), long(picture.GetHeight()), angle, w, h);
    if (!IsAcceptableSize(double(w), double(h))) return false;
  }
  RGBQUAD fill{};
  const RGBQUAD* replacement = nullptr;
  // The corner pixel is read before the rotation replaces the pixels. Kit row 0 is the bottom row,
  // so this is the bottom-left corner. Fills other than 0 and 1 leave the pointer null and pass no
  // colour.
  if (p[2] == 0) {
    fill = picture.GetPixelColor(0, 0, true);
    replacement = &fill;
  } else if (p[2] == 1) {
    fill = RGBQUAD{0, 0, 0, 0};
    replacement = &fill;
  }
  return picture.Rotate2(angle, nullptr, RotateInterpolation(p[1]), RotateOverflow(p[2]), replacement, true, keep);
}

DecreaseBppCall DecreaseBppArguments(const CxImage& im, const std::array<int, 5>& p) {
  DecreaseBppCall call;
  // Depths other than 8 and 4 fall back to 1 bit.
  call.bits = p[0] == 8 ? 8 : (p[0] == 4 ? 4 : 1);
  call.errorDiffusion = p[2] != 0;
  const bool optimised = p[1] != 0;
  const DWORD colours = DWORD(std::clamp(p[3], 2, 256));
  // The optimised palette's count goes with the call at every depth; the
  // palette itself is built for 4 and 8 bits.
  if (!optimised) return call;
  // The count cannot exceed what the depth can index: 200 colours asked for at 4 bits become 16,
  // at 1 bit 2.
  call.colours = std::min<DWORD>(colours, 1u << call.bits);
  if (call.bits >= 4 && im.IsValid()) {
    const int colourBits = call.bits == 4 || colours <= 16 ? 8 : 7;
    CQuantizer q(colours, colourBits);
    // When the tree cannot be built the palette stays empty, and DecreaseBpp then passes null with
    // the colour count still set.
    if (q.BuildTree(im.GetDIB(), im.GetSize())) {
      // The palette's length follows the depth, not the colour count, so 8 bits has 256 entries
      // even for 20 colours; entries start as zero.
      call.palette.assign(call.bits == 4 ? 16 : 256, RGBQUAD{});
      q.FillPalette(call.palette.data(), DWORD(call.palette.size()));
    }
  }
  return call;
}

namespace {
using Params = std::array<int, 5>;
using Operation = bool (*)(CxImage&, const Params&);

// The kernel is stored row by row and a 3 x 3 one fills just the first nine of the 25 places.
struct Convolution {
  long size;
  long kernel[25];
  long divisor;
  long offset;
};
// The weights add up to 0, so an even area comes out at the offset, a middle grey of 127.
const Convolution kEmboss{3, {0, 0, -1, 0, 0, 0, 1, 0, 0}, 0, 127};
// In the blur, soften, sharpen and Gaussian kernels the divisor equals the sum of the weights
// (sharpen: 15 - 8 = 7), so even areas keep their level. Keep that when changing a weight, or the
// picture gets lighter or darker.
const Convolution kBlur{3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0};
const Convolution kSoften{3, {1, 1, 1, 1, 8, 1, 1, 1, 1}, 16, 0};
const Convolution kSharpen{3, {-1, -1, -1, -1, 15, -1, -1, -1, -1}, 7, 0};
// The weights add up to 0, so even areas turn white (255); the negative divisor makes edges with a
// positive sum darker than that.
const Convolution kEdge{3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, -1, 255};
const Convolution kGauss3{3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0};
const Convolution kGauss5{5, {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0}, 52, 0};

// The kernel is a template argument so that each instance is a plain function that fits the
// Operation pointer, which could not carry a kernel of its own.
template <const Convolution& C>
bool Convolve(CxImage& im, const Params&) {
  return im.Filter(C.kernel, C.size, C.divisor, C.offset);
}

// Methods 0 and 1 go to the kit's Resample with modes 1 and 0, in that crossed order. Higher ones
// index kInterp from 2, so 5 picks B-spline; out-of-range values are clamped, -1 to bilinear and 9
// to Hermite.
bool Resample(CxImage& im, const Params& p) {
  if (!IsAcceptableSize(p[0], p[1])) return false;
  static const int kInterp[] = {IM_BILINEAR, IM_BICUBIC, IM_BICUBIC2, IM_BSPLINE, IM_LANCZOS, IM_HERMITE};
  if (p[2] == 0) return im.Resample(p[0], p[1], 1);
  if (p[2] == 1) return im.Resample(p[0], p[1], 0);
  const int method = std::clamp(p[2], 2, 7);
  return im.Resample2(p[0], p[1], kInterp[method - 2], OM_REPEAT, nullptr, false);
}

bool DecreaseBpp(CxImage& im, const Params& p) {
  const DecreaseBppCall call = DecreaseBppArguments(im, p);
  const bool ok = im.DecreaseBpp(call.bits, call.errorDiffusion, call.palette.empty() ? nullptr : call.palette.data(),
                                 call.colours);
  // Palette alpha is switched off when the reduced picture's palette has no valid alpha. A failed
  // reduction leaves the flag alone.
  if (ok && !im.AlphaPaletteIsValid()) im.AlphaPaletteEnable(false);
  return ok;
}

// The meaning of p[1] to p[3] depends on p[0]. With 1, the last is a percentage (50 becomes 0.5);
// otherwise the three are the shifts of red, green and blue.
bool Colorize(CxImage& im, const Params& p) {
  if (p[0] == 1) return im.Colorize(BYTE(p[1]), BYTE(p[2]), float(p[3]) * 0.01f);
  return im.ShiftRGB(p[1], p[2], p[3]);
}

// The two slopes come in thousandths; the next two values are passed on as whole numbers.
bool Skew(CxImage& im, const Params& p) {
  return im.Skew(float(p[0]) * 0.001f, float(p[1]) * 0.001f, p[2], p[3], p[4] != 0);
}

bool Gamma(CxImage& im, const Params& p) { return im.Gamma(float(p[0]) * 0.001f); }

// Ids and operations of the worker commands, in the order of the command table.
const std::map<UINT, Operation>& Table() {
  // Built once, on the first call. The map sorts by id, so WorkerCommandIds lists ascending ids
  // whatever the order of these lines, and a second entry for the same id would be silently
  // ignored. The lambdas must stay without captures to convert to Operation.
  static const std::map<UINT, Operation> table = {
      {ID_IMAGE_MIRROR, [](CxImage& im, const Params&) { return im.Mirror(); }},
      {ID_IMAGE_FLIP, [](CxImage& im, const Params&) { return im.Flip(); }},
      {ID_IMAGE_NEGATIVE, [](CxImage& im, const Params&) { return im.Negative(); }},
      {ID_IMAGE_GRAYSCALE, [](CxImage& im, const Params&) { return im.GrayScale(); }},
      {ID_IMAGE_ROTATE, RotateByRecord},
      {ID_IMAGE_RESAMPLE, Resample},
      {ID_IMAGE_DECREASEBPP, DecreaseBpp},
      {ID_IMAGE_INCREASEBPP,
       [](CxImage& im, const Params& p) { return im.IncreaseBpp(p[0] == 4 || p[0] == 8 ? DWORD(p[0]) : 24); }},
      {ID_IMAGE_DITHER, [](CxImage& im, const Params& p) { return im.Dither(p[0]); }},
      {ID_IMAGE_THRESHOLD, [](CxImage& im, const Params& p) { return im.Threshold(BYTE(p[0])); }},
      {ID_IMAGE_COLORIZE, Colorize},
      {ID_IMAGE_LIGHTEN, [](CxImage& im, const Params&) { return im.Light(20, 0); }},
      {ID_IMAGE_DARKEN, [](CxImage& im, const Params&) { return im.Light(-20, 0); }},
      {ID_IMAGE_CONTRAST, [](CxImage& im, const Params& p) { return im.Light(p[0], 25); }},
      {ID_IMAGE_LESSCONTRAST, [](CxImage& im, const Params& p) { return im.Light(p[0], -25); }},
      {ID_IMAGE_EMBOSS, Convolve<kEmboss>},
      {ID_IMAGE_BLUR, Convolve<kBlur>},
      {ID_IMAGE_SOFTEN, Convolve<kSoften>},
      {ID_IMAGE_SHARPEN, Convolve<kSharpen>},
      {ID_IMAGE_EDGE, Convolve<kEdge>},
      {ID_IMAGE_GAUSSIAN3, Convolve<kGauss3>},
      {ID_IMAGE_GAUSSIAN5, Convolve<kGauss5>},
      {ID_IMAGE_ERODE, [](CxImage& im, const Params&) { return im.Erode(2); }},
      {ID_IMAGE_DILATE, [](CxImage& im, const Params&) { return im.Dilate(2); }},
      {ID_IMAGE_ROTATEL, [](CxImage& im, const Params&) { return im.RotateLeft(); }},
      {ID_IMAGE_ROTATER, [](CxImage& im, const Params&) { return im.RotateRight(); }},
      {ID_IMAGE_GAMMA, Gamma},
      {ID_IMAGE_MEDIAN, [](CxImage& im, const Params&) { return im.Median(3); }},
      {ID_IMAGE_NOISE, [](CxImage& im, const Params&) { return im.Noise(50); }},
      {ID_HISTOGRAM_STRETCH, [](CxImage& im, const Params&) { return im.HistogramStretch(0); }},
      {ID_HISTOGRAM_EQUALIZE, [](CxImage& im, const Params&) { return im.HistogramEqualize(); }},
      {ID_HISTOGRAM_NORMALIZE, [](CxImage& im, const Params&) { return im.HistogramNormalize(); }},
      {ID_HISTOGRAM_LOG, [](CxImage& im, const Params&) { return im.HistogramLog(); }},
      {ID_HISTOGRAM_ROOT, [](CxImage& im, const Params&) { return im.HistogramRoot(); }},
      {ID_IMAGE_CONTOUR, [](CxImage& im, const Params&) { return im.Contour(); }},
      {ID_IMAGE_JITTER, [](CxImage& im, const Params&) { return im.Jitter(2); }},
      {ID_IMAGE_PINCH, [](CxImage& im, const Params&) { return im.CircleTransform(1, 0, 100); }},
      {ID_IMAGE_PUNCH, [](CxImage& im, const Params&) { return im.CircleTransform(0, 0, 100); }},
      {ID_IMAGE_TWIRL, [](CxImage& im, const Params&) { return im.CircleTransform(2, 0, 100); }},
      {ID_IMAGE_CYLINDER, [](CxImage& im, const Params&) { return im.CircleTransform(3, 0, 100); }},
      {ID_IMAGE_BATHROOM, [](CxImage& im, const Params&) { return im.CircleTransform(4, 0, 1); }},
      {ID_HISTOGRAM_STRETCH1, [](CxImage& im, const Params&) { return im.HistogramStretch(1); }},
      {ID_HISTOGRAM_STRETCH2, [](CxImage& im, const Params&) { return im.HistogramStretch(2); }},
      {ID_IMAGE_MORPH_EDGE, [](CxImage& im, const Params&) { return im.Edge(2); }},
      {ID_IMAGE_SKEW, Skew},
  };
  return table;
}
}  // namespace

bool RunOperation(UINT id, CxImage& photo, const std::array<int, 5>& params) {
  // An unknown id leaves the photo untouched; false therefore means either no such operation or
  // one that failed.
  const auto it = Table().find(id);
  return it != Table().end() && it->second(photo, params);
}

const std::vector<UINT>& WorkerCommandIds() {
  static const std::vector<UINT> ids = [] {
    std::vector<UINT> v;
    for (const auto& entry : Table()) v.push_back(entry.first);
    return v;
  }();
  return ids;
}

// ---------------------------------------------------------------- own operations

bool RemapSquareToCircle(CxImage& photo) {
  if (!photo.IsValid()) return false;
  const long W = long(photo.GetWidth()), H = long(photo.GetHeight());
  // Scaling x by r = H / W makes the picture a square around its centre: at 200 x 100, r is 0.5
  // and offsets of up to 100 across become 50, the same as down.
  const float cx = float(W) * 0.5f, cy = float(H) * 0.5f, r = float(H) / float(W);
  CxImage out;
  // Takes size, format and alpha but no pixels; the loop must read from the unchanged photo while
  // it writes to out.
  if (!out.Copy(photo, false, false, true)) return false;
  for (long y = 0; y < H; ++y)
    for (long x = 0; x < W; ++x) {
      const float a = (float(x) - cx) * r, b = float(y) - cy;
      float u = a, v = b;
      // The centre itself is skipped, since d / a and d / b would divide zero by zero.
      if (a != 0.0f || b != 0.0f) {
        const float d = std::sqrt(a * a + b * b);
        // k is the distance over the larger offset, from 1 on the axes to 1.414 on the diagonals.
        // At 200 x 100, pixel (150, 75) has a = b = 25 and samples from about (170.7, 85.4). A
        // corner samples beyond the picture and gets the background colour.
        const float k = std::fabs(b) < std::fabs(a) ? std::fabs(d / a) : std::fabs(d / b);
        u = a * k;
        v = b * k;
      }
      const RGBQUAD c = photo.GetPixelColorInterpolated(u * (1.0f / r) + cx, v + cy, IM_BILINEAR, OM_BACKGROUND);
      out.SetPixelColor(x, y, c, false);
    }
  photo.Swap(out);
  return true;
}

bool CreateAlphaFromLightness(CxImage& photo) {
  if (!photo.IsValid()) return false;
  CxImage grey;
  // The selection is left out of the copy so that the steps below work on the whole picture, not
  // just inside it.
  if (!grey.Copy(photo, true, false, false)) return false;
  // Inverting is what makes dark pixels opaque: a grey level of 30 gives alpha 225.
  if (!grey.IncreaseBpp(8) || !grey.Negative() || !grey.GrayScale()) return false;
  // An existing channel is reused and its values are replaced.
  if (!photo.AlphaIsValid() && !photo.AlphaCreate()) return false;
  return photo.AlphaSet(grey);
}

bool PseudoColor(CxImage& photo) {
  if (!photo.IsValid()) return false;
  if (!photo.SelectionIsValid()) {
    if (!photo.IsGrayScale() && !photo.GrayScale()) return false;
    return photo.HuePalette(1.0f);
  }
  // The whole picture is coloured in a copy without the selection, and the selected pixels are
  // then taken from it.
  CxImage whole;
  if (!whole.Copy(photo, true, false, true)) return false;
  if ((!whole.IsGrayScale() && !whole.GrayScale()) || !whole.HuePalette(1.0f) || !whole.IncreaseBpp(24)) return false;
  // Raised to 24 bits because the hues and the untouched colours need not fit one palette. This
  // comes after the copy is finished, so a failure there leaves the photo as it was.
  if (!photo.IncreaseBpp(24)) return false;
  for (DWORD y = 0; y < photo.GetHeight(); ++y)
    for (DWORD x = 0; x < photo.GetWidth(); ++x)
      if (photo.SelectionIsInside(long(x), long(y)))
        photo.SetPixelColor(long(x), long(y), whole.GetPixelColor(long(x), long(y), false));
  return true;
}

bool CropToSelection(CxImage& photo, const std::vector<POINT>& polygon, bool boxSelection) {
  if (!photo.IsValid()) return false;
  RotatedBox box;
  // Corners that do not form a box fall through to the bounding box of the selection.
  if (boxSelection && RotatedBoxFromCorners(polygon, box)) {
    if (!IsAcceptableSize(double(box.width), double(box.height))) return false;
    return photo.CropRotatedRectangle(box.x, box.y, box.width, box.height, box.angle);
  }
  RECT r;
  if (!photo.SelectionGetBox(r)) return false;
  const long H = long(photo.GetHeight());
  // The selection box counts rows from the bottom and Crop from the top: with H = 100, a top of 80
  // becomes 19 and a bottom of 20 becomes 79.
  return photo.Crop(r.left, H - r.top - 1, r.right, H - r.bottom - 1);
}

}  // namespace imagecmd
