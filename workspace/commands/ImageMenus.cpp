/*
 * Supplies the texts of the picture commands and builds the menu trees that refer to them by
 * command id. The table is handed out as a read-only view, while the menus are assembled anew on
 * each call as nested MenuItemDef values. ImageMenuPopups makes the Process, Image Filter and
 * Transform popups in two wordings, and DesignContextMenu puts the context wording of all three
 * under one popup after a flat list of edit, view and tool commands. Table and menus are joined
 * only by the ids, so adding a command here means adding a row and also placing its id in a popup.
 */
#include "workspace/commands/ImageMenus.h"

#include "workspace/operations/ImageCommands.h"

namespace {
// Each row holds an id, the caption, a null pointer and a two-part text: a longer description, a
// newline, then a short name. Both parts sit in one string, so the newline must stay. Captions are
// not unique, for example "Stretch" belongs to both ID_HISTOGRAM_STRETCH and ID_VIEW_STRETCH, so a
// row can be identified only by its id. Some ids placed in the menus below, such as
// ID_IMAGE_LIGHTEN and ID_IMAGE_CROP, have no row in this table.
const CommandInfo kRows[] = {
    {ID_ALPHA_REMOVE, "Remove", nullptr, "Delete the alpha channel\nRemove alpha"},
    {ID_IMAGE_NEGATIVE, "Negtive", nullptr, "Invert the colours\nNegative"},
    {ID_IMAGE_GRAYSCALE, "Grayscale", nullptr, "Make the picture grey\nGray scale"},
    {ID_IMAGE_ROTATE, "Rotate", nullptr, "Rotate the picture by an angle\nRotate"},
    {ID_IMAGE_SETTRANSPARENCY, "Set Transparency... (click)", nullptr,
     "Click a colour of the picture to make it transparent\nSet transparency"},
    {ID_IMAGE_REMOVETRANSPARENCY, "Remove Transparency", nullptr, "Make the transparent colour opaque\nRemove transparency"},
    {ID_IMAGE_DECREASEBPP, "Decrease Bpp...", nullptr, "Reduce the number of colours\nDecrease bpp"},
    {ID_IMAGE_INCREASEBPP, "Increase Bpp...", nullptr, "Increase the colour depth\nIncrease bpp"},
    {ID_IMAGE_OPTIONS, "Options...", nullptr, "Set the picture's saving options\nOptions"},
    {ID_IMAGE_DITHER, "Dither...", nullptr, "Make the picture black and white by dithering\nDither"},
    {ID_IMAGE_THRESHOLD, "Threshhold...", nullptr, "Make the picture black and white at a level\nThreshold"},
    {ID_IMAGE_PSEUDOCOLOR, "Pseudo Color", nullptr, "Show the grey levels in colours\nPseudo colour"},
    {ID_IMAGE_COLORIZE, "Colorize...", nullptr, "Colour the picture\nColorize"},
    {ID_IMAGE_CONTRAST, "Contrast+", nullptr, "Increase the contrast\nContrast+"},
    {ID_IMAGE_LESSCONTRAST, "Contrast-", nullptr, "Decrease the contrast\nContrast-"},
    {ID_IMAGE_EMBOSS, "Emboss", nullptr, "Emboss the picture\nEmboss"},
    {ID_IMAGE_BLUR, "Blur", nullptr, "Blur the picture\nBlur"},
    {ID_IMAGE_SOFTEN, "Soften", nullptr, "Soften the picture\nSoften"},
    {ID_IMAGE_SHARPEN, "Sharpen", nullptr, "Sharpen the picture\nSharpen"},
    {ID_IMAGE_EDGE, "Edge", nullptr, "Show the edges\nEdge"},
    {ID_IMAGE_ERODE, "Erode", nullptr, "Erode the picture\nErode"},
    {ID_IMAGE_DILATE, "Dilate", nullptr, "Dilate the picture\nDilate"},
    {ID_ALPHA_OPACITY, "Opacity...", nullptr, "Set the picture's opacity\nOpacity"},
    {ID_ALPHA_INVERT, "Invert", nullptr, "Invert the alpha channel\nInvert alpha"},
    {ID_ALPHA_PALETTETOGGLE, "Toggle Alpha Palette ", nullptr, "Switch the palette's transparency\nAlpha palette"},
    {ID_ALPHA_STRIP, "Strip", nullptr, "Flatten the picture over white\nStrip alpha"},
    {ID_IMAGE_GAMMA, "Gamma...", nullptr, "Correct the gamma\nGamma"},
    {ID_IMAGE_MEDIAN, "Media", nullptr, "Median filter\nMedian"},
    {ID_IMAGE_NOISE, "Add Noise", nullptr, "Add noise\nAdd noise"},
    {ID_IMAGE_PALETTE, "Pallet", nullptr, "Edit the palette\nPalette"},
    {ID_IMAGE_REPAIR, "Repair...", nullptr, "Smooth the picture, keeping its edges\nRepair"},
    {ID_ALPHA_FROM_LIGHTNESS, "Create from lightness", nullptr, "Make the alpha channel from the lightness\nAlpha from lightness"},
    {ID_HISTOGRAM_STRETCH, "Stretch", nullptr, "Stretch the histogram\nStretch"},
    {ID_HISTOGRAM_EQUALIZE, "Equalize", nullptr, "Equalize the histogram\nEqualize"},
    {ID_HISTOGRAM_NORMALIZE, "Normalize", nullptr, "Normalize the histogram\nNormalize"},
    {ID_HISTOGRAM_LOG, "Log", nullptr, "Logarithmic tone curve\nLog"},
    {ID_HISTOGRAM_ROOT, "Root", nullptr, "Square-root tone curve\nRoot"},
    {ID_IMAGE_GAUSSIAN3, "Gaussian3X3", nullptr, "Gaussian blur 3 x 3\nGaussian 3x3"},
    {ID_IMAGE_GAUSSIAN5, "Gaussian5X5", nullptr, "Gaussian blur 5 x 5\nGaussian 5x5"},
    {ID_IMAGE_CONTOUR, "Contour", nullptr, "Draw the contours\nContour"},
    {ID_IMAGE_JITTER, "Jitter", nullptr, "Scatter the pixels\nJitter"},
    {ID_IMAGE_PINCH, "Pinch", nullptr, "Pinch the middle\nPinch"},
    {ID_IMAGE_PUNCH, "Punch", nullptr, "Bulge the middle\nPunch"},
    {ID_IMAGE_TWIRL, "Twirl", nullptr, "Twirl the middle\nTwirl"},
    {ID_IMAGE_CYLINDER, "Cylinder", nullptr, "Wrap the picture round a cylinder\nCylinder"},
    {ID_IMAGE_BATHROOM, "Bathroom", nullptr, "Look through reeded glass\nBathroom"},
    // New pictures in new windows.
    {ID_WINDOW_COPY, "Copy", nullptr, "Copy the picture into a new window\nCopy"},
    {ID_SPLIT_RGB, "Split to RGB", nullptr, "Split the picture into its red, green and blue channels\nSplit to RGB"},
    {ID_SPLIT_YUV, "Split to YUV", nullptr, "Split the picture into its Y, U and V channels\nSplit to YUV"},
    {ID_SPLIT_HSL, "Split to HSL", nullptr, "Split the picture into its hue, saturation and lightness\nSplit to HSL"},
    {ID_SPLIT_YIQ, "Split to YIQ", nullptr, "Split the picture into its Y, I and Q channels\nSplit to YIQ"},
    {ID_SPLIT_XYZ, "Split to XYZ", nullptr, "Split the picture into its X, Y and Z channels\nSplit to XYZ"},
    {ID_SPLIT_CMYK, "Split to CMYK", nullptr, "Split the picture into its C, M, Y and K channels\nSplit to CMYK"},
    {ID_ALPHA_SPLIT, "Split", nullptr, "Show the alpha channel as a new picture\nSplit alpha"},
    {ID_IMAGE_COMBINE, "Combine ...", nullptr, "Make a picture from channels of open pictures\nCombine"},
    {ID_IMAGE_FFT, "FFT...", nullptr, "Fourier transform of open pictures\nFFT"},
    {ID_IMAGE_MIX, "Mix...", nullptr, "Mix two open pictures into a new one\nMix"},
    {ID_IMAGE_JPEG, "JPEG compression...", nullptr, "Show the picture after JPEG compression\nJPEG compression"},
    // The view's commands of the context menu.
    {ID_VIEW_STRETCH, "Stretch", nullptr, "Fit the picture into the window\nStretch"},
    {ID_REDEYE_REMOVE, "Remove Red Eye", nullptr, "Remove the red eyes inside the selection outline\nRemove red eye"},
};

using M = MenuItemDef;
}  // namespace

// The span owns nothing, but the array has static storage, so callers may keep it for the life of
// the program. Its length comes from the array, so a new row needs no count changed.
std::span<const CommandInfo> DesignCommandRows() { return kRows; }

// The flag changes only captions, seven of them; ids, order and separators are the same for both
// menus. A command added here therefore shows up in the context menu as well.
std::vector<MenuItemDef> ImageMenuPopups(bool context) {
  // The context menu reads a few items differently.
  const auto text = [context](const char* menu, const char* contextMenu) {
    // text("Media", "Median") gives "Median" for the context menu and "Media" otherwise. Where the
    // command has a row in the table, the first argument repeats that row's caption, so a changed
    // caption has to be changed in both places to stay alike.
    return std::string(context ? contextMenu : menu);
  };
  // Built before the Process popup because that popup's item list takes this object as one of its
  // entries, with its commands already inside.
  M alpha = M::Popup("Alpha Channel", {M::Cmd(ID_ALPHA_REMOVE), M::Cmd(ID_ALPHA_OPACITY),
                                       M::Cmd(ID_ALPHA_INVERT), M::Cmd(ID_ALPHA_PALETTETOGGLE),
                                       M::Cmd(ID_ALPHA_STRIP), M::Cmd(ID_ALPHA_FROM_LIGHTNESS),
                                       M::Cmd(ID_ALPHA_SPLIT)});
  // These entries go at the end of the Process popup. The leading separator divides them from the
  // Options item, which is last in the list below.
  M channels[] = {M::Separator(), M::Cmd(ID_SPLIT_RGB), M::Cmd(ID_SPLIT_YUV), M::Cmd(ID_SPLIT_HSL),
                  M::Cmd(ID_SPLIT_YIQ), M::Cmd(ID_SPLIT_XYZ), M::Cmd(ID_SPLIT_CMYK),
                  M::Cmd(ID_IMAGE_COMBINE, text("Combine ...", "Picture Combine...")), M::Cmd(ID_IMAGE_FFT)};
  // The separators split the popup into colour changes, tone, colour depth, transparency and
  // options. Items whose wording does not depend on the menu pass just their id.
  M process = M::Popup(
      "Process",
      {M::Cmd(ID_IMAGE_NEGATIVE, text("Negtive", "Negative")), M::Cmd(ID_IMAGE_GRAYSCALE, text("Grayscale", "Gray Scale")),
       M::Cmd(ID_IMAGE_PSEUDOCOLOR, text("Pseudo Color", "_Pseudo Color")), M::Cmd(ID_IMAGE_COLORIZE), M::Separator(),
       M::Cmd(ID_IMAGE_LIGHTEN), M::Cmd(ID_IMAGE_DARKEN), M::Cmd(ID_IMAGE_CONTRAST), M::Cmd(ID_IMAGE_LESSCONTRAST),
       M::Cmd(ID_IMAGE_GAMMA), M::Separator(), M::Cmd(ID_IMAGE_THRESHOLD), M::Cmd(ID_IMAGE_DITHER),
       M::Cmd(ID_IMAGE_DECREASEBPP), M::Cmd(ID_IMAGE_INCREASEBPP), M::Separator(), alpha,
       M::Cmd(ID_IMAGE_SETTRANSPARENCY), M::Cmd(ID_IMAGE_REMOVETRANSPARENCY), M::Separator(), M::Cmd(ID_IMAGE_OPTIONS)});
  // Appends the nine channel entries to the 21 already there, so the popup ends with 30,
  // separators and the nested alpha popup included.
  process.items.insert(process.items.end(), std::begin(channels), std::end(channels));
  // Tone curve commands, nested as the last entry of the filter popup and so not returned as a
  // popup of their own.
  M histogram = M::Popup("Histogram", {M::Cmd(ID_HISTOGRAM_STRETCH), M::Cmd(ID_HISTOGRAM_EQUALIZE),
                                       M::Cmd(ID_HISTOGRAM_NORMALIZE), M::Cmd(ID_HISTOGRAM_LOG),
                                       M::Cmd(ID_HISTOGRAM_ROOT)});
  // Blurring and sharpening come first, then edge effects, then the remaining pixel filters, and
  // the histogram popup after a last separator.
  M filter = M::Popup(
      "Image Filter",
      {M::Cmd(ID_IMAGE_BLUR), M::Cmd(ID_IMAGE_SOFTEN), M::Cmd(ID_IMAGE_GAUSSIAN3), M::Cmd(ID_IMAGE_GAUSSIAN5),
       M::Cmd(ID_IMAGE_SHARPEN), M::Separator(), M::Cmd(ID_IMAGE_EMBOSS), M::Cmd(ID_IMAGE_EDGE),
       M::Cmd(ID_IMAGE_CONTOUR), M::Separator(), M::Cmd(ID_IMAGE_ERODE), M::Cmd(ID_IMAGE_DILATE),
       M::Cmd(ID_IMAGE_MEDIAN, text("Media", "Median")), M::Cmd(ID_IMAGE_NOISE), M::Cmd(ID_IMAGE_JITTER),
       M::Cmd(ID_IMAGE_REPAIR), M::Separator(), histogram});
  // Mirroring and turning, then size, then the distortions. Only the rotate and resample captions
  // gain dots in the context menu.
  M transform = M::Popup(
      "Transform",
      {M::Cmd(ID_IMAGE_MIRROR), M::Cmd(ID_IMAGE_FLIP), M::Cmd(ID_IMAGE_ROTATEL), M::Cmd(ID_IMAGE_ROTATER),
       M::Cmd(ID_IMAGE_ROTATE, text("Rotate", "Rotate...")), M::Separator(),
       M::Cmd(ID_IMAGE_RESAMPLE, text("Resample", "Resample...")), M::Cmd(ID_IMAGE_CROP), M::Separator(),
       M::Cmd(ID_IMAGE_PINCH), M::Cmd(ID_IMAGE_PUNCH), M::Cmd(ID_IMAGE_TWIRL), M::Cmd(ID_IMAGE_CYLINDER),
       M::Cmd(ID_IMAGE_BATHROOM)});
  // The order is part of the result: callers receive Process, Image Filter, Transform, and the
  // context menu shows them in that order.
  return {process, filter, transform};
}

// Each call returns a new vector, so a caller can change its copy without affecting later menus.
std::vector<MenuItemDef> DesignContextMenu() {
  std::vector<MenuItemDef> items = {
      M::Cmd(ID_EDIT_UNDO),       M::Cmd(ID_EDIT_REDO),        M::Separator(),
      M::Cmd(ID_EDIT_CUT),        M::Cmd(ID_EDIT_COPY),        M::Separator(),
      M::Cmd(ID_VIEW_ZOOMIN),     M::Cmd(ID_VIEW_ZOOMOUT),     M::Cmd(ID_VIEW_NORMALSIZE),
      M::Cmd(ID_VIEW_STRETCH),    M::Separator(),              M::Cmd(ID_TOOL_MOVE),
      M::Cmd(ID_TOOL_SELECT),     M::Cmd(ID_TOOL_SELECT_RECT), M::Separator(),
      M::Cmd(ID_REDEYE_REMOVE),
  };
  // Passing true selects the context wording. The three popups become children of this single
  // entry, so the alpha commands end up three popups deep: CxImage, Process, Alpha Channel. It
  // follows the red-eye command directly, with no separator between them.
  items.push_back(M::Popup("CxImage", ImageMenuPopups(true)));
  return items;
}
