// CChartEditor: mouse and key input, hit-testing, dragging and cursors.
#include "tavolin/CChartEditor.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

using E = CGelChartEntity;

bool MovesLeft(int code) { return code == E::kHitTopLeft || code == E::kHitBottomLeft || code == E::kHitLeft; }
bool MovesRight(int code) { return code == E::kHitTopRight || code == E::kHitBottomRight || code == E::kHitRight; }
bool MovesTop(int code) { return code == E::kHitTopLeft || code == E::kHitTop || code == E::kHitTopRight; }
bool MovesBottom(int code) {
  return code == E::kHitBottomLeft || code == E::kHitBottom || code == E::kHitBottomRight;
}

// The marker on the other side after the entity was sized past an edge.
int MirrorX(int code) {
  switch (code) {
    case E::kHitTopLeft: return E::kHitTopRight;
    case E::kHitTopRight: return E::kHitTopLeft;
    case E::kHitBottomLeft: return E::kHitBottomRight;
    case E::kHitBottomRight: return E::kHitBottomLeft;
    case E::kHitLeft: return E::kHitRight;
    case E::kHitRight: return E::kHitLeft;
    default: return code;
  }
}
int MirrorY(int code) {
  switch (code) {
    case E::kHitTopLeft: return E::kHitBottomLeft;
    case E::kHitBottomLeft: return E::kHitTopLeft;
    case E::kHitTop: return E::kHitBottom;
    case E::kHitBottom: return E::kHitTop;
    case E::kHitTopRight: return E::kHitBottomRight;
    case E::kHitBottomRight: return E::kHitTopRight;
    default: return code;
  }
}

struct Span {
  double lo = 0;
  double hi = 0;
  bool flipped = false;
};

// One axis of a resize. The grabbed edge moves by `delta`; the other edge
// stays. An edge dragged past the other one swaps them (the span is
// normalised), and the span never gets shorter than `minimum`, measured from
// the edge that stays, on the side where the mouse is.
Span SizeAxis(double lo, double hi, bool movesLo, double delta, double minimum) {
  const double anchor = movesLo ? hi : lo;
  const double raw = (movesLo ? lo : hi) + delta;
  const double before = movesLo ? -1.0 : 1.0;  // side of the grabbed edge before the drag
  const double extent = raw - anchor;
  const double side = extent > 0 ? 1.0 : extent < 0 ? -1.0 : before;
  const double moved = anchor + side * std::max(std::abs(extent), minimum);
  return Span{std::min(anchor, moved), std::max(anchor, moved), side != before};
}

double MinimumExtent(int minimum) { return std::max(1.0, static_cast<double>(minimum)); }

}  // namespace

CGelChartEntity* CChartEditor::HitTest(const QPoint& point, int* hitCode) const {
  if (hitCode) {
    *hitCode = E::kHitNone;
  }
  // The selected entity's markers are drawn above every entity, so they are
  // grabbed first, even where another entity covers the selected one.
  if (CGelChartEntity* selected = GetSelectedObject()) {
    const int code = selected->GetHitCode(point, WindowRect(*selected), m_zoom);
    if (code >= E::kHitTopLeft) {
      if (hitCode) {
        *hitCode = code;
      }
      return selected;
    }
  }
  // Then bodies from the top of the stack down: the topmost entity whose
  // rectangle holds the point and whose hit code says it is hit.
  for (auto it = m_entities.rbegin(); it != m_entities.rend(); ++it) {
    const QRectF rect = WindowRect(**it);
    const int code = (*it)->GetHitCode(point, rect, m_zoom);
    if (code != E::kHitNone && E::RectContains(rect.normalized(), point)) {
      if (hitCode) {
        *hitCode = code;
      }
      return it->get();
    }
  }
  return nullptr;
}

bool CChartEditor::OnLButtonDown(Qt::KeyboardModifiers /*modifiers*/, const QPoint& point) {
  m_lastPoint = point;
  if (m_drag) {
    FinishDrag(false);  // the button-up of that drag never came
  }
  int code = E::kHitNone;
  CGelChartEntity* entity = HitTest(point, &code);
  if (!entity) {
    UnselectAll();
    return false;
  }
  const int id = entity->GetId();
  const bool wasSelected = id == m_selectedId;
  SetSelection(id);
  entity = GetObjectById(id);  // the selection handler may have changed the list
  if (!entity) {
    return false;
  }
  // Markers act only once they are shown: the click that selects an entity
  // moves it, whatever part of it was hit.
  if (!wasSelected) {
    code = E::kHitBody;
  }
  m_drag = Drag{id, code, WindowToPhoto(point), entity->GetRect()};
  return true;
}

bool CChartEditor::OnMouseMove(Qt::KeyboardModifiers /*modifiers*/, const QPoint& point,
                               Qt::MouseButtons buttons) {
  m_lastPoint = point;
  if (!m_drag) {
    return false;
  }
  if (!(buttons & Qt::LeftButton)) {
    FinishDrag(false);  // the button went up where the editor was not told
    return false;
  }
  TrackTo(point);
  return true;
}

bool CChartEditor::OnLButtonUp(Qt::KeyboardModifiers /*modifiers*/, const QPoint& point) {
  m_lastPoint = point;
  if (!m_drag) {
    return false;
  }
  TrackTo(point);
  if (m_drag) {
    FinishDrag(false);
  }
  return true;
}

bool CChartEditor::OnLButtonDblClk(Qt::KeyboardModifiers modifiers, const QPoint& point) {
  return OnLButtonDown(modifiers, point);
}

bool CChartEditor::OnKeyDown(int key, int repeat, Qt::KeyboardModifiers modifiers) {
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (m_drag) {
    if (key == Qt::Key_Escape) {
      CancelDrag();
      return true;
    }
    return arrow;  // swallowed: no key moves an entity while the mouse drags it
  }
  const double step = ((modifiers & Qt::ShiftModifier) ? 10.0 : 1.0) * std::max(1, repeat);
  switch (key) {
    case Qt::Key_Left: StepSelected(-step, 0); break;
    case Qt::Key_Right: StepSelected(step, 0); break;
    case Qt::Key_Up: StepSelected(0, -step); break;
    case Qt::Key_Down: StepSelected(0, step); break;
    default: return false;
  }
  return GetSelectedObject() != nullptr;
}

void CChartEditor::StepSelected(double dx, double dy) {
  CGelChartEntity* entity = GetSelectedObject();
  if (!entity) {
    return;
  }
  const int id = entity->GetId();
  const QRectF old = entity->GetRect();
  const QRectF now = KeptVisible(old.translated(dx, dy));
  if (now == old) {
    return;  // held at the edge of the keep-visible rectangle: nothing to report
  }
  if (m_onDragBegin) {
    m_onDragBegin(CChartDrag{id, E::kHitBody, old, old, false});
  }
  entity = GetObjectById(id);
  if (entity) {
    ApplyRect(*entity, now);
  }
  if (m_onDragEnd) {
    m_onDragEnd(CChartDrag{id, E::kHitBody, old, entity ? now : old, entity == nullptr});
  }
}

CChartEditor::DragResult CChartEditor::DraggedRect(const CGelChartEntity& entity,
                                                   const QPointF& photo) const {
  // Whole photo pixels: layers stay on the photo's pixel grid at every zoom.
  const double dx = std::round(photo.x() - m_drag->downPhoto.x());
  const double dy = std::round(photo.y() - m_drag->downPhoto.y());
  const QRectF start = m_drag->startRect;
  const int code = m_drag->hitCode;
  if (code == E::kHitBody) {
    return DragResult{KeptVisible(start.translated(dx, dy))};
  }
  const QSize minimum = entity.GetMinimumSize();
  Span x{start.left(), start.right()};
  Span y{start.top(), start.bottom()};
  if (MovesLeft(code) || MovesRight(code)) {
    x = SizeAxis(start.left(), start.right(), MovesLeft(code), dx, MinimumExtent(minimum.width()));
  }
  if (MovesTop(code) || MovesBottom(code)) {
    y = SizeAxis(start.top(), start.bottom(), MovesTop(code), dy, MinimumExtent(minimum.height()));
  }
  return DragResult{QRectF(QPointF(x.lo, y.lo), QPointF(x.hi, y.hi)), x.flipped, y.flipped};
}

QRectF CChartEditor::KeptVisible(const QRectF& rect) const {
  if (!m_keepVisible) {
    return rect;
  }
  const QRectF bounds = m_keepVisible->normalized();
  const double zoom = EffectiveZoom();
  // The shift back is rounded away from zero: the entity stays on whole photo
  // pixels and keeps at least the visible part it is promised.
  const auto shift = [zoom](double lo, double hi, double boundLo, double boundHi) {
    const double keep = std::min(hi - lo, kKeepVisible / zoom);
    if (hi < boundLo + keep) {
      return std::ceil(boundLo + keep - hi);
    }
    if (lo > boundHi - keep) {
      return std::floor(boundHi - keep - lo);
    }
    return 0.0;
  };
  return rect.translated(shift(rect.left(), rect.right(), bounds.left(), bounds.right()),
                         shift(rect.top(), rect.bottom(), bounds.top(), bounds.bottom()));
}

void CChartEditor::TrackTo(const QPoint& point) {
  CGelChartEntity* entity = GetObjectById(m_drag->id);
  if (!entity) {
    m_drag.reset();
    return;
  }
  const DragResult result = DraggedRect(*entity, WindowToPhoto(point));
  m_drag->flipX = result.flipX;
  m_drag->flipY = result.flipY;
  if (result.rect == entity->GetRect()) {
    return;
  }
  if (!m_drag->begun) {
    m_drag->begun = true;
    if (m_onDragBegin) {
      const int id = m_drag->id;
      m_onDragBegin(CChartDrag{id, m_drag->hitCode, m_drag->startRect, m_drag->startRect, false});
      // The handler may have cancelled the drag or removed the entity.
      if (!m_drag || m_drag->id != id || (entity = GetObjectById(id)) == nullptr) {
        return;
      }
    }
  }
  ApplyRect(*entity, result.rect);
}

void CChartEditor::ApplyRect(CGelChartEntity& entity, const QRectF& rect) {
  entity.SetRect(rect);
  Changed();
}

void CChartEditor::CancelDrag() {
  if (m_drag) {
    FinishDrag(true);
  }
}

void CChartEditor::FinishDrag(bool cancel) {
  const Drag drag = *m_drag;
  m_drag.reset();
  CGelChartEntity* entity = GetObjectById(drag.id);
  if (!drag.begun) {
    return;
  }
  if (cancel && entity) {
    ApplyRect(*entity, drag.startRect);
  }
  if (m_onDragEnd) {
    const QRectF now = entity ? entity->GetRect() : drag.startRect;
    m_onDragEnd(CChartDrag{drag.id, drag.hitCode, drag.startRect, now, cancel});
  }
}

int CChartEditor::CurrentDragCode() const {
  int code = m_drag->hitCode;
  if (m_drag->flipX) {
    code = MirrorX(code);
  }
  if (m_drag->flipY) {
    code = MirrorY(code);
  }
  return code;
}

std::optional<QCursor> CChartEditor::GetCursorAt(const QPoint& point) const {
  if (m_drag) {
    const CGelChartEntity* entity = GetObjectById(m_drag->id);
    return entity ? entity->GetCursor(CurrentDragCode()) : std::nullopt;
  }
  const CGelChartEntity* selected = GetSelectedObject();
  if (!selected) {
    return std::nullopt;
  }
  int code = E::kHitNone;
  if (HitTest(point, &code) != selected) {
    return std::nullopt;  // a click here would not act on the selected entity
  }
  return selected->GetCursor(code);
}

bool CChartEditor::OnSetCursor(QWidget* window, UINT /*hitTest*/, UINT /*message*/) {
  QWidget* target = window ? window : m_host;
  if (!target || !m_lastPoint) {
    return false;
  }
  const std::optional<QCursor> cursor = GetCursorAt(*m_lastPoint);
  if (!cursor) {
    return false;
  }
  target->setCursor(*cursor);
  return true;
}
