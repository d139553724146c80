// CProcessDoc: worker commands (long image operations on the photo).
#include "imagekit/CxImage.h"
#include "workspace/document/ImageCommandRunner.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"
#include "workspace/DesignHost.h"
#include "workspace/operations/ImageCommands.h"
#include "framework/Prompt.h"

#include <map>
#include <string>
#include <utility>

namespace {
std::map<UINT, CProcessDoc::ImageOperation>& commandTable() {
  static std::map<UINT, CProcessDoc::ImageOperation> table;
  return table;
}

// Commands that act on the hair layer at once when the view has one.
bool IsLayerCommand(UINT id) {
  return id == ID_IMAGE_MIRROR || id == ID_IMAGE_FLIP || id == ID_IMAGE_ROTATE || id == ID_IMAGE_ROTATEL ||
         id == ID_IMAGE_ROTATER;
}

void RegisterBuiltInCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const UINT id : imagecmd::WorkerCommandIds())
    CProcessDoc::RegisterImageCommand(
        id, [id](CxImage& im, const std::array<int, 5>& p) { return imagecmd::RunOperation(id, im, p); });
}

constexpr const char* kCommandFailed = "The command could not be carried out on this picture.";
}  // namespace

void CProcessDoc::RegisterOperation(UINT id, ImageOperation op) { commandTable()[id] = std::move(op); }

bool CProcessDoc::HasImageCommand(UINT id) { return commandTable().count(id) != 0; }

bool CProcessDoc::IsBusy() const { return m_bCmdFinishing || (m_pRunner && m_pRunner->IsBusy()); }

void CProcessDoc::RegisterWorkerCommands() {
  RegisterBuiltInCommands();
  // The finishing runs queued, as the views' handlers do: never inside the
  // runner's own timer slot. It is posted at the done itself, before any
  // view's handler, so it runs first; it carries its command's number, so a
  // finishing posted before a stop never finishes a command started after it.
  QObject::connect(m_pRunner.get(), &CImageCommandRunner::processDone, m_pRunner.get(), [this] {
    QMetaObject::invokeMethod(
        m_pRunner.get(), [this, serial = m_nCmdSerial] {
          if (serial == m_nCmdSerial) AfterImageCommand();
        },
        Qt::QueuedConnection);
  });
  for (const auto& entry : commandTable()) {
    const UINT id = entry.first;
    OnCommand(id, [this, id] { OnImageCommand(id); }, [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage()); });
  }
  RegisterProcessCommands();
}

void CProcessDoc::OnImageCommand(UINT id) {
  if (!IsIdleWithImage()) return;
  std::array<int, 5> params{};
  if (!AskImageCommandParams(id, params)) return;
  if (IsLayerCommand(id) && ApplyToHairLayer(id, params)) return;
  StartImageCommand(id, params);
}

bool CDocumentView::TransformHairLayer(const std::function<bool(CxImage&)>& op) {
  CxImage* layer = GetHairEditImage();
  if (!layer || !layer->IsValid()) return false;
  PushHairEditHistory();
  op(*layer);
  update();
  return true;
}

bool CProcessDoc::ApplyToHairLayer(UINT id, const std::array<int, 5>& params) {
  CDocumentView* view = GetDocView();
  if (!view) return false;
  if (id == ID_IMAGE_ROTATEL || id == ID_IMAGE_ROTATER) {
    // The layer turns by half the setup bar's rotation step, in place.
    const float step = 0.5f * float(pel::designHost().GetToolSettings().nRotateStep);
    return view->TransformHairLayer([id, step](CxImage& layer) {
      const RGBQUAD fill = layer.GetPixelColor(0, 0, true);
      return layer.Rotate2(id == ID_IMAGE_ROTATEL ? -step : step, nullptr, IM_BICUBIC2, OM_BACKGROUND, &fill, true,
                           true);
    });
  }
  return view->TransformHairLayer([id, params](CxImage& layer) { return imagecmd::RunOperation(id, layer, params); });
}

bool CProcessDoc::StartImageCommand(UINT id, const std::array<int, 5>& params) {
  const auto it = commandTable().find(id);
  if (it == commandTable().end() || !IsIdleWithImage()) return false;
  // The drag goes no further while the command runs: a resample then scales
  // the layers from where the drag left them.
  if (CDocumentView* view = GetDocView()) view->EndLayerDrag();
  // The snapshot is taken here, on the UI thread, so that only this thread
  // ever touches the action manager.
  const QSize size(int(m_pImage->GetWidth()), int(m_pImage->GetHeight()));
  if (!SubmitUndo()) return false;
  m_nCmdId = id;
  m_nCmdParam = params;
  m_pCmdAction = m_pActionManager->GetLastAction();
  m_cmdPhotoSize = size;
  m_bCmdOk = true;
  ImageOperation op = it->second;
  ++m_nCmdSerial;
  m_bCmdFinishing =
      m_pRunner->Start(m_pImage.get(), [this, op, params](CxImage& photo) { m_bCmdOk = op(photo, params); });
  return m_bCmdFinishing;
}

void CProcessDoc::AfterImageCommand() {
  if (!m_bCmdFinishing) return;
  m_bCmdFinishing = false;
  CAction* action = std::exchange(m_pCmdAction, nullptr);
  if (!m_pImage) return;
  if (!m_bCmdOk) {
    // The kit refused: the photo goes back to its snapshot and the step is
    // dropped, as if the command had never run.
    const std::string error = m_pImage->GetLastError();
    if (action && m_pActionManager->DeleteAction(action) && m_nUndoLevel > 0) {
      --m_nUndoLevel;
      {
        std::lock_guard<std::mutex> hold(m_csImage);
        std::swap(m_pImage, m_pUndo[m_nUndoLevel]);
      }
      m_pUndo[m_nUndoLevel].reset();
      SetModifiedFlag(m_pActionManager->IsModified());
    }
    UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    pel::MessageBox(error.empty() ? std::string(kCommandFailed) : error, pel::MB_OK | pel::MB_ICONWARNING);
    return;
  }
  // A resampled photo takes its layers along, in the same undo step.
  const QSize size(int(m_pImage->GetWidth()), int(m_pImage->GetHeight()));
  CDocumentView* view = GetDocView();
  if (m_nCmdId == ID_IMAGE_RESAMPLE && view && action && size != m_cmdPhotoSize && !m_cmdPhotoSize.isEmpty() &&
      action == m_pActionManager->GetLastAction()) {
    const double sx = double(size.width()) / m_cmdPhotoSize.width();
    const double sy = double(size.height()) / m_cmdPhotoSize.height();
    if (std::unique_ptr<CAction> layers = view->ScaleLayers(sx, sy))
      static_cast<CImageAction*>(action)->SetCompanion(std::move(layers));
  }
}

void CProcessDoc::StopThreadsAndFreeImages() {
  if (m_pRunner) m_pRunner->Stop();
  // A stopped command has no finishing: its step goes with the history.
  ++m_nCmdSerial;
  m_bCmdFinishing = false;
  m_pCmdAction = nullptr;
  std::lock_guard<std::mutex> hold(m_csImage);
  if (m_bOriginalIsPhoto) m_pOriginal = std::move(m_pImage);  // it stays the untouched copy
  m_bOriginalIsPhoto = false;
  m_pImage.reset();
  for (auto& slot : m_pUndo) slot.reset();
  m_nUndoLevel = 0;
}
