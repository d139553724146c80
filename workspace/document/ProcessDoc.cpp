// CProcessDoc: construction, commands, open, save, clipboard, zoom, tools,
// colour-range segmentation and paging. Undo is in ProcessDoc_Undo.cpp, the
// worker commands in ProcessDoc_Worker.cpp.
#include "workspace/document/ProcessDoc.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "imagekit/MemoryBudget.h"
#include "imagekit/RowSource.h"
#include "imagekit/VectorState.h"
#include "workspace/DesignHost.h"
#include "framework/DocTemplate.h"
#include "framework/FrameworkIds.h"
#include "common/FreeFunctions.h"
#include "workspace/document/ImageCommandRunner.h"
#include "workspace/document/DocumentView.h"
#include "framework/Prompt.h"
#include "framework/Trace.h"
#include "framework/Wait.h"
#include "framework/WaitCursor.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {
// The box the zoom fit of a newly opened photo uses (client units).
constexpr long kFitBoxWidth = 576;
constexpr long kFitBoxHeight = 590;

constexpr const char* kTrueColorGif =
    "The image will be saved as a true color GIF!\n"
    "This is ok for CxImage, but not for many other programs.\n"
    "For better compatibility, please use DecreaseBpp to 8 bits or less.";
constexpr const char* kClipboardError = "Unable to set Clipboard data";
constexpr const char* kReadAllFrames = "File with %1 images. Read all?";
constexpr const char* kTooManyFrames =
    "The %1 images of this file, %2 x %3 pixels each, need %4 MB to read them all; this computer can spare %5 MB "
    "for them. Only the first image was read.";

// The file name of a path: the text after its last '/', the whole path when it has none.
QString FileNameOf(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}
}  // namespace

// ------------------------------------------------------------------ construction

CProcessDoc::CProcessDoc()
    : m_pWorkImage(std::make_unique<CxImage>()),
      m_pActionManager(std::make_unique<CActionManager>(kUndoSlots)),
      m_pRunner(std::make_unique<CImageCommandRunner>(m_csImage)) {
  m_pActionManager->SetStackCapacity(kUndoSlots);
  MakeTools();
  RegisterCommands();
  RegisterHandOverCommands();
  RegisterNewDocCommands();
  RegisterSettingsCommands();
}

CProcessDoc::~CProcessDoc() {
  // A colour-range dialog without a view to own it must not outlive the document.
  delete m_pColorDialog.data();
  StopThreadsAndFreeImages();
}

// Busy first: while a command runs the worker may be replacing the photo's
// buffers, so the UI thread must not even ask whether it is valid.
bool CProcessDoc::IsIdleWithImage() const { return !IsBusy() && m_pImage && m_pImage->IsValid(); }

void CProcessDoc::RegisterCommands() {
  const auto idle = [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage()); };
  OnCommand(ID_FILE_SAVE_AS, [this] { DoSave(QString(), true); }, idle);
  OnCommand(ID_FILE_SAVE, [] {}, [](CCmdUI* ui) { ui->Enable(false); });
  // The one-picture print template opens in the page-layout designer.
  OnCommand(ID_OPEN_TEMPLATE_DESIGNER, [] {
    if (CMultiDocTemplate* designer = pel::designHost().GetReportTemplate())
      designer->OpenDocumentFile(pel::designHost().GetConfigDir() + QStringLiteral("/Quarlen.rpt"), true);
  });
  OnCommand(ID_EDIT_COPY, [this] { OnEditCopy(); }, idle);
  // Undo and Redo cover every step, the photo's and the layers' alike.
  OnCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); },
            [this](CCmdUI* ui) {
              ui->Enable(!IsBusy() && m_pActionManager->CanUndo(1));
              ui->SetText(GetUndoMenuText());
            });
  OnCommand(ID_EDIT_REDO, [this] { OnEditRedo(); },
            [this](CCmdUI* ui) { ui->Enable(!IsBusy() && m_pActionManager->CanRedo(1)); });
  OnCommand(ID_VIEW_ZOOMIN, [this] { OnZoomIn(); },
            [this](CCmdUI* ui) { ui->Enable(!m_bStretch && CanZoomIn(m_fZoom)); });
  OnCommand(ID_VIEW_ZOOMOUT, [this] { OnZoomOut(); },
            [this](CCmdUI* ui) { ui->Enable(!m_bStretch && CanZoomOut(m_fZoom)); });
  // It measures the photo, which belongs to a running command.
  OnCommand(ID_VIEW_NORMALSIZE, [this] { OnNormalSize(); },
            [this](CCmdUI* ui) { ui->Enable(!IsBusy() && !m_bStretch && m_fZoom != 1.0f); });
  OnCommand(ID_VIEW_STRETCH, [this] {
    m_bStretch = !m_bStretch;
    UpdateAllViews(nullptr, 0);
  }, [this](CCmdUI* ui) { ui->SetCheck(m_bStretch ? 1 : 0); });
  // Move resets the photo's selection, so it waits while a command runs.
  OnCommand(ID_TOOL_MOVE, [this] { OnToolMove(); }, [this](CCmdUI* ui) {
    ui->Enable(!IsBusy());
    ui->SetCheck(m_nToolMode == TOOL_MOVE ? 1 : 0);
  });
  const std::pair<UINT, int> modes[] = {
      {ID_TOOL_SELECT, TOOL_SELECT}, {ID_TOOL_ZOOM, TOOL_ZOOM}, {ID_TOOL_SELECT_RECT, TOOL_SELECT_RECT}};
  for (auto [id, mode] : modes)
    OnCommand(id, [this, mode = mode] { m_nToolMode = mode; },
              [this, mode = mode](CCmdUI* ui) { ui->SetCheck(m_nToolMode == mode ? 1 : 0); });
  RegisterWorkerCommands();
}

bool CProcessDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  StopThreadsAndFreeImages();
  m_pOriginal.reset();
  m_bOriginalIsPhoto = false;
  return true;
}

CxImage* CProcessDoc::GetDisplayImage() const {
  return m_bShowWorkImage ? m_pWorkImage.get() : m_pImage.get();
}

bool CProcessDoc::SetImage(std::unique_ptr<CxImage> image) {
  if (IsBusy() || !image || !image->IsValid()) return false;
  {
    std::lock_guard<std::mutex> hold(m_csImage);
    if (m_bOriginalIsPhoto) {
      // The photo being replaced is the untouched copy: it stays that.
      m_pOriginal = std::move(m_pImage);
      m_bOriginalIsPhoto = false;
    }
    m_pImage = std::move(image);
  }
  UpdateStatusBar();
  return true;
}

void CProcessDoc::MarkUnsaved() {
  m_pActionManager->ForgetCleanPoint();
  SetModifiedFlag(true);
}

bool CProcessDoc::CopyImageIfIdle(CxImage& out) {
  if (IsBusy()) return false;
  std::unique_lock<std::mutex> hold(m_csImage, std::try_to_lock);
  if (!hold.owns_lock() || !m_pImage || !m_pImage->IsValid()) return false;
  out = *m_pImage;
  return true;
}

CDocumentView* CProcessDoc::GetDocView() const { return dynamic_cast<CDocumentView*>(GetFirstView()); }

// ------------------------------------------------------------------ files

QString CProcessDoc::GetFileExtension(const QString& path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : path.mid(dot + 1);
}

int CProcessDoc::TypeFromExtension(const QString& ext) {
  static const std::map<QString, int> table = {
      {QStringLiteral("bmp"), CXIMAGE_TYPE_BMP},  {QStringLiteral("jpg"), CXIMAGE_TYPE_JPG},
      {QStringLiteral("jpeg"), CXIMAGE_TYPE_JPG}, {QStringLiteral("gif"), CXIMAGE_TYPE_GIF},
      {QStringLiteral("png"), CXIMAGE_TYPE_PNG},  {QStringLiteral("ico"), CXIMAGE_TYPE_ICO},
      {QStringLiteral("tiff"), CXIMAGE_TYPE_TIF}, {QStringLiteral("tif"), CXIMAGE_TYPE_TIF},
      {QStringLiteral("tga"), CXIMAGE_TYPE_TGA},  {QStringLiteral("pcx"), CXIMAGE_TYPE_PCX},
      {QStringLiteral("wbmp"), CXIMAGE_TYPE_WBMP}, {QStringLiteral("wmf"), CXIMAGE_TYPE_WMF},
      {QStringLiteral("emf"), CXIMAGE_TYPE_WMF},  {QStringLiteral("jp2"), CXIMAGE_TYPE_JP2},
      {QStringLiteral("j2k"), CXIMAGE_TYPE_JP2},  {QStringLiteral("jpc"), CXIMAGE_TYPE_JPC},
      {QStringLiteral("j2c"), CXIMAGE_TYPE_JPC},  {QStringLiteral("pgx"), CXIMAGE_TYPE_PGX},
      {QStringLiteral("ras"), CXIMAGE_TYPE_RAS},  {QStringLiteral("pnm"), CXIMAGE_TYPE_PNM},
      {QStringLiteral("pgm"), CXIMAGE_TYPE_PNM},  {QStringLiteral("ppm"), CXIMAGE_TYPE_PNM}};
  const auto it = table.find(ext);  // exact: callers lower-case first
  return it == table.end() ? CXIMAGE_TYPE_UNKNOWN : it->second;
}

std::unique_ptr<CxImage> CProcessDoc::ReadPictureFile(const QString& path, int& type) const {
  const QString ext = GetFileExtension(path).toLower();
  if (ext.isEmpty()) return nullptr;
  type = TypeFromExtension(ext);
  auto image = std::make_unique<CxImage>(path.toStdString(), type);
  if (!image->IsValid()) {
    pel::MessageBox(image->GetLastError());
    return nullptr;
  }
  return image;
}

void CProcessDoc::TakePicture(std::unique_ptr<CxImage> image) {
  {
    std::lock_guard<std::mutex> hold(m_csImage);
    // The untouched copy is the photo itself until the photo first changes
    // (KeepOriginal): opening copies nothing.
    m_pOriginal.reset();
    m_bOriginalIsPhoto = true;
    m_pImage = std::move(image);
  }
  m_mask.clear();
}

void CProcessDoc::KeepOriginal() {
  if (!m_bOriginalIsPhoto) return;
  m_bOriginalIsPhoto = false;
  if (!m_pImage) return;
  auto copy = std::make_unique<CxImage>(*m_pImage);
  // Without memory for the copy there is no untouched copy (the commands
  // that need one then say so), never a changed one.
  if (!copy->IsValid()) return;
  copy->SelectionDelete();  // as opened: the selection is the photo's own
  m_pOriginal = std::move(copy);
}

bool CProcessDoc::OnOpenDocument(const QString& path) {
  int type = CXIMAGE_TYPE_UNKNOWN;
  auto image = ReadPictureFile(path, type);
  if (!image) return false;
  StopThreadsAndFreeImages();
  ClearUndoHistory();
  TakePicture(std::move(image));
  if (GetFirstView()) {
    const float fit = FitZoom(kFitBoxWidth, kFitBoxHeight, m_pImage->GetWidth(), m_pImage->GetHeight());
    if (fit > 0.0f) m_fZoom = fit;
  }
  UpdateStatusBar();
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);

  // Further frames open in windows of their own, titled "<file> (<n>)".
  const long frames = m_pImage->GetNumFrames();
  const std::uint64_t framesBytes = pel::PicturesBytes(std::uint64_t(std::max(frames, 0L)), m_pImage->GetWidth(),
                                                       m_pImage->GetHeight());
  const bool readAll =
      frames > 1 &&
      pel::MessageBox(QString::fromLatin1(kReadAllFrames).arg(frames).toStdString(), pel::MB_OKCANCEL) == pel::IDOK;
  if (readAll && framesBytes > pel::PictureMemoryBudget()) {
    // Checked before any frame is read: every frame takes a whole canvas.
    pel::MessageBox(QString::fromLatin1(kTooManyFrames)
                        .arg(frames)
                        .arg(m_pImage->GetWidth())
                        .arg(m_pImage->GetHeight())
                        .arg(framesBytes >> 20)
                        .arg(pel::PictureMemoryBudget() >> 20)
                        .toStdString(),
                    pel::MB_OK | pel::MB_ICONWARNING);
  } else if (readAll) {
    CMultiDocTemplate* tmpl = GetDocTemplate();
    for (long i = 1; tmpl && i < frames; ++i) {
      auto* doc = dynamic_cast<CProcessDoc*>(tmpl->OpenDocumentFile(QString(), true));
      if (!doc) continue;
      auto frame = std::make_unique<CxImage>();
      frame->SetFrame(i);
      if (!frame->Load(path.toStdString(), type)) {
        doc->OnCloseDocument();  // a frame that cannot be read gets no window
        continue;
      }
      doc->SetImage(std::move(frame));
      doc->SetTitle(QStringLiteral("%1 (%2)").arg(FileNameOf(path)).arg(i + 1));
      doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    }
  }

  // The EXIF record belongs to this file only.
  ReadExif(path);
  return true;
}

void CProcessDoc::ReadExif(const QString& path) {
  m_exif = CxExifInfo{};
  if (!m_pImage || m_pImage->GetType() != CXIMAGE_TYPE_JPG) return;
  CxImageJPG reader;
  if (reader.DecodeExif(path.toStdString())) m_exif = reader.GetExifInfo();
}

bool CProcessDoc::DoSave(const QString& path, bool bReplace) {
  if (!IsIdleWithImage()) return false;
  CDesignHost& host = pel::designHost();
  QString name = path;
  int type = m_pImage->GetType();
  // The prompt runs when no name is given, or when the given name's ending
  // names no type that can be written (the file's type follows its ending).
  const int givenType = TypeFromExtension(GetFileExtension(name).toLower());
  if (name.isEmpty() || !host.CanWriteType(givenType)) {
    name = GetPathName();
    if (name.isEmpty() && bReplace) {
      name = GetTitle();
      static const QString kReserved = QStringLiteral("#%;/\\");
      if (std::any_of(name.begin(), name.end(), [](QChar c) { return kReserved.contains(c); }))
        name = QStringLiteral("UntitledImage");
      if (type != CXIMAGE_TYPE_UNKNOWN) name += FirstExtensionOfWildcard(host.GetExtFromType(type));
    }
    if (!host.PromptForImageFileName(name, bReplace, type)) return false;
  }
  const bool wasModified = IsModified();
  bool ok;
  {
    WaitCursor wait;
    ok = OnSaveDocument(name);
  }
  // Nothing to clean up on failure: the picture is written to a temporary file
  // that only replaces the target once it is complete.
  if (!ok) return false;
  pel::trace("file", name.toStdString());
  if (bReplace) {
    SetPathName(name);
    m_pActionManager->TargetCleaned();
    SetModifiedFlag(false);
  } else {
    SetModifiedFlag(wasModified);
  }
  return true;
}

bool CProcessDoc::SaveModified() {
  if (!IsModified()) return true;
  // The window asked about comes to the front: the question names it by its
  // title only, which another window may share.
  BringToFront();
  const std::string text = "Save changes to " + GetTitle().toStdString() + "?";
  switch (pel::MessageBox(text, pel::MB_YESNOCANCEL | pel::MB_ICONQUESTION)) {
    case pel::IDNO:
      return true;
    case pel::IDYES:
      // A running command's change is part of what is kept: it is waited for.
      WaitUntilIdle();
      // Save is never offered for a design (the photo file stays as opened), so
      // the composition goes through Save As.
      return DoSave(QString(), true);
    default:
      return false;
  }
}

bool CProcessDoc::WaitUntilIdle(int timeoutMs) {
  if (!IsBusy()) return true;
  WaitCursor wait;
  // The command ends on its own; its finishing is a queued call, which may
  // already be queued behind the event whose handler asks.
  return pel::WaitUntil([this] { return !IsBusy(); }, timeoutMs);
}

bool CProcessDoc::OnSaveDocument(const QString& path) {
  const QString ext = GetFileExtension(path).toLower();
  if (ext.isEmpty()) return false;
  const int type = TypeFromExtension(ext);
  if (type == CXIMAGE_TYPE_UNKNOWN || !IsIdleWithImage()) return false;
  if (type == CXIMAGE_TYPE_GIF && m_pImage->GetBpp() > 8)
    pel::MessageBox(kTrueColorGif, pel::MB_OK | pel::MB_ICONINFORMATION);

  // The rendered picture is written row by row as it is composed, with the
  // photo's save options (quality, resolution, codec options: the rows'
  // attributes are the photo or a copy of it), through a temporary file that
  // is then renamed.
  std::string error;
  const auto save = [&](const CxRowSource& rows) {
    const bool saved = rows.Save(path.toStdString(), type);
    if (!saved) error = rows.GetAttributes().GetLastError();
    return saved;
  };
  CDocumentView* view = GetDocView();
  bool ok = view ? view->WithCompositionRows(save) : save(CxImageRows(*m_pImage));
  UpdateStatusBar();
  if (!ok) {
    if (error.empty()) error = m_pImage->GetLastError();
    pel::MessageBox(error.empty() ? std::string("Cannot write the file") : error);
    return false;
  }
  return true;
}

void CProcessDoc::OnEditCopy() {
  if (!IsIdleWithImage()) return;
  const QImage image = ToQImage(*m_pImage);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (image.isNull() || !clipboard) {
    pel::MessageBox(kClipboardError);
    return;
  }
  clipboard->setImage(image);
}

void CProcessDoc::UpdateStatusBar() {
  if (!m_pImage) return;
  CDesignHost& host = pel::designHost();
  host.SetStatusPaneText(4, QString());
  host.SetStatusPaneText(3, QString());
  host.SetStatusPaneText(2, QString());
}

// ------------------------------------------------------------------ zoom

float CProcessDoc::NextZoomIn(float zoom) {
  if (zoom == 0.5f) return 0.75f;
  if (zoom == 0.75f) return 1.0f;
  if (zoom == 1.0f) return 1.5f;
  if (zoom == 1.5f) return 2.0f;
  return zoom * 1.2f;
}

float CProcessDoc::NextZoomOut(float zoom) {
  if (zoom == 2.0f) return 1.5f;
  if (zoom == 1.5f) return 1.0f;
  if (zoom == 1.0f) return 0.75f;
  if (zoom == 0.75f) return 0.5f;
  return zoom * 0.8333333f;
}

float CProcessDoc::FitZoom(long boxWidth, long boxHeight, long imageWidth, long imageHeight) {
  RECT box{0, 0, static_cast<LONG>(boxWidth), static_cast<LONG>(boxHeight)};
  FitRectToAspect(&box, static_cast<int>(imageWidth), static_cast<int>(imageHeight));
  const long d = box.right - 1 - box.left;
  if (imageWidth == 0 || d <= 0) return 0.0f;
  return 0.9f * static_cast<float>(d) / static_cast<float>(imageWidth);
}

QString CProcessDoc::ZoomInPaneText(float zoom) { return QString::asprintf("%4.0f %%", zoom * 100.0f); }
QString CProcessDoc::ZoomOutPaneText(float zoom) { return QString::asprintf("%4.1f %%", zoom * 100.0f); }

void CProcessDoc::OnZoomIn() {
  // The limits hold here too: the zoom tool posts the command without asking first.
  if (!(m_fZoom < kMaxZoom)) return;
  m_fZoom = NextZoomIn(m_fZoom);
  pel::designHost().SetStatusPaneText(2, ZoomInPaneText(m_fZoom));
  m_ptSelection.clear();
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
}

void CProcessDoc::OnZoomOut() {
  if (!(m_fZoom > kMinZoom)) return;
  m_fZoom = NextZoomOut(m_fZoom);
  pel::designHost().SetStatusPaneText(2, ZoomOutPaneText(m_fZoom));
  m_ptSelection.clear();
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
}

void CProcessDoc::OnNormalSize() {
  // "Original size" fits the photo to the window, as the program always did.
  if (IsBusy()) return;
  float zoom = 1.0f;
  CDocumentView* view = GetDocView();
  if (IsIdleWithImage() && view) {
    const QSize client = view->GetClientSize();
    const float fit = FitZoom(client.width(), client.height(), m_pImage->GetWidth(), m_pImage->GetHeight());
    if (fit > 0.0f) zoom = fit;
  }
  m_fZoom = zoom;
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
}

// ------------------------------------------------------------------ tools

void CProcessDoc::OnToolMove() {
  if (IsBusy()) return;
  if (m_pImage && m_pImage->IsValid()) {
    m_pImage->SelectionClear();
    RECT all{0, 0, static_cast<LONG>(m_pImage->GetWidth()), static_cast<LONG>(m_pImage->GetHeight())};
    m_pImage->SelectionAddRect(all);
  }
  m_nToolMode = TOOL_MOVE;
  UpdateAllViews(nullptr, HINT_SELECTION_RESET);
}

void CProcessDoc::MakeTools() {
  // The sizes given here only choose a tool's cursor until its first stroke:
  // every step takes the sizes from the setup bar.
  m_tools[TOOL_PENCIL] = std::make_unique<CImagePointEditPencil>();
  m_tools[TOOL_BRUSH] = std::make_unique<CImagePointEditRectangle>(30);
  m_tools[TOOL_BRUSH_MEDIUM] = std::make_unique<CImagePointEditRectangle>(5);
  m_tools[TOOL_BRUSH_SMALL] = std::make_unique<CImagePointEditRectangle>(2);
  m_tools[TOOL_FILL] = std::make_unique<CImagePointEditFill>();
  m_tools[TOOL_CUT] = std::make_unique<CImagePointEditEraze>(5);
  m_tools[TOOL_CUT_MEDIUM] = std::make_unique<CImagePointEditEraze>(5);
  m_tools[TOOL_CUT_SMALL] = std::make_unique<CImagePointEditEraze>(2);
  m_tools[TOOL_COLOR_PICKER] = std::make_unique<CImagePointEditGetColor>();
}

void CProcessDoc::SetTool(int mode, std::unique_ptr<CImagePointEdit> tool) { m_tools[mode] = std::move(tool); }

CImagePointEdit* CProcessDoc::GetTool(int mode) const {
  const auto it = m_tools.find(mode);
  return it == m_tools.end() ? nullptr : it->second.get();
}

CImagePointEdit* CProcessDoc::GetCurrentTool() const { return GetTool(m_nToolMode); }

QRect CProcessDoc::GetToolDirtyRect() const {
  const CImagePointEdit* tool = GetCurrentTool();
  return tool ? tool->GetDirtyRect() : QRect();
}

void CProcessDoc::ReadToolSettings() {
  const TOOL_SETTINGS s = pel::designHost().GetToolSettings();
  m_stroke.clrPaint = s.clrPaint;
  m_stroke.nBrushSize = s.nBrushSize;
  m_stroke.nStrength = s.nStrength;
  m_stroke.nCutSize = s.nCutSize;
}

void CProcessDoc::ApplyTool(CImagePointEdit& tool, const POINT& point, CxImage* target) {
  const bool picker = dynamic_cast<CImagePointEditGetColor*>(&tool) != nullptr;
  if (m_bStrokeSnapshotDue && !picker && tool.IsPointInImage(target, int(point.x), int(point.y))) {
    m_bStrokeSnapshotDue = false;
    CDocumentView* view = GetDocView();
    if (target == m_pImage.get())
      SubmitUndo();
    else if (view && target == view->GetHairEditImage())
      view->PushHairEditHistory();
    else if (view)
      view->PushLayerPaintHistory(target);
  }
  int flag = 0;
  {
    std::lock_guard<std::mutex> hold(m_csImage);
    cxsimd::ClearUpperVectorState();  // the last repaint may have left them dirty
    tool.Apply(*target, point.x, point.y, m_stroke, &flag);
  }
  // The picked colour goes to the setup bar too, so that it is what the next
  // stroke paints with (every stroke reads the bar's colour).
  if (picker && tool.IsPointInImage(target, int(point.x), int(point.y)))
    pel::designHost().SetToolPaintColor(m_stroke.clrPaint);
}

BOOL CProcessDoc::ToolMouseDown(POINT* point, CxImage* target) {
  // A stroke while a command runs would race the worker on the photo.
  if (!point || !target || IsBusy()) return FALSE;
  ReadToolSettings();
  CImagePointEdit* tool = GetCurrentTool();
  if (!tool) return FALSE;
  m_bStroke = true;
  m_bStrokeSnapshotDue = true;
  tool->SetLastPoint(point->x, point->y);
  ApplyTool(*tool, *point, target);
  return TRUE;
}

BOOL CProcessDoc::ToolMouseMove(POINT* point, CxImage* target) {
  if (!point || !target || !m_bStroke || IsBusy()) return FALSE;
  ReadToolSettings();
  CImagePointEdit* tool = GetCurrentTool();
  if (!tool) return FALSE;
  ApplyTool(*tool, *point, target);
  return TRUE;
}

void CProcessDoc::ResetToolStroke() {
  m_bStroke = false;
  m_bStrokeSnapshotDue = false;
  if (CView* view = GetFirstView()) view->update();
}

// ------------------------------------------------------------------ paging

bool CProcessDoc::OpenNextFile() { return OpenBrowserFile(true); }
bool CProcessDoc::OpenPreviousFile() { return OpenBrowserFile(false); }

bool CProcessDoc::OpenBrowserFile(bool next) {
  // The window pages from its own file, in that file's folder.
  const QString own = GetPathName();
  if (!m_pBrowserDoc || own.isEmpty()) return false;
  // The path and the new picture first: when either fails, nothing changes
  // (a running command goes on). Only then is a running command stopped.
  const QString path = next ? m_pBrowserDoc->GetNextImagePath(own) : m_pBrowserDoc->GetPrevImagePath(own);
  if (path.isEmpty() || QFileInfo(path) == QFileInfo(own)) return false;  // at the end of the folder
  int type = CXIMAGE_TYPE_UNKNOWN;
  auto image = ReadPictureFile(path, type);
  if (!image) return false;
  // The picture shown and its history go: unsaved work is asked about first
  // (Cancel, or a save that did not happen, keeps everything as it is).
  if (!SaveModified()) return false;
  StopThreadsAndFreeImages();
  ClearUndoHistory();
  m_pActionManager->ClearTarget();
  TakePicture(std::move(image));
  // The new picture is as its file holds it: the modified mark went with the
  // old one. The layers stay, though: with any on it the composition is not
  // the file, and no undo or redo can make it so.
  m_pActionManager->TargetCleaned();
  if (CDocumentView* view = GetDocView(); view && view->HasLayers()) m_pActionManager->ForgetCleanPoint();
  SetModifiedFlag(m_pActionManager->IsModified());
  ReadExif(path);
  // The path goes with the title, so Save As proposes the picture now shown.
  SetPathName(path, false);
  UpdateStatusBar();
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  UpdateAllViews(nullptr, 0);
  return true;
}
