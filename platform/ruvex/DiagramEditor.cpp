/*
 * Shows one page of a container's objects in a scrollable, zoomable view and lets the user select,
 * move, resize and edit them. The container holds the objects, their selection and the undo stack;
 * the editor holds the view state and the drag in progress. A press fills m_drag, pointer moves
 * turn it into changes and the release ends it. Edits record a snapshot before they touch the
 * objects and repaint afterwards. Objects live in page pixels, mouse and painting in viewport
 * pixels, with ViewportToPage and PageToViewport between them.
 */
#include "ruvex/DiagramEditor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/DiagramEntity.h"
#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/EntityPropertyDialog.h"
#include "ruvex/UnitConversion.h"

namespace {

// Device pixels the pointer must travel before a press becomes a drag.
constexpr int kDragThreshold = 3;
// Device pixels around a line that still hit it.
constexpr double kLineHitTolerance = 4.0;
// Page pixels between an added object and the visible area's corner, and the
// step of the search for a free place.
constexpr int kAddStep = 10;

// An object's rectangle with left <= right and top <= bottom (a line keeps its
// points in order in GetRect).
QRect Bounds(const QRect& r) {
  return QRect(QPoint(std::min(r.left(), r.right()), std::min(r.top(), r.bottom())),
               QPoint(std::max(r.left(), r.right()), std::max(r.top(), r.bottom())));
}

bool IsLine(const CDiagramEntity& e) { return e.GetType() == ruvex::TYPE_LINE; }

// Projects p onto the line through a and b, then holds t in 0..1 so that points beyond an end
// measure to that end. For a = (0,0), b = (10,0), p = (13,4), t is cut from 1.3 to 1 and the
// distance is 5. A zero-length segment measures to a.
double DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double len2 = QPointF::dotProduct(ab, ab);
  double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF d = p - (a + ab * t);
  return std::hypot(d.x(), d.y());
}

// Rounds to the nearest multiple of step, halves away from zero: with step 10, 14 gives 10, 15
// gives 20 and -15 gives -20. A step of 1 or less leaves v as it is.
int SnapValue(int v, int step) {
  if (step <= 1) return v;
  return static_cast<int>(std::lround(static_cast<double>(v) / step)) * step;
}

}  // namespace

// What a press of the left button started.
struct CDiagramEditor::Drag {
  // Pending is a press on an object that may still turn out to be a click; it becomes Move once
  // the pointer has gone kDragThreshold far. Resize and Rubber are settled at the press.
  enum class Mode { Pending, Move, Resize, Rubber };
  Mode mode = Mode::Pending;
  QPoint pressViewport;        // where the button went down
  // Kept in page pixels so that the drag distance stays right when the view scrolls or zooms while
  // the button is down.
  QPointF pressPage;           // the same point in page pixels
  Handle handle = HANDLE_NONE;
  int anchor = -1;             // index of the object that was pressed (move), or -1
  bool additive = false;       // rubber band adds to the selection
  // Set at the first real change, so that one drag makes one undo step and Escape knows whether
  // there is something to take back.
  bool snapshotTaken = false;  // the change of this drag is on the undo stack
  // Moves are worked out from these rectangles, not from the current ones, so rounding and
  // snapping don't add up over many mouse events. Objects are named by index, hence the check in
  // DragStillValid.
  std::vector<std::pair<int, QRect>> start;  // selected objects and their rectangles at the press
  QRect rubber;                // viewport rectangle of the rubber band
};

CDiagramEditor::CDiagramEditor(QWidget* parent) : QAbstractScrollArea(parent) {
  // No frame: the view's left and top edges are the page's at scroll 0, so
  // rulers laid beside the editor line up with it.
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves arrive only while a button is down, and the cursor would not follow a
  // hovering pointer.
  viewport()->setMouseTracking(true);
  // Qt then skips erasing the viewport before a paint, so paintEvent has to cover the whole
  // exposed area itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int pos) {
    emit hScrolled(pos);
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int pos) {
    emit vScrolled(pos);
  });
  UpdateScrollBars();
}

// Defined here, where Drag is a complete type: the unique_ptr in m_drag needs that to delete it.
CDiagramEditor::~CDiagramEditor() = default;

bool CDiagramEditor::Create(QWidget* parent, const QRect& rect, CDiagramEntityContainer* data) {
  if (!data) return false;
  if (parent != parentWidget()) setParent(parent);
  setGeometry(rect);
  SetDiagramEntityContainer(data);
  // setParent hides a widget, so it has to be shown again.
  show();
  return true;
}

void CDiagramEditor::Reset() {
  m_drag.reset();
  if (m_data) m_data->UnselectAll();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

// The editor works on the container passed in, without copying it; null leaves an empty page that
// takes no edits. A running drag is dropped because its indices belong to the former container.
void CDiagramEditor::SetDiagramEntityContainer(CDiagramEntityContainer* data) {
  m_data = data;
  m_drag.reset();
  viewport()->update();
}

// ---------------------------------------------------------------------- zoom

void CDiagramEditor::SetZoom(double zoom) {
  ZoomAt(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

// Keeps the page point under anchor in place while the scale changes. From zoom 1 and scroll 0,
// anchor x 100 is page x 100; at zoom 2 that point lies at 200, so the bar goes to 200 - 100 =
// 100. An unchanged zoom returns without repaint or signal.
void CDiagramEditor::ZoomAt(double zoom, const QPointF& anchor) {
  if (!std::isfinite(zoom)) return;
  zoom = std::clamp(zoom, m_zoomMin, m_zoomMax);
  if (zoom == m_zoom) return;
  // The page point under the anchor stays under it (as far as scrolling allows).
  const QPointF fixed = ViewportToPage(anchor);
  m_zoom = zoom;
  // The new range has to be set before the values, because a scroll bar cuts setValue to its
  // current range.
  UpdateScrollBars();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(fixed.x() * m_zoom - anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(fixed.y() * m_zoom - anchor.y())));
  viewport()->update();
  emit zoomChanged(static_cast<unsigned>(std::lround(m_zoom * 100.0)));
}

// The factor is an amount added per wheel notch, not a multiplier; zero, negative and non-finite
// values leave the old one.
void CDiagramEditor::SetZoomFactor(double factor) {
  if (std::isfinite(factor) && factor > 0) m_zoomFactor = factor;
}

// Raises the upper limit when needed so that min <= max holds, which std::clamp in ZoomAt
// requires. With limits 0.5 to 2, a new minimum of 3 makes both 3, and the last line brings the
// current zoom there.
void CDiagramEditor::SetZoomMin(double zoomMin) {
  if (!std::isfinite(zoomMin) || zoomMin <= 0) return;
  m_zoomMin = zoomMin;
  if (m_zoomMax < m_zoomMin) m_zoomMax = m_zoomMin;
  SetZoom(m_zoom);
}

void CDiagramEditor::SetZoomMax(double zoomMax) {
  if (!std::isfinite(zoomMax) || zoomMax <= 0) return;
  m_zoomMax = zoomMax;
  if (m_zoomMin > m_zoomMax) m_zoomMin = m_zoomMax;
  SetZoom(m_zoom);
}

void CDiagramEditor::ZoomToFitScreen() {
  const QSize view = viewport()->size();
  if (view.width() < 1 || view.height() < 1) return;
  const double zx = static_cast<double>(view.width()) / m_virtualSize.width();
  const double zy = static_cast<double>(view.height()) / m_virtualSize.height();
  SetZoom(std::min(zx, zy));
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

// ---------------------------------------------------------------------- page

void CDiagramEditor::SetVirtualSize(const QSize& size) {
  // At least 1 x 1, since ZoomToFitScreen divides by these sizes.
  m_virtualSize = QSize(std::max(1, size.width()), std::max(1, size.height()));
  UpdateScrollBars();
  viewport()->update();
}

void CDiagramEditor::GetMargins(int& left, int& top, int& right, int& bottom) const {
  left = m_marginLeft;
  top = m_marginTop;
  right = m_marginRight;
  bottom = m_marginBottom;
}

void CDiagramEditor::SetMargins(int left, int top, int right, int bottom) {
  m_marginLeft = std::max(0, left);
  m_marginTop = std::max(0, top);
  m_marginRight = std::max(0, right);
  m_marginBottom = std::max(0, bottom);
  viewport()->update();
}

// An unknown value means no restraint. Objects already placed are not moved here.
void CDiagramEditor::SetRestraints(int restraints) {
  m_restraints = restraints == RESTRAINT_VIRTUAL || restraints == RESTRAINT_MARGIN ? restraints : RESTRAINT_NONE;
}

void CDiagramEditor::ShowGrid(bool show) {
  m_gridVisible = show;
  viewport()->update();
}

void CDiagramEditor::ShowMargin(bool show) {
  m_marginVisible = show;
  viewport()->update();
}

void CDiagramEditor::SetGridSize(const QSize& size) {
  m_gridSize = QSize(std::max(1, size.width()), std::max(1, size.height()));
  viewport()->update();
}

void CDiagramEditor::SetBackgroundColor(QColor color) {
  m_bkgndColor = color;
  viewport()->update();
}

void CDiagramEditor::SetGridColor(QColor color) {
  m_gridColor = color;
  viewport()->update();
}

void CDiagramEditor::SetMarginColor(QColor color) {
  m_marginColor = color;
  viewport()->update();
}

void CDiagramEditor::SetScrollWheelMode(int mode) { m_wheelMode = mode == WHEEL_ZOOM ? WHEEL_ZOOM : WHEEL_SCROLL; }

void CDiagramEditor::SetModified(bool modified) {
  if (m_data) m_data->SetModified(modified);
}

bool CDiagramEditor::IsModified() const { return m_data && m_data->IsModified(); }

// The unit is held in the CReportEntitySettings instance, not in this editor. The signal carries
// the value read back, not the argument.
void CDiagramEditor::SetMeasurementUnits(int units) {
  CReportEntitySettings::GetRESInstance().SetMeasurementUnits(units);
  emit measurementUnitsChanged(CReportEntitySettings::GetRESInstance().GetMeasurementUnits());
}

int CDiagramEditor::GetMeasurementUnits() const { return CReportEntitySettings::GetRESInstance().GetMeasurementUnits(); }

// ------------------------------------------------------------------- objects

void CDiagramEditor::BeginChange() {
  // Has to run before the objects are touched, since Undo goes back to the state recorded here.
  if (m_data) m_data->Snapshot();
}

void CDiagramEditor::Changed() { viewport()->update(); }

// Places a new object in the visible part of the page, at the first free spot found row by row,
// and makes it the selection. When the search finds none, it lands near the area's top left
// corner, over whatever lies there. Ownership passes in, so an object refused at the top is
// destroyed.
void CDiagramEditor::AddObject(std::unique_ptr<CDiagramEntity> obj) {
  if (!m_data || !obj || m_data->GetSize() >= ruvex::kMaxEntities) return;
  const QRect own = obj->GetRect();
  const QRect bounds = Bounds(own);
  // QRect counts both edge pixels, so width() is right - left + 1: edges at 10 and 60 give width
  // 51 and a size of 50.
  const QSize size(bounds.width() - 1, bounds.height() - 1);  // edge to edge

  // The visible part of the page, kept inside the restraint.
  QRectF visibleF(ViewportToPage(QPointF(0, 0)), ViewportToPage(QPointF(viewport()->width(), viewport()->height())));
  QRect area = visibleF.toAlignedRect() & QRect(QPoint(0, 0), m_virtualSize);
  if (m_restraints != RESTRAINT_NONE) area &= LimitRect();
  // An empty overlap, such as a view that shows none of the allowed area, falls back to the whole
  // page.
  if (area.isEmpty()) area = QRect(QPoint(0, 0), m_virtualSize);

  // Only the objects of the page shown that reach into the area can be in the way.
  std::vector<QRect> taken;
  for (int i = 0; i < m_data->GetSize(); ++i) {
    const CDiagramEntity* e = m_data->GetAt(i);
    const QRect b = Bounds(e->GetRect());
    if (e->GetPage() == m_page && b.intersects(area)) taken.push_back(b);
  }
  auto isFree = [&taken](const QRect& r) {
    return std::none_of(taken.begin(), taken.end(), [&r](const QRect& b) { return b.intersects(r); });
  };
  const int step = m_snap ? std::max(kAddStep, m_gridSize.width()) : kAddStep;
  const QPoint first = Snap(area.topLeft() + QPoint(kAddStep, kAddStep));
  QPoint place = first;
  bool found = false;
  for (int y = first.y(); !found && y + size.height() <= area.bottom(); y += step) {
    for (int x = first.x(); x + size.width() <= area.right(); x += step) {
      const QRect candidate(QPoint(x, y), size + QSize(1, 1));
      if (isFree(candidate)) {
        place = QPoint(x, y);
        found = true;
        break;
      }
    }
  }
  BeginChange();
  obj->SetPage(m_page);
  obj->MoveBy(place.x() - bounds.left(), place.y() - bounds.top());
  // The clamping move at the end works on the selection, so the new object has to be the sole one
  // selected.
  m_data->UnselectAll();
  obj->Select(true);
  if (!m_data->Add(std::move(obj))) return;
  // Keep it inside the restraint when the visible area was too small for it.
  MoveAllSelectedNoUndo(0, 0);
  Changed();
}

// For edits that have already taken their snapshot. A call with (0, 0) is not idle: ClampMove
// answers with the shift that brings the selection back inside the restraint.
void CDiagramEditor::MoveAllSelectedNoUndo(int dx, int dy) {
  if (!m_data) return;
  const QPoint d = ClampMove(dx, dy);
  if (d.isNull()) return;
  for (int i = 0; i < m_data->GetSize(); ++i) {
    CDiagramEntity* e = m_data->GetAt(i);
    if (e->IsSelected()) e->MoveBy(d.x(), d.y());
  }
  m_data->SetModified(true);
}

int CDiagramEditor::GetSelectCount() const { return m_data ? m_data->GetSelectCount() : 0; }

void CDiagramEditor::SelectAll() {
  if (!m_data) return;
  // The objects of the page shown: nothing unseen gets moved or deleted.
  for (int i = 0; i < m_data->GetSize(); ++i) m_data->GetAt(i)->Select(m_data->GetAt(i)->GetPage() == m_page);
  Changed();
}

void CDiagramEditor::UnselectAll() {
  if (!m_data) return;
  m_data->UnselectAll();
  Changed();
}

void CDiagramEditor::DeleteAllSelected() {
  if (!m_data || GetSelectCount() == 0) return;
  BeginChange();
  m_data->RemoveAllSelected();
  Changed();
}

void CDiagramEditor::MoveAllSelected(int dx, int dy) {
  // The clamped move is tested first, so an arrow key pressed against the limit leaves no undo
  // step.
  if (!m_data || GetSelectCount() == 0 || ClampMove(dx, dy).isNull()) return;
  BeginChange();
  MoveAllSelectedNoUndo(dx, dy);
  Changed();
}

void CDiagramEditor::AlignSelected(int side) {
  if (!m_data || GetSelectCount() < 2) return;
  BeginChange();
  m_data->AlignSelected(static_cast<ruvex::Align>(side));
  Changed();
}

void CDiagramEditor::LeftAlignSelected() { AlignSelected(static_cast<int>(ruvex::Align::Left)); }
void CDiagramEditor::RightAlignSelected() { AlignSelected(static_cast<int>(ruvex::Align::Right)); }
void CDiagramEditor::TopAlignSelected() { AlignSelected(static_cast<int>(ruvex::Align::Top)); }
void CDiagramEditor::BottomAlignSelected() { AlignSelected(static_cast<int>(ruvex::Align::Bottom)); }

void CDiagramEditor::Duplicate() {
  if (!m_data || GetSelectCount() == 0 || m_data->GetSize() >= ruvex::kMaxEntities) return;
  BeginChange();
  // The offset keeps copies from covering their sources exactly; with snapping on, a grid 25 wide
  // gives 25 and one 5 wide still gives 10.
  const int offset = m_snap ? std::max(kAddStep, m_gridSize.width()) : kAddStep;
  m_data->Duplicate(offset, offset);
  m_data->SetModified(true);
  MoveAllSelectedNoUndo(0, 0);
  Changed();
}

// ------------------------------------------------------- clipboard and undo

bool CDiagramEditor::CanCut() const { return CanCopy(); }
bool CDiagramEditor::CanCopy() const { return m_data && m_data->GetClipboardHandler() && GetSelectCount() > 0; }
bool CDiagramEditor::CanPaste() const { return m_data && m_data->IsPasteAvailable(); }
bool CDiagramEditor::CanUndo() const { return m_data && m_data->IsUndoPossible(); }

void CDiagramEditor::Cut() {
  if (!CanCut()) return;
  BeginChange();
  m_data->CutAllSelected();
  Changed();
}

void CDiagramEditor::Copy() {
  if (CanCopy()) m_data->CopyAllSelected();
}

void CDiagramEditor::Paste() {
  if (!CanPaste() || m_data->GetSize() >= ruvex::kMaxEntities) return;
  BeginChange();
  // The pasted objects are told from the others by their selection, hence the clearing before the
  // paste.
  m_data->UnselectAll();
  m_data->Paste();
  // Pasted objects land on the page shown, whatever page they were copied from.
  for (int i = 0; i < m_data->GetSize(); ++i)
    if (m_data->GetAt(i)->IsSelected()) m_data->GetAt(i)->SetPage(m_page);
  m_data->SetModified(true);
  MoveAllSelectedNoUndo(0, 0);
  Changed();
}

void CDiagramEditor::Undo() {
  if (!CanUndo()) return;
  // Dropped first, because its indices and rectangles describe the objects as they were before the
  // undo.
  m_drag.reset();
  m_data->Undo();
  Changed();
}

// ---------------------------------------------------------------- properties

CDiagramEntity* CDiagramEditor::SingleSelected() const {
  // Null for an empty selection as well as for two or more objects. The page is not tested here,
  // so the code that draws or hits handles compares it itself.
  if (!m_data) return nullptr;
  CDiagramEntity* found = nullptr;
  for (int i = 0; i < m_data->GetSize(); ++i) {
    CDiagramEntity* e = m_data->GetAt(i);
    if (!e->IsSelected()) continue;
    if (found) return nullptr;
    found = e;
  }
  return found;
}

std::unique_ptr<CEntityPropertyDialog> CDiagramEditor::CreatePropertyDialog(CDiagramEntity& obj) {
  return std::make_unique<CEntityPropertyDialog>(obj, this);
}

bool CDiagramEditor::RunPropertyDialog(CEntityPropertyDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

void CDiagramEditor::ShowProperties() {
  CDiagramEntity* obj = SingleSelected();
  if (!obj) return;
  std::unique_ptr<CEntityPropertyDialog> dialog = CreatePropertyDialog(*obj);
  if (!dialog || !RunPropertyDialog(*dialog)) return;
  // The object may have been replaced while the dialog ran (an undo through a
  // shortcut of another window): look it up again.
  obj = SingleSelected();
  if (!obj) return;
  // The dialog's values go into a clone first. A refused value or an unchanged result then ends
  // the call before a snapshot is taken and before the real object is touched.
  std::unique_ptr<CDiagramEntity> changed = obj->Clone();
  QString error;
  if (!dialog->Apply(*changed, &error)) return;
  if (changed->GetString() == obj->GetString()) return;
  BeginChange();
  dialog->Apply(*obj, &error);
  m_data->SetModified(true);
  Changed();
}

void CDiagramEditor::FillContextMenu(QMenu& menu) {
  QAction* cut = menu.addAction(tr("Cu&t"), this, &CDiagramEditor::Cut);
  cut->setEnabled(CanCut());
  QAction* copy = menu.addAction(tr("&Copy"), this, &CDiagramEditor::Copy);
  copy->setEnabled(CanCopy());
  QAction* paste = menu.addAction(tr("&Paste"), this, &CDiagramEditor::Paste);
  paste->setEnabled(CanPaste());
  menu.addSeparator();
  QAction* props = menu.addAction(tr("P&roperties..."), this, &CDiagramEditor::ShowProperties);
  props->setEnabled(SingleSelected() != nullptr);
}

// ------------------------------------------------------ mapping, hit tests

QPoint CDiagramEditor::PageOrigin() const {
  return QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// Takes off the scroll offset, then the zoom: at zoom 2 and scroll 100, viewport x 50 is page x
// (50 + 100) / 2 = 75. PageToViewport goes the other way: 75 * 2 - 100 = 50.
QPointF CDiagramEditor::ViewportToPage(const QPointF& p) const { return (p - QPointF(PageOrigin())) / m_zoom; }

QPointF CDiagramEditor::PageToViewport(const QPointF& p) const { return p * m_zoom + QPointF(PageOrigin()); }

// Index of the topmost object under the point, or -1. Painting runs from index 0 up, so the search
// runs down from the end.
int CDiagramEditor::HitTest(const QPoint& viewportPoint) const {
  if (!m_data) return -1;
  const QPointF p = ViewportToPage(QPointF(viewportPoint));
  // Divided by the zoom so that the reach stays 4 pixels on screen: at zoom 2 that is 2 page
  // pixels.
  const double tolerance = kLineHitTolerance / m_zoom;
  for (int i = m_data->GetSize() - 1; i >= 0; --i) {
    const CDiagramEntity* e = m_data->GetAt(i);
    if (e->GetPage() != m_page) continue;
    const QRect r = e->GetRect();
    if (IsLine(*e)) {
      if (DistanceToSegment(p, QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom())) <= tolerance) return i;
      continue;
    }
    const QRect b = Bounds(r);
    if (p.x() >= b.left() && p.x() <= b.right() && p.y() >= b.top() && p.y() <= b.bottom()) return i;
  }
  return -1;
}

// Handle centres in viewport pixels: two for a line, eight for a box. They come from the raw
// rectangle, not from Bounds, so a handle stays tied to the edge that ResizedRect will change.
std::vector<std::pair<CDiagramEditor::Handle, QPointF>> CDiagramEditor::Handles(const CDiagramEntity& obj) const {
  const QRect r = obj.GetRect();
  if (IsLine(obj))
    return {{HANDLE_LINE_START, PageToViewport(QPointF(r.left(), r.top()))},
            {HANDLE_LINE_END, PageToViewport(QPointF(r.right(), r.bottom()))}};
  const QPointF tl = PageToViewport(QPointF(r.left(), r.top()));
  const QPointF br = PageToViewport(QPointF(r.right(), r.bottom()));
  const double cx = (tl.x() + br.x()) / 2, cy = (tl.y() + br.y()) / 2;
  return {{HANDLE_TOPLEFT, tl},
          {HANDLE_TOP, QPointF(cx, tl.y())},
          {HANDLE_TOPRIGHT, QPointF(br.x(), tl.y())},
          {HANDLE_RIGHT, QPointF(br.x(), cy)},
          {HANDLE_BOTTOMRIGHT, br},
          {HANDLE_BOTTOM, QPointF(cx, br.y())},
          {HANDLE_BOTTOMLEFT, QPointF(tl.x(), br.y())},
          {HANDLE_LEFT, QPointF(tl.x(), cy)}};
}

// The size is in viewport pixels, so handles do not grow with the zoom. Drawing and hit testing
// share this square.
QRectF CDiagramEditor::HandleRect(const QPointF& c) const {
  const double h = kHandleSize / 2.0;
  return QRectF(c.x() - h, c.y() - h, kHandleSize, kHandleSize);
}

// Handles exist only for a single selected object on the page shown. The hit area reaches one
// pixel further on each side than the square drawn.
CDiagramEditor::Handle CDiagramEditor::HitTestHandle(const QPoint& viewportPoint) const {
  const CDiagramEntity* obj = SingleSelected();
  if (!obj || obj->GetPage() != m_page) return HANDLE_NONE;
  // The last handle drawn is on top: search from the end, so the corner wins
  // over an edge handle of a tiny object.
  const auto handles = Handles(*obj);
  for (auto it = handles.rbegin(); it != handles.rend(); ++it)
    if (HandleRect(it->second).adjusted(-1, -1, 1, 1).contains(QPointF(viewportPoint))) return it->first;
  return HANDLE_NONE;
}

// ------------------------------------------------------ restraints and snap

QRect CDiagramEditor::LimitRect() const {
  // Edges as coordinates: an object fits when left >= limit.left() and right <= limit.right().
  switch (m_restraints) {
    // Width and height serve as the right and bottom coordinate, so an object may end exactly on
    // the page edge; a QRect made from the size would end one pixel short.
    case RESTRAINT_VIRTUAL: return QRect(QPoint(0, 0), QPoint(m_virtualSize.width(), m_virtualSize.height()));
    case RESTRAINT_MARGIN: {
      const int l = m_marginLeft, t = m_marginTop;
      // Margins wider than the page leave a limit of no extent, not a reversed one: page width 100
      // with margins 80 and 40 gives 80, not 60. The std::clamp in mouseMoveEvent needs low <=
      // high.
      const int r = std::max(l, m_virtualSize.width() - m_marginRight);
      const int b = std::max(t, m_virtualSize.height() - m_marginBottom);
      return QRect(QPoint(l, t), QPoint(r, b));
    }
    default: {
      const int big = ruvex::kMaxCoordinate;
      return QRect(QPoint(-big, -big), QPoint(big, big));
    }
  }
}

QPoint CDiagramEditor::Snap(const QPoint& p) const {
  if (!m_snap) return p;
  return QPoint(SnapValue(p.x(), m_gridSize.width()), SnapValue(p.y(), m_gridSize.height()));
}

// Limits a move so that the box around the whole selection stays within LimitRect; clamping the
// box, not each object, keeps their distances. A zero move can give a shift: a box from -5 to 45
// with limits 0 to 100 allows 5 to 55, so 0 becomes 5.
QPoint CDiagramEditor::ClampMove(int dx, int dy) const {
  if (!m_data) return QPoint(dx, dy);
  QRect u;
  bool any = false;
  for (int i = 0; i < m_data->GetSize(); ++i) {
    const CDiagramEntity* e = m_data->GetAt(i);
    if (!e->IsSelected()) continue;
    const QRect b = Bounds(e->GetRect());
    u = any ? QRect(QPoint(std::min(u.left(), b.left()), std::min(u.top(), b.top())),
                    QPoint(std::max(u.right(), b.right()), std::max(u.bottom(), b.bottom())))
            : b;
    any = true;
  }
  if (!any) return QPoint(0, 0);
  const QRect lim = LimitRect();
  auto clampAxis = [](int d, int lo, int hi, int limLo, int limHi) {
    const int minD = limLo - lo, maxD = limHi - hi;
    // A box from 0 to 150 in limits 0 to 100 gives minD 0 and maxD -50, a range std::clamp must
    // not be given.
    if (minD > maxD) return minD;  // larger than the limit: keep its start edge inside
    return std::clamp(d, minD, maxD);
  };
  return QPoint(clampAxis(dx, u.left(), u.right(), lim.left(), lim.right()),
                clampAxis(dy, u.top(), u.bottom(), lim.top(), lim.bottom()));
}

// ------------------------------------------------------------------ drawing

void CDiagramEditor::UpdateScrollBars() {
  // Has to run after a change of zoom, page size or viewport size. A page that fits gets the range
  // 0 to 0; 1000 page pixels at zoom 1.5 in a view of 600 give 0 to 900.
  const QSize view = viewport()->size();
  const int w = static_cast<int>(std::ceil(m_virtualSize.width() * m_zoom));
  const int h = static_cast<int>(std::ceil(m_virtualSize.height() * m_zoom));
  horizontalScrollBar()->setRange(0, std::max(0, w - view.width()));
  verticalScrollBar()->setRange(0, std::max(0, h - view.height()));
  horizontalScrollBar()->setPageStep(std::max(1, view.width()));
  verticalScrollBar()->setPageStep(std::max(1, view.height()));
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

void CDiagramEditor::DrawBackground(QPainter& painter, const QRectF& pageRect) const {
  painter.fillRect(pageRect, m_bkgndColor);
}

void CDiagramEditor::DrawGrid(QPainter& painter, const QRectF& pageRect, const QRectF& visible) const {
  const double stepX = m_gridSize.width() * m_zoom, stepY = m_gridSize.height() * m_zoom;
  if (stepX < 3 || stepY < 3) return;  // too dense to be of use
  painter.save();
  painter.setPen(QPen(m_gridColor, 0));
  const QRectF area = pageRect & visible;
  // Skips the columns left of the exposed part: with the page edge at -95, a step of 10 and the
  // area starting at 0, the first column is ceil(9.5) = 10, drawn at x = 5.
  const int firstCol = static_cast<int>(std::ceil((area.left() - pageRect.left()) / stepX));
  const int firstRow = static_cast<int>(std::ceil((area.top() - pageRect.top()) / stepY));
  std::vector<QLineF> lines;
  for (double x = pageRect.left() + firstCol * stepX; x <= area.right(); x += stepX)
    lines.emplace_back(x, area.top(), x, area.bottom());
  for (double y = pageRect.top() + firstRow * stepY; y <= area.bottom(); y += stepY)
    lines.emplace_back(area.left(), y, area.right(), y);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.restore();
}

void CDiagramEditor::DrawMargins(QPainter& painter, const QRectF& pageRect) const {
  painter.save();
  QPen pen(m_marginColor, 0, Qt::DashLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF r(pageRect.left() + m_marginLeft * m_zoom, pageRect.top() + m_marginTop * m_zoom,
                 (m_virtualSize.width() - m_marginLeft - m_marginRight) * m_zoom,
                 (m_virtualSize.height() - m_marginTop - m_marginBottom) * m_zoom);
  painter.drawRect(r);
  painter.restore();
}

void CDiagramEditor::DrawSelectionMarkers(QPainter& painter) const {
  if (!m_data) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const CDiagramEntity* single = SingleSelected();
  for (int i = 0; i < m_data->GetSize(); ++i) {
    const CDiagramEntity* e = m_data->GetAt(i);
    if (!e->IsSelected() || e->GetPage() != m_page) continue;
    if (e == single) {
      painter.setPen(QPen(Qt::black, 0));
      painter.setBrush(Qt::white);
      for (const auto& [handle, centre] : Handles(*e)) painter.drawRect(HandleRect(centre));
    } else {
      // Several selected: a frame, no handles (sizing works on one object).
      painter.setPen(QPen(QColor(0, 0, 0), 0, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      const QRect b = Bounds(e->GetRect());
      painter.drawRect(QRectF(PageToViewport(QPointF(b.topLeft())), PageToViewport(QPointF(b.right(), b.bottom())))
                           .adjusted(-2, -2, 2, 2));
    }
  }
  painter.restore();
}

void CDiagramEditor::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRectF exposed = event->rect();
  const QPointF origin(PageOrigin());
  const QRectF pageRect(origin, QSizeF(m_virtualSize.width() * m_zoom, m_virtualSize.height() * m_zoom));
  // Covers the exposed area first: the viewport is marked opaque, so pixels left unpainted could
  // keep stale content.
  painter.fillRect(exposed, palette().color(QPalette::Dark));
  DrawBackground(painter, pageRect);
  if (m_gridVisible) DrawGrid(painter, pageRect, exposed);
  if (m_marginVisible) DrawMargins(painter, pageRect);
  if (m_data) {
    ruvex::CDrawContext ctx;
    ctx.origin = origin;
    ctx.scale = m_zoom;
    ctx.templateDpi = m_data->GetHeader().dpi;
    ctx.design = true;
    // Only objects that reach the exposed area are drawn: during a drag only a
    // small region is repainted.
    const QRectF pageExposed(ViewportToPage(exposed.topLeft()), ViewportToPage(exposed.bottomRight()));
    // Pens (up to 100 page pixels wide, centred on the edge) and design
    // outlines reach past the rectangle.
    const double slack = 50.0 + 8.0 / m_zoom;
    // Ascending order puts later objects on top, which HitTest mirrors.
    for (int i = 0; i < m_data->GetSize(); ++i) {
      const CDiagramEntity* e = m_data->GetAt(i);
      if (e->GetPage() != m_page) continue;
      const QRect b = Bounds(e->GetRect());
      if (b.left() - slack > pageExposed.right() || b.right() + slack < pageExposed.left() ||
          b.top() - slack > pageExposed.bottom() || b.bottom() + slack < pageExposed.top())
        continue;
      e->Draw(painter, ctx);
    }
  }
  DrawSelectionMarkers(painter);
  if (m_drag && m_drag->mode == Drag::Mode::Rubber) {
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_drag->rubber.normalized());
  }
}

// Draws the current page at its own scale from the top left of rect, without grid, margin lines,
// selection marks or scroll offset. The clip is combined with one the painter may already have,
// and save and restore keep the caller's painter settings.
void CDiagramEditor::Print(QPainter& painter, const QRect& rect, double zoom) {
  // Written as !(zoom > 0) so that NaN is refused too.
  if (!(zoom > 0) || !std::isfinite(zoom)) return;
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.fillRect(QRectF(QPointF(rect.topLeft()), QSizeF(m_virtualSize.width() * zoom, m_virtualSize.height() * zoom)),
                   m_bkgndColor);
  if (m_data) {
    ruvex::CDrawContext ctx;
    ctx.origin = QPointF(rect.topLeft());
    ctx.scale = zoom;
    ctx.templateDpi = m_data->GetHeader().dpi;
    ctx.design = false;
    m_data->DrawPage(painter, ctx, m_page);
  }
  painter.restore();
}

void CDiagramEditor::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// Painting reads the scroll position from the bars, so the deltas are not needed and the whole
// view is redrawn.
void CDiagramEditor::scrollContentsBy(int, int) { viewport()->update(); }

// -------------------------------------------------------------------- mouse

void CDiagramEditor::mousePressEvent(QMouseEvent* event) {
  // Decides what the press starts, in this order: a handle starts a resize, an empty spot a rubber
  // band, an object a pending move. Of the objects, just their selection changes here.
  setFocus(Qt::MouseFocusReason);
  if (!m_data || event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // Only the marks of the old and the new selection are repainted.
  const QRect dirtyBefore = DirtyRect();
  const auto repaintSelection = [this, dirtyBefore] { viewport()->update(dirtyBefore | DirtyRect()); };
  auto drag = std::make_unique<Drag>();
  drag->pressViewport = event->position().toPoint();
  drag->pressPage = ViewportToPage(event->position());
  const bool additive = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);

  // With Ctrl or Shift held the press is about the selection, so handles are passed over.
  const Handle handle = additive ? HANDLE_NONE : HitTestHandle(drag->pressViewport);
  if (handle != HANDLE_NONE) {
    drag->mode = Drag::Mode::Resize;
    drag->handle = handle;
    CDiagramEntity* obj = SingleSelected();
    // Resizing works on one object, so start gets a single entry, which mouseMoveEvent reads as
    // front().
    drag->start.emplace_back(m_data->Find(obj), obj->GetRect());
    m_drag = std::move(drag);
    return;
  }
  const int hit = HitTest(drag->pressViewport);
  if (hit < 0) {
    // Clearing here, at the press, lets mouseReleaseEvent simply add the objects inside the band.
    if (!additive) m_data->UnselectAll();
    drag->mode = Drag::Mode::Rubber;
    drag->additive = additive;
    drag->rubber = QRect(drag->pressViewport, drag->pressViewport);
    m_drag = std::move(drag);
    repaintSelection();
    return;
  }
  CDiagramEntity* obj = m_data->GetAt(hit);
  if (additive) {
    obj->Select(!obj->IsSelected());
    repaintSelection();
    if (!obj->IsSelected()) return;  // taken out of the selection: nothing to drag
  } else if (!obj->IsSelected()) {
    // Reached only for an unselected object: pressing one of several selected objects keeps them
    // all, so that they can be dragged together. mouseReleaseEvent narrows the selection if it was
    // just a click.
    m_data->UnselectAll();
    obj->Select(true);
    repaintSelection();
  }
  drag->mode = Drag::Mode::Pending;
  drag->anchor = hit;
  for (int i = 0; i < m_data->GetSize(); ++i)
    if (m_data->GetAt(i)->IsSelected()) drag->start.emplace_back(i, m_data->GetAt(i)->GetRect());
  m_drag = std::move(drag);
}

// Null when nothing is selected, so that uniting it with another rectangle adds nothing. Callers
// take it before and after a change and repaint both, as the old marks have to vanish too.
QRect CDiagramEditor::DirtyRect() const {
  // Viewport area of the selected objects with their handles and pens.
  QRect dirty;
  if (!m_data) return dirty;
  for (int i = 0; i < m_data->GetSize(); ++i) {
    const CDiagramEntity* e = m_data->GetAt(i);
    if (!e->IsSelected()) continue;
    const QRect b = Bounds(e->GetRect());
    QRectF r(PageToViewport(QPointF(b.topLeft())), PageToViewport(QPointF(b.right(), b.bottom())));
    dirty |= r.toAlignedRect();
  }
  if (dirty.isNull()) return dirty;
  // Handles, pens up to 100 template pixels wide, design names drawn above.
  const int pad = kHandleSize + 4 + static_cast<int>(std::ceil(60 * m_zoom));
  return dirty.adjusted(-pad, -pad, pad, pad);
}

void CDiagramEditor::mouseMoveEvent(QMouseEvent* event) {
  // Turns pointer movement into changes while a drag runs; without one it just sets the cursor.
  // The order matters: validity check, threshold, snapshot, then new rectangles from those of the
  // press.
  const QPointF pos = event->position();
  const QPointF page = ViewportToPage(pos);
  emit mouseMoved(pos.toPoint());
  if (!m_drag || !m_data || !(event->buttons() & Qt::LeftButton)) {
    UpdateCursor(pos.toPoint());
    return;
  }
  Drag& d = *m_drag;
  if (d.mode != Drag::Mode::Rubber && !DragStillValid()) {
    m_drag.reset();  // the container changed under the drag
    return;
  }
  if (d.mode == Drag::Mode::Rubber) {
    const QRect old = d.rubber.normalized();
    d.rubber = QRect(d.pressViewport, pos.toPoint());
    viewport()->update(old.adjusted(-2, -2, 2, 2) | d.rubber.normalized().adjusted(-2, -2, 2, 2));
    return;
  }
  if (d.mode == Drag::Mode::Pending) {
    // Manhattan length: 2 across and 1 down make 3 and start the move, 1 and 1 do not. No snapshot
    // is taken until then, so a slightly shaky click leaves no undo step.
    if ((pos.toPoint() - d.pressViewport).manhattanLength() < kDragThreshold) return;
    d.mode = Drag::Mode::Move;
  }
  const QRect before = DirtyRect();
  if (!d.snapshotTaken) {
    // The snapshot must hold the rectangles of the press: restore them first.
    for (const auto& [index, rect] : d.start) m_data->GetAt(index)->SetRect(rect);
    m_data->Snapshot();
    d.snapshotTaken = true;
    // ASSUMPTION: Snapshot leaves the objects in place (it only records lines).
  }
  const QPointF deltaF = page - d.pressPage;
  if (d.mode == Drag::Mode::Move) {
    int dx = static_cast<int>(std::lround(deltaF.x())), dy = static_cast<int>(std::lround(deltaF.y()));
    if (m_snap) {
      // The pressed object's corner lands on the grid; the others follow it.
      QRect anchor = d.start.front().second;
      for (const auto& [index, rect] : d.start)
        if (index == d.anchor) anchor = rect;
      // With a grid of 10, a corner at 23 dragged by 4 comes to 27, snaps to 30 and makes dx 7.
      const QPoint corner = Bounds(anchor).topLeft();
      const QPoint snapped = Snap(corner + QPoint(dx, dy));
      dx = snapped.x() - corner.x();
      dy = snapped.y() - corner.y();
    }
    // Clamp against the rectangles of the press.
    for (const auto& [index, rect] : d.start) m_data->GetAt(index)->SetRect(rect);
    // The clamp comes after the snap, so at the limit the restraint wins over the grid.
    const QPoint clamped = ClampMove(dx, dy);
    for (const auto& [index, rect] : d.start) m_data->GetAt(index)->SetRect(rect.translated(clamped));
  } else if (d.mode == Drag::Mode::Resize) {
    CDiagramEntity* obj = m_data->GetAt(d.start.front().first);
    const QRect r0 = d.start.front().second;
    QPoint p(static_cast<int>(std::lround(page.x())), static_cast<int>(std::lround(page.y())));
    p = Snap(p);
    const QRect lim = LimitRect();
    // Clamps the pointer, not the object: just the edges that the handle moves are held to the
    // limit.
    p = QPoint(std::clamp(p.x(), lim.left(), lim.right()), std::clamp(p.y(), lim.top(), lim.bottom()));
    obj->SetRect(ResizedRect(r0, d.handle, p));
  }
  m_data->SetModified(true);
  viewport()->update(before | DirtyRect());
}

// Sets the edges the handle owns to p and keeps the others: (10,10)-(50,40) with HANDLE_RIGHT at
// (70,5) gives (10,10)-(70,40). The edges are not put in order, so pulling one past its opposite
// returns a reversed rectangle.
QRect CDiagramEditor::ResizedRect(const QRect& r, Handle handle, const QPoint& p) {
  int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
  switch (handle) {
    case HANDLE_TOPLEFT: l = p.x(); t = p.y(); break;
    case HANDLE_TOP: t = p.y(); break;
    case HANDLE_TOPRIGHT: rr = p.x(); t = p.y(); break;
    case HANDLE_RIGHT: rr = p.x(); break;
    case HANDLE_BOTTOMRIGHT: rr = p.x(); b = p.y(); break;
    case HANDLE_BOTTOM: b = p.y(); break;
    case HANDLE_BOTTOMLEFT: l = p.x(); b = p.y(); break;
    case HANDLE_LEFT: l = p.x(); break;
    case HANDLE_LINE_START: l = p.x(); t = p.y(); break;
    case HANDLE_LINE_END: rr = p.x(); b = p.y(); break;
    case HANDLE_NONE: break;
  }
  return QRect(QPoint(l, t), QPoint(rr, b));
}

void CDiagramEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_drag) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  // Taken out of m_drag at once: the drag is over, and the next paint draws no band.
  std::unique_ptr<Drag> d = std::move(m_drag);
  // Repainted: the marks of the selection before and after, and the band.
  QRect dirty = DirtyRect() | d->rubber.normalized().adjusted(-2, -2, 2, 2);
  if (d->mode == Drag::Mode::Rubber && m_data) {
    const QRectF band(ViewportToPage(QPointF(d->rubber.normalized().topLeft())),
                      ViewportToPage(QPointF(d->rubber.normalized().bottomRight())));
    // An object joins when both its corners lie in the band; touching it is not enough. Objects
    // are just added, as the press already cleared the selection unless Ctrl or Shift was held.
    for (int i = 0; i < m_data->GetSize(); ++i) {
      CDiagramEntity* e = m_data->GetAt(i);
      if (e->GetPage() != m_page) continue;
      const QRect b = Bounds(e->GetRect());
      if (band.contains(QPointF(b.topLeft())) && band.contains(QPointF(b.right(), b.bottom()))) e->Select(true);
    }
  } else if (d->mode == Drag::Mode::Pending && m_data && d->anchor >= 0 &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
    // A plain click on one object of a larger selection keeps only that one.
    CDiagramEntity* pressed = m_data->GetAt(d->anchor);
    if (pressed && GetSelectCount() > 1) {
      m_data->UnselectAll();
      pressed->Select(true);
    }
  }
  viewport()->update(dirty | DirtyRect());
}

void CDiagramEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_data) return;
  const int hit = HitTest(event->position().toPoint());
  if (hit < 0) return;
  m_drag.reset();
  // The object has to be selected alone, because ShowProperties works on SingleSelected.
  m_data->UnselectAll();
  m_data->GetAt(hit)->Select(true);
  Changed();
  ShowProperties();
}

// Handles are asked before objects, as in mousePressEvent, so the cursor shows what a plain press
// would start.
void CDiagramEditor::UpdateCursor(const QPoint& viewportPoint) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (HitTestHandle(viewportPoint)) {
    case HANDLE_TOPLEFT: case HANDLE_BOTTOMRIGHT: shape = Qt::SizeFDiagCursor; break;
    case HANDLE_TOPRIGHT: case HANDLE_BOTTOMLEFT: shape = Qt::SizeBDiagCursor; break;
    case HANDLE_TOP: case HANDLE_BOTTOM: shape = Qt::SizeVerCursor; break;
    case HANDLE_LEFT: case HANDLE_RIGHT: shape = Qt::SizeHorCursor; break;
    case HANDLE_LINE_START: case HANDLE_LINE_END: shape = Qt::CrossCursor; break;
    case HANDLE_NONE: shape = HitTest(viewportPoint) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor; break;
  }
  viewport()->setCursor(shape);
}

void CDiagramEditor::wheelEvent(QWheelEvent* event) {
  if (m_wheelMode != WHEEL_ZOOM) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // Qt reports 120 for a usual wheel notch, so 240 is two notches; a smaller step such as 60 gives
  // 0 and goes on to the parent widget.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) {
    event->ignore();
    return;
  }
  // Steps are added: two notches at a factor of 0.1 take zoom 1.0 to 1.2, around the pointer.
  ZoomAt(m_zoom + notches * m_zoomFactor, event->position());
  event->accept();
}

void CDiagramEditor::keyPressEvent(QKeyEvent* event) {
  if (!m_data) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // An arrow key moves by one page pixel, or by a grid step with snapping on. The move is relative
  // and does not itself snap an object that lies off the grid.
  const int step = m_snap ? std::max(1, m_gridSize.width()) : 1;
  const int stepY = m_snap ? std::max(1, m_gridSize.height()) : 1;
  switch (event->key()) {
    case Qt::Key_Left: MoveAllSelected(-step, 0); break;
    case Qt::Key_Right: MoveAllSelected(step, 0); break;
    case Qt::Key_Up: MoveAllSelected(0, -stepY); break;
    case Qt::Key_Down: MoveAllSelected(0, stepY); break;
    case Qt::Key_Delete: DeleteAllSelected(); break;
    case Qt::Key_Escape:
      // The snapshot of a drag's first change holds the rectangles of the press, so one undo takes
      // the drag back. Without a snapshot nothing has changed yet, and the undo stack is left
      // alone.
      if (m_drag && m_drag->snapshotTaken) {
        m_drag.reset();
        m_data->Undo();
      }
      m_drag.reset();
      Changed();
      break;
    default:
      if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        break;
      }
      // The base class decides whether an unhandled key is accepted; the accept below is for
      // handled ones.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void CDiagramEditor::contextMenuEvent(QContextMenuEvent* event) {
  // A menu opened by the keyboard has no pointer target, so the selection stays. A right click on
  // an unselected object selects it alone, while one on a selected object keeps the group for the
  // menu's commands.
  if (m_data && event->reason() == QContextMenuEvent::Mouse) {
    const int hit = HitTest(event->pos());
    if (hit >= 0 && !m_data->GetAt(hit)->IsSelected()) {
      m_data->UnselectAll();
      m_data->GetAt(hit)->Select(true);
      Changed();
    }
  }
  QMenu menu(this);
  FillContextMenu(menu);
  menu.exec(event->globalPos());
}

void CDiagramEditor::leaveEvent(QEvent* event) { QAbstractScrollArea::leaveEvent(event); }

void CDiagramEditor::SetCurrentPage(int page) {
  const int pages = m_data ? m_data->GetHeader().pages : 1;
  // Pages count from 1. The inner max keeps the clamp range valid: a header with 0 pages still
  // leads to page 1.
  page = std::clamp(page, 1, std::max(1, pages));
  if (page == m_page) return;
  m_page = page;
  m_drag.reset();
  // Objects of the former page are out of sight now; clearing the selection keeps keys and
  // commands from changing them unseen.
  if (m_data) m_data->UnselectAll();
  viewport()->update();
}

bool CDiagramEditor::DragStillValid() const {
  // Checks that the indices kept at the press still lead to selected objects, since an undo or a
  // delete may change the container while the button is down.
  if (!m_drag || !m_data) return false;
  for (const auto& [index, rect] : m_drag->start)
    if (!m_data->GetAt(index) || !m_data->GetAt(index)->IsSelected()) return false;
  return true;
}

bool CDiagramEditor::viewportEvent(QEvent* event) {
  // The viewport is a child widget with its own Leave events, which arrive here, not in
  // leaveEvent.
  if (event->type() == QEvent::Leave) emit mouseLeft();
  return QAbstractScrollArea::viewportEvent(event);
}
