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
#include "workspace/layers/CImageObject.h"
#include "workspace/view/DesignPrinting.h"
#include "workspace/DesignViewTarget.h"
#include "workspace/document/DocumentView.h"

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <memory>
#include <vector>

class CxImage;
class CProcessDoc;
class QScrollArea;
class QMouseEvent;
class QKeyEvent;
class CProcessCanvas;
class CChartEditor;
class CDiagramImage;
class QMenu;
struct CProcessViewTools;
class CGelChartEntity;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QTimer;

class CProcessView : public CDocumentView {
  Q_OBJECT
public:
  CProcessView();
  ~CProcessView() override;

  CProcessDoc* GetDocument() const;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, long lHint, void* pHint) override;
  // Activated or deactivated: the histogram bar shows the active window's photo.
  void OnActivateView(bool bActivate) override;

signals:
  // The photo may have changed or been replaced: after every update of the
  // picture (an image command, undo, paging, a stretch) and after a paint
  // stroke on the photo. Whoever shows the photo elsewhere takes it again.
  void pictureUpdated();

public:

  // The photo with everything drawn on it, as one picture (for saving,
  // printing and the result lists). Default: a copy of the photo with its
  // attributes. False without a photo or while the document is busy.
  bool RenderToImage(CxImage& out) override;

  // The size the photo is drawn at (zoomed), or the viewport size when stretched.
  QSize GetDrawSize() const override;
  // The size of the picture the view draws; empty without one.
  QSize GetPhotoSize() const { return m_photoSize; }
  // Last progress reported by the running command; -1 when none runs.
  int GetProgress() const { return m_nProgress; }
  // The visible area (the client rectangle of the scroll area).
  QSize GetClientSize() const override;

  // Draws the photo (cached) and the progress; the full view adds its layers in DrawOverlay.
  // Only the painter's clip is drawn when it has one (the whole canvas when not).
  virtual void DrawPhoto(QPainter& painter);
  virtual void DrawOverlay(QPainter& painter) {}
  // The part of the canvas the viewport shows (canvas pixels).
  QRect GetVisibleCanvasRect() const;
  QRect GetVisibleDrawRect() const override;
  // Forgets the composed frames kept for repaints (they are made again at the next paint).
  virtual void DropFrameCache() {}

  // Mouse and keys on the photo, in the photo widget's pixels. True when used.
  virtual bool OnCanvasMousePress(QMouseEvent*) { return false; }
  virtual bool OnCanvasMouseMove(QMouseEvent*) { return false; }
  virtual bool OnCanvasMouseRelease(QMouseEvent*) { return false; }
  virtual bool OnCanvasKeyPress(QKeyEvent*) { return false; }

  // The widget the photo is drawn on (inside the scroll area).
  QWidget* GetCanvas() const;

  // The rectangle tool's rectangle in picture pixels (y downwards); empty when
  // there is none. Cut to layer is offered only while it is not empty.
  QRect GetTrackerRect() const { return m_rcTracker; }
  void SetTrackerRect(const QRect& rect) { m_rcTracker = rect; }
  // Photo pixels per drawn pixel: the document's zoom, or the stretch factor
  // (horizontal) when stretched; 1 without a photo.
  double GetDrawZoom() const;

  // Printing (ProcessView_Print.cpp). Commands 57607 (print dialog), 57608
  // (default printer, no dialog) and 57609 (preview) print the composition
  // through "Quarlen.rpt"; 32963 and 32964 export and import that template. A
  // request of mode 1 prints its picture files instead, the next file in each
  // picture field. True when pages were printed (preview: shown).
  bool PrintRequest(const tagPRINT_IMAGE_LIST& request, designprint::PrintKind kind);

  // ---- mouse tools: coordinates, tool modes, outline, tracker, status, cursors (ProcessView_Tools.cpp)
  //
  // "Client" points are points of the visible area (the scroll area's
  // viewport); picture points are photo pixels with rows from the top. The
  // photo sits at the centring offset less the scroll position, or, stretched,
  // in the client rectangle fitted to its aspect ratio.

  // Centring offset of the zoomed photo in the client area; 0 on an axis where
  // it does not fit, and without a photo.
  POINT GetImageOffset() const;
  // Client point to picture point and back (in place). Nothing when document
  // or picture is null or empty. A zoom of 0 or less counts as 1.
  void ClientToImage(CProcessDoc* doc, CxImage* image, int* x, int* y) const;
  void ImageToClient(CProcessDoc* doc, CxImage* image, int* x, int* y) const;
  // The same for the picture the view draws.
  QPoint ClientToImage(const QPoint& client) const;
  QPoint ImageToClient(const QPoint& picture) const;
  // The scroll bars' positions.
  QPoint GetScrollPosition() const;
  // A client point as a point of the canvas the photo and the layers are drawn on.
  QPoint ClientToCanvas(const QPoint& client) const;
  // The photo's rectangle on the canvas (canvas pixels).
  QRect GetPhotoRect() const;

  // The timer message: every timer advances the selection outline's phase
  // (0..7) and repaints it. Timer 1 runs while a closed polygon is shown;
  // timer 100 (every 100 ms from the initial update) also repaints the whole
  // view while a fill stroke is on.
  void OnTimer(int id);
  bool IsPaintTimerActive() const;
  int GetOutlinePhase() const;
  bool IsOutlineTimerActive() const;
  // The context menu while it is open (tests); null before the first one.
  QMenu* GetContextMenu() const;

  // Input from the canvas (canvas pixels), by the document's tool mode.
  void CanvasMousePress(QMouseEvent* e);
  void CanvasMouseMove(QMouseEvent* e);
  void CanvasMouseRelease(QMouseEvent* e);
  // The photo takes the application's JPEG quality, which its saves then use.
  void TakeAppJpegQuality();
  // After a zoom: each scroll bar's position becomes new size x old position /
  // old size (0 when the picture now fits that way).
  void KeepScrollInProportion(const QSize& oldSize, const QPoint& oldScroll);
  // The mouse left the picture: the status bar's pixel readout is cleared.
  void CanvasMouseLeave();
  void CanvasDoubleClick(QMouseEvent* e);
  void CanvasKeyPress(QKeyEvent* e);
  void CanvasKeyRelease(QKeyEvent* e);

protected:
  // The layer editor's part of a double click; true when used.
  virtual bool OnCanvasDoubleClick(QMouseEvent*) { return false; }
  // Is a picture layer selected (panning then leaves the view alone)?
  virtual bool IsLayerSelected() const { return false; }
  // The selection outline and the rectangle tracker, over the layers.
  void DrawToolMarks(QPainter& painter);
  // A view update: an image change clears the tracker and stops the outline
  // when the picture has no valid selection left.
  void OnToolsUpdate(long lHint);

private:
  void AddPolygonPoint(const QPoint& picture, bool box);
  void RightDragPolygon(const QPoint& picture, bool ctrl);
  void ClosePolygon();
  void EndTracking();
  void PlaceText(const QPoint& client);
  void PickTransparency(const QPoint& client);
  void UpdateToolCursor(const QPoint& canvasPoint);
  void ShowContextMenu(const QPoint& global);
  struct ToolsDeleter {
    void operator()(CProcessViewTools* tools) const;
  };
  CProcessViewTools& Tools() const;  // made at first use
  mutable std::unique_ptr<CProcessViewTools, ToolsDeleter> m_pTools;
  // ---- end of the mouse tools

public:
  // ---- paint tools (ProcessView_Paint.cpp)
  //
  // The picture a stroke at a client point paints on, and the point in it
  // (rows from the top): the selected layer's edit picture, else the hair
  // layer's, else the photo (the base view has no layers). Null without one.
  virtual CxImage* MapPointToEditTarget(const QPoint& client, POINT* point);
  // The tool mode the colour picker returns to after its click.
  int GetSavedToolMode() const { return m_nSavedToolMode; }
  // The paint tools' cursor for the document's tool mode (recoloured with the
  // paint colour for the pencil and the brushes); null cursor shape when the
  // mode has no tool.
  QCursor GetPaintCursor() const;
  // Copies a changed part of the photo (picture pixels, rows from the top)
  // into the drawn picture and repaints it, without converting the rest.
  void RefreshPhotoRect(const QRect& picture);

protected:
  // The layers' part of a painting step on target (not the photo): the
  // default repaints the whole canvas.
  virtual void AfterTargetPainted(CxImage* target, const QRect& dirty);

private:
  void RegisterPaintCommands();
  void SelectPaintMode(int mode);
  void PaintStrokeDown(const QPoint& client);
  void PaintStrokeMove(const QPoint& client);
  void PaintStrokeUp(const QPoint& client);
  void RepaintAfterStep(CxImage* target);
  void UpdatePaintCursor();
  int m_nSavedToolMode = 0;
  QTimer* m_pPaintTimer = nullptr;  // timer 100
  bool m_bStrokeOnPhoto = false;     // the stroke under way has painted the photo
  long long m_nPaintCursorKey = -1;  // cursor id and colour last set, so moves do not redraw it
  // ---- end of the paint tools

protected:
  // The photo and everything on it below the tool marks, for the canvas part
  // `exposed`: the base view draws DrawPicture and DrawOverlay.
  virtual void DrawScene(QPainter& painter, const QRect& exposed);
  // The photo at its place on the canvas (or the colour-range preview in its
  // place, its part on `exposed` (canvas pixels) segmented first).
  void DrawPicture(QPainter& painter, const QRect& exposed);
  // What DrawPicture needs made before it draws `exposed` (canvas pixels):
  // the shrunk photo, or the preview's part segmented. Call it before
  // AddPictureKey.
  void PreparePicture(const QRect& exposed);
  // Numbers that change whenever what DrawPicture draws may change (the
  // pictures' cache keys and the place), for the frame caches to compare.
  void AddPictureKey(std::vector<quint64>& key);
  // m_scaled brought to `target`'s size when the photo is drawn shrunk;
  // false when it is drawn at its size or enlarged, or cannot be made now.
  bool PrepareScaled(const QRect& target);
  // The opaque (RGB32) picture DrawPicture copies, pixel for pixel, to the
  // photo's place when it draws no preview and the photo is shrunk or at its
  // natural size; null when it draws otherwise. Call PreparePicture first.
  const QImage* OpaquePhotoPicture();
  // m_cache made from the picture when it is still due; false when there is
  // none (or the worker holds the picture).
  bool EnsureCache() const;
  // Is the drawn picture opaque (no alpha channel)?
  bool IsPhotoOpaque() const { return m_bPhotoOpaque; }
  // Refreshes the cache when the lock can be taken at once; false when it kept the old one.
  bool RefreshCache();
  void UpdateScrollSizes();
  // Sizes the design window around the drawn picture, within the main window's MDI area.
  void FitFrameToPicture();

  void OnProcessProgress(int percent);
  void OnProcessDone();

  // --- picture commands and drops (HairRetrieveView_Commands.cpp) ---
public:
  // Red-eye removal (command 37023) on the selection polygon: needs the
  // polygon tool and a polygon of at least 3 points, else it says so. One undo
  // step; red := (blue + green) / 2 inside, alpha untouched; the polygon stays
  // the picture's selection.
  void OnRedEyeRemove();

protected:
  // Files dragged onto the view: accepted when the data names local files and
  // is not a thumbnail view's drag (pel::IsFileDrop). A drop opens each local
  // file through the application (pel::designHost().OpenImageFile).
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  void RegisterPrintCommands();

  QScrollArea* m_pScroll = nullptr;
  QObject* m_pBackground = nullptr;  // paints the area around the picture
  CProcessCanvas* m_pCanvas = nullptr;
  // The display picture at its own size; while m_bCacheDue it is not made yet
  // (the photo is shown shrunk, made from the picture straight into m_scaled).
  mutable QImage m_cache;
  mutable bool m_bCacheDue = false;
  QSize m_photoSize;  // the display picture's size; empty without one
  bool m_bPhotoOpaque = true;
  QImage m_scaled;  // the picture shrunk to the drawn size; empty when not shrunk
  QRect m_rcTracker;
  int m_nProgress = -1;
  bool m_bKeepsInsideArea = false;  // the frame follows its window area's size
  bool m_bConnected = false;
};

// The view class of the design template: the design view with its picture
// layers (the hair layer and further pictures) held by a layer editor.
//
// The hair layer is the one "Hair Image" entity: a library hairstyle applied
// again replaces it. The layers are drawn above the photo at the drawn zoom;
// in move mode the mouse and the arrow keys select, move and size them, each
// drag or key step one undo step. Saving and the result lists take
// RenderToImage: the photo with the layers at zoom 1.
class CHairRetrieveView : public CProcessView, public IDesignViewTarget {
public:
  CHairRetrieveView();
  ~CHairRetrieveView() override;

  // IDesignViewTarget
  bool SetHairImageWithPlacement(CxImage* hair, tagHAIR_IMAGE_INFOR placement) override;
  bool SetHairImage(CxImage* hair) override;
  COLORREF GetHairColor() const override;
  void AddImageLayer(CxImage* picture) override;
  void SetHairColor(COLORREF tint) override;
  int AdjustLightAndColor(int brightness, int contrast, int red, int green, int blue) override;
  void PrintImageList(tagPRINT_IMAGE_LIST* list) override;
  void PreviewImageList(tagPRINT_IMAGE_LIST* list) override;
  bool RenderToImage(CxImage& out) override;
  // The composition of RenderToImage, row by row (no whole copy).
  bool WithCompositionRows(const std::function<bool(const CxRowSource&)>& use) override;

  CxImage* GetHairEditImage() override;
  bool PushHairEditHistory() override;
  void UndoHairEdit() override;
  void RedoHairEdit() override;
  void UndoLayerAdd() override;
  void RedoLayerAdd() override;
  // The hair layer's picture and its untinted source change alike (a later
  // tint keeps the change); the layer keeps its centre and its scale, so its
  // bounds follow the new picture's size. One hair-layer undo step.
  bool TransformHairLayer(const std::function<bool(CxImage&)>& op) override;
  // Every layer's place and size times sx, sy (whole photo pixels).
  std::unique_ptr<CAction> ScaleLayers(double sx, double sy) override;
  void SwapLayerRects(std::vector<std::pair<int, QRectF>>& rects) override;
  void EndLayerDrag() override;

  void OnUpdate(CView* pSender, long lHint, void* pHint) override;
  void DrawOverlay(QPainter& painter) override;
  void DropFrameCache() override;
  bool OnCanvasMousePress(QMouseEvent* e) override;
  bool OnCanvasMouseMove(QMouseEvent* e) override;
  bool OnCanvasMouseRelease(QMouseEvent* e) override;
  bool OnCanvasKeyPress(QKeyEvent* e) override;
  // Mouse tools (ProcessView_Tools.cpp).
  bool OnCanvasDoubleClick(QMouseEvent* e) override;
  bool IsLayerSelected() const override;
  bool HasLayers() const override;
  // Paint strokes on the layers (ProcessView_Paint.cpp).
  CxImage* MapPointToEditTarget(const QPoint& client, POINT* point) override;
  void PushLayerPaintHistory(CxImage* target) override;

protected:
  // Runs render with the photo (null without one) while the document's lock
  // is held; false while the document is busy or when there is nothing to
  // render (no photo and no layer).
  bool WithCompositionGround(const std::function<bool(const CxImage* photo)>& render);
  void AfterTargetPainted(CxImage* target, const QRect& dirty) override;
  // The photo with its layers from the frame caches: an unchanged frame is
  // one copy, and while a layer is selected (dragged, sized) the photo with
  // the layers below it is kept, so a frame blends only the layers from the
  // selected one up.
  void DrawScene(QPainter& painter, const QRect& exposed) override;

public:

  CChartEditor& GetEditor() { return *m_pEditor; }
  // The hair layer; null before a hairstyle is applied.
  CDiagramImage* GetHairLayer() const;

  // --- layer commands (HairRetrieveView_Commands.cpp) ---
  // The layer editor's zoom for placing layers: 1.0 when 0.8 < zoom < 1.2
  // (and when it is not positive), else the zoom itself.
  double GetPlacementZoom() const;
  // The hair rectangle for a picture without placement, in photo pixels.
  QRect GetDefaultHairRect() const;
  // The placement of the last library hairstyle applied (empty, scale 1, at first).
  tagHAIR_IMAGE_INFOR GetRememberedPlacement() const { return m_placement; }
  // Cut to layer (command 57635): copies the selection box (the rotated box
  // for a Shift box) of the photo into a new visible "Image" layer over the
  // place it came from. The photo is not changed; nothing is added when the
  // crop fails. Offered while the rectangle tool's rectangle is not empty.
  bool CanCutToLayer() const;
  bool OnEditCut();
  // The photo with its layers saved as path in the image kit's type; a type
  // that cannot be written is stored as PNG. False when nothing was written.
  bool SaveRenderedImage(const QString& path, int type);

  // --- hair extraction (HairRetrieveView_Extract.cpp) ---
  // The polygon commands work on the selection polygon of the select tool
  // (tool mode 1, more than 2 points; else they say so and change nothing).
  // The polygon becomes the photo's selection and stays so afterwards.
  // Each pixel command is one undo step; alpha is never touched.
  // 33014: the outside of the polygon becomes white.
  void OnHairFromContour();
  // 33018: the inside takes the untouched copy's pixels (same coordinates;
  // pixels the copy does not have stay). Nothing without an untouched copy.
  void OnHairRecoverFromContour();
  // 33039: the inside becomes white. Nothing without an untouched copy.
  void OnRemoveHair();
  // 33012: moves the polygon's points onto edges of the photo; the point
  // count stays, a closed polygon stays closed. Neither the photo nor its
  // selection changes, and no undo step is made.
  void OnContourRefine();
  // 33010: the next left click on the photo picks the hair colour and opens
  // the colour-range dialog (tool mode 516 until then).
  void OnHairFromColor();

private:
  void RegisterExtractCommands();
  // Mode 516: the click ends the pick and opens the colour-range dialog; the
  // view's usual handling of the click follows. True when it picked.
  bool PickHairColor(QMouseEvent* e);
  // The selection polygon made the photo's selection (rows flipped); false,
  // with message shown, when the select tool has no polygon.
  bool PolygonToSelection(const char* message);
  // The common start of the pixel commands: the polygon as selection, then
  // an undo snapshot. False (nothing changed) when either fails or, with
  // needsCopy, the document has no untouched copy.
  bool PreparePolygonCommand(bool needsCopy, const char* message);
  // The pixels inside (or outside) the polygon become white.
  void WhitenByPolygon(bool inside, bool needsCopy, const char* message);

  // One state of the hair layer for its undo history.
  struct HairState {
    bool present = false;  // false: no hair layer yet
    QRectF rect;
    CImageObject::Snapshot picture;
    COLORREF tint = 0;
    tagHAIR_IMAGE_INFOR placement{0, 0, 0, 0, 1.0};
  };
  HairState CaptureHairState() const;
  void RestoreHairState(const HairState& state);
  // A command runs: its finishing (layers scaled or turned, its step taken
  // back on failure) must find the layers and the undo order as it left
  // them, so no layer step is taken meanwhile (try-on, tint, new layers).
  bool LayersWait() const;
  void SwapHairState(size_t index);
  // The photo's size in pixels (from the drawn picture); empty without one.
  QSize PhotoSize() const;
  // Centres a w x h picture on the photo.
  QRectF CentredRect(int w, int h) const;
  // Zoom, origin and keep-visible rectangle from the drawn photo.
  void SyncEditorGeometry();
  bool InMoveMode() const;
  void Repaint();

  // --- layer commands (HairRetrieveView_Commands.cpp) ---
  void RegisterLayerCommands();
  // A new hair layer showing `hair` at `rect`; the state before (no layer) is
  // one undo step. False when nothing was created.
  bool CreateHairLayer(const CxImage& hair, const QRectF& rect);
  void PushHairState(HairState state);
  tagHAIR_IMAGE_INFOR m_placement{0, 0, 0, 0, 1.0};
  // The hair layer while an undo step has taken it off the editor, and its place in the list.
  std::unique_ptr<CGelChartEntity> m_pParkedHair;
  int m_nParkedHairIndex = 0;

  std::unique_ptr<CChartEditor> m_pEditor;
  int m_nHairId = 0;  // the hair layer's id in the editor; 0 when none
  // Adds a picture layer to the editor, selected, as one undo step.
  void AddLayerStep(std::unique_ptr<CGelChartEntity> layer);
  // Added picture layers in the order they were added; those from
  // m_nLayerHistory on were taken off by an undo and wait (parked) for a redo.
  struct AddedLayer {
    int id = 0;
    int index = -1;
    std::unique_ptr<CGelChartEntity> parked;
  };
  std::vector<AddedLayer> m_layerHistory;
  size_t m_nLayerHistory = 0;
  std::vector<HairState> m_hairHistory;
  size_t m_nHairHistory = 0;  // states before this index are undo steps

  // --- frame caches (HairRetrieveView.cpp) ---
  // The canvas part the caches hold for a paint of `exposed`: the whole
  // canvas while it is small, else the visible part; empty when the frame is
  // drawn without them.
  QRect FrameCacheArea(QPainter& painter, const QRect& exposed) const;
  // What the layers in [first, last) draw, as numbers (see AddPictureKey).
  void AddLayerKey(std::vector<quint64>& key, int first, int last) const;
  // Draws the opaque `under` (its top-left at `underAt`) in `exposed` with
  // the layer `index` over it straight into the painter's image in one pass;
  // false (nothing drawn) where that cannot be done exactly as drawing them
  // one after the other.
  bool ComposeLayer(QPainter& painter, const QRect& exposed, int index, const QImage& under, QPoint underAt);
  // The same for the kept background and the moving layer, when it is the top one.
  bool ComposeMovingLayer(QPainter& painter, const QRect& exposed, const QRect& area, int moving);
  QImage m_background;  // the photo and the layers below the selected one
  std::vector<quint64> m_backgroundKey;
  QImage m_frame;  // the photo and every layer
  std::vector<quint64> m_frameKey;
  std::vector<quint64> m_lastKey;  // the frame drawn last, kept once it repeats
};
