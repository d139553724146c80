#pragma once
// Undo and redo: actions and the action manager of a design document.
//
// One CActionManager per document keeps the order of every undoable step:
// photo steps (CImageAction, whose pictures the document keeps) and hair-layer
// steps (CHairLayerAction, whose pictures the view keeps). An action holds no
// picture; it only tells its owner to step its own history back or forward.
//
// ASSUMPTION: the manager is touched from the UI thread only. The image-command
// worker never records actions; its snapshot is taken on the UI thread before
// the worker starts.
#include "base/WinTypes.h"

#include <QRectF>
#include <QString>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class CProcessDoc;
class CDocumentView;

class CAction {
public:
  CAction(void* target, UINT type);
  virtual ~CAction() = default;
  CAction(const CAction&) = delete;
  CAction& operator=(const CAction&) = delete;

  virtual void Do() { m_bDone = true; }
  virtual void Undo() { m_bUndone = true; }
  virtual void Redo() { m_bUndone = false; }
  virtual void Finish() { m_bFinished = true; }
  virtual bool IsUndone() const { return m_bUndone; }

  const QString& GetName() const { return m_strName; }
  void SetActionType(UINT type) { m_nActionType = type; }
  UINT GetActionType() const { return m_nActionType; }
  bool IsFinished() const { return m_bFinished; }
  bool IsSuccess() const { return m_bSuccess; }
  void SetAutoNotify(bool on) { m_bAutoNotify = on; }
  void* GetTarget() const { return m_pTarget; }

protected:
  void* m_pTarget;
  bool m_bAutoNotify = true;
  bool m_bFinished = false;
  bool m_bUndone = false;
  bool m_bSuccess = true;
  UINT m_nActionType;
  QString m_strName;  // no string table: actions of this program carry no name
  bool m_bDone = false;
};

// A step of the document's photo history. A companion step (the layers moved
// along with the photo) is undone and redone with it, as one step.
class CImageAction : public CAction {
public:
  CImageAction(CProcessDoc* doc, UINT type);
  ~CImageAction() override;
  void Undo() override;
  void Redo() override;
  void SetCompanion(std::unique_ptr<CAction> companion);

private:
  std::unique_ptr<CAction> m_pCompanion;
};

// A step that moved or sized picture layers: it keeps each layer's other
// rectangle (by the layer's id), and undo and redo swap them with the layers'
// current ones (CDocumentView::SwapLayerRects).
class CLayerRectsAction : public CAction {
public:
  using Rects = std::vector<std::pair<int, QRectF>>;
  CLayerRectsAction(CDocumentView* view, Rects rects);
  void Undo() override;
  void Redo() override;

private:
  Rects m_rects;
};

// A step of the view's hair-layer history.
class CHairLayerAction : public CAction {
public:
  CHairLayerAction(CDocumentView* view, UINT type);
  void Undo() override;
  void Redo() override;
};

// A step that added a picture layer (cut to layer, a picture laid over the
// photo): its undo takes the layer off the view, its redo puts it back.
class CLayerAddAction : public CAction {
public:
  CLayerAddAction(CDocumentView* view, UINT type);
  void Undo() override;
  void Redo() override;
};

class CActionManager {
public:
  enum StackKind { UndoStack = 0, RedoStack = 1 };

  explicit CActionManager(long capacity = 20);
  virtual ~CActionManager();
  CActionManager(const CActionManager&) = delete;
  CActionManager& operator=(const CActionManager&) = delete;

  // Records a new action (owned from now on): finishes the top, discards every
  // redo action, drops the oldest action when full. A null action only
  // finishes the top.
  virtual void SetLastAction(CAction* action);
  virtual void Undo(long n = 1);
  virtual bool CanUndo(long n = 1) const { return static_cast<long>(m_undo.size()) >= n && n > 0; }
  virtual void Redo(long n = 1);
  virtual bool CanRedo(long n = 1) const { return static_cast<long>(m_redo.size()) >= n && n > 0; }

  long GetStackSize(int kind) const;
  long GetStackCapacity() const { return m_nCapacity; }
  // Drops the oldest actions of both stacks beyond c (at least 1).
  void SetStackCapacity(long c);
  QString GetActionName(int kind, long i) const;
  // The current state is the saved one.
  void TargetCleaned();
  // Takes the top action off the undo stack and hands it to the caller.
  CAction* RemoveLastAction();
  // The top of the undo stack; null when it is empty.
  CAction* GetLastAction() const { return m_undo.empty() ? nullptr : m_undo.back(); }
  // Takes action off the undo stack wherever it lies and deletes it, as if it
  // had never been made; false (nothing done) when it is not there.
  bool DeleteAction(const CAction* action);
  // Deletes every action of both stacks; the current state stays clean or not as it was.
  void ClearTarget();

  // Derived from the undo position: false exactly when the undo stack is back
  // at the size it had when the target was last cleaned. Once that state was
  // dropped (trimmed or discarded by a new change after undos), it is never clean.
  bool IsModified() const { return m_nCleanMarker != static_cast<long>(m_undo.size()); }
  // No state of the history is a saved one (a picture that was never saved).
  void ForgetCleanPoint() { m_nCleanMarker = -1; }

protected:
  // Deletes n actions of a stack from its oldest end.
  virtual void DeleteActions(std::deque<CAction*>& stack, long n);

private:
  std::deque<CAction*> m_undo;  // oldest first
  std::deque<CAction*> m_redo;  // oldest first; the top (back) is redone next
  long m_nCleanMarker = 0;      // undo-stack size at the last clean point; -1 when dropped
  long m_nCapacity;
};
