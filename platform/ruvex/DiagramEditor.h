#pragma once
// CDiagramEditor: the page-layout editor widget. It shows one page of a
// CDiagramEntityContainer (not owned) on a scrollable, zoomable surface with
// the page background, the margins and the grid, and edits the container's
// objects with the mouse and the keyboard:
//
//   click selects, Ctrl/Shift-click adds or removes, a rubber band selects,
//   dragging moves the selection (snapped to the grid when snapping is on,
//   kept inside the page or the margins by the restraints), eight handles
//   resize a single selected object (a line has one at each end), the arrow
//   keys nudge, Delete removes, a double click opens the properties, the
//   context menu cuts, copies, pastes and opens the properties.
//
// Every change goes through the container's Snapshot first, so each is one
// undo step (one drag is one step, however many mouse moves it took).
//
// Coordinates: "page pixels" are the container's template pixels, with (0, 0)
// the page's top-left corner; the page is GetVirtualSize() page pixels large.
// On screen one page pixel is GetZoom() device pixels; scroll positions are in
// device pixels.
//
// Signals (the editor's notifications UWM_HSCROLL, UWM_VSCROLL, UWM_ZOOM,
// UWM_MOUSE and "REPORT_EDITOR_MEASUREMENT" to the window that holds it):
//   hScrolled / vScrolled   the scroll position in device pixels, on every change
//   zoomChanged             zoom x 100, truncated, on every change of the zoom
//   mouseMoved              the pointer while it is over the view, in the
//                           view's own pixels (zoom and scrolling applied): the
//                           position along rulers laid beside the editor
//                           (ViewportToPage gives the page point)
//   mouseLeft               when the pointer leaves the editor
//   measurementUnitsChanged units 0 pixels, 1 inches, 2 centimetres
#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

class CDiagramEntity;
class CDiagramEntityContainer;
class CEntityPropertyDialog;
class QMenu;
class QPainter;

class CDiagramEditor : public QAbstractScrollArea {
  Q_OBJECT

public:
  // Restraints: where objects may be moved or sized to.
  enum : int { RESTRAINT_NONE = 0, RESTRAINT_VIRTUAL = 1, RESTRAINT_MARGIN = 2 };
  // Scroll-wheel modes.
  enum : int { WHEEL_SCROLL = 0, WHEEL_ZOOM = 1 };
  // Handles of the selected object, as HitTestHandle reports them. A line has
  // only HANDLE_LINE_START (its first point) and HANDLE_LINE_END.
  enum Handle : int {
    HANDLE_NONE = 0,
    HANDLE_TOPLEFT, HANDLE_TOP, HANDLE_TOPRIGHT, HANDLE_RIGHT,
    HANDLE_BOTTOMRIGHT, HANDLE_BOTTOM, HANDLE_BOTTOMLEFT, HANDLE_LEFT,
    HANDLE_LINE_START, HANDLE_LINE_END,
  };
  static constexpr int kHandleSize = 7;  // device pixels of a handle square
  static constexpr double kDefaultZoomMin = 0.05;
  static constexpr double kDefaultZoomMax = 4.0;

  explicit CDiagramEditor(QWidget* parent = nullptr);
  ~CDiagramEditor() override;

  // Puts the editor on parent at rect and shows it, editing data (not owned;
  // it must outlive the editor or be replaced first). False without a container.
  bool Create(QWidget* parent, const QRect& rect, CDiagramEntityContainer* data);
  // Forgets the selection and any drag under way, scrolls to the top-left
  // corner and redraws what the container now holds (after a new file was read
  // into it). Settings (zoom, page, grid, colours...) stay.
  void Reset();
  CDiagramEntityContainer* GetDiagramEntityContainer() const { return m_data; }
  void SetDiagramEntityContainer(CDiagramEntityContainer* data);

  // ---- zoom: kept between the smallest and the largest zoom.
  void SetZoom(double zoom);
  double GetZoom() const { return m_zoom; }
  // The step of one zoom in or out (one wheel notch in zoom mode); kept above 0.
  double GetZoomFactor() const { return m_zoomFactor; }
  void SetZoomFactor(double factor);
  void SetZoomMin(double zoomMin);
  void SetZoomMax(double zoomMax);
  double GetZoomMin() const { return m_zoomMin; }
  double GetZoomMax() const { return m_zoomMax; }
  // The largest zoom at which the whole page fits the visible area.
  void ZoomToFitScreen();

  // ---- page
  QSize GetVirtualSize() const { return m_virtualSize; }
  // Sizes below 1 x 1 page pixel are taken as 1.
  void SetVirtualSize(const QSize& size);
  void GetMargins(int& left, int& top, int& right, int& bottom) const;
  // Negative margins are taken as 0.
  void SetMargins(int left, int top, int right, int bottom);
  int GetRestraints() const { return m_restraints; }
  // An unknown value is taken as RESTRAINT_NONE.
  void SetRestraints(int restraints);

  // ---- grid, margins, snapping, colours
  void ShowGrid(bool show);
  bool IsGridVisible() const { return m_gridVisible; }
  void ShowMargin(bool show);
  bool IsMarginVisible() const { return m_marginVisible; }
  void SetSnapToGrid(bool snap) { m_snap = snap; }
  bool GetSnapToGrid() const { return m_snap; }
  // A grid cell of at least 1 x 1 page pixel.
  void SetGridSize(const QSize& size);
  QSize GetGridSize() const { return m_gridSize; }
  void SetBackgroundColor(QColor color);
  QColor GetBackgroundColor() const { return m_bkgndColor; }
  void SetGridColor(QColor color);
  QColor GetGridColor() const { return m_gridColor; }
  void SetMarginColor(QColor color);
  QColor GetMarginColor() const { return m_marginColor; }

  // WHEEL_SCROLL or WHEEL_ZOOM; an unknown value is taken as WHEEL_SCROLL.
  void SetScrollWheelMode(int mode);
  int GetScrollWheelMode() const { return m_wheelMode; }

  // The container's modified flag (false without a container).
  void SetModified(bool modified);
  bool IsModified() const;

  // ---- measurement units of the property dialogs and the rulers (shared by
  // every editor through CReportEntitySettings); emits measurementUnitsChanged.
  void SetMeasurementUnits(int units);
  int GetMeasurementUnits() const;

  // ---- objects
  // Adds an object (the editor owns it from now on) at a free place of the
  // visible part of the page, as the only selected object. One undo step.
  // Nothing happens (the object is dropped) without a container or when the
  // container is full.
  void AddObject(std::unique_ptr<CDiagramEntity> obj);
  int GetSelectCount() const;
  void SelectAll();
  void UnselectAll();
  // Removes the selected objects (one undo step).
  void DeleteAllSelected();
  // Moves the selection by (dx, dy) page pixels, restraints kept (one undo step).
  void MoveAllSelected(int dx, int dy);
  void LeftAlignSelected();
  void RightAlignSelected();
  void TopAlignSelected();
  void BottomAlignSelected();
  // Copies of the selection, a little lower right, become the selection.
  void Duplicate();

  // ---- clipboard and undo (through the container and its shared clipboard)
  void Cut();
  void Copy();
  void Paste();
  void Undo();
  bool CanCut() const;
  bool CanCopy() const;
  bool CanPaste() const;
  bool CanUndo() const;

  // Opens the property dialog of the selected object when exactly one is
  // selected; its changes are one undo step.
  void ShowProperties();
  // The property dialog for an object (caller owns it); the base offers name,
  // position and size. CReportEditor gives each kind its own.
  virtual std::unique_ptr<CEntityPropertyDialog> CreatePropertyDialog(CDiagramEntity& obj);
  // Fills the context menu (cut, copy, paste, properties), each action enabled
  // only when it can do something.
  void FillContextMenu(QMenu& menu);

  // The template page shown and edited (1-based; 1 at start). Values outside
  // 1..the container's page count are taken as the nearest page.
  void SetCurrentPage(int page);
  int GetCurrentPage() const { return m_page; }

  // ---- mapping and hit tests (viewport points in device pixels)
  QPointF ViewportToPage(const QPointF& viewportPoint) const;
  QPointF PageToViewport(const QPointF& pagePoint) const;
  // The topmost object under a viewport point, or -1.
  int HitTest(const QPoint& viewportPoint) const;
  // The handle of the single selected object under a viewport point.
  Handle HitTestHandle(const QPoint& viewportPoint) const;

  // Draws the page (background and objects, no grid, margins, selection marks
  // or design outlines) into rect of painter's device, one page pixel being
  // zoom device pixels, with the page's top-left corner at rect's.
  void Print(QPainter& painter, const QRect& rect, double zoom);

signals:
  void hScrolled(int pos);
  void vScrolled(int pos);
  void zoomChanged(unsigned zoomTimes100);
  void mouseMoved(QPoint point);
  void mouseLeft();
  void measurementUnitsChanged(int units);

protected:
  // Runs a property dialog modally; true when the user accepted it. Tests
  // replace it to drive the dialog without a modal loop.
  virtual bool RunPropertyDialog(CEntityPropertyDialog& dialog);
  // Draws the background of the page, then the grid and the margins when shown.
  virtual void DrawBackground(QPainter& painter, const QRectF& pageRect) const;
  virtual void DrawGrid(QPainter& painter, const QRectF& pageRect, const QRectF& visible) const;
  virtual void DrawMargins(QPainter& painter, const QRectF& pageRect) const;
  virtual void DrawSelectionMarkers(QPainter& painter) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  struct Drag;
  void UpdateScrollBars();
  // Sets the zoom keeping the page point under a viewport point in place.
  void ZoomAt(double zoom, const QPointF& anchor);
  QPoint PageOrigin() const;  // viewport position of page point (0, 0)
  QRect LimitRect() const;    // where restraints keep objects, or a huge rect
  QPoint Snap(const QPoint& p) const;
  // Shift of (dx, dy) that keeps every selected object inside the restraint.
  QPoint ClampMove(int dx, int dy) const;
  void AlignSelected(int side);
  void BeginChange();
  void Changed();  // redraws after a change of the container
  QRectF HandleRect(const QPointF& viewportCentre) const;
  std::vector<std::pair<Handle, QPointF>> Handles(const CDiagramEntity& obj) const;  // viewport centres
  CDiagramEntity* SingleSelected() const;
  void MoveAllSelectedNoUndo(int dx, int dy);
  QRect DirtyRect() const;  // viewport area of the selection, with handles and pens
  void UpdateCursor(const QPoint& viewportPoint);
  bool DragStillValid() const;  // the objects of the drag are still those of the press
  static QRect ResizedRect(const QRect& r, Handle handle, const QPoint& p);

  CDiagramEntityContainer* m_data = nullptr;
  double m_zoom = 1.0;
  double m_zoomFactor = 0.01;
  double m_zoomMin = kDefaultZoomMin;
  double m_zoomMax = kDefaultZoomMax;
  QSize m_virtualSize{794, 1123};
  int m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
  int m_restraints = RESTRAINT_NONE;
  bool m_gridVisible = false;
  bool m_marginVisible = false;
  bool m_snap = false;
  QSize m_gridSize{16, 16};
  QColor m_bkgndColor{255, 255, 255};
  QColor m_gridColor{222, 222, 222};
  QColor m_marginColor{0, 0, 255};
  int m_wheelMode = WHEEL_SCROLL;
  std::unique_ptr<Drag> m_drag;
  int m_page = 1;
};
