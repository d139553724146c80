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

bool CProcessDoc::SubmitUndo() {
  // ASSUMPTION: UI thread only, and never while the worker owns the photo.
  if (IsBusy() || !m_pImage || !m_pImage->IsValid()) return false;
  // The photo is about to change.
  KeepOriginal();
  // A picture leaving the history (the oldest, or a redo state) is reused for
  // the snapshot: copying into its buffer costs no fresh allocation.
  std::unique_ptr<CxImage> snapshot;
  if (m_nUndoLevel >= kUndoSlots) {
    snapshot = std::move(m_pUndo[0]);
    for (int i = 1; i < kUndoSlots; ++i) m_pUndo[i - 1] = std::move(m_pUndo[i]);
    m_pUndo[kUndoSlots - 1].reset();
    m_nUndoLevel = kUndoSlots - 1;
  }
  for (int i = m_nUndoLevel; i < kUndoSlots; ++i) {
    if (!snapshot && m_pUndo[i]) snapshot = std::move(m_pUndo[i]);
    m_pUndo[i].reset();
  }
  if (snapshot)
    snapshot->Copy(*m_pImage, true, true, true);
  else
    snapshot = std::make_unique<CxImage>(*m_pImage);
  // No memory for the copy: no snapshot, so no action either.
  if (!snapshot->IsValid()) return false;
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

QString CProcessDoc::GetUndoMenuText() const { return QStringLiteral("Undo (%1)\tCtrl+Z").arg(m_nUndoLevel); }

void CProcessDoc::OnEditUndo() {
  if (!IsIdleWithImage() || !m_pActionManager->CanUndo(1)) return;
  // A stroke under way ends here: its further steps would paint unrecorded.
  if (m_bStroke) ResetToolStroke();
  m_pActionManager->Undo(1);
  AfterHistoryStep();
}

void CProcessDoc::OnEditRedo() {
  if (!IsIdleWithImage() || !m_pActionManager->CanRedo(1)) return;
  if (m_bStroke) ResetToolStroke();
  m_pActionManager->Redo(1);
  AfterHistoryStep();
}

void CProcessDoc::AfterHistoryStep() {
  SetModifiedFlag(m_pActionManager->IsModified());
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  UpdateStatusBar();
}
