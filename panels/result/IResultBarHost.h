#pragma once
// What the result bar needs of the program around it (the main frame, the
// design view and the application). The main frame implements it; tests give
// a fake. The bar never includes the frame's header.
#include <QString>

#include <functional>

#include "printing/PrintImageList.h"

class CxImage;
class CxRowSource;

class IResultBarHost {
public:
  virtual ~IResultBarHost() = default;

  // The active design view renders its photo with every layer into image.
  // False when there is no design window (nothing is kept then).
  virtual bool RenderActiveComposition(CxImage& image) = 0;
  // The same picture handed to `use` row by row, made as a writer asks for
  // each row (no copy of the whole), while the view holds its document: `use`
  // must not show a message or run the event loop. False when there is
  // nothing to render or `use` returns false. Default: RenderActiveComposition
  // into a picture whose rows are handed over.
  virtual bool WithActiveCompositionRows(const std::function<bool(const CxRowSource&)>& use);
  // Print / print preview of a picture list through the active design view.
  virtual void PrintImageList(const tagPRINT_IMAGE_LIST& list) = 0;
  virtual void PreviewImageList(const tagPRINT_IMAGE_LIST& list) = 0;
  // Opens a result picture in a new design window (the design template).
  virtual void OpenResultFile(const QString& path) = 0;
  // Opens a dropped picture file as the application's File, Open does.
  virtual void OpenImageFile(const QString& path) = 0;
  // The picture save dialog (BMP as the initial type). True when the operator
  // chose a file: path and type (a CXIMAGE_TYPE_* code) hold the choice.
  virtual bool PromptForImageFileName(QString& path, int& type) = 0;
  // Shows a picture in the modal picture preview.
  virtual void ShowImagePreview(const CxImage& image) = 0;
  // Esc was typed in the result list: a main window in full-screen mode
  // leaves it (command 32872, "Full Screen"); otherwise nothing.
  virtual void OnEscapeKey() = 0;
  // The main window's look: 32769 "XP", 32770 "2003", others.
  virtual int GetSkinStyle() const = 0;
};
