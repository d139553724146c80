#pragma once
// The layer editor: a non-window object that keeps an ordered list of
// entities (the first at the bottom), draws them into its host's painter at
// the zoom and origin the host sets, and selects, moves and sizes them from
// the mouse and key events the host forwards.
//
// Coordinates: entity rectangles are photo pixels (y downwards). Points that
// the host forwards are window pixels of the host. The host sets the origin
// (the window point where photo pixel (0, 0) is drawn) and the zoom before it
// draws; window = origin + photo * zoom.
//
// The rules the editor follows where a host could wonder (the one to pick
// under overlapping entities, marker size, sizing past the opposite edge,
// keys) are in README.md beside this file.
#include "tavolin/CGelChartEntity.h"
#include "base/WinTypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

// One drag (or one key step) of one entity, as reported to the host. The
// host records one undo step per drag from it.
struct CChartDrag {
  int id = 0;         // the entity's id (CGelChartEntity::GetId)
  int hitCode = 0;    // 1 moved; 2..9 the marker that sized it (as grabbed)
  QRectF oldRect;     // photo pixels before the drag
  QRectF newRect;     // photo pixels after it (equal to oldRect when cancelled)
  bool cancelled = false;
};

class CChartEditor {
 public:
  CChartEditor();
  ~CChartEditor();
  CChartEditor(const CChartEditor&) = delete;
  CChartEditor& operator=(const CChartEditor&) = delete;

  // --- set-up ---

  // Remembers the host window and its client rectangle; the style and the
  // container are accepted for the callers' sake and not used (the editor has
  // no window of its own). Always succeeds.
  bool Create(DWORD style, const QRect& rect, QWidget* parent, void* container = nullptr);
  // The window that is repainted after a change and whose cursor OnSetCursor
  // sets when it is given none. May be null (then nothing is repainted).
  void SetHostWindow(QWidget* host) { m_host = host; }
  QWidget* GetHostWindow() const { return m_host; }

  // ASSUMPTION: the zoom the host sets is kept exactly as given, never clamped
  // to the minimum or maximum below (those bound only a zoom the editor would
  // choose itself, which it never does). A zoom <= 0 draws and converts at 1.
  void SetZoom(double zoom) { m_zoom = zoom; }
  double GetZoom() const { return m_zoom; }
  void SetOrigin(const QPoint& origin) { m_origin = origin; }
  QPoint GetOrigin() const { return m_origin; }
  // Optional, photo pixels (normally the whole photo): an entity moved with the
  // mouse or the keys keeps at least kKeepVisible window pixels of itself (or
  // all of it when smaller) inside this rectangle, so that it can always be
  // grabbed again. Without one (the default) moves are not bounded. Sizing is
  // never bounded: it keeps the opposite edge where it was.
  static constexpr int kKeepVisible = 16;
  void SetKeepVisibleRect(const std::optional<QRectF>& photoRect) { m_keepVisible = photoRect; }
  std::optional<QRectF> GetKeepVisibleRect() const { return m_keepVisible; }

  // Stored for the host; the editor draws no grid, margin or background.
  void SetZoomFactor(double factor) { m_zoomFactor = factor; }
  double GetZoomFactor() const { return m_zoomFactor; }
  void SetZoomMin(double zoom) { m_zoomMin = zoom; }
  double GetZoomMin() const { return m_zoomMin; }
  void SetZoomMax(double zoom) { m_zoomMax = zoom; }
  double GetZoomMax() const { return m_zoomMax; }
  void SetVirtualSize(const QSize& size) { m_virtualSize = size; }
  QSize GetVirtualSize() const { return m_virtualSize; }
  void SetMargins(int left, int top, int right, int bottom) { m_margins = {left, top, right, bottom}; }
  RECT GetMargins() const { return m_margins; }
  void SetSnapToGrid(bool snap) { m_snapToGrid = snap; }
  bool GetSnapToGrid() const { return m_snapToGrid; }
  void ShowGrid(bool show) { m_showGrid = show; }
  bool IsGridVisible() const { return m_showGrid; }
  void ShowMargin(bool show) { m_showMargin = show; }
  bool IsMarginVisible() const { return m_showMargin; }
  void SetRestraints(int restraints) { m_restraints = restraints; }
  int GetRestraints() const { return m_restraints; }
  void SetBackgroundColor(COLORREF colour) { m_backgroundColour = colour; }
  COLORREF GetBackgroundColor() const { return m_backgroundColour; }
  void SetGridColor(COLORREF colour) { m_gridColour = colour; }
  COLORREF GetGridColor() const { return m_gridColour; }
  void SetMarginColor(COLORREF colour) { m_marginColour = colour; }
  COLORREF GetMarginColor() const { return m_marginColour; }
  void SetScrollWheelMode(int mode) { m_scrollWheelMode = mode; }
  int GetScrollWheelMode() const { return m_scrollWheelMode; }
  void SetGridSize(const QSize& size) { m_gridSize = size; }
  QSize GetGridSize() const { return m_gridSize; }
  // Set by every change the editor makes to its entities (rectangle, order,
  // list); the host clears it.
  void SetModified(bool modified) { m_modified = modified; }
  bool IsModified() const { return m_modified; }

  // --- painting and coordinates ---

  // Draws every entity in list order (the first at the bottom) at
  // origin + rectangle * zoom through its own Draw, then the selected entity's
  // markers above them all; clipped to `clientRect`. Nothing else is painted.
  void Draw(QPainter& painter, const QRect& clientRect);
  // The two parts of Draw: the entities from index `first` up to (not
  // including) `last`, and the selected entity's markers.
  void DrawEntities(QPainter& painter, const QRect& clientRect, int first, int last);
  void DrawSelection(QPainter& painter, const QRect& clientRect) const;

  QPointF WindowToPhoto(const QPointF& window) const;
  QPointF PhotoToWindow(const QPointF& photo) const;
  QRectF PhotoToWindow(const QRectF& photo) const;

  // --- input (points in window pixels) ---

  // Selects what lies under the point and starts a move or a resize; a click
  // on no entity clears the selection. True when an entity took the click.
  bool OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point);
  // Moves or sizes the entity being dragged; otherwise only remembers the
  // point for OnSetCursor. True while a drag is under way. A host that passes
  // the buttons held (QMouseEvent::buttons) lets the editor end a drag whose
  // button-up it never forwarded (say, after a tool change): a move without
  // the left button ends it where it last was, instead of dragging the entity
  // with a hovering mouse.
  bool OnMouseMove(Qt::KeyboardModifiers modifiers, const QPoint& point,
                   Qt::MouseButtons buttons = Qt::LeftButton);
  // Ends the drag. True when a drag ended.
  bool OnLButtonUp(Qt::KeyboardModifiers modifiers, const QPoint& point);
  // No entity has a double-click action: the second click of a double click
  // acts as an ordinary button-down (selects, and a drag from it moves or
  // sizes), so a quick click-and-drag is never lost.
  bool OnLButtonDblClk(Qt::KeyboardModifiers modifiers, const QPoint& point);
  // Arrows move the selected entity by one photo pixel (ten with Shift) per
  // repeat; Esc cancels a drag. No key deletes an entity. True when handled.
  bool OnKeyDown(int key, int repeat, Qt::KeyboardModifiers modifiers);
  // Sets the cursor of `window` (the host when null) from the selected
  // entity's hit code at the last forwarded point, or from the drag under way.
  // True when it set a cursor; false when the selected entity is not under the
  // point or nothing is selected. The hit-test and message values are unused.
  bool OnSetCursor(QWidget* window, UINT hitTest = 0, UINT message = 0);
  // The cursor OnSetCursor would set at `point`.
  std::optional<QCursor> GetCursorAt(const QPoint& point) const;

  bool IsDragging() const { return m_drag.has_value(); }
  // Puts the dragged entity back where the drag started and ends the drag.
  void CancelDrag();

  // Topmost entity under `point` (window pixels) as a click would pick it:
  // the selected entity's markers first, then bodies from the top of the list
  // down. Null when none; `hitCode` receives the code (0 when none).
  CGelChartEntity* HitTest(const QPoint& point, int* hitCode = nullptr) const;

  // --- the list ---

  // Appends the entity on top of the others and takes ownership. The entity
  // keeps its id when it has one that no entity here uses (an entity given
  // back after RemoveObject), else gets a new one. Returns the id; 0 for null.
  int AddObject(std::unique_ptr<CGelChartEntity> entity);
  int AddObject(CGelChartEntity* entity);  // takes ownership
  // The same at `index` (clamped to 0..count).
  int InsertObject(int index, std::unique_ptr<CGelChartEntity> entity);
  // Takes the entity out and gives it back (a drag of it is cancelled first).
  std::unique_ptr<CGelChartEntity> RemoveObject(int id);
  void RemoveAllObjects();

  int GetObjectCount() const { return static_cast<int>(m_entities.size()); }
  CGelChartEntity* GetObjectA(int index) const;  // null outside 0..count-1
  CGelChartEntity* GetObjectById(int id) const;  // null when absent
  int GetObjectIndex(int id) const;              // -1 when absent

  CGelChartEntity* GetSelectedObject() const;  // null when none
  bool SelectObject(int id);                   // false (and no change) when absent
  void UnselectAll();

  // Stacking order; false when the id is absent or the entity is already there.
  bool BringToFront(int id);
  bool SendToBack(int id);
  bool BringForward(int id);
  bool SendBackward(int id);
  bool SetObjectIndex(int id, int index);  // index clamped to 0..count-1

  // --- notifications ---
  // SYNC: a begin is reported before the entity's rectangle first changes in
  // a drag or key step, and is always followed by exactly one end (also when
  // the drag is cancelled or the entity removed). A click that changes nothing
  // reports neither. The handlers may call the editor back.
  void SetDragBeginHandler(std::function<void(const CChartDrag&)> handler) {
    m_onDragBegin = std::move(handler);
  }
  void SetDragEndHandler(std::function<void(const CChartDrag&)> handler) {
    m_onDragEnd = std::move(handler);
  }
  // Called with the newly selected entity's id, 0 when the selection was
  // cleared; only when the selection really changed.
  void SetSelectionChangedHandler(std::function<void(int id)> handler) {
    m_onSelectionChanged = std::move(handler);
  }

 private:
  struct Drag {
    int id = 0;
    int hitCode = 0;
    QPointF downPhoto;  // the button-down point in photo pixels
    QRectF startRect;
    bool begun = false;  // begin reported
    // The sized entity went past its opposite edge in x / y: the grabbed
    // marker is now the mirrored one (for the cursor).
    bool flipX = false;
    bool flipY = false;
  };
  struct DragResult {
    QRectF rect;
    bool flipX = false;
    bool flipY = false;
  };

  double EffectiveZoom() const;
  QRectF WindowRect(const CGelChartEntity& entity) const;
  int CurrentDragCode() const;
  DragResult DraggedRect(const CGelChartEntity& entity, const QPointF& photo) const;
  void TrackTo(const QPoint& point);
  void ApplyRect(CGelChartEntity& entity, const QRectF& rect);
  void FinishDrag(bool cancel);
  QRectF KeptVisible(const QRectF& rect) const;
  void StepSelected(double dx, double dy);
  void SetSelection(int id);
  bool MoveInList(int id, int index);
  void Changed();

  std::vector<std::unique_ptr<CGelChartEntity>> m_entities;
  int m_selectedId = 0;
  int m_nextId = 1;
  std::optional<Drag> m_drag;
  std::optional<QPoint> m_lastPoint;

  QWidget* m_host = nullptr;
  QRect m_clientRect;
  double m_zoom = 1.0;
  QPoint m_origin;
  std::optional<QRectF> m_keepVisible;
  double m_zoomFactor = 0.01;
  double m_zoomMin = 0.05;
  double m_zoomMax = 4.0;
  QSize m_virtualSize;
  RECT m_margins;
  bool m_snapToGrid = false;
  bool m_showGrid = false;
  bool m_showMargin = false;
  int m_restraints = 0;
  COLORREF m_backgroundColour = 0;
  COLORREF m_gridColour = 0xDEDEDE;
  COLORREF m_marginColour = 0xFF0000;
  int m_scrollWheelMode = 1;
  QSize m_gridSize;
  bool m_modified = false;

  std::function<void(const CChartDrag&)> m_onDragBegin;
  std::function<void(const CChartDrag&)> m_onDragEnd;
  std::function<void(int)> m_onSelectionChanged;
};
