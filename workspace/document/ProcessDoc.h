#pragma once
// CProcessDoc: the document of a design window. It holds the customer photo
// being worked on, an untouched copy of it, the photo's undo snapshots, the
// display zoom, the tool mode and stroke settings, the colour-range work
// picture with its mask and the EXIF record of an opened JPEG file. Long image
// commands run on its worker (CImageCommandRunner); the views draw it.
//
// Threads (ASSUMPTION, relied on by the view and the commands):
// - everything here runs on the UI thread except the worker's operation;
// - while IsBusy() the photo belongs to the worker: every command that reads
//   or changes it is disabled, tool strokes and Move do nothing, and m_pImage
//   is never replaced;
// - the worker holds m_csImage for its whole operation; the view only
//   try-locks it (it never waits) and otherwise draws its last picture.
#include "common/ImageFolderBrowser.h"
#include "common/Resource.h"
#include "workspace/document/ActionManager.h"
#include "framework/Document.h"
#include "imagekit/CxImageJPG.h"
#include "workspace/tools/PointTools.h"
#include "base/WinTypes.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class CxImage;
class CDocumentView;
class CImageCommandRunner;
class CDlgColorSegment;

// The view hint that a picture changed (size, zoom or pixels).
inline constexpr long HINT_IMAGE_CHANGED = 1025;
// The view hint that the photo's selection went back to the whole picture
// (the move tool): the views drop their rectangle tracker.
inline constexpr long HINT_SELECTION_RESET = 1026;
// The view hint that the colour-range preview changed (nothing else did).
inline constexpr long HINT_SEGMENT_PREVIEW = 1027;

// Tool modes of a design document.
enum ProcessToolMode : int {
  TOOL_NONE = -1,
  TOOL_MOVE = 0,
  TOOL_SELECT = 1,
  TOOL_ZOOM = 2,
  TOOL_TEXT = 3,
  TOOL_SELECT_RECT = 4,
  TOOL_PENCIL = 256,
  TOOL_BRUSH = 258,
  TOOL_BRUSH_MEDIUM = 259,
  TOOL_BRUSH_SMALL = 260,
  TOOL_FILL = 261,
  TOOL_CUT = 262,
  TOOL_CUT_MEDIUM = 263,
  TOOL_CUT_SMALL = 264,
  TOOL_COLOR_PICKER = 267,
  TOOL_PICK_HAIR_COLOR = 516,
};

class CProcessDoc : public CDocument {
public:
  static constexpr int kUndoSlots = 20;
  // An operation of a worker command: changes photo in place with the five
  // parameters; false when the image kit refused it (its last error says why).
  using ImageOperation = std::function<bool(CxImage& photo, const std::array<int, 5>& params)>;

  CProcessDoc();
  ~CProcessDoc() override;

  // --- framework overrides
  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;
  bool DoSave(const QString& path) override { return DoSave(path, true); }
  // With changes: brings the window to the front and asks "Save changes to
  // <title>?" (Yes waits for a running command, then saves through Save As;
  // No discards; Cancel keeps the window). True when the window may close.
  bool SaveModified() override;
  // Returns once no command runs (its finishing included), true then; false
  // when timeoutMs (ms; -1: no limit) ran out first. User input waits.
  bool WaitUntilIdle(int timeoutMs = -1);
  // Save As (bReplace) or Save a Copy. A failed save leaves any existing file as it was.
  bool DoSave(const QString& path, bool bReplace);

  // --- pictures
  CxImage* GetImage() const { return m_pImage.get(); }
  // The untouched copy: the photo as opened. Until the photo's first change
  // it is the photo itself (nothing is copied at opening); every change of
  // the photo goes through KeepOriginal first, which copies it then.
  CxImage* GetOriginal() const { return m_bOriginalIsPhoto ? m_pImage.get() : m_pOriginal.get(); }
  CxImage* GetWorkImage() const { return m_pWorkImage.get(); }
  // The work picture while the colour-range dialog is open, else the photo.
  CxImage* GetDisplayImage() const;
  // Makes image (owned from now on) the photo; no snapshot. For documents that
  // new-picture commands, paste, capture and further frames fill. False (and
  // nothing changed) for a null or empty picture or while a command runs.
  bool SetImage(std::unique_ptr<CxImage> image);
  // The photo came from no file (the scanner, a camera, the clipboard, a
  // new-picture command): until it is saved, closing it asks as for a changed design.
  void MarkUnsaved();
  // A copy of the photo taken under its lock; false (out untouched) while the
  // worker runs or without a photo. For commands that read other documents.
  bool CopyImageIfIdle(CxImage& out);
  // The lock of the photo (see the header comment).
  std::mutex& ImageLock() { return m_csImage; }

  // --- undo
  // Snapshot of the photo before a change, and one photo action. Records the
  // action only when the snapshot was stored; false otherwise (no photo, busy,
  // or no memory for the copy), and then the history is exactly as it was.
  bool SubmitUndo();
  void UndoImage();  // called by CImageAction only
  void RedoImage();
  int GetUndoLevel() const { return m_nUndoLevel; }
  CActionManager& GetActionManager() { return *m_pActionManager; }
  // "Undo (%d)\tCtrl+Z" with the number of steps Undo can take back (photo
  // and layer steps alike): the Undo item's text.
  QString GetUndoMenuText() const;
  // Undo and Redo of one action (the commands 57643 and 57644).
  void OnEditUndo();
  void OnEditRedo();

  // --- zoom
  float GetZoom() const { return m_fZoom; }
  void SetZoom(float zoom) { m_fZoom = zoom; }
  bool IsStretch() const { return m_bStretch; }
  // One step of the zoom ladder up or down (exact float comparisons).
  static float NextZoomIn(float zoom);
  static float NextZoomOut(float zoom);
  // The handlers' own limits; the enable rules below are stricter for zoom out.
  static constexpr float kMaxZoom = 16.0f;
  static constexpr float kMinZoom = 0.0625f;
  static bool CanZoomIn(float zoom) { return zoom < kMaxZoom; }
  static bool CanZoomOut(float zoom) { return zoom > 0.125f; }
  // 0.9 x the width of the box fitted to the picture's aspect, per picture pixel;
  // 0 when it cannot be computed.
  static float FitZoom(long boxWidth, long boxHeight, long imageWidth, long imageHeight);
  // The zoom pane's text after zooming in or out.
  static QString ZoomInPaneText(float zoom);
  static QString ZoomOutPaneText(float zoom);

  // --- tools
  int GetToolMode() const { return m_nToolMode; }
  void SetToolMode(int mode) { m_nToolMode = mode; }
  // The tool map: one tool per paint mode (pencil, brushes, fill, erasers,
  // colour picker); made at construction. Adds (or replaces) the tool of a mode.
  void SetTool(int mode, std::unique_ptr<CImagePointEdit> tool);
  CImagePointEdit* GetCurrentTool() const;
  CImagePointEdit* GetTool(int mode) const;
  // Copies the setup bar's paint colour, brush size, strength and cut size.
  void ReadToolSettings();
  // The stroke: down starts it (settings read anew), move continues it while
  // it is on, ResetToolStroke ends it. Point in target's coordinates, rows from
  // the top. True when the tool ran. Refused (FALSE, nothing changed) while a
  // command runs. The undo snapshot of the target (the photo, or the hair
  // layer's edit picture) is taken once per stroke, just before the first step
  // that can change a pixel, so a stroke that never reaches the picture and a
  // colour pick leave no undo step. Other targets (picture layers) are
  // snapshotted by the view (CDocumentView::PushLayerPaintHistory).
  BOOL ToolMouseDown(POINT* point, CxImage* target);
  BOOL ToolMouseMove(POINT* point, CxImage* target);
  void ResetToolStroke();
  bool IsToolStroke() const { return m_bStroke; }
  // The rectangle (target pixels, rows from the top) the last tool step changed.
  QRect GetToolDirtyRect() const;
  void SetPaintColor(COLORREF colour) { m_stroke.clrPaint = colour; }
  const tagSTROKE_SETTINGS& GetStrokeSettings() const { return m_stroke; }

  // --- colour-range segmentation (ProcessDoc_ColorSegment.cpp)
  // The work picture := a 24-bit copy of the photo's colours (its buffer is
  // kept while the size stays the same); empty without a photo.
  void MakeWorkImage();
  // Whitens the work picture outside the range and marks the in-range pixels
  // in the mask (255, rows top-down). space: 1 HSL, 2 YUV, 3 YIQ, 4 XYZ, else RGB.
  // Nothing happens while a worker command runs.
  void SegmentByColor(const int low[3], const int high[3], int space);
  const std::vector<BYTE>& GetMask() const { return m_mask; }
  void SetShowWorkImage(bool on) { m_bShowWorkImage = on; }
  bool IsShowWorkImage() const { return m_bShowWorkImage; }
  // The colour-range commit: snapshot, then the photo becomes the work picture.
  bool CommitWorkImage();
  // The live colour-range preview: the same segmentation as SegmentByColor,
  // on a copy of the photo at the size the first view draws it (never larger
  // than the photo), for the views to draw in place of the photo. The work
  // picture and the mask are not touched. Nothing unless the colour-range
  // dialog is open (and no command runs). Only the part the view shows is
  // segmented at once; the rest when a view is about to draw it.
  void SegmentPreview(const int low[3], const int high[3], int space);
  // Segments the part of the preview (preview pixels) not segmented yet with
  // the ranges of the last SegmentPreview; the views call it before drawing
  // that part.
  void SegmentPreviewPart(const QRect& part);
  // The preview while the colour-range dialog shows one, else null.
  const QImage* GetSegmentPreview() const { return m_segmentPreview.isNull() ? nullptr : &m_segmentPreview; }
  // Opens the colour-range dialog for the picked pixel (x, y; rows from the
  // top; outside the photo: the dialog's default ranges) over the first view.
  // The dialog is application-modal but returns at once: while it is open the
  // views show the work picture; OK commits it as one undo step, Cancel drops
  // it, and either updates the views. Null (nothing opened) without a photo,
  // while a command runs or while the dialog is already open.
  CDlgColorSegment* ShowColorSegmentDialog(int x, int y);
  // The open colour-range dialog, or null.
  CDlgColorSegment* GetColorSegmentDialog() const;

  // --- the image-command worker
  // Starts a worker command (snapshot first, on this thread). False when the
  // document has no photo, a command runs, or the id has no operation.
  bool StartImageCommand(UINT id, const std::array<int, 5>& params = {});
  // From a command's start until its finishing (layers scaled, or the step
  // taken back on failure) has run, not only until the runner is done.
  bool IsBusy() const;
  // The command record of the last worker command: its id and parameters.
  UINT GetCommandId() const { return m_nCmdId; }
  const std::array<int, 5>& GetCommandParams() const { return m_nCmdParam; }
  CImageCommandRunner& GetRunner() { return *m_pRunner; }
  // Asks a running command to stop, waits for it, and frees the photo and its snapshots.
  void StopThreadsAndFreeImages();
  // The operation table of worker commands (shared by all documents).
  // An operation that returns nothing counts as done.
  template <class F>
  static void RegisterImageCommand(UINT id, F op) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, CxImage&, const std::array<int, 5>&>>)
      RegisterOperation(id, [op](CxImage& im, const std::array<int, 5>& p) mutable {
        op(im, p);
        return true;
      });
    else
      RegisterOperation(id, ImageOperation(std::move(op)));
  }
  static bool HasImageCommand(UINT id);

  // --- paging through the folder browser
  void SetBrowser(IImageFolderBrowser* browser) { m_pBrowserDoc = browser; }
  // Decode the next (previous) picture first; nothing changes when there is none or it fails.
  bool OpenNextFile();
  bool OpenPreviousFile();

  // --- files
  static QString GetFileExtension(const QString& path);
  static int TypeFromExtension(const QString& extension);
  // The EXIF record of the opened file (empty unless it was a JPEG with one).
  const CxExifInfo& GetExif() const { return m_exif; }
  void UpdateStatusBar();
  // Puts the photo on the clipboard.
  void OnEditCopy();

  // --- the histogram bar's cache (ProcessDoc_Settings.cpp)
  // Counts per level of red, green, blue and grey (64-bit: a photo may hold
  // more pixels of one level than 32 bits count).
  using Histogram = std::array<std::array<int64_t, 256>, 4>;
  const Histogram& GetHistogram() const { return m_lHistogram; }
  // The largest count of the four arrays; 0 while the cache is stale.
  int64_t GetHistogramMax() const { return m_nHistogramMax; }
  // Marks the cache stale (the photo changed).
  void InvalidateHistogram() { m_nHistogramMax = 0; }
  // Fills the cache from the photo when it is stale, only while no command
  // runs and the photo's lock is free (never waits for it). Returns the
  // largest count, 0 when nothing could be (or needed to be) counted.
  int64_t UpdateHistogram();

  // --- palette and text settings (ProcessDoc_Settings.cpp)
  // Applies palette (count entries) to a palette picture: mode 1 replaces the
  // palette, keeping the indexes; 2 maps every pixel to the nearest colour of
  // the new palette; 3 does so with error diffusion. The picture keeps its
  // depth. False (photo unchanged) for another mode or a failure.
  static bool ApplyPalette(CxImage& photo, const RGBQUAD* palette, int count, int mode);

  // The first view as a design view, or null.
  CDocumentView* GetDocView() const;

  // --- handing the design over (ProcessDoc_HandOver.cpp; see HandOverHost.h)
  // Asks, then stores the photo as a new hairstyle under the hair-library
  // filter's values; "Sucessfully added" only once it was stored.
  void OnAddToHairLibrary();
  // The bare photo to the selected customer's pictures.
  void OnAddCustomerPicture();
  // The photo with every layer drawn in to the selected customer's history.
  void OnAddCustomerHistory();
  // Asks, then deletes the customer selected in the customer page.
  void OnDeleteCustomer();

protected:
  // A copy of photo for its undo snapshot; null when there is no memory for it.
  virtual std::unique_ptr<CxImage> CopyForSnapshot(const CxImage& photo);

private:
  static void RegisterOperation(UINT id, ImageOperation op);
  // After a worker command: a refused one is taken back (its undo step
  // dropped, the kit's message shown); a resample takes the layers along.
  void AfterImageCommand();
  void RegisterCommands();
  void RegisterWorkerCommands();
  void RegisterHandOverCommands();
  // The commands that make new pictures in new design windows (NewDocCommands.cpp).
  void RegisterNewDocCommands();
  void RegisterSettingsCommands();
  void OnImagePalette();
  void OnToolText();
  void OnImageCommand(UINT id);
  void OnZoomIn();
  void OnZoomOut();
  void OnNormalSize();
  void OnToolMove();
  void AfterHistoryStep();
  bool OpenBrowserFile(bool next);
  // Reads a picture file as the type its extension names; null, with the
  // reader's message shown, when it has no extension or cannot be read.
  std::unique_ptr<CxImage> ReadPictureFile(const QString& path, int& type) const;
  // Makes image the document's picture, with an untouched copy of it, and
  // forgets the previous picture's mask.
  void TakePicture(std::unique_ptr<CxImage> image);
  // Called before anything changes or replaces the photo: the untouched copy
  // stops being the photo itself and gets its own pixels (UI thread, not
  // while a command runs).
  void KeepOriginal();
  // The EXIF record of the file at path, read anew (empty unless the photo is a JPEG).
  void ReadExif(const QString& path);
  void ClearUndoHistory();
  bool IsIdleWithImage() const;
  void MakeTools();
  // One tool step: the stroke's snapshot when due and the point is inside, then Apply.
  void ApplyTool(CImagePointEdit& tool, const POINT& point, CxImage* target);
  // The hair-layer variant of a layer command; false when the view has no hair layer.
  bool ApplyToHairLayer(UINT id, const std::array<int, 5>& params);
  // The image-processing commands that run at once or ask for parameters
  // (ProcessDoc_Process.cpp).
  void RegisterProcessCommands();
  // Asks for the parameters of a worker command that has a dialog; false when
  // the user cancelled or refused. Commands without a dialog keep params.
  bool AskImageCommandParams(UINT id, std::array<int, 5>& params);
  // A synchronous command on the photo: snapshot (unless !snapshot), op under
  // the lock, then the views updated with hint. Nothing without a photo or
  // while a command runs.
  bool RunSyncCommand(bool snapshot, long hint, const std::function<bool(CxImage&)>& op);

  std::unique_ptr<CxImage> m_pImage;
  std::unique_ptr<CxImage> m_pOriginal;
  bool m_bOriginalIsPhoto = false;  // the untouched copy is m_pImage (no change since opening)
  std::unique_ptr<CxImage> m_pWorkImage;
  UINT m_nCmdId = 0;
  std::array<int, 5> m_nCmdParam{};
  std::atomic<bool> m_bCmdOk{true};  // the last worker operation's result (written by the worker)
  CAction* m_pCmdAction = nullptr;   // the undo step of the running worker command
  QSize m_cmdPhotoSize;              // the photo's size when it started
  // Set from a command's start until its finishing has run (or it was stopped):
  // the runner's done reaches the finishing through a queued call, and nothing
  // may start or add a step in between.
  bool m_bCmdFinishing = false;
  unsigned m_nCmdSerial = 0;  // which command a queued finishing belongs to
  // The selection polygon in picture pixels (y downwards), filled by the view's
  // selection tool; a Shift box holds its five closed corners.
  std::vector<POINT> m_ptSelection;
  int m_nToolMode = TOOL_MOVE;
  bool m_bBoxSelection = false;
  CxExifInfo m_exif;
  IImageFolderBrowser* m_pBrowserDoc = nullptr;  // not owned
  bool m_bStretch = false;
  std::array<std::unique_ptr<CxImage>, kUndoSlots> m_pUndo;
  int m_nUndoLevel = 0;
  float m_fZoom = 1.0f;
  bool m_bPickTransparency = false;
  std::mutex m_csImage;
  bool m_bShowWorkImage = false;
  std::vector<BYTE> m_mask;  // width x height of the photo it was made for, rows top-down
  QPointer<QObject> m_pColorDialog;  // the open colour-range dialog (a child of the first view)
  QImage m_segmentSource;   // the photo at the preview's size (RGB32), made when the first preview is
  QImage m_segmentPreview;  // the last preview; null when none is shown
  QRegion m_segmentDone;    // the part of the preview segmented with the last ranges
  std::array<int, 3> m_segmentLow{}, m_segmentHigh{};
  int m_nSegmentSpace = 0;
  bool m_bStroke = false;
  bool m_bStrokeSnapshotDue = false;  // the stroke has not taken its undo snapshot yet
  std::map<int, std::unique_ptr<CImagePointEdit>> m_tools;
  std::unique_ptr<CActionManager> m_pActionManager;
  tagSTROKE_SETTINGS m_stroke;
  Histogram m_lHistogram{};
  int64_t m_nHistogramMax = 0;
  // Declared last: destroyed first, so the worker ends before the pictures go.
  std::unique_ptr<CImageCommandRunner> m_pRunner;

public:
  // The selection polygon, in picture coordinates with rows from the top.
  std::vector<POINT>& Selection() { return m_ptSelection; }
  bool IsBoxSelection() const { return m_bBoxSelection; }
  void SetBoxSelection(bool on) { m_bBoxSelection = on; }
  bool GetPickTransparency() const { return m_bPickTransparency; }
  void SetPickTransparency(bool on) { m_bPickTransparency = on; }
};
