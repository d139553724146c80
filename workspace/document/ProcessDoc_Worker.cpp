// CProcessDoc: worker commands (long image operations on the photo).
#include "imagekit/CxImage.h"
#include "workspace/document/ImageCommandRunner.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"
#include "workspace/DesignHost.h"
#include "workspace/operations/ImageCommands.h"

#include <map>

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
        id, [id](CxImage& im, const std::array<int, 5>& p) { imagecmd::RunOperation(id, im, p); });
}
}  // namespace

void CProcessDoc::RegisterImageCommand(UINT id, ImageOperation op) { commandTable()[id] = std::move(op); }

bool CProcessDoc::HasImageCommand(UINT id) { return commandTable().count(id) != 0; }

bool CProcessDoc::IsBusy() const { return m_pRunner && m_pRunner->IsBusy(); }

void CProcessDoc::RegisterWorkerCommands() {
  RegisterBuiltInCommands();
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

bool CProcessDoc::ApplyToHairLayer(UINT id, const std::array<int, 5>& params) {
  CDocumentView* view = GetDocView();
  CxImage* layer = view ? view->GetHairEditImage() : nullptr;
  if (!layer || !layer->IsValid()) return false;
  view->PushHairEditHistory();
  if (id == ID_IMAGE_ROTATEL || id == ID_IMAGE_ROTATER) {
    // The layer turns by half the setup bar's rotation step, in place.
    const float step = 0.5f * float(pel::designHost().GetToolSettings().nRotateStep);
    const RGBQUAD fill = layer->GetPixelColor(0, 0, true);
    layer->Rotate2(id == ID_IMAGE_ROTATEL ? -step : step, nullptr, IM_BICUBIC2, OM_BACKGROUND, &fill, true, true);
  } else {
    imagecmd::RunOperation(id, *layer, params);
  }
  view->update();
  return true;
}

bool CProcessDoc::StartImageCommand(UINT id, const std::array<int, 5>& params) {
  const auto it = commandTable().find(id);
  if (it == commandTable().end() || !IsIdleWithImage()) return false;
  // The snapshot is taken here, on the UI thread, so that only this thread
  // ever touches the action manager.
  if (!SubmitUndo()) return false;
  m_nCmdId = id;
  m_nCmdParam = params;
  ImageOperation op = it->second;
  return m_pRunner->Start(m_pImage.get(), [op, params](CxImage& photo) { op(photo, params); });
}

void CProcessDoc::StopThreadsAndFreeImages() {
  if (m_pRunner) m_pRunner->Stop();
  std::lock_guard<std::mutex> hold(m_csImage);
  if (m_bOriginalIsPhoto) m_pOriginal = std::move(m_pImage);  // it stays the untouched copy
  m_bOriginalIsPhoto = false;
  m_pImage.reset();
  for (auto& slot : m_pUndo) slot.reset();
  m_nUndoLevel = 0;
}
