// CProcessDoc: the photo's undo snapshots.
//
// Slots 0 .. m_nUndoLevel-1 hold older states of the photo, oldest first;
// slots from m_nUndoLevel upwards hold the states that redo brings back until
// the next snapshot discards them. Each stored snapshot has exactly one
// CImageAction on the action manager, which orders it among the hair-layer steps.
#include "imagekit/CxImage.h"
#include "workspace/document/ImageCommandRunner.h"
#include "workspace/document/ProcessDoc.h"

#include <QString>

namespace {
// Copying photo into into needs no new memory: the same size and depth, and
// planes that into already has wherever photo has them.
bool CopiesInPlace(const CxImage& photo, const CxImage& into) {
  return into.IsValid() && into.GetWidth() == photo.GetWidth() && into.GetHeight() == photo.GetHeight() &&
         into.GetBpp() == photo.GetBpp() && (!photo.AlphaIsValid() || into.AlphaIsValid()) &&
         (!photo.SelectionIsValid() || into.SelectionIsValid());
}
}  // namespace

std::unique_ptr<CxImage> CProcessDoc::CopyForSnapshot(const CxImage& photo) {
  auto copy = std::make_unique<CxImage>(photo);
  if (!copy->IsValid()) return nullptr;
  return copy;
}

bool CProcessDoc::SubmitUndo() {
  // ASSUMPTION: UI thread only, and never while the worker owns the photo.
  if (IsBusy() || !m_pImage || !m_pImage->IsValid()) return false;
  // The photo is about to change.
  KeepOriginal();
  // The snapshot is made before the history changes, so that a snapshot that
  // cannot be made leaves every step (the oldest and the redo ones) in place.
  // A picture leaving the history (the oldest, or a redo state) is reused when
  // copying into its buffer needs no new memory, so it cannot fail.
  int leaving = -1;
  if (m_nUndoLevel >= kUndoSlots) {
    leaving = 0;
  } else {
    for (int i = m_nUndoLevel; i < kUndoSlots && leaving < 0; ++i)
      if (m_pUndo[i]) leaving = i;
  }
  std::unique_ptr<CxImage> snapshot;
  if (leaving >= 0 && CopiesInPlace(*m_pImage, *m_pUndo[leaving])) {
    snapshot = std::move(m_pUndo[leaving]);
    snapshot->Copy(*m_pImage, true, true, true);
  } else {
    snapshot = CopyForSnapshot(*m_pImage);
    // No memory for the copy: no snapshot, no action, nothing changed.
    if (!snapshot) return false;
  }
  if (m_nUndoLevel >= kUndoSlots) {
    for (int i = 1; i < kUndoSlots; ++i) m_pUndo[i - 1] = std::move(m_pUndo[i]);
    m_pUndo[kUndoSlots - 1].reset();
    m_nUndoLevel = kUndoSlots - 1;
  }
  for (int i = m_nUndoLevel; i < kUndoSlots; ++i) m_pUndo[i].reset();
  m_pUndo[m_nUndoLevel] = std::move(snapshot);
  ++m_nUndoLevel;
  m_pActionManager->SetLastAction(new CImageAction(this, 0));
  SetModifiedFlag(m_pActionManager->IsModified());
  return true;
}

void CProcessDoc::UndoImage() {
  if (m_nUndoLevel <= 0) return;
  --m_nUndoLevel;
  KeepOriginal();
  std::lock_guard<std::mutex> hold(m_csImage);
  std::swap(m_pImage, m_pUndo[m_nUndoLevel]);
}

void CProcessDoc::RedoImage() {
  if (m_nUndoLevel >= kUndoSlots || !m_pUndo[m_nUndoLevel]) return;
  KeepOriginal();
  {
    std::lock_guard<std::mutex> hold(m_csImage);
    std::swap(m_pImage, m_pUndo[m_nUndoLevel]);
  }
  ++m_nUndoLevel;
}

void CProcessDoc::ClearUndoHistory() {
  // The image actions that pointed at these slots go with them.
  for (auto& slot : m_pUndo) slot.reset();
  m_nUndoLevel = 0;
}

QString CProcessDoc::GetUndoMenuText() const {
  return QStringLiteral("Undo (%1)\tCtrl+Z").arg(m_pActionManager->GetStackSize(CActionManager::UndoStack));
}

void CProcessDoc::OnEditUndo() {
  if (IsBusy() || !m_pActionManager->CanUndo(1)) return;
  // A stroke under way ends here: its further steps would paint unrecorded.
  if (m_bStroke) ResetToolStroke();
  m_pActionManager->Undo(1);
  AfterHistoryStep();
}

void CProcessDoc::OnEditRedo() {
  if (IsBusy() || !m_pActionManager->CanRedo(1)) return;
  if (m_bStroke) ResetToolStroke();
  m_pActionManager->Redo(1);
  AfterHistoryStep();
}

void CProcessDoc::AfterHistoryStep() {
  SetModifiedFlag(m_pActionManager->IsModified());
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  UpdateStatusBar();
}
