#pragma once
// CProcessView: the design view. It shows the document's photo at the
// document's zoom (or stretched to the window) inside a scroll area.
//
// Drawing (ASSUMPTION, ruling on responsiveness): the view paints a cached
// QImage of the display picture. The cache is refreshed on an image-changed
// update and when a worker command is done, only when the document's lock can
// be taken at once; otherwise the view keeps drawing its last picture and shows
// the command's progress. The paint path never waits for the lock.
//
// Extension points for the full view (layers, mouse tools, rendering):
// RenderToImage, GetHairEditImage, PushHairEditHistory, UndoHairEdit,
// RedoHairEdit and DrawOverlay are virtual.
#include "View.h"

#include <QImage>

#include <memory>

class CxImage;
class CProcessDoc;
class QScrollArea;
class CProcessCanvas;

class CProcessView : public CView {
public:
  CProcessView();
  ~CProcessView() override;

  CProcessDoc* GetDocument() const;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, long lHint, void* pHint) override;

  // The photo with everything drawn on it, as one picture (for saving,
  // printing and the result lists). Default: a copy of the photo with its
  // attributes. False without a photo or while the document is busy.
  virtual bool RenderToImage(CxImage& out);

  // The hair layer's edit picture, or null when there is none.
  virtual CxImage* GetHairEditImage() { return nullptr; }
  // Hair-layer snapshot before a stroke or a change of the layer, and its undo steps.
  virtual bool PushHairEditHistory() { return false; }
  virtual void UndoHairEdit() {}
  virtual void RedoHairEdit() {}

  // The size the photo is drawn at (zoomed), or the viewport size when stretched.
  QSize GetDrawSize() const;
  // The picture the view draws (tests).
  const QImage& GetCachedImage() const { return m_cache; }
  // Last progress reported by the running command; -1 when none runs.
  int GetProgress() const { return m_nProgress; }
  // The visible area (the client rectangle of the scroll area).
  QSize GetClientSize() const;

  // Draws the photo (cached) and the progress; the full view adds its layers in DrawOverlay.
  virtual void DrawPhoto(QPainter& painter);
  virtual void DrawOverlay(QPainter& painter) {}

protected:
  // Refreshes the cache when the lock can be taken at once; false when it kept the old one.
  bool RefreshCache();
  void UpdateScrollSizes();

  void OnProcessProgress(int percent);
  void OnProcessDone();

private:
  QScrollArea* m_pScroll = nullptr;
  CProcessCanvas* m_pCanvas = nullptr;
  QImage m_cache;
  int m_nProgress = -1;
  bool m_bConnected = false;
};

// The view class of the design template: the design view plus the
// hair-extraction commands.
class CHairRetrieveView : public CProcessView {
public:
  CHairRetrieveView() = default;
};
