#pragma once
#include "printing/PrintImageList.h"  // tagPRINT_IMAGE_LIST, shared with the result bar
// What the main frame asks of a design window. The panels call the main
// frame (CMainFrame::ApplyHairStyle and its siblings); the frame passes each
// call on to the current child's view through IDesignViewTarget, and only when
// that child is a design window (a window of the design template whose view
// implements this interface). New pictures (paste, capture) reach a new
// design document through IDesignDocumentTarget.
#include "store/SymbolInfo.h"
#include "base/WinTypes.h"

#include <QStringList>

#include <memory>

class CxImage;

// Implemented by the design view. Pictures are borrowed for the call; a view
// that keeps one copies it.
class IDesignViewTarget {
public:
  virtual ~IDesignViewTarget() = default;
  // A library hairstyle placed by its placement record. True when the hair
  // layer now carries the picture; false when it was refused (a command is
  // running on the photo) or could not be made, the layer as it was.
  virtual bool SetHairImageWithPlacement(CxImage* hair, tagHAIR_IMAGE_INFOR placement) = 0;
  // A hair picture without placement; true as above.
  virtual bool SetHairImage(CxImage* hair) = 0;
  // A further picture layer on the photo.
  virtual void AddImageLayer(CxImage* picture) = 0;
  // Tints the hair layer; 0 removes the tint.
  virtual void SetHairColor(COLORREF tint) = 0;
  // The hair layer's tint; 0 when it has none or there is no hair layer.
  virtual COLORREF GetHairColor() const { return 0; }
  // Brightness, contrast and colour shifts on the displayed photo.
  virtual int AdjustLightAndColor(int brightness, int contrast, int red, int green, int blue) = 0;
  virtual void PrintImageList(tagPRINT_IMAGE_LIST* list) = 0;
  virtual void PreviewImageList(tagPRINT_IMAGE_LIST* list) = 0;
  // The photo with every layer drawn into one picture (kept results, saving).
  // False when the view has nothing to render; views that cannot render yet
  // keep this default.
  virtual bool RenderToImage(CxImage& image) {
    (void)image;
    return false;
  }
};

// Implemented by the design document: takes a new picture (pasted or
// captured) as its photo. False when the picture cannot be taken.
class IDesignDocumentTarget {
public:
  virtual ~IDesignDocumentTarget() = default;
  virtual bool SetNewImage(std::unique_ptr<CxImage> picture) = 0;
  // The picture is in no file yet: closing its window asks to save it.
  virtual void MarkUnsaved() {}
};
