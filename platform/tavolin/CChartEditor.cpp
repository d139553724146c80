// CChartEditor: set-up, the entity list, stacking order, painting and
// coordinates. Mouse and key input are in CChartEditor_Input.cpp.
#include "tavolin/CChartEditor.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// RAII: the painter state as it was before, whatever the entity did to it.
class PainterStateSaver {
 public:
  explicit PainterStateSaver(QPainter& painter) : m_painter(painter) { m_painter.save(); }
  ~PainterStateSaver() { m_painter.restore(); }
  PainterStateSaver(const PainterStateSaver&) = delete;
  PainterStateSaver& operator=(const PainterStateSaver&) = delete;

 private:
  QPainter& m_painter;
};

}  // namespace

CChartEditor::CChartEditor() = default;
CChartEditor::~CChartEditor() = default;

bool CChartEditor::Create(DWORD /*style*/, const QRect& rect, QWidget* parent, void* /*container*/) {
  m_clientRect = rect;
  m_host = parent;
  return true;
}

double CChartEditor::EffectiveZoom() const {
  // Zero, negative, infinite and NaN zooms all count as 1, so WindowToPhoto can divide by the
  // result and both directions use the same scale.
  return (m_zoom > 0.0 && std::isfinite(m_zoom)) ? m_zoom : 1.0;
}

QPointF CChartEditor::WindowToPhoto(const QPointF& window) const {
  const double zoom = EffectiveZoom();
  // The inverse of PhotoToWindow: with origin (10, 20) and zoom 2, window point (30, 60) gives
  // photo point (10, 20).
  return QPointF((window.x() - m_origin.x()) / zoom, (window.y() - m_origin.y()) / zoom);
}

QPointF CChartEditor::PhotoToWindow(const QPointF& photo) const {
  const double zoom = EffectiveZoom();
  return QPointF(m_origin.x() + photo.x() * zoom, m_origin.y() + photo.y() * zoom);
}

QRectF CChartEditor::PhotoToWindow(const QRectF& photo) const {
  // Converting the two corners scales the size along with the position: at zoom 2 a rectangle 5
  // wide comes out 10 wide.
  return QRectF(PhotoToWindow(photo.topLeft()), PhotoToWindow(photo.bottomRight()));
}

QRectF CChartEditor::WindowRect(const CGelChartEntity& entity) const {
  return PhotoToWindow(entity.GetRect());
}

void CChartEditor::Draw(QPainter& painter, const QRect& clientRect) {
  DrawEntities(painter, clientRect, 0, GetObjectCount());
  DrawSelection(painter, clientRect);
}

void CChartEditor::DrawEntities(QPainter& painter, const QRect& clientRect, int first, int last) {
  PainterStateSaver whole(painter);
  // A clip already set on the painter is narrowed, not replaced, so a host's partial repaint stays
  // inside its own region.
  painter.setClipRect(clientRect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  // By index: an entity's Draw must not change the list, but a stale iterator
  // would be worse than a skipped entity if one did.
  for (int i = std::max(first, 0); i < last && i < GetObjectCount(); ++i) {
    CGelChartEntity& entity = *m_entities[std::size_t(i)];
    // Saved per entity, so a pen, transform or clip one Draw leaves behind can't reach the next.
    PainterStateSaver one(painter);
    entity.Draw(painter, WindowRect(entity));
  }
}

void CChartEditor::DrawSelection(QPainter& painter, const QRect& clientRect) const {
  const CGelChartEntity* selected = GetSelectedObject();
  if (!selected) return;
  PainterStateSaver whole(painter);
  painter.setClipRect(clientRect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  selected->DrawSelectionMarkers(painter, WindowRect(*selected));
}

void CChartEditor::Changed() {
  m_modified = true;
  if (m_host) {
    // update() only queues a repaint, so a run of list changes doesn't paint once per change.
    m_host->update();
  }
}

// --- the list ---

int CChartEditor::AddObject(std::unique_ptr<CGelChartEntity> entity) {
  return InsertObject(GetObjectCount(), std::move(entity));
}

int CChartEditor::AddObject(CGelChartEntity* entity) {
  // Ownership passes at the call: the caller must not delete the pointer afterwards.
  return AddObject(std::unique_ptr<CGelChartEntity>(entity));
}

int CChartEditor::InsertObject(int index, std::unique_ptr<CGelChartEntity> entity) {
  if (!entity) {
    return 0;
  }
  // With m_nextId at 4, an entity with unused id 9 keeps it and m_nextId becomes 10; one whose id
  // is 0 or already taken gets 4 and m_nextId becomes 5.
  if (entity->m_id <= 0 || GetObjectById(entity->m_id) != nullptr) {
    entity->m_id = m_nextId;
  }
  m_nextId = std::max(m_nextId, entity->m_id + 1);
  // Selection is decided by m_selectedId; a flag left from earlier use would disagree with it.
  entity->m_selected = false;
  // Read now, because the move into the list leaves the pointer null.
  const int id = entity->m_id;
  index = std::clamp(index, 0, GetObjectCount());
  m_entities.insert(m_entities.begin() + index, std::move(entity));
  Changed();
  return id;
}

std::unique_ptr<CGelChartEntity> CChartEditor::RemoveObject(int id) {
  // Must come before the entity leaves the list, while the drag can still put its rectangle back
  // and report its end.
  if (m_drag && m_drag->id == id) {
    CancelDrag();
  }
  const int index = GetObjectIndex(id);  // again: the drag handler may have changed the list
  if (index < 0) {
    return nullptr;
  }
  std::unique_ptr<CGelChartEntity> entity = std::move(m_entities[static_cast<std::size_t>(index)]);
  m_entities.erase(m_entities.begin() + index);
  const bool wasSelected = m_selectedId == id;
  entity->m_selected = false;
  if (wasSelected) {
    m_selectedId = 0;
  }
  Changed();
  // Called last, when the list and m_selectedId are already settled, so a handler may call the
  // editor back; the removed entity is held by the local pointer.
  if (wasSelected && m_onSelectionChanged) {
    m_onSelectionChanged(0);
  }
  return entity;
}

void CChartEditor::RemoveAllObjects() {
  // The list is read afresh each round because handlers run inside RemoveObject; the discarded
  // return value destroys the entity.
  while (!m_entities.empty()) {
    RemoveObject(m_entities.back()->m_id);
  }
}

CGelChartEntity* CChartEditor::GetObjectA(int index) const {
  if (index < 0 || index >= GetObjectCount()) {
    return nullptr;
  }
  return m_entities[static_cast<std::size_t>(index)].get();
}

CGelChartEntity* CChartEditor::GetObjectById(int id) const {
  return GetObjectA(GetObjectIndex(id));
}

int CChartEditor::GetObjectIndex(int id) const {
  // 0 stands for no selection, so GetSelectedObject finds nothing then.
  if (id <= 0) {
    return -1;
  }
  for (std::size_t i = 0; i < m_entities.size(); ++i) {
    if (m_entities[i]->m_id == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

CGelChartEntity* CChartEditor::GetSelectedObject() const { return GetObjectById(m_selectedId); }

bool CChartEditor::SelectObject(int id) {
  // Checked here because SetSelection would treat an unknown id as a request to clear.
  if (GetObjectById(id) == nullptr) {
    return false;
  }
  SetSelection(id);
  return true;
}

void CChartEditor::UnselectAll() { SetSelection(0); }

void CChartEditor::SetSelection(int id) {
  if (id == m_selectedId) {
    return;
  }
  if (CGelChartEntity* old = GetSelectedObject()) {
    old->m_selected = false;
  }
  // Cleared first, so an id not in the list ends as no selection. Selecting never sets m_modified.
  m_selectedId = 0;
  if (CGelChartEntity* entity = GetObjectById(id)) {
    entity->m_selected = true;
    m_selectedId = id;
  }
  if (m_host) {
    m_host->update();
  }
  if (m_onSelectionChanged) {
    m_onSelectionChanged(m_selectedId);
  }
}

// --- stacking order ---

bool CChartEditor::MoveInList(int id, int index) {
  const int from = GetObjectIndex(id);
  if (from < 0) {
    return false;
  }
  // An entity was found, so the count is at least 1 and the upper bound is never negative.
  index = std::clamp(index, 0, GetObjectCount() - 1);
  if (index == from) {
    return false;
  }
  auto entity = std::move(m_entities[static_cast<std::size_t>(from)]);
  m_entities.erase(m_entities.begin() + from);
  // The index is the final position, counted after the erase: moving B to 2 in A B C D leaves A C
  // D, then gives A C B D.
  m_entities.insert(m_entities.begin() + index, std::move(entity));
  Changed();
  return true;
}

bool CChartEditor::BringToFront(int id) { return MoveInList(id, GetObjectCount() - 1); }

bool CChartEditor::SendToBack(int id) { return MoveInList(id, 0); }

bool CChartEditor::BringForward(int id) {
  const int index = GetObjectIndex(id);
  // For the top entity, index + 1 is clamped back to its own place and MoveInList returns false.
  return index >= 0 && MoveInList(id, index + 1);
}

bool CChartEditor::SendBackward(int id) {
  const int index = GetObjectIndex(id);
  // Greater than 0 rules out both an absent id (-1) and the bottom entity (0).
  return index > 0 && MoveInList(id, index - 1);
}

bool CChartEditor::SetObjectIndex(int id, int index) { return MoveInList(id, index); }
