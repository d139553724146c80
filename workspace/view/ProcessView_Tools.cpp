// CProcessView's mouse tools: client <-> picture coordinates, the input of
// each tool mode (pan, polygon and box selection, zoom clicks, one-shot text,
// rectangle tracker), the marching selection outline, the status text under
// the mouse, cursors, keys and the context menu.
//
// The selection polygon lives in the document in picture pixels (rows from
// the top), so scrolling and zooming never move it off its place; it is
// converted to the canvas only for drawing.
#include "tavolin/CChartEditor.h"
#include "framework/CommandTable.h"
#include "framework/DocTemplate.h"
#include "imagekit/CxImage.h"
#include "workspace/DesignHost.h"
#include "framework/FrameworkIds.h"
#include "common/FreeFunctions.h"
#include "framework/MDIFrameWnd.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "framework/WinApp.h"
#include "workspace/commands/ImageMenus.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

constexpr int kOutlineTimer = 1;
constexpr int kOutlinePeriodMs = 333;
// A free polygon keeps at most this many points (later ones replace the
// last), plus the closing one.
constexpr size_t kMaxFreePoints = 7998;
constexpr UINT kFullScreenCommand = 32872;
constexpr int kHandleSize = 7;  // tracker handles, canvas pixels
// Allowance for float noise in the pixel conversions.
constexpr double kEps = 1e-9;

// Edges of a rectangle: right and bottom exclusive; may be inverted while a
// rubber band is drawn.
struct Edges {
  int left = 0, top = 0, right = 0, bottom = 0;
  Edges Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  QRect ToQRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
};

// Tracker hit codes: -1 outside, 0..3 corners (top-left, top-right,
// bottom-right, bottom-left), 4..7 sides (top, right, bottom, left), 8 inside.
constexpr int kHitNothing = -1;
constexpr int kHitInside = 8;

// The handle squares sit just outside the rectangle.
QRect TrackerHandle(const Edges& r, int hit) {
  const int s = kHandleSize;
  const int midX = (r.left + r.right - s) / 2, midY = (r.top + r.bottom - s) / 2;
  const int outL = r.left - s, outT = r.top - s, outR = r.right, outB = r.bottom;
  const QPoint at[8] = {{outL, outT}, {outR, outT}, {outR, outB}, {outL, outB},
                        {midX, outT}, {outR, midY}, {midX, outB}, {outL, midY}};
  return QRect(at[hit], QSize(s, s));
}

int TrackerHitTest(const Edges& r, const QPoint& p) {
  if (r.IsEmpty()) return kHitNothing;
  for (int hit = 0; hit < 8; ++hit)
    if (TrackerHandle(r, hit).contains(p)) return hit;
  return r.ToQRect().contains(p) ? kHitInside : kHitNothing;
}

Qt::CursorShape TrackerCursor(int hit) {
  switch (hit) {
    case 0: case 2: return Qt::SizeFDiagCursor;
    case 1: case 3: return Qt::SizeBDiagCursor;
    case 4: case 6: return Qt::SizeVerCursor;
    case 5: case 7: return Qt::SizeHorCursor;
    case kHitInside: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// The rectangle `start` after the mouse moved by `d` with the part `hit` held.
Edges TrackerMoved(const Edges& start, int hit, const QPoint& d) {
  Edges r = start;
  if (hit == kHitInside) return {r.left + d.x(), r.top + d.y(), r.right + d.x(), r.bottom + d.y()};
  const bool left = hit == 0 || hit == 3 || hit == 7, right = hit == 1 || hit == 2 || hit == 5;
  const bool top = hit == 0 || hit == 1 || hit == 4, bottom = hit == 2 || hit == 3 || hit == 6;
  if (left) r.left += d.x();
  if (right) r.right += d.x();
  if (top) r.top += d.y();
  if (bottom) r.bottom += d.y();
  return r;
}

// The pixels of the segment a..b without b, as a line walker steps them.
template <typename Fn>
void ForEachSegmentPixel(QPoint a, QPoint b, Fn&& fn) {
  const int dx = b.x() - a.x(), dy = b.y() - a.y();
  const int n = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i < n; ++i)
    fn(QPoint(a.x() + int(std::lround(double(dx) * i / n)), a.y() + int(std::lround(double(dy) * i / n))));
}

}  // namespace

// The tool state of one view.
struct CProcessViewTools {
  QTimer outlineTimer;  // timer 1
  int outlinePhase = 0;

  bool leftDown = false;  // a left press of ours is under way
  bool panning = false;
  QPoint downClient;      // the press point and the scroll position then (panning)
  QPoint downScroll;

  // The rectangle tracker while the left button drags it (canvas pixels).
  bool tracking = false;
  int trackHit = kHitNothing;  // kHitNothing: a rubber band from trackStart
  QPoint trackStart;
  Edges trackFrom;
  Edges trackNow;

  // The right drag of a polygon: armed at the press, and whether it moved.
  bool rightArmed = false;
  bool rightRotates = false;  // a box turning about its centre (else Ctrl-moves)
  bool rightDragged = false;  // lasts until the next right press: no context menu
  QPointF last;               // picture pixels
  QPointF centre;
  std::array<QPointF, 5> corners{};

  QPointer<QMenu> menu;
};

void CProcessView::ToolsDeleter::operator()(CProcessViewTools* tools) const { delete tools; }

CProcessViewTools& CProcessView::Tools() const {
  if (!m_pTools) {
    m_pTools.reset(new CProcessViewTools);
    auto* self = const_cast<CProcessView*>(this);
    QObject::connect(&m_pTools->outlineTimer, &QTimer::timeout, self, [self] { self->OnTimer(kOutlineTimer); });
  }
  return *m_pTools;
}

// ------------------------------------------------------------ coordinates

namespace {

// Canvas pixels per picture pixel, per axis (zoom, or the stretch factors).
// From the picture's size alone: the display copy may not be made yet (or
// held by the worker), and making it for a mouse event costs a whole
// conversion of the picture.
QPointF DrawScale(const CProcessView& view) {
  const QSize photo = view.GetPhotoSize();
  CProcessDoc* doc = view.GetDocument();
  if (photo.isEmpty() || !doc) return {1.0, 1.0};
  if (doc->IsStretch()) {
    const QRect r = view.GetPhotoRect();
    if (r.width() <= 0 || r.height() <= 0) return {1.0, 1.0};
    return {double(r.width()) / photo.width(), double(r.height()) / photo.height()};
  }
  const double zoom = doc->GetZoom() > 0 ? doc->GetZoom() : 1.0;
  return {zoom, zoom};
}

// Where the canvas's (0, 0) lies in the client area.
QPoint CanvasOrigin(const CProcessView& view) {
  CProcessDoc* doc = view.GetDocument();
  if (doc && doc->IsStretch()) return {0, 0};  // the canvas fills the client area
  const POINT offset = view.GetImageOffset();
  return QPoint(int(offset.x), int(offset.y)) - view.GetScrollPosition();
}

// A canvas point to the picture pixel under it, and a picture pixel to the
// first canvas pixel that shows it. At a zoom of 1 or more picture ->
// canvas -> picture returns the same pixel; below 1 canvas -> picture ->
// canvas does.
QPoint CanvasToImage(const CProcessView& view, const QPoint& p) {
  const QPointF s = DrawScale(view);
  const QPoint o = view.GetPhotoRect().topLeft();
  return {int(std::floor((p.x() - o.x()) / s.x() + kEps)), int(std::floor((p.y() - o.y()) / s.y() + kEps))};
}

QPoint ImageToCanvas(const CProcessView& view, const QPointF& p) {
  const QPointF s = DrawScale(view);
  const QPoint o = view.GetPhotoRect().topLeft();
  return {int(std::ceil(p.x() * s.x() - kEps)) + o.x(), int(std::ceil(p.y() * s.y() - kEps)) + o.y()};
}

bool InsidePhoto(const CProcessView& view, const QPoint& picture) {
  return QRect(QPoint(0, 0), view.GetPhotoSize()).contains(picture);
}

}  // namespace

QPoint CProcessView::ClientToCanvas(const QPoint& client) const { return client - CanvasOrigin(*this); }

QPoint CProcessView::GetScrollPosition() const {
  return {m_pScroll->horizontalScrollBar()->value(), m_pScroll->verticalScrollBar()->value()};
}

POINT CProcessView::GetImageOffset() const {
  CProcessDoc* doc = GetDocument();
  if (!doc || m_photoSize.isEmpty()) return POINT{0, 0};
  const QSize client = GetClientSize(), drawn = GetDrawSize();
  return POINT{std::max(0, (client.width() - drawn.width()) / 2), std::max(0, (client.height() - drawn.height()) / 2)};
}

QRect CProcessView::GetPhotoRect() const {
  CProcessDoc* doc = GetDocument();
  if (!doc || m_photoSize.isEmpty()) return {};
  if (!doc->IsStretch()) return QRect(QPoint(0, 0), GetDrawSize());
  // Stretched: the client rectangle narrowed to the photo's aspect ratio.
  const QSize client = GetClientSize();
  RECT r{0, 0, client.width(), client.height()};
  FitRectToAspect(&r, m_photoSize.width(), m_photoSize.height());
  return QRect(QPoint(int(r.left), int(r.top)), QSize(int(r.right - r.left), int(r.bottom - r.top)));
}

QPoint CProcessView::ClientToImage(const QPoint& client) const {
  return CanvasToImage(*this, client - CanvasOrigin(*this));
}

QPoint CProcessView::ImageToClient(const QPoint& picture) const {
  return ImageToCanvas(*this, picture) + CanvasOrigin(*this);
}

void CProcessView::ClientToImage(CProcessDoc* doc, CxImage* image, int* x, int* y) const {
  if (!doc || !image || !image->IsValid() || !x || !y || doc != GetDocument()) return;
  const QPoint p = ClientToImage(QPoint(*x, *y));
  *x = p.x();
  *y = p.y();
}

void CProcessView::ImageToClient(CProcessDoc* doc, CxImage* image, int* x, int* y) const {
  if (!doc || !image || !image->IsValid() || !x || !y || doc != GetDocument()) return;
  const QPoint p = ImageToClient(QPoint(*x, *y));
  *x = p.x();
  *y = p.y();
}

// ------------------------------------------------------------ commands

namespace {

// The state of a command on the view's own route (view, then document).
CCmdUI ViewCommandState(CProcessView& view, UINT id) {
  CCmdUI ui(id);
  if (!view.OnCmdMsg(id, CmdCode::Update, &ui)) ui.Enable(view.OnCmdMsg(id, CmdCode::HasHandler, nullptr));
  return ui;
}

// Runs a command along the view's own route after its update pass; a disabled
// command is refused.
bool RunViewCommand(CProcessView& view, UINT id) {
  return ViewCommandState(view, id).IsEnabled() && view.OnCmdMsg(id, CmdCode::Execute, nullptr);
}

CMDIFrameWnd* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

// Later on the UI thread, so the enable rule is asked again when it runs.
void PostViewCommand(CProcessView& view, UINT id) {
  QMetaObject::invokeMethod(&view, [v = &view, id] { RunViewCommand(*v, id); }, Qt::QueuedConnection);
}

// The command rows of the view's window kind: its template's, else the design window's.
UINT CommandKind(CProcessView& view) {
  const CDocument* doc = view.GetDocument();
  return doc && doc->GetDocTemplate() ? doc->GetDocTemplate()->GetResourceID() : UINT(IDR_PROCESSTYPE);
}

// Fills menu from items for a view without a main window, as the main
// window's menus would show them (texts, prompts, state and texts set by the
// update handlers), with the state asked of the view's route.
void BuildOwnMenu(CProcessView& view, QMenu* menu, const std::vector<MenuItemDef>& items, UINT kind) {
  for (const MenuItemDef& item : items) {
    if (item.IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    if (item.IsPopup()) {
      BuildOwnMenu(view, menu->addMenu(QString::fromStdString(item.text)), item.items, kind);
      continue;
    }
    const UINT id = item.id;
    QAction* action =
        menu->addAction(QString::fromStdString(item.text.empty() ? pel::CommandMenuText(kind, id) : item.text));
    action->setStatusTip(QString::fromStdString(pel::CommandStatusPrompt(kind, id)));
    const CCmdUI ui = ViewCommandState(view, id);
    action->setEnabled(ui.IsEnabled());
    action->setCheckable(ui.IsCheckable());
    action->setChecked(ui.GetCheck() != 0);
    if (ui.HasText()) action->setText(ui.GetText());
    action->setData(id);
    // Queued: the menu closes before the command runs (it may close the window).
    QObject::connect(action, &QAction::triggered, &view,
                     [v = &view, id] { QTimer::singleShot(0, v, [v, id] { RunViewCommand(*v, id); }); });
  }
}

}  // namespace

QMenu* CProcessView::GetContextMenu() const { return Tools().menu.data(); }

// ------------------------------------------------------------ outline timer

void CProcessView::OnTimer(int id) {
  CProcessViewTools& t = Tools();
  t.outlinePhase = (t.outlinePhase + 1) % 8;
  CProcessDoc* doc = GetDocument();
  const bool outline = doc && doc->Selection().size() >= 3;
  const bool filling = id == 100 && doc && doc->IsToolStroke() && doc->GetToolMode() == TOOL_FILL;
  // Only what shows changes: the outline, or the view during a fill stroke.
  if (id != 100 || outline || filling) GetCanvas()->update();
}

int CProcessView::GetOutlinePhase() const { return Tools().outlinePhase; }

bool CProcessView::IsOutlineTimerActive() const { return Tools().outlineTimer.isActive(); }

void CProcessView::OnToolsUpdate(long lHint) {
  CProcessViewTools& t = Tools();
  if (lHint == HINT_SELECTION_RESET) {
    m_rcTracker = QRect();
    t.tracking = false;
    return;
  }
  if (lHint != HINT_IMAGE_CHANGED) return;
  m_rcTracker = QRect();
  t.tracking = false;
  CProcessDoc* doc = GetDocument();
  if (!doc || !t.outlineTimer.isActive()) return;
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  if (!hold.owns_lock() || doc->IsBusy()) return;  // asked again at the command's end
  const CxImage* image = doc->GetImage();
  if (!image || !image->SelectionIsValid()) t.outlineTimer.stop();
}

// ------------------------------------------------------------ drawing

void CProcessView::DrawToolMarks(QPainter& painter) {
  CProcessDoc* doc = GetDocument();
  if (!doc || m_photoSize.isEmpty()) return;
  CProcessViewTools& t = Tools();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The marching outline: runs of 4 white and 4 black pixels starting at the
  // phase, while the polygon is drawn or shown closed.
  const std::vector<POINT>& poly = doc->Selection();
  const bool drawing = t.leftDown && doc->GetToolMode() == TOOL_SELECT;
  if (poly.size() >= 3 && (drawing || t.outlineTimer.isActive())) {
    QPolygon white, black;
    int counter = t.outlinePhase;
    QPoint prev = ImageToCanvas(*this, QPointF(poly[0].x, poly[0].y));
    for (size_t i = 1; i < poly.size(); ++i) {
      const QPoint next = ImageToCanvas(*this, QPointF(poly[i].x, poly[i].y));
      ForEachSegmentPixel(prev, next, [&](const QPoint& p) {
        ++counter;
        (counter <= 4 ? white : black) << p;
        if (counter >= 8) counter = 0;
      });
      prev = next;
    }
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPoints(white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPoints(black);
  }

  // The rectangle tracker: dotted, with its handles outside.
  Edges r = t.tracking ? t.trackNow.Normalized() : Edges{};
  if (!t.tracking && !m_rcTracker.isEmpty()) {
    const QPoint a = ImageToCanvas(*this, QPointF(m_rcTracker.topLeft()));
    const QPoint b = ImageToCanvas(*this, QPointF(m_rcTracker.left() + m_rcTracker.width(),
                                                  m_rcTracker.top() + m_rcTracker.height()));
    r = Edges{a.x(), a.y(), b.x(), b.y()};
  }
  if (!r.IsEmpty()) {
    const QRect box = r.ToQRect();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(box);
    if (!t.tracking || t.trackHit != kHitNothing)
      for (int hit = 0; hit < 8; ++hit) painter.fillRect(TrackerHandle(r, hit), Qt::black);
  }
  painter.restore();
}

// ------------------------------------------------------------ helpers

namespace {

// The tracker rectangle on the canvas (empty when there is none).
Edges TrackerOnCanvas(const CProcessView& view) {
  const QRect r = view.GetTrackerRect();
  if (r.isEmpty()) return {};
  const QPoint a = ImageToCanvas(view, QPointF(r.topLeft()));
  const QPoint b = ImageToCanvas(view, QPointF(r.left() + r.width(), r.top() + r.height()));
  return {a.x(), a.y(), b.x(), b.y()};
}

void SetStatusText(CProcessDoc& doc, const QPoint& p, bool inside) {
  CDesignHost& host = pel::designHost();
  if (!inside) {
    host.SetStatusPaneText(0, QStringLiteral(" "));
    return;
  }
  std::unique_lock<std::mutex> hold(doc.ImageLock(), std::try_to_lock);
  if (!hold.owns_lock()) return;  // never wait for a running command
  const CxImage* image = doc.GetImage();
  if (!image || !image->IsValid()) return;
  const long x = p.x(), row = long(image->GetHeight()) - 1 - p.y();
  if (!image->IsInside(x, row)) {
    host.SetStatusPaneText(0, QStringLiteral(" "));
    return;
  }
  const BYTE index = image->GetPixelIndex(x, row);
  const RGBQUAD c = image->GetPixelColor(x, row, true);
  // The alpha channel when there is one; a palette's own alpha when the
  // palette carries one, the transparent index as 0; any other pixel is opaque.
  int alpha = 255;
  if (image->AlphaIsValid())
    alpha = image->AlphaGet(x, row);
  else if (image->GetBpp() <= 8 && image->AlphaPaletteIsEnabled() && image->AlphaPaletteIsValid())
    alpha = image->GetPaletteColor(index).rgbReserved;
  else if (image->GetBpp() <= 8 && image->GetTransIndex() == long(index))
    alpha = 0;
  host.SetStatusPaneText(0, QString::asprintf("x: %d y: %d  idx: %d", p.x(), p.y(), int(index)) +
                                QString::asprintf("  RGBA: (%d, %d, %d, %d)", c.rgbRed, c.rgbGreen, c.rgbBlue, alpha));
}

}  // namespace

// ------------------------------------------------------------ mouse

void CProcessView::CanvasMousePress(QMouseEvent* e) {
  CProcessDoc* doc = GetDocument();
  CProcessViewTools& t = Tools();
  const QPoint at = e->position().toPoint();
  const QPoint client = at + CanvasOrigin(*this);
  if (e->button() == Qt::LeftButton) {
    OnCanvasMousePress(e);  // the layer editor first (move mode)
    t.leftDown = true;
    t.panning = false;
    if (!doc || m_photoSize.isEmpty() || doc->IsBusy()) return;
    switch (doc->GetToolMode()) {
      case TOOL_MOVE:
      case TOOL_SELECT:
        doc->SetBoxSelection(e->modifiers().testFlag(Qt::ShiftModifier));
        t.downClient = client;
        t.downScroll = GetScrollPosition();
        break;
      case TOOL_ZOOM:
        if (!doc->GetPickTransparency()) PostViewCommand(*this, ID_VIEW_ZOOMIN);
        break;
      case TOOL_TEXT:
        PlaceText(client);
        break;
      case TOOL_SELECT_RECT: {
        // From outside the tracker a new rubber band; on it, move or size it.
        const Edges current = TrackerOnCanvas(*this);
        t.tracking = true;
        t.trackStart = at;
        t.trackHit = TrackerHitTest(current, at);
        t.trackFrom = t.trackHit == kHitNothing ? Edges{at.x(), at.y(), at.x(), at.y()} : current;
        t.trackNow = t.trackFrom;
        break;
      }
      default:
        break;
    }
    if (doc->GetPickTransparency()) {
      PickTransparency(client);
    } else {
      // Every other click ends the shown polygon.
      t.outlineTimer.stop();
      doc->Selection().clear();
      t.outlinePhase = 0;
    }
    PaintStrokeDown(client);
    GetCanvas()->update();
  } else if (e->button() == Qt::RightButton) {
    t.rightArmed = t.rightRotates = t.rightDragged = false;
    if (!doc || m_photoSize.isEmpty() || doc->IsBusy()) return;
    const QPoint p = ClientToImage(client);
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    const std::vector<POINT>& poly = doc->Selection();
    if (doc->GetToolMode() == TOOL_SELECT) {
      if (!ctrl && doc->IsBoxSelection() && poly.size() == 5) {
        // A box turns about its centre.
        t.centre = QPointF((poly[0].x + poly[1].x) / 2, (poly[0].y + poly[3].y) / 2);
        for (size_t i = 0; i < 5; ++i) t.corners[i] = QPointF(poly[i].x, poly[i].y);
        t.rightRotates = true;
      }
      t.rightArmed = ctrl || t.rightRotates;
      t.last = QPointF(p);
    } else if (doc->GetToolMode() == TOOL_ZOOM && !doc->GetPickTransparency()) {
      PostViewCommand(*this, ID_VIEW_ZOOMOUT);
    }
  }
}

void CProcessView::CanvasMouseLeave() {
  if (GetDocument()) pel::designHost().SetStatusPaneText(0, QStringLiteral(" "));
}

void CProcessView::CanvasMouseMove(QMouseEvent* e) {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  OnCanvasMouseMove(e);  // the layer editor (move mode; while busy it only ends a drag)
  if (doc->IsBusy()) return;  // the photo belongs to the running command
  CProcessViewTools& t = Tools();
  const QPoint at = e->position().toPoint();
  const int mode = doc->GetToolMode();
  if (!m_photoSize.isEmpty()) {
    const QPoint client = at + CanvasOrigin(*this);
    const QPoint p = ClientToImage(client);
    const bool inside = InsidePhoto(*this, p);
    SetStatusText(*doc, p, inside);
    const Qt::MouseButtons buttons = e->buttons();
    if (inside && mode == TOOL_SELECT && buttons.testFlag(Qt::RightButton) && !buttons.testFlag(Qt::LeftButton))
      RightDragPolygon(p, e->modifiers().testFlag(Qt::ControlModifier));
    if (buttons.testFlag(Qt::LeftButton) && t.leftDown) {
      if (inside && mode == TOOL_MOVE && !IsLayerSelected()) {
        // Panning: the picture follows the mouse.
        t.panning = true;
        const QPoint to = t.downScroll + t.downClient - client;
        m_pScroll->horizontalScrollBar()->setValue(to.x());
        m_pScroll->verticalScrollBar()->setValue(to.y());
        GetCanvas()->update();
      } else if (inside && mode == TOOL_SELECT) {
        AddPolygonPoint(p, e->modifiers().testFlag(Qt::ShiftModifier));
      }
      if (t.tracking) {
        t.trackNow = t.trackHit == kHitNothing ? Edges{t.trackStart.x(), t.trackStart.y(), at.x(), at.y()}
                                               : TrackerMoved(t.trackFrom, t.trackHit, at - t.trackStart);
        GetCanvas()->update();
      }
      PaintStrokeMove(client);
    }
  }
  UpdateToolCursor(at);
}

void CProcessView::CanvasMouseRelease(QMouseEvent* e) {
  CProcessDoc* doc = GetDocument();
  CProcessViewTools& t = Tools();
  if (e->button() == Qt::LeftButton) {
    OnCanvasMouseRelease(e);  // the layer editor
    if (!t.leftDown) return;
    t.leftDown = false;
    t.panning = false;
    if (doc && !m_photoSize.isEmpty() && !doc->IsBusy()) {
      if (doc->GetToolMode() == TOOL_SELECT) ClosePolygon();
      if (t.tracking) EndTracking();
    }
    t.tracking = false;
    PaintStrokeUp(e->position().toPoint() + CanvasOrigin(*this));
    GetCanvas()->update();
    UpdateToolCursor(e->position().toPoint());
  } else if (e->button() == Qt::RightButton) {
    t.rightArmed = false;
    if (doc && doc->GetToolMode() != TOOL_ZOOM && !t.rightDragged)
      ShowContextMenu(e->globalPosition().toPoint());
  }
}

void CProcessView::CanvasDoubleClick(QMouseEvent* e) {
  // The second click of a double click belongs to the layer editor alone.
  OnCanvasDoubleClick(e);
}

// ------------------------------------------------------------ tools

void CProcessView::AddPolygonPoint(const QPoint& p, bool box) {
  CProcessDoc* doc = GetDocument();
  std::vector<POINT>& poly = doc->Selection();
  const POINT pt{p.x(), p.y()};
  if (box) {
    // The Shift box: the first point is one corner, the mouse the opposite one.
    doc->SetBoxSelection(true);
    if (poly.empty()) {
      poly.push_back(pt);
    } else {
      const POINT p0 = poly[0];
      poly = {p0, POINT{pt.x, p0.y}, pt, POINT{p0.x, pt.y}, p0};
    }
  } else if (poly.size() < kMaxFreePoints) {
    poly.push_back(pt);
  } else {
    poly.back() = pt;
  }
  GetCanvas()->update();
}

void CProcessView::RightDragPolygon(const QPoint& p, bool ctrl) {
  CProcessViewTools& t = Tools();
  if (!t.rightArmed) return;
  std::vector<POINT>& poly = GetDocument()->Selection();
  if (ctrl) {
    // Every point moves with the mouse.
    const LONG dx = LONG(p.x() - t.last.x()), dy = LONG(p.y() - t.last.y());
    for (POINT& q : poly) {
      q.x += dx;
      q.y += dy;
    }
  } else if (t.rightRotates && poly.size() == 5) {
    // The box turns by the angle the mouse swept about its centre; the corners
    // are kept exact and rounded to pixels (a quarter turn stays square).
    const QPointF c = t.centre;
    const double a = std::atan2(p.y() - c.y(), p.x() - c.x()) - std::atan2(t.last.y() - c.y(), t.last.x() - c.x());
    const double ca = std::cos(a), sa = std::sin(a);
    for (size_t i = 0; i < 5; ++i) {
      const QPointF d = t.corners[i] - c;
      t.corners[i] = c + QPointF(ca * d.x() - sa * d.y(), sa * d.x() + ca * d.y());
      poly[i] = POINT{LONG(std::lround(t.corners[i].x())), LONG(std::lround(t.corners[i].y()))};
    }
  } else {
    return;
  }
  t.last = QPointF(p);
  t.rightDragged = true;
  GetCanvas()->update();
}

void CProcessView::ClosePolygon() {
  CProcessDoc* doc = GetDocument();
  std::vector<POINT>& poly = doc->Selection();
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  CxImage* image = hold.owns_lock() ? doc->GetImage() : nullptr;
  if (poly.size() > 2) {
    const POINT first = poly.front(), last = poly.back();
    if (first.x != last.x || first.y != last.y) poly.push_back(first);  // a box is closed already
    Tools().outlineTimer.start(kOutlinePeriodMs);
    if (image && image->IsValid()) {
      // The picture's rows run from the bottom.
      std::vector<POINT> rows(poly);
      for (POINT& q : rows) q.y = LONG(image->GetHeight()) - 1 - q.y;
      image->SelectionClear();
      image->SelectionAddPolygon(rows.data(), long(rows.size()));
      hold.unlock();
      doc->UpdateStatusBar();
    }
  } else if (image) {
    image->SelectionDelete();
  }
}

void CProcessView::EndTracking() {
  CProcessViewTools& t = Tools();
  CProcessDoc* doc = GetDocument();
  // The dragged rectangle in picture pixels, kept within the picture.
  const Edges r = t.trackNow.Normalized();
  const QPoint a = CanvasToImage(*this, QPoint(r.left, r.top));
  const QPoint b = CanvasToImage(*this, QPoint(r.right, r.bottom));
  const QRect picture = QRect(a, QSize(b.x() - a.x(), b.y() - a.y())) & QRect(QPoint(0, 0), m_photoSize);
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  CxImage* image = hold.owns_lock() ? doc->GetImage() : nullptr;
  if (r.IsEmpty() || picture.isEmpty()) {
    // A click or a rectangle beside the picture: no rectangle, no selection.
    m_rcTracker = QRect();
    if (image) image->SelectionDelete();
  } else {
    m_rcTracker = picture;
    if (image && image->IsValid()) {
      const LONG h = LONG(image->GetHeight());
      image->SelectionClear();
      image->SelectionAddRect(RECT{picture.left(), h - picture.top() - 1, picture.left() + picture.width(),
                                   h - (picture.top() + picture.height()) - 1});
    }
  }
  if (hold.owns_lock()) hold.unlock();
  OnUpdate(nullptr, 0, nullptr);
}

void CProcessView::PlaceText(const QPoint& client) {
  CProcessDoc* doc = GetDocument();
  doc->SetToolMode(TOOL_NONE);  // one text per click of the tool
  const CxImage::tagCxTextInfo info = pel::designHost().GetTextInfo();
  if (info.text.empty()) return;
  const QPoint p = ClientToImage(client);
  if (!doc->SubmitUndo()) return;
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    doc->GetImage()->DrawStringEx(p.x(), p.y(), info);
  }
  doc->UpdateAllViews(nullptr, 0);
}

void CProcessView::PickTransparency(const QPoint& client) {
  CProcessDoc* doc = GetDocument();
  doc->SetPickTransparency(false);  // the click is consumed
  const QPoint p = ClientToImage(client);
  if (!InsidePhoto(*this, p) || !doc->SubmitUndo()) return;
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    CxImage* image = doc->GetImage();
    const long row = long(image->GetHeight()) - 1 - p.y();
    if (!image->IsInside(p.x(), row)) return;
    image->SetTransIndex(image->GetPixelIndex(p.x(), row));
    image->SetTransColor(image->GetPixelColor(p.x(), row, false));
  }
  doc->UpdateAllViews(nullptr, 0);
}

void CProcessView::UpdateToolCursor(const QPoint& at) {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  const int mode = doc->GetToolMode();
  if (mode >= TOOL_PENCIL) {  // the paint tools show their own cursors
    UpdatePaintCursor();
    return;
  }
  CProcessViewTools& t = Tools();
  const int hit = t.tracking ? t.trackHit : TrackerHitTest(TrackerOnCanvas(*this), at);
  if (t.panning)
    GetCanvas()->setCursor(Qt::SizeAllCursor);
  else if (t.tracking && hit == kHitNothing)
    GetCanvas()->setCursor(Qt::CrossCursor);
  else if (hit != kHitNothing)
    GetCanvas()->setCursor(TrackerCursor(hit));
  else if (mode == TOOL_SELECT)
    GetCanvas()->setCursor(Qt::CrossCursor);
  else if (mode != TOOL_MOVE)  // move mode: the layer editor's cursor, or none
    GetCanvas()->unsetCursor();
}

void CProcessView::ShowContextMenu(const QPoint& global) {
  CProcessViewTools& t = Tools();
  // A new menu each time: a menu built by the main window keeps its update
  // connection for as long as it lives.
  if (t.menu) t.menu->deleteLater();
  t.menu = new QMenu(this);
  if (CMDIFrameWnd* main = MainWindow())
    main->BuildMenu(t.menu, DesignContextMenu(), CommandKind(*this));  // as the menu bar's items, state included
  else
    BuildOwnMenu(*this, t.menu, DesignContextMenu(), CommandKind(*this));
  t.menu->popup(global);
}

// ------------------------------------------------------------ keys

void CProcessView::CanvasKeyPress(QKeyEvent* e) {
  CProcessViewTools& t = Tools();
  if (e->key() == Qt::Key_Escape && t.tracking) {
    // Esc gives the rectangle up, as a drag that failed.
    t.tracking = false;
    t.trackNow = Edges{};
    if (GetDocument() && !GetDocument()->IsBusy()) EndTracking();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    CMDIFrameWnd* main = MainWindow();
    if (main && main->isFullScreen())
      QMetaObject::invokeMethod(main, [main] { main->ExecuteCommand(kFullScreenCommand); }, Qt::QueuedConnection);
  }
  if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) return;  // taken at the release
  // The layer editor, in every tool mode; keys it leaves may scroll the view.
  if (!OnCanvasKeyPress(e)) e->ignore();
}

void CProcessView::CanvasKeyRelease(QKeyEvent* e) {
  CProcessDoc* doc = GetDocument();
  if (!doc || e->isAutoRepeat()) return;
  if (e->key() == Qt::Key_PageDown)
    doc->OpenNextFile();
  else if (e->key() == Qt::Key_PageUp)
    doc->OpenPreviousFile();
}

// ------------------------------------------------------------ the layer editor's part

bool CHairRetrieveView::OnCanvasDoubleClick(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return false;
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return false;
  SyncEditorGeometry();
  const bool used = m_pEditor->OnLButtonDblClk(e->modifiers(), e->position().toPoint());
  GetCanvas()->update();
  return used;
}

bool CHairRetrieveView::IsLayerSelected() const { return m_pEditor->GetSelectedObject() != nullptr; }

bool CHairRetrieveView::HasLayers() const { return m_pEditor->GetObjectCount() > 0; }
