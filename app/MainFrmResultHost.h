#pragma once
// What the result bar asks of the program, answered by the main frame: the
// current design window's picture, printing through its view, opening
// results and dropped files, the picture save dialog, the picture preview,
// Esc in full-screen mode and the frame's look.
#include "panels/result/IResultBarHost.h"

class CMainFrame;

class CMainFrameResultHost : public IResultBarHost {
public:
  explicit CMainFrameResultHost(CMainFrame* frame) : m_pFrame(frame) {}

  // The current design view's render (through IDesignViewTarget, else the
  // design view's own RenderToImage). False without a design window, without
  // a photo, or while the design document is busy.
  bool RenderActiveComposition(CxImage& image) override;
  // The current design view's composition row by row (CDocumentView::
  // WithCompositionRows); a design window whose view is no document view
  // renders it whole first.
  bool WithActiveCompositionRows(const std::function<bool(const CxRowSource&)>& use) override;
  void PrintImageList(const tagPRINT_IMAGE_LIST& list) override;
  void PreviewImageList(const tagPRINT_IMAGE_LIST& list) override;
  void OpenResultFile(const QString& path) override;
  void OpenImageFile(const QString& path) override;
  bool PromptForImageFileName(QString& path, int& type) override;
  void ShowImagePreview(const CxImage& image) override;
  void OnEscapeKey() override;
  int GetSkinStyle() const override;

private:
  CMainFrame* m_pFrame;
};
