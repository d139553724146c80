#pragma once
// CDocumentView: what the design document asks of the view that shows it.
// The design view (view/ProcessView.h) derives from it, so the document, its
// undo steps and its worker reach their view through this class and never
// include the view's header (the rooms of workspace/ point one way).
#include "framework/View.h"
#include "workspace/document/ActionManager.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CxImage;
class CxRowSource;

class CDocumentView : public CView {
public:
  using CView::CView;

  // The photo with everything drawn on it, as one picture. False without a
  // photo or while the document is busy.
  virtual bool RenderToImage(CxImage& out) = 0;
  // The same picture handed to `use` row by row (for saving it): the rows are
  // made as a writer asks for them while `use` runs, so no copy of the whole
  // is needed. `use` runs while the view holds the document's lock: it must
  // not show a message or run the event loop. False without a photo, while
  // the document is busy, or when `use` returns false. Default: RenderToImage
  // into a picture whose rows are handed over.
  virtual bool WithCompositionRows(const std::function<bool(const CxRowSource&)>& use);
  // The size the photo is drawn at (zoomed), or the viewport size when stretched.
  virtual QSize GetDrawSize() const = 0;
  // The visible area (the client rectangle of the scroll area).
  virtual QSize GetClientSize() const = 0;
  // The part of the drawn photo the visible area shows, in drawn pixels
  // (0, 0 at the photo's top-left corner as drawn); empty when unknown.
  virtual QRect GetVisibleDrawRect() const { return {}; }

  // Any layer (the hairstyle, a cut piece, a picture) is drawn over the photo.
  virtual bool HasLayers() const { return false; }
  // The hair layer's edit picture, or null when there is none.
  virtual CxImage* GetHairEditImage() { return nullptr; }
  // Hair-layer snapshot before a stroke or a change of the layer, and its undo steps.
  virtual bool PushHairEditHistory() { return false; }
  virtual void UndoHairEdit() {}
  virtual void RedoHairEdit() {}
  // The history of added picture layers (CLayerAddAction): takes the last
  // added layer off, or puts the last one taken off back.
  virtual void UndoLayerAdd() {}
  virtual void RedoLayerAdd() {}
  // Snapshot of a picture layer before a paint stroke on it.
  virtual void PushLayerPaintHistory(CxImage* target) { (void)target; }

  // A layer command on the hair layer: its snapshot, op on its picture (the
  // layer's bounds follow the picture's new size) and a repaint. False when
  // there is no hair layer. The default works on GetHairEditImage.
  virtual bool TransformHairLayer(const std::function<bool(CxImage&)>& op);
  // The photo was scaled by sx, sy: every picture layer's place and size
  // scale with it. The step that puts them back (for the photo's undo step),
  // or null when there are no layers.
  virtual std::unique_ptr<CAction> ScaleLayers(double sx, double sy) {
    (void)sx;
    (void)sy;
    return nullptr;
  }
  // Swaps each layer's rectangle (by id) with the one kept in rects.
  virtual void SwapLayerRects(std::vector<std::pair<int, QRectF>>& rects) { (void)rects; }
  // A command is about to run on the photo: a layer drag under way ends here,
  // where the layer is now, so that its step comes before the command's.
  virtual void EndLayerDrag() {}
};
