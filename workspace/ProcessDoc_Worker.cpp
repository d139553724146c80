// CProcessDoc: worker commands (long image operations on the photo).
#include "imagekit/CxImage.h"
#include "workspace/ImageCommandRunner.h"
#include "workspace/ProcessDoc.h"
#include "workspace/ProcessView.h"

#include <map>

namespace {
// The table is built on first use, so an operation can be registered before this file's other
// statics exist. One table serves all documents.
std::map<UINT, CProcessDoc::ImageOperation>& commandTable() {
  static std::map<UINT, CProcessDoc::ImageOperation> table;
  return table;
}

// Commands that act on the hair layer at once when the view has one.
bool IsLayerCommand(UINT id) {
  return id == ID_IMAGE_MIRROR || id == ID_IMAGE_FLIP || id == ID_IMAGE_ROTATEL || id == ID_IMAGE_ROTATER;
}

// Runs its body once per process. An operation registered later under a built-in id therefore
// stays in force when another document is set up.
void RegisterBuiltInCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  using P = const std::array<int, 5>&;
  CProcessDoc::RegisterImageCommand(ID_IMAGE_MIRROR, [](CxImage& im, P) { im.Mirror(); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_FLIP, [](CxImage& im, P) { im.Flip(); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_NEGATIVE, [](CxImage& im, P) { im.Negative(); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_GRAYSCALE, [](CxImage& im, P) { im.GrayScale(); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_LIGHTEN, [](CxImage& im, P) { im.Light(20, 0); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_DARKEN, [](CxImage& im, P) { im.Light(-20, 0); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_CONTRAST, [](CxImage& im, P p) { im.Light(p[0], 25); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_ROTATEL, [](CxImage& im, P) { im.RotateLeft(); });
  CProcessDoc::RegisterImageCommand(ID_IMAGE_ROTATER, [](CxImage& im, P) { im.RotateRight(); });
}
}  // namespace

// A second registration under the same id replaces the first.
void CProcessDoc::RegisterImageCommand(UINT id, ImageOperation op) { commandTable()[id] = std::move(op); }

bool CProcessDoc::HasImageCommand(UINT id) { return commandTable().count(id) != 0; }

bool CProcessDoc::IsBusy() const { return m_pRunner && m_pRunner->IsBusy(); }

// Binds the ids that are in the table at this moment; an id registered afterwards gets no handler
// in this document.
void CProcessDoc::RegisterWorkerCommands() {
  RegisterBuiltInCommands();
  for (const auto& entry : commandTable()) {
    const UINT id = entry.first;
    OnCommand(id, [this, id] { OnImageCommand(id); }, [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage()); });
  }
}

// Mirror, flip and the two rotations go to the hair layer if there is a valid one, and otherwise
// to the photo.
void CProcessDoc::OnImageCommand(UINT id) {
  if (IsLayerCommand(id) && ApplyToHairLayer(id)) return;
  StartImageCommand(id);
}

// Works directly on the caller's thread, without the runner or the photo's undo. The id must
// already be in the table. False means that nothing was touched and the photo should be used.
bool CProcessDoc::ApplyToHairLayer(UINT id) {
  CProcessView* view = GetProcessView();
  CxImage* layer = view ? view->GetHairEditImage() : nullptr;
  if (!layer || !layer->IsValid()) return false;
  // The history entry must hold the layer as it was, so it is pushed before the operation runs.
  view->PushHairEditHistory();
  commandTable()[id](*layer, {});
  view->update();
  return true;
}

bool CProcessDoc::StartImageCommand(UINT id, const std::array<int, 5>& params) {
  const auto it = commandTable().find(id);
  // Checked before SubmitUndo, so an unknown id or a busy document leaves no needless undo step.
  if (it == commandTable().end() || !IsIdleWithImage()) return false;
  // The snapshot is taken here, on the UI thread, so that only this thread
  // ever touches the action manager.
  if (!SubmitUndo()) return false;
  m_nCmdId = id;
  m_nCmdParam = params;
  // The lambda carries its own copies of the operation and parameters, so it depends neither on
  // the table entry nor on this call's arguments.
  ImageOperation op = it->second;
  return m_pRunner->Start(m_pImage.get(), [op, params](CxImage& photo) { op(photo, params); });
}

void CProcessDoc::StopThreadsAndFreeImages() {
  // The runner was handed a bare pointer to the photo, so it is stopped before the photo is freed.
  if (m_pRunner) m_pRunner->Stop();
  std::lock_guard<std::mutex> hold(m_csImage);
  m_pImage.reset();
  for (auto& slot : m_pUndo) slot.reset();
  m_nUndoLevel = 0;
}
