#pragma once
// CxImage: the picture class of the whole program. Qt-free; see README.md in this
// folder for the conventions every caller relies on (bottom-up rows, rectangles,
// rotation sign, colour spaces, selection and alpha).
#include <atomic>
#include <memory>
#include <new>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagekit/DibTypes.h"
#include "base/WinTypes.h"

// Picture type codes, as stored in the databases and used by the file-type table.
enum CxImageType : int {
  CXIMAGE_TYPE_UNKNOWN = 0,  // on load: detect from the data
  CXIMAGE_TYPE_BMP = 1,
  CXIMAGE_TYPE_GIF = 2,
  CXIMAGE_TYPE_JPG = 3,
  CXIMAGE_TYPE_PNG = 4,
  CXIMAGE_TYPE_ICO = 5,
  CXIMAGE_TYPE_TIF = 6,
  CXIMAGE_TYPE_TGA = 7,
  CXIMAGE_TYPE_PCX = 8,
  CXIMAGE_TYPE_WBMP = 9,
  CXIMAGE_TYPE_WMF = 10,  // WMF and EMF, read only
  CXIMAGE_TYPE_JP2 = 11,
  CXIMAGE_TYPE_JPC = 12,
  CXIMAGE_TYPE_PGX = 13,
  CXIMAGE_TYPE_PNM = 14,
  CXIMAGE_TYPE_RAS = 15,
  CXIMAGE_TYPE_COUNT = 16
};

// Interpolation methods of Resample2, Rotate2 and GetPixelColorInterpolated.
enum CxInterpolation : int {
  IM_NEAREST_NEIGHBOUR = 1,
  IM_BILINEAR = 2,
  IM_BSPLINE = 3,
  IM_BICUBIC = 4,
  IM_BICUBIC2 = 5,
  IM_LANCZOS = 6,
  IM_HERMITE = 8
};
// What a sample outside the picture takes.
enum CxOverflow : int {
  OM_BACKGROUND = 2,   // the background colour (or the given replacement)
  OM_TRANSPARENT = 3,  // the background colour with alpha 0
  OM_WRAP = 4,
  OM_REPEAT = 5,       // the nearest edge pixel
  OM_MIRROR = 6
};
// Colour spaces of the conversions and of Histogram/SegmentByColor callers.
enum CxColourSpace : int { CS_RGB = 0, CS_HSL = 1, CS_YUV = 2, CS_YIQ = 3, CS_XYZ = 4 };
// Operations of Mix.
enum CxMixOp : int {
  OpAdd = 0,
  OpAnd = 1,
  OpXor = 2,
  OpOr = 3,
  OpMask = 4,
  OpSrcCopy = 5,
  OpDstCopy = 6,
  OpSub = 7,
  OpSrcBlend = 8,
  OpScreen = 9
};

class CxImage;
class CxRowSource;
namespace cxcodec {
bool DecodeJpeg(const BYTE* data, size_t size, CxImage& img);
}

// Allocates without value-initialising, so a block that an operation is about
// to overwrite is not written twice (and its pages are first touched by the
// operation, in parallel when it runs on several threads).
// Blocks of a photo's size are laid on huge pages where the system offers them:
// a fresh 12-megapixel picture then takes a few dozen page faults instead of
// thousands.
namespace cxalloc {
void* AllocatePixels(std::size_t bytes);  // throws std::bad_alloc
void FreePixels(void* block, std::size_t bytes) noexcept;
}  // namespace cxalloc

template <class T>
struct CxUninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = CxUninitialisedAllocator<U>;
  };
  CxUninitialisedAllocator() = default;
  template <class U>
  CxUninitialisedAllocator(const CxUninitialisedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(cxalloc::AllocatePixels(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { cxalloc::FreePixels(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Codec option bits of JPEG pictures.
constexpr DWORD CXIMAGE_JPEG_OPTIMIZE = 8;
constexpr DWORD CXIMAGE_JPEG_PROGRESSIVE = 16;

class CxImage {
 public:
  CxImage();
  explicit CxImage(int type);
  // The file constructor: loads the file; check IsValid and GetLastError.
  CxImage(const std::string& path, int type);
  // Decodes a buffer; check IsValid and GetLastError.
  CxImage(const BYTE* data, size_t size, int type);
  CxImage(const CxImage& src);  // full copy: pixels, palette, alpha, selection, attributes
  CxImage& operator=(const CxImage& src);
  CxImage(CxImage&& src) noexcept;
  CxImage& operator=(CxImage&& src) noexcept;
  virtual ~CxImage();

  // ---- storage -------------------------------------------------------------
  // New picture of w x h at 1, 4, 8 or 24 bits (other depths are rounded up to
  // the next of these); pixels 0, grey palette for 8 bits, black/white for 1 bit,
  // the 16 standard colours for 4 bits. Returns the bits or nullptr (and an error).
  BYTE* Create(DWORD width, DWORD height, DWORD bpp, int type = CXIMAGE_TYPE_UNKNOWN);
  // As Create, but the pixels are left as the allocator gives them: for a caller
  // that writes every byte of every row (the rows' padding included) next.
  // Keeps the picture's attributes; alpha and selection are dropped.
  bool CreateForOverwrite(DWORD width, DWORD height, DWORD bpp);
  void Destroy();  // back to an empty, invalid picture (attributes kept)
  // Copies from src what the flags ask; without pixels the picture gets src's
  // size, depth, palette and attributes with its pixels set to 0.
  bool Copy(const CxImage& src, bool copyPixels = true, bool copySelection = true,
            bool copyAlpha = true);
  void Clear(BYTE value = 0);  // every byte of the pixel rows becomes value
  void Swap(CxImage& other) noexcept;

  bool IsValid() const { return !m_dib.empty(); }
  DWORD GetWidth() const { return m_width; }
  DWORD GetHeight() const { return m_height; }
  WORD GetBpp() const { return m_bpp; }
  DWORD GetEffWidth() const { return m_effWidth; }  // bytes per row, multiple of 4
  DWORD GetSize() const { return static_cast<DWORD>(m_dib.size()); }  // header + palette + rows
  // Pixel rows, bottom-up: GetBits(0) is the bottom row. nullptr when invalid or
  // row outside.
  BYTE* GetBits(DWORD row = 0);
  const BYTE* GetBits(DWORD row = 0) const;
  // The packed DIB: BITMAPINFOHEADER, palette, rows. Valid until the picture changes size.
  BITMAPINFOHEADER* GetDIB() { return IsValid() ? reinterpret_cast<BITMAPINFOHEADER*>(m_dib.data()) : nullptr; }
  const BITMAPINFOHEADER* GetDIB() const {
    return IsValid() ? reinterpret_cast<const BITMAPINFOHEADER*>(m_dib.data()) : nullptr;
  }
  int GetType() const { return m_type; }
  void SetType(int type) { m_type = type; }
  const std::string& GetLastError() const { return m_lastError; }
  const char* GetLastErrorText() const { return m_lastError.c_str(); }
  void SetLastError(std::string text) { m_lastError = std::move(text); }

  // ---- palette ---------------------------------------------------------------
  bool IsIndexed() const { return m_bpp <= 8 && IsValid(); }
  DWORD GetNumColors() const { return IsIndexed() ? (1u << m_bpp) : 0; }
  DWORD GetPaletteSize() const { return GetNumColors() * 4; }
  RGBQUAD* GetPalette();
  const RGBQUAD* GetPalette() const;
  RGBQUAD GetPaletteColor(BYTE index) const;
  bool SetPaletteColor(BYTE index, RGBQUAD colour);
  bool SetPaletteColor(BYTE index, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
  // Copies up to GetNumColors entries; the rest become black.
  void SetPalette(const RGBQUAD* palette, DWORD count);
  void SetGrayPalette();
  void SetStdPalette();  // the 16 standard colours (4 bits) or a 6x6x6 cube + greys (8 bits)
  // Entries are grey and rise 0..255 in equal steps (an identity ramp at 8 bits).
  bool IsGrayScale() const;
  // Nearest palette entry by summed absolute channel difference; first wins a tie.
  BYTE GetNearestIndex(RGBQUAD colour) const;
  bool AlphaPaletteIsEnabled() const { return m_alphaPaletteEnabled; }
  void AlphaPaletteEnable(bool enable = true) { m_alphaPaletteEnabled = enable; }
  bool AlphaPaletteIsValid() const;  // some palette entry has a non-zero reserved byte

  // ---- pixels (x from the left, y from the bottom row) ----------------------
  bool IsInside(long x, long y) const {
    return x >= 0 && y >= 0 && x < static_cast<long>(m_width) && y < static_cast<long>(m_height);
  }
  // Outside the picture: the background colour. withAlpha puts the alpha
  // channel's value (255 without one) in rgbReserved, else rgbReserved is 0.
  RGBQUAD GetPixelColor(long x, long y, bool withAlpha = true) const;
  // Palette pictures take the nearest entry. Alpha is written only with setAlpha
  // and an alpha channel. Outside the picture nothing happens.
  void SetPixelColor(long x, long y, RGBQUAD colour, bool setAlpha = false);
  void SetPixelColor(long x, long y, COLORREF colour);
  BYTE GetPixelIndex(long x, long y) const;  // 0 for true colour and outside
  void SetPixelIndex(long x, long y, BYTE index);
  BYTE GetPixelGray(long x, long y) const;  // (299 R + 587 G + 114 B) / 1000
  // Samples at a real position (pixel centres at integers) with the given
  // interpolation and overflow; replacement (if given) stands for the background.
  RGBQUAD GetPixelColorInterpolated(float x, float y, int interpolation = IM_BILINEAR,
                                    int overflow = OM_BACKGROUND,
                                    const RGBQUAD* replacement = nullptr) const;

  // ---- attributes ------------------------------------------------------------
  long GetTransIndex() const { return m_transIndex; }
  void SetTransIndex(long index) { m_transIndex = index; }
  RGBQUAD GetTransColor() const;
  void SetTransColor(RGBQUAD colour);
  bool IsTransparent() const { return m_transIndex >= 0 || AlphaIsValid(); }
  RGBQUAD GetBkColor() const { return m_bkColor; }
  void SetBkColor(RGBQUAD colour) { m_bkColor = colour; }
  BYTE GetJpegQuality() const { return m_jpegQuality; }
  void SetJpegQuality(BYTE quality) { m_jpegQuality = quality; }
  long GetXDPI() const { return m_xdpi; }
  long GetYDPI() const { return m_ydpi; }
  void SetXDPI(long dpi) { m_xdpi = dpi < 0 ? 0 : (dpi > 1000000 ? 1000000 : dpi); }
  void SetYDPI(long dpi) { m_ydpi = dpi < 0 ? 0 : (dpi > 1000000 ? 1000000 : dpi); }
  // Per-type encoder options (TIFF compression, GIF 0 LZW / 1 none / 2 RLE, PNG 1
  // interlaced, JPEG flag bits).
  DWORD GetCodecOption(int type) const;
  void SetCodecOption(DWORD option, int type);

  // ---- frames ----------------------------------------------------------------
  // Frame to read at the next Load/Decode of a several-frame file (GIF, TIFF, ICO).
  void SetFrame(long frame) { m_frame = frame < 0 ? 0 : frame; }
  long GetFrame() const { return m_frame; }
  long GetNumFrames() const { return m_numFrames; }
  void SetNumFrames(long n) { m_numFrames = n; }

  // ---- progress and cancel (polled by long operations, set from other threads) -
  void SetProgress(long p) { m_progress.store(p); }
  long GetProgress() const { return m_progress.load(); }
  void SetEscape(long e) { m_escape.store(e); }
  long GetEscape() const { return m_escape.load(); }

  // ---- files and memory ------------------------------------------------------
  // type 0 detects the format from the data. On failure the picture is invalid
  // and GetLastError says why.
  bool Load(const std::string& path, int type = CXIMAGE_TYPE_UNKNOWN);
  bool Decode(const BYTE* data, size_t size, int type = CXIMAGE_TYPE_UNKNOWN);
  // Writes through a temporary file of its own in the same folder (two saves
  // at once never share one), renamed into place over what was there.
  bool Save(const std::string& path, int type) const;
  // Writes a new file: the first of name(1), name(2), ... that does not exist
  // when the written file is put in place (the check and the renaming are one
  // step, so a file another writer made meanwhile is never replaced). An empty
  // name ends the list; all names are in one folder. The name taken goes to
  // *saved. Fails with kFileExistsError when every name was taken.
  bool SaveNew(const std::function<std::string(int)>& name, int type, std::string* saved = nullptr) const;
  static constexpr const char* kFileExistsError = "The file already exists";
  bool Encode(std::vector<BYTE>& out, int type) const;
  // Format of encoded data from its first bytes; 0 when unknown.
  static int DetectType(const BYTE* data, size_t size);
  static bool IsTypeReadable(int type);
  static bool IsTypeWritable(int type);

  // ---- packed DIB (clipboard CF_DIB) -----------------------------------------
  // Reads a packed DIB (header, masks or palette, rows) of 1, 4, 8, 16, 24 or 32
  // bits, RLE4/RLE8 included; 16/32 bits become 24 (+ alpha for 32 with alpha).
  bool CreateFromDIB(const BYTE* dib, size_t size);
  // A packed DIB of this picture (24-bit pictures with alpha give 32 bits).
  std::vector<BYTE> CopyToDIB() const;

  // ---- alpha -----------------------------------------------------------------
  bool AlphaIsValid() const { return !m_alpha.empty(); }
  bool AlphaCreate();  // a plane of 255 (kept when it exists)
  void AlphaDelete() { m_alpha.clear(); m_alpha.shrink_to_fit(); }
  void AlphaClear() { AlphaSet(BYTE(0)); }
  void AlphaInvert();
  void AlphaSet(BYTE level);  // whole plane (inside the selection)
  void AlphaSet(long x, long y, BYTE level);
  // Alpha from a picture of the same size: its grey levels (palette pictures
  // through the palette). False when the sizes differ.
  bool AlphaSet(const CxImage& from);
  BYTE AlphaGet(long x, long y) const;  // 255 without alpha, 0 outside
  BYTE* AlphaGetPointer(long x = 0, long y = 0);
  const BYTE* AlphaGetPointer(long x = 0, long y = 0) const;
  BYTE AlphaGetMax() const { return m_alphaMax; }
  void AlphaSetMax(BYTE level) { m_alphaMax = level; }
  // Composites the picture over the transparent colour (alpha channel, palette
  // alpha and transparent index) and drops the alpha.
  bool AlphaStrip();
  bool AlphaSplit(CxImage& dest) const;  // alpha as an 8-bit grey picture

  // ---- selection -------------------------------------------------------------
  bool SelectionIsValid() const { return !m_selection.empty(); }
  bool SelectionCreate();  // an empty mask
  void SelectionDelete();
  bool SelectionClear(BYTE level = 0);
  // left and top inclusive, right and bottom exclusive, in picture coordinates
  // (bottom-up); top may lie above or below bottom. Clipped to the picture.
  bool SelectionAddRect(RECT r, BYTE level = 255);
  // Outline pixels plus the area the closed polygon encloses (even-odd rule at
  // pixel centres); picture coordinates.
  bool SelectionAddPolygon(const POINT* points, long count, BYTE level = 255);
  bool SelectionAddPixel(long x, long y, BYTE level = 255);
  bool SelectionInvert();
  // Without a selection every pixel of the picture is inside.
  bool SelectionIsInside(long x, long y) const;
  BYTE SelectionGet(long x, long y) const;
  // Bounding box of the selected pixels: left inclusive, right exclusive, top the
  // highest row (inclusive), bottom one below the lowest (exclusive). False (box
  // of the whole picture) without a selection or when it is empty.
  bool SelectionGetBox(RECT& box) const;
  const BYTE* SelectionGetPointer() const { return m_selection.empty() ? nullptr : m_selection.data(); }

  // ---- geometric operations (whole picture, selection dropped) ------------------
  // Keeps columns left..right-1 and top-down rows top..bottom-1 (clipped).
  bool Crop(long left, long top, long right, long bottom, CxImage* dest = nullptr);
  bool Crop(const RECT& r, CxImage* dest = nullptr) { return Crop(r.left, r.top, r.right, r.bottom, dest); }
  // The width x height rectangle whose top-left corner is (x, y) in top-down
  // coordinates and whose top edge leaves that corner at angle radians
  // (clockwise on screen), sampled bilinearly.
  bool CropRotatedRectangle(long x, long y, long width, long height, float angle, CxImage* dest = nullptr);
  // mode 1 nearest neighbour, anything else bilinear with corner-aligned samples.
  bool Resample(long newWidth, long newHeight, int mode = 1, CxImage* dest = nullptr);
  bool Resample2(long newWidth, long newHeight, int interpolation = IM_BICUBIC2,
                 int overflow = OM_REPEAT, CxImage* dest = nullptr, bool disableAveraging = false);
  bool Mirror();  // left-right
  bool Flip();    // top-bottom
  bool RotateLeft(CxImage* dest = nullptr);   // 90 degrees anticlockwise on screen
  bool RotateRight(CxImage* dest = nullptr);  // 90 degrees clockwise on screen
  bool Rotate180(CxImage* dest = nullptr);
  // Free rotation, degrees clockwise on screen, bilinear, grown to the bounding box.
  bool Rotate(float angle, CxImage* dest = nullptr);
  bool Rotate2(float angle, CxImage* dest = nullptr, int interpolation = IM_BILINEAR,
               int overflow = OM_BACKGROUND, const RGBQUAD* replacement = nullptr,
               bool optimizeRightAngles = true, bool keepOriginalSize = false);

  // ---- colour operations (inside the selection when there is one) --------------
  bool GrayScale();  // 8-bit grey palette picture
  bool Negative();
  bool Light(long brightness, long contrast = 0);
  bool ShiftRGB(long r, long g, long b);
  bool Colorize(BYTE hue, BYTE sat, float blend = 1.0f);
  // Every pixel keeps its luma and takes the chroma of colour (space CS_YUV or CS_YIQ).
  bool TintChroma(RGBQUAD colour, int space = CS_YIQ);
  bool IncreaseBpp(DWORD bpp);
  // Lowers the depth to 1, 4 or 8 bits with the given palette (nullptr: the
  // standard one) by nearest colour or Floyd-Steinberg error diffusion.
  bool DecreaseBpp(DWORD bpp, bool errorDiffusion, const RGBQUAD* palette = nullptr, DWORD colours = 0);

  // ---- filters and tone operations (CxImageFilters.cpp; inside the selection
  // when there is one, palette pictures raised to 24 bits; a neighbourhood
  // operation that fails or is stopped leaves the picture as it was, a per-pixel
  // one stopped early leaves the rows it did) ------------------------------------
  // Correlation with a size x size kernel given row by row from the top row on
  // screen: sum / divisor + offset, rounded and clamped; divisor 0 counts as 1.
  // Edges repeat. size is odd, 1..15.
  bool Filter(const long* kernel, long size, long divisor, long offset);
  // Per-channel minimum (Erode) or maximum (Dilate) over a size x size window
  // (for an even size the window reaches one pixel further left and up on screen).
  bool Erode(long size = 2);
  bool Dilate(long size = 2);
  // Morphological gradient (maximum - minimum) over the same window.
  bool Edge(long size = 2);
  bool Median(long size = 3);  // odd size 3..15 (even sizes are taken one larger)
  // 255 (v / 255)^(1 / gamma) per channel; refuses gamma <= 0 (or not finite).
  bool Gamma(float gamma);
  // Adds to every channel an independent uniform integer in -level/2..level/2
  // from a generator seeded with seed (the same seed gives the same noise).
  bool Noise(long level, std::uint32_t seed = 20061u);
  // Each pixel takes the colour of a random pixel at most radius away in x and y
  // (clamped to the picture), seeded as Noise.
  bool Jitter(long radius = 2, std::uint32_t seed = 20061u);
  // 255 - (maximum - minimum) of each channel over the 3 x 3 neighbourhood.
  bool Contour();
  // Black and white: grey level > level is white. Without a selection the picture
  // becomes 1 bit (black, white palette); with one, the selected pixels turn black
  // or white and the depth stays.
  bool Threshold(BYTE level);
  // Black and white like Threshold, by 0 Floyd-Steinberg, 1 ordered (8 x 8 Bayer),
  // 2 Burkes, 3 Stucki, 4 Jarvis-Judice-Ninke, 5 Sierra, 6 Stevenson-Arce,
  // 7 Bayer 4 x 4; other methods are refused.
  bool Dither(long method = 0);
  // The palette of an 8-bit (or 4-bit) picture becomes a hue ramp: entry i has hue
  // i x 255 / (n - 1) x correction (wrapped), full saturation, middle lightness.
  // False for true-colour pictures.
  bool HuePalette(float correction = 1.0f);
  // Mean grey level of the picture (of the selected pixels when there is a selection).
  float Mean() const;
  // Histogram stretches: method 0 by the grey level (one map for all channels),
  // 1 by the lowest and highest value of any channel, 2 each channel on its own.
  bool HistogramStretch(long method = 0);
  // Equalises the grey-level histogram: Y of YUV is mapped, U and V kept.
  bool HistogramEqualize();
  // Like HistogramStretch(0) but the darkest and brightest 0.5 % of the pixels are
  // left out of the range.
  bool HistogramNormalize();
  // Counts the pixels of the whole picture per level of red, green and blue
  // (after conversion to colour space `space`: the three arrays then count its
  // three channels) and of grey, (299 R + 587 G + 114 B) / 1000 of the RGB
  // colour. Each array has 256 entries and is overwritten; any may be null.
  // Returns the largest count of the four arrays, 0 for an invalid picture.
  int64_t Histogram(int64_t* red, int64_t* green, int64_t* blue, int64_t* grey, long space = CS_RGB) const;
  bool HistogramLog();   // 255 log(1 + v) / log(256)
  bool HistogramRoot();  // 255 sqrt(v / 255)
  // Edge-preserving smoothing: iterations (1..50) of diffusion with step radius
  // (0..0.25) in the colour space (CS_RGB .. CS_XYZ) and back.
  bool Repair(float radius = 0.25f, long iterations = 2, long colourSpace = CS_RGB);
  // Radial warps about the centre within radius rmax (0: half the shorter side):
  // 0 punch (bulge), 1 pinch, 2 twirl, 3 cylinder (horizontal), 4 bathroom
  // (reeded glass, whole picture); coefficient sets the strength (100 = full, for
  // bathroom a pixel displacement factor). Outside the source: the background.
  bool CircleTransform(long type, long rmax = 0, float coefficient = 100.0f);
  // Shear about (pivotX, pivotY), screen coordinates (rows from the top): the pixel
  // at (x, row) takes the source at (x + slopeX (row - pivotY), row + slopeY (x - pivotX)).
  // Size kept; outside the source the background colour. Bilinear or nearest.
  bool Skew(float slopeX, float slopeY, long pivotX = 0, long pivotY = 0, bool interpolate = true);

  // ---- drawing and combining -------------------------------------------------
  // Bresenham line, both ends included; picture coordinates.
  void DrawLine(long x0, long x1, long y0, long y1, RGBQUAD colour, bool setAlpha = false);
  void DrawLine(long x0, long x1, long y0, long y1, COLORREF colour);
  // The text tool's settings.
  struct tagCxTextInfo {
    std::string text;                 // UTF-8; '\n' starts a new line
    std::string faceName = "Arial";   // font family
    long height = 24;                 // character height in pixels
    long weight = 400;                // 100 (thin) .. 900 (black); 0 counts as 400
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    COLORREF foreColor = RGB(0, 0, 0);
    long align = 0;                   // lines within the block: 0 left, 1 centred, 2 right
    BYTE opaque = 1;                  // 1: a rounded box in backColor under the text
    COLORREF backColor = RGB(255, 255, 255);
    float opacity = 1.0f;             // of the box, 0 (invisible) .. 1 (solid)
    BYTE outline = 0;                 // width of a backColor outline around the glyphs
    BYTE roundRadius = 20;            // box corner radius, percent of the height (0..50)
  };
  // Draws info.text with the top-left corner of its block at (x, y), rows
  // counted from the top, blended over the pixels (palette pictures take the
  // nearest entries); the selection is not consulted. False without a picture
  // or text. Rendered by Qt: defined in the Qt bridge (imagekit_qt).
  bool DrawStringEx(long x, long y, const tagCxTextInfo& info);
  // Combines src over this picture, src's bottom-left corner at (offsetX,
  // offsetY) in this picture's coordinates; mixAlpha weights by src's alpha.
  bool Mix(const CxImage& src, int op, long offsetX = 0, long offsetY = 0, bool mixAlpha = false);

  // ---- channels and spectrum (CxImageSplit.cpp, CxImageFFT.cpp) ---------------
  // Splits the picture into 8-bit grey pictures of its size, one per component
  // of the colour space, in the order of the names (H, S, L for HSL); a null
  // output is skipped, and the optional alpha output gets the alpha channel
  // (255 without one). Palette pictures split their colours; the selection is
  // not consulted. The picture itself is not changed.
  bool SplitRGB(CxImage* r, CxImage* g, CxImage* b, CxImage* a = nullptr) const;
  bool SplitYUV(CxImage* y, CxImage* u, CxImage* v, CxImage* a = nullptr) const;
  bool SplitHSL(CxImage* h, CxImage* s, CxImage* l, CxImage* a = nullptr) const;
  bool SplitYIQ(CxImage* y, CxImage* i, CxImage* q, CxImage* a = nullptr) const;
  bool SplitXYZ(CxImage* x, CxImage* y, CxImage* z, CxImage* a = nullptr) const;
  // K = min(255 - R, 255 - G, 255 - B), C = 255 - R - K, M = 255 - G - K,
  // Y = 255 - B - K (so R = 255 - C - K exactly).
  bool SplitCMYK(CxImage* c, CxImage* m, CxImage* y, CxImage* k) const;
  // This picture becomes a 24-bit picture of r's size whose three components in
  // colourSpace (CS_RGB .. CS_XYZ) are the grey levels of r, g and b, turned back
  // into RGB; a (optional) gives its alpha channel. Sources of other sizes are
  // read where they have pixels and count as 0 elsewhere. g and b may be null (0).
  bool Combine(const CxImage* r, const CxImage* g, const CxImage* b, const CxImage* a = nullptr,
               long colourSpace = CS_RGB);
  // Two-dimensional discrete Fourier transform of the grey levels of srcReal
  // (the real parts) and srcImag (the imaginary parts; null or empty: zeros; of
  // another size: resampled to srcReal's size). direction 1 forward, -1 inverse;
  // both are scaled by 1 / sqrt(width x height), so the one undoes the other.
  // forceFFT first resamples both to the next powers of two of width and height.
  // Results are 8-bit grey pictures in screen order (frequency 0 at the top left):
  // without magnitude, dstReal and dstImag get the real and imaginary parts;
  // with it, dstReal the magnitude and dstImag the phase as 128 + phase x 128 / pi;
  // values are rounded and clamped to 0..255. A null output is skipped.
  bool FFT2(const CxImage* srcReal, const CxImage* srcImag, CxImage* dstReal, CxImage* dstImag, long direction = 1,
            bool forceFFT = true, bool magnitude = true) const;

  // ---- colour-space conversions (results packed in red, green, blue) ----------
  static RGBQUAD RGBtoHSL(RGBQUAD c);
  static RGBQUAD HSLtoRGB(RGBQUAD c);
  static RGBQUAD RGBtoYUV(RGBQUAD c);
  static RGBQUAD YUVtoRGB(RGBQUAD c);
  static RGBQUAD RGBtoYIQ(RGBQUAD c);
  static RGBQUAD YIQtoRGB(RGBQUAD c);
  static RGBQUAD RGBtoXYZ(RGBQUAD c);
  static RGBQUAD XYZtoRGB(RGBQUAD c);
  static RGBQUAD RGBtoRGBQUAD(COLORREF c);
  static COLORREF RGBQUADtoRGB(RGBQUAD c);

 protected:
  // Makes the block for w x h x bpp (bpp already one of 1, 4, 8, 24); false on
  // absurd sizes or no memory. Header filled, palette zero; pixels zero unless
  // zeroPixels is false (then the caller writes every pixel and calls ZeroPadding).
  bool AllocateDib(DWORD width, DWORD height, WORD bpp, bool zeroPixels = true);
  // Zeroes the bytes that pad each row to 4 bytes.
  void ZeroPadding();
  void CopyAttributes(const CxImage& src);
  // Replaces this picture's pixels with other's, keeping this picture's
  // attributes and dropping its selection (used by geometric operations).
  void Transfer(CxImage& other);
  // Writes result's pixels back only where the selection is set (for in-place
  // colour operations); without a selection takes result whole.
  void ApplyWithinSelection(CxImage& result);
  bool Fail(const char* text) const;
  // Save and SaveNew: the encoded picture in a temporary file, renamed to the
  // first free name (replace: to name(1) over what is there). rows, when
  // given, are the pixels written with this picture's save options.
  bool WriteFile(const std::function<std::string(int)>& name, int type, bool replace, std::string* saved,
                 const CxRowSource* rows = nullptr) const;
  bool TurnBy(int quarterTurns, CxImage* dest);  // 1 right, 2 half, 3 left

  std::vector<BYTE, CxUninitialisedAllocator<BYTE>> m_dib;  // BITMAPINFOHEADER, palette, bottom-up rows
  std::vector<BYTE> m_alpha;      // width x height bytes, bottom-up, or empty
  std::vector<BYTE> m_selection;  // width x height bytes, bottom-up, or empty
  DWORD m_width = 0;
  DWORD m_height = 0;
  WORD m_bpp = 0;
  DWORD m_effWidth = 0;
  int m_type = CXIMAGE_TYPE_UNKNOWN;
  mutable std::string m_lastError;
  long m_transIndex = -1;
  RGBQUAD m_transColor{};
  RGBQUAD m_bkColor{255, 255, 255, 0};
  BYTE m_jpegQuality = 90;
  long m_xdpi = 96;
  long m_ydpi = 96;
  DWORD m_codecOption[CXIMAGE_TYPE_COUNT] = {};
  long m_frame = 0;
  long m_numFrames = 0;
  BYTE m_alphaMax = 255;
  bool m_alphaPaletteEnabled = true;
  std::atomic<long> m_progress{0};
  std::atomic<long> m_escape{0};

  friend struct CxFilterAccess;
  friend struct CxChannelAccess;
  // Saves its rows through WriteFile.
  friend class CxRowSource;
  // The JPEG decoder writes every row of a new picture (CreateForOverwrite).
  friend bool cxcodec::DecodeJpeg(const BYTE* data, size_t size, CxImage& img);
};
