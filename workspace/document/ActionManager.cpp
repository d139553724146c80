/*
 * Steps a document back and forward through its edits while holding no picture itself. The manager
 * owns the actions in two deques: undo moves the top of one onto the other, redo moves it back,
 * and the action passes the call to the document or view it points at. The clean marker is the
 * undo depth when TargetCleaned last ran, so trimming or deleting undo steps has to move it as
 * well.
 */
#include "workspace/document/ActionManager.h"

#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"

#include <algorithm>

CAction::CAction(void* target, UINT type) : m_pTarget(target), m_nActionType(type) {}

CImageAction::CImageAction(CProcessDoc* doc, UINT type) : CAction(doc, type) {}

CImageAction::~CImageAction() = default;

// The document steps first and the companion second, in Redo too, so that both move as one step;
// the base call only records the undone state.
void CImageAction::Undo() {
  static_cast<CProcessDoc*>(m_pTarget)->UndoImage();
  if (m_pCompanion) m_pCompanion->Undo();
  CAction::Undo();
}

void CImageAction::Redo() {
  static_cast<CProcessDoc*>(m_pTarget)->RedoImage();
  if (m_pCompanion) m_pCompanion->Redo();
  CAction::Redo();
}

void CImageAction::SetCompanion(std::unique_ptr<CAction> companion) { m_pCompanion = std::move(companion); }

CLayerRectsAction::CLayerRectsAction(CDocumentView* view, Rects rects) : CAction(view, 0), m_rects(std::move(rects)) {}

// One swap serves both directions: afterwards m_rects holds the rectangles just replaced, ready
// for the opposite call.
void CLayerRectsAction::Undo() {
  static_cast<CDocumentView*>(m_pTarget)->SwapLayerRects(m_rects);
  CAction::Undo();
}

void CLayerRectsAction::Redo() {
  static_cast<CDocumentView*>(m_pTarget)->SwapLayerRects(m_rects);
  CAction::Redo();
}

CHairLayerAction::CHairLayerAction(CDocumentView* view, UINT type) : CAction(view, type) {}

void CHairLayerAction::Undo() {
  static_cast<CDocumentView*>(m_pTarget)->UndoHairEdit();
  CAction::Undo();
}

void CHairLayerAction::Redo() {
  static_cast<CDocumentView*>(m_pTarget)->RedoHairEdit();
  CAction::Redo();
}

CLayerAddAction::CLayerAddAction(CDocumentView* view, UINT type) : CAction(view, type) {}

void CLayerAddAction::Undo() {
  static_cast<CDocumentView*>(m_pTarget)->UndoLayerAdd();
  CAction::Undo();
}

void CLayerAddAction::Redo() {
  static_cast<CDocumentView*>(m_pTarget)->RedoLayerAdd();
  CAction::Redo();
}

// ------------------------------------------------------------------ manager

CActionManager::CActionManager(long capacity) : m_nCapacity(std::max(1L, capacity)) {}

CActionManager::~CActionManager() { ClearTarget(); }

void CActionManager::SetLastAction(CAction* action) {
  if (!m_undo.empty() && !m_undo.back()->IsFinished()) m_undo.back()->Finish();
  if (!action) return;
  // A new change after undos: the redo states are gone, and with them the
  // saved state when it lay among them.
  if (!m_redo.empty() && m_nCleanMarker > static_cast<long>(m_undo.size())) m_nCleanMarker = -1;
  DeleteActions(m_redo, static_cast<long>(m_redo.size()));
  // Room is made before the push: with 20 steps at capacity 20, 20 - 20 + 1 = 1 goes and 19 stay.
  if (static_cast<long>(m_undo.size()) >= m_nCapacity) {
    DeleteActions(m_undo, static_cast<long>(m_undo.size()) - m_nCapacity + 1);
  }
  m_undo.push_back(action);
  action->Do();
}

void CActionManager::Undo(long n) {
  for (long i = 0; i < n && !m_undo.empty(); ++i) {
    CAction* a = m_undo.back();
    m_undo.pop_back();
    // A step still open is finished first, so the manager calls Undo on finished actions only.
    if (!a->IsFinished()) a->Finish();
    a->Undo();
    m_redo.push_back(a);
  }
}

void CActionManager::Redo(long n) {
  for (long i = 0; i < n && !m_redo.empty(); ++i) {
    CAction* a = m_redo.back();
    m_redo.pop_back();
    a->Redo();
    m_undo.push_back(a);
  }
}

long CActionManager::GetStackSize(int kind) const {
  return static_cast<long>(kind == UndoStack ? m_undo.size() : m_redo.size());
}

void CActionManager::SetStackCapacity(long c) {
  m_nCapacity = std::max(1L, c);
  if (static_cast<long>(m_undo.size()) > m_nCapacity)
    DeleteActions(m_undo, static_cast<long>(m_undo.size()) - m_nCapacity);
  if (static_cast<long>(m_redo.size()) > m_nCapacity)
    DeleteActions(m_redo, static_cast<long>(m_redo.size()) - m_nCapacity);
}

QString CActionManager::GetActionName(int kind, long i) const {
  const auto& stack = kind == UndoStack ? m_undo : m_redo;
  if (i < 0 || i >= static_cast<long>(stack.size())) return {};
  // Here i counts from the top: with 3 steps, 0 picks index 2, the step undone or redone next.
  return stack[stack.size() - 1 - static_cast<size_t>(i)]->GetName();
}

void CActionManager::TargetCleaned() {
  if (!m_undo.empty() && !m_undo.back()->IsFinished()) m_undo.back()->Finish();
  // With 3 steps here, one undo leaves 2 and reads as modified; redoing it gives 3 and reads as
  // clean again.
  m_nCleanMarker = static_cast<long>(m_undo.size());
}

CAction* CActionManager::RemoveLastAction() {
  if (m_undo.empty()) return nullptr;
  CAction* a = m_undo.back();
  m_undo.pop_back();
  return a;
}

bool CActionManager::DeleteAction(const CAction* action) {
  const auto it = std::find(m_undo.begin(), m_undo.end(), action);
  if (it == m_undo.end()) return false;
  const long index = static_cast<long>(it - m_undo.begin());
  delete *it;
  m_undo.erase(it);
  // The saved state above the step moves down with the steps after it.
  if (m_nCleanMarker > index) --m_nCleanMarker;
  return true;
}

void CActionManager::ClearTarget() {
  // Read before the deletions, which move the marker. Cleaned at 3 and undone to 2, trimming alone
  // would leave the marker at 1, and the first new step would then pass for the saved state.
  const bool modified = IsModified();
  DeleteActions(m_undo, static_cast<long>(m_undo.size()));
  DeleteActions(m_redo, static_cast<long>(m_redo.size()));
  m_nCleanMarker = modified ? -1 : 0;
}

void CActionManager::DeleteActions(std::deque<CAction*>& stack, long n) {
  n = std::min(n, static_cast<long>(stack.size()));
  for (long i = 0; i < n; ++i) {
    delete stack.front();
    stack.pop_front();
  }
  // Trimming the oldest undo steps moves the saved state down with them;
  // once it falls off the bottom it can never be reached again.
  if (&stack == &m_undo && n > 0 && m_nCleanMarker >= 0) {
    // Trimming 2 steps takes a marker of 5 to 3, while a marker of 0 becomes -2 and is stored as
    // -1.
    m_nCleanMarker -= n;
    if (m_nCleanMarker < 0) m_nCleanMarker = -1;
  }
}
