#pragma once
// What the hair-library page needs of the main frame. The frame implements it
// and hands it to CHairLibWnd; tests use a recording fake.
#include "store/LibraryStore.h"
#include "store/SymbolInfo.h"
#include "base/WinTypes.h"

#include <string>

class CxImage;
class QString;

class IHairLibraryHost {
public:
  virtual ~IHairLibraryHost() = default;
  // Try-on: the hairstyle's picture (near-white transparent) with its placement.
  // True when the portrait now carries it; false when no design window took
  // it (none is open, or a command runs on its photo).
  virtual bool ApplyHairStyle(const CxImage& hair, tagHAIR_IMAGE_INFOR placement) = 0;
  // Try-on of a hairstyle without a placement; true as above.
  virtual bool SetActiveHairImage(const CxImage& hair) = 0;
  // Side and back pictures for the result bar; an invalid picture clears that half.
  virtual void SetSideImage(const CxImage& image) = 0;
  virtual void SetBackImage(const CxImage& image) = 0;
  // The haircut-procedure path (empty clears it). A name the library gives
  // that is not followed comes with the reason, which the procedure command
  // shows in place of its own "no procedure" message.
  virtual void SetProcessFile(const std::string& path, const std::string& refused) = 0;
  // The hair tint; 0 means the hairstyle's own colours.
  virtual void SetActiveHairColor(COLORREF colour) = 0;
  // The automatic-browsing flag ("Auto Hair").
  virtual bool IsAutoHair() const = 0;
  virtual bool IsFullScreen() const { return false; }
  // The window look: 32769 "XP" or 32770 "2003".
  virtual int SkinStyle() const { return 32770; }
  // Posts the "Full Screen" command (Esc in full-screen mode).
  virtual void PostFullScreen() {}
  // Deletes the hairstyle from the library and re-runs the page's query
  // (CHairLibWnd::RefreshHairList). True when the hairstyle was deleted.
  virtual bool DeleteHairRecord(const pel::LibrarySetPtr& set) = 0;
  // Opens a dropped picture file as a design document.
  virtual void OpenImageFile(const QString& path) = 0;
  // The program folder (the haircut-procedure files live below it).
  virtual std::string ProgramFolder() const = 0;
  // Start-up status text while the splash window shows; nothing otherwise.
  virtual void SetSplashText(const QString& text) { (void)text; }
};
