// CProcessDoc: the image-processing commands that ask for parameters first or
// run at once on the UI thread (transparency, options, crop, the alpha
// commands, pseudo colour, repair, the square-to-circle remap).
#include <QApplication>
#include <QCursor>

#include <climits>
#include <cmath>

#include "framework/Prompt.h"
#include "workspace/DesignHost.h"
#include "workspace/operations/ImageCommands.h"
#include "workspace/dialogs/ImageDialogs.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"
#include "framework/WaitCursor.h"

namespace {
// A float parameter stored x 1000 in the command record, kept inside int.
int Thousandths(double v) {
  // Cuts toward zero, so 1.2345 is stored as 1234. The clamp works on the double, before the cast:
  // 3,000,000 would give 3,000,000,000 and is held at 2,147,483,647.
  const double t = std::trunc(v * 1000.0);
  return int(std::clamp(t, double(INT_MIN + 1), double(INT_MAX)));
}
}  // namespace

// Fills the command record p for id. What a slot means depends on the command, so the code that
// runs it must read the slots in the same order. False means cancelled or refused, and the command
// must not start.
bool CProcessDoc::AskImageCommandParams(UINT id, std::array<int, 5>& p) {
  CxImage* photo = m_pImage.get();
  if (!photo) return false;
  const long W = long(photo->GetWidth()), H = long(photo->GetHeight());
  switch (id) {
    case ID_IMAGE_ROTATE: {
      DlgRotate dlg;
      if (!ExecParameterDialog(dlg)) return false;
      // The angle is reduced to one turn before it is stored in thousandths.
      p = {Thousandths(std::fmod(double(dlg.m_angle), 360.0)), dlg.m_method, dlg.m_fill, dlg.m_keepSize ? 1 : 0, 0};
      if (!dlg.m_keepSize) {
        long w = 0, h = 0;
        // Computed from the stored angle, not the dialog's, so the check sees what the record
        // holds: 370 degrees is reduced to 10, stored as 10000 and read back as 10.
        imagecmd::RotatedSize(W, H, p[0] * 0.001, w, h);
        if (!imagecmd::IsAcceptableSize(double(w), double(h))) {
          pel::MessageBox(imagecmd::kBadSizeMessage, pel::MB_OK | pel::MB_ICONWARNING);
          return false;
        }
      }
      return true;
    }
    case ID_IMAGE_RESAMPLE: {
      DlgResample dlg(W, H);
      if (!ExecParameterDialog(dlg)) return false;
      // Kept as doubles until the size is accepted, because a large factor could give a value that
      // does not fit an int.
      double w = double(dlg.m_width), h = double(dlg.m_height);
      // Mode 1 scales both sides by one factor and ignores its sign: a width of 640 with -1.5
      // gives 960.
      if (dlg.m_mode == 1) {
        w = std::trunc(std::fabs(dlg.m_factor) * double(W));
        h = std::trunc(std::fabs(dlg.m_factor) * double(H));
      }
      if (!imagecmd::IsAcceptableSize(w, h)) {
        pel::MessageBox(imagecmd::kBadSizeMessage, pel::MB_OK | pel::MB_ICONWARNING);
        return false;
      }
      p = {int(w), int(h), dlg.m_method, 0, 0};
      return true;
    }
    case ID_IMAGE_DECREASEBPP: {
      DlgDecBpp dlg;
      if (!ExecParameterDialog(dlg)) return false;
      p = {dlg.m_bits, dlg.m_optimized ? 1 : 0, dlg.m_errorDiffusion ? 1 : 0, int(dlg.m_colours), 0};
      return true;
    }
    case ID_IMAGE_INCREASEBPP: {
      DlgIncBpp dlg;
      if (!ExecParameterDialog(dlg)) return false;
      // Sets the first slot alone; the others keep what the caller put there.
      p[0] = dlg.m_bits;
      return true;
    }
    case ID_IMAGE_DITHER: {
      DlgDither dlg;
      if (!ExecParameterDialog(dlg)) return false;
      p[0] = dlg.m_method;
      return true;
    }
    case ID_IMAGE_THRESHOLD: {
      // The dialog starts at the photo's mean brightness, cut to a whole number.
      DlgLevel dlg(QStringLiteral("Threshold"), QStringLiteral("Level [0 ... 255]"), int(std::trunc(photo->Mean())));
      if (!ExecParameterDialog(dlg)) return false;
      p[0] = dlg.m_level;
      return true;
    }
    case ID_IMAGE_COLORIZE: {
      DlgColorize dlg;
      if (!ExecParameterDialog(dlg)) return false;
      // The first slot tells how to read the next three: 1 for hue, saturation and blend, 0 for
      // red, green and blue.
      if (dlg.m_hsl) p = {1, dlg.m_hue, dlg.m_sat, dlg.m_blend, 0};
      else p = {0, int(dlg.m_red), int(dlg.m_green), int(dlg.m_blue), 0};
      return true;
    }
    case ID_IMAGE_GAMMA: {
      DlgGamma dlg;
      if (!ExecParameterDialog(dlg)) return false;
      // At least 1, that is 0.001, so a zero, negative or tiny gamma never reaches the record as
      // 0.
      p[0] = std::max(Thousandths(dlg.m_gamma), 1);
      return true;
    }
    case ID_IMAGE_SKEW: {
      DlgSkew dlg(W, H);
      if (!ExecParameterDialog(dlg)) return false;
      // The limit keeps the stored slopes within 1,000,000 thousandths either way, far inside an
      // int.
      if (std::fabs(dlg.m_slopeX) > 1000.0f || std::fabs(dlg.m_slopeY) > 1000.0f) {
        pel::MessageBox("The skew is too large.", pel::MB_OK | pel::MB_ICONWARNING);
        return false;
      }
      p = {Thousandths(dlg.m_slopeX), Thousandths(dlg.m_slopeY), int(dlg.m_pivotX), int(dlg.m_pivotY),
           dlg.m_interpolate ? 1 : 0};
      return true;
    }
    case ID_IMAGE_CONTRAST:
    case ID_IMAGE_LESSCONTRAST:
      p[0] = 0;
      return true;
    // Commands without parameters pass straight through, with p unchanged.
    default:
      return true;
  }
}

// Common path of the commands that run at once: keep the original, save an undo step if asked,
// change the photo under its lock, then update the views. Returns what op returned, or false if op
// never ran.
bool CProcessDoc::RunSyncCommand(bool snapshot, long hint, const std::function<bool(CxImage&)>& op) {
  if (!IsIdleWithImage()) return false;
  KeepOriginal();
  // Before op, while the photo is still unchanged; if the step cannot be saved, the command does
  // not run.
  if (snapshot && !SubmitUndo()) return false;
  bool ok;
  {
    // op runs with this lock held, and std::mutex is not recursive, so op must not call anything
    // that takes m_csImage again. The lock is released before the views are updated.
    std::lock_guard<std::mutex> hold(m_csImage);
    ok = op(*m_pImage);
  }
  // Done even when op fails, as it may have changed part of the photo.
  UpdateAllViews(nullptr, hint);
  return ok;
}

void CProcessDoc::RegisterProcessCommands() {
  const auto idle = [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage()); };
  // Enabled while idle with a photo for which test holds.
  const auto when = [this](bool (*test)(const CxImage&)) {
    // The idle test stands first, so test gets a photo that exists. As test is a plain function
    // pointer, the lambdas passed in cannot capture anything.
    return [this, test](CCmdUI* ui) { ui->Enable(IsIdleWithImage() && test(*m_pImage)); };
  };

  OnCommand(ID_IMAGE_SQUARE_TO_CIRCLE, [this] { RunSyncCommand(true, 0, imagecmd::RemapSquareToCircle); }, idle);
  // Only arms the picking mode; the photo is not changed by this command.
  OnCommand(ID_IMAGE_SETTRANSPARENCY, [this] { m_bPickTransparency = true; }, idle);
  OnCommand(ID_IMAGE_REMOVETRANSPARENCY,
            [this] { RunSyncCommand(true, 0, [](CxImage& im) { im.SetTransIndex(-1); return true; }); },
            when([](const CxImage& im) { return im.GetTransIndex() >= 0; }));
  OnCommand(ID_IMAGE_OPTIONS, [this] {
    if (!IsIdleWithImage()) return;
    // The record read when the file was opened: the file may have changed or gone since.
    DlgOptions dlg(m_exif);
    CxImage& im = *m_pImage;
    dlg.m_quality = im.GetJpegQuality();
    dlg.m_xdpi = im.GetXDPI();
    dlg.m_ydpi = im.GetYDPI();
    dlg.m_tiff = im.GetCodecOption(CXIMAGE_TYPE_TIF);
    dlg.m_gif = im.GetCodecOption(CXIMAGE_TYPE_GIF);
    dlg.m_png = im.GetCodecOption(CXIMAGE_TYPE_PNG);
    dlg.m_jpeg = im.GetCodecOption(CXIMAGE_TYPE_JPG);
    // Called after the fields are filled from the photo and before the dialog runs.
    dlg.Load();
    if (!ExecParameterDialog(dlg)) return;
    // Taken only after the dialog has closed, so the photo is not locked while the user types. The
    // settings are written directly, without RunSyncCommand, so there is no undo step.
    std::lock_guard<std::mutex> hold(m_csImage);
    im.SetJpegQuality(BYTE(dlg.m_quality));
    im.SetXDPI(dlg.m_xdpi);
    im.SetYDPI(dlg.m_ydpi);
    im.SetCodecOption(dlg.m_tiff, CXIMAGE_TYPE_TIF);
    im.SetCodecOption(dlg.m_gif, CXIMAGE_TYPE_GIF);
    im.SetCodecOption(dlg.m_png, CXIMAGE_TYPE_PNG);
    im.SetCodecOption(dlg.m_jpeg, CXIMAGE_TYPE_JPG);
    // The quality also goes to the application's host, beyond this one photo.
    pel::designHost().SetJpegQuality(dlg.m_quality);
  }, idle);
  OnCommand(ID_IMAGE_PSEUDOCOLOR, [this] { RunSyncCommand(true, HINT_IMAGE_CHANGED, imagecmd::PseudoColor); }, idle);
  OnCommand(ID_IMAGE_CROP, [this] {
    // The outline is read while the crop runs and cleared only if it worked, so a failed crop
    // leaves the selection in place.
    if (RunSyncCommand(true, HINT_IMAGE_CHANGED, [this](CxImage& im) {
          return imagecmd::CropToSelection(im, m_ptSelection, m_bBoxSelection);
        })) {
      // The outline belonged to the picture before the crop.
      m_ptSelection.clear();
      m_bBoxSelection = false;
    }
    UpdateStatusBar();
  }, when([](const CxImage& im) { return im.SelectionIsValid(); }));

  // ---- alpha channel
  const auto hasAlpha = when([](const CxImage& im) { return im.AlphaIsValid(); });
  OnCommand(ID_ALPHA_REMOVE, [this] {
    RunSyncCommand(true, 0, [](CxImage& im) {
      im.AlphaDelete();
      // The overall opacity is kept apart from the channel, so it is set back to full as well.
      im.AlphaSetMax(255);
      return true;
    });
  }, hasAlpha);
  OnCommand(ID_ALPHA_OPACITY, [this] {
    if (!IsIdleWithImage()) return;
    DlgLevel dlg(QStringLiteral("Opacity"), QStringLiteral("Level [0 ... 255]"), m_pImage->AlphaGetMax());
    if (ExecParameterDialog(dlg)) {
      const BYTE level = BYTE(dlg.m_level);
      RunSyncCommand(true, 0, [level](CxImage& im) {
        // A photo without an alpha channel gets one first, since the opacity is kept with the
        // alpha data; an existing channel keeps its values.
        if (!im.AlphaIsValid() && !im.AlphaCreate()) return false;
        im.AlphaSetMax(level);
        return true;
      });
    }
    UpdateAllViews(nullptr, 0);
  }, idle);
  OnCommand(ID_ALPHA_INVERT, [this] { RunSyncCommand(true, 0, [](CxImage& im) { im.AlphaInvert(); return true; }); },
            hasAlpha);
  OnCommand(ID_ALPHA_PALETTETOGGLE, [this] {
    RunSyncCommand(true, 0, [](CxImage& im) {
      im.AlphaPaletteEnable(!im.AlphaPaletteIsEnabled());
      return true;
    });
  }, when([](const CxImage& im) { return im.AlphaPaletteIsValid(); }));
  OnCommand(ID_ALPHA_STRIP, [this] {
    RunSyncCommand(true, HINT_IMAGE_CHANGED, [](CxImage& im) {
      // Must come before AlphaStrip, which blends the transparent parts with this colour: they
      // turn white.
      im.SetTransColor(RGBQUAD{255, 255, 255, 0});
      return im.AlphaStrip();
    });
  }, when([](const CxImage& im) { return im.AlphaIsValid() || im.AlphaPaletteIsValid(); }));
  // It replaces the alpha channel, so it is an undo step like the others.
  OnCommand(ID_ALPHA_FROM_LIGHTNESS, [this] { RunSyncCommand(true, 0, imagecmd::CreateAlphaFromLightness); }, idle);

  OnCommand(ID_IMAGE_REPAIR, [this] {
    if (!IsIdleWithImage()) return;
    DlgRepair dlg;
    if (!ExecParameterDialog(dlg)) return;
    {
      WaitCursor wait;
      // Copied to locals so that the lambda captures plain values, not the dialog.
      const float radius = dlg.m_radius;
      const long iterations = dlg.m_iterations, space = dlg.m_colourSpace;
      RunSyncCommand(true, 0, [=](CxImage& im) { return im.Repair(radius, iterations, space); });
    }
    UpdateStatusBar();
  }, idle);
}
