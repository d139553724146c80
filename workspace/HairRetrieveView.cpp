// CHairRetrieveView: the design view's picture layers (the hair layer and
// further pictures), their drawing, mouse and keys, undo and rendering.
#include "CChartEditor.h"
#include "CDiagramImage.h"
#include "CxImage.h"
#include "LayerComposition.h"
#include "ProcessDoc.h"
#include "ProcessView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

CHairRetrieveView::CHairRetrieveView() : m_pEditor(std::make_unique<CChartEditor>()) {
  QWidget* canvas = GetCanvas();
  m_pEditor->Create(0, canvas->rect(), canvas);
  // One drag or key step of the hair layer is one undo step: the state before
  // it (a cancelled drag leaves a step that changes nothing).
  m_pEditor->SetDragBeginHandler([this](const CChartDrag& drag) {
    // Drags of the further picture layers record no step, as the history holds hair states only.
    if (drag.id == m_nHairId) PushHairEditHistory();
  });
}

CHairRetrieveView::~CHairRetrieveView() = default;

// Looks the layer up by id on each call instead of keeping a pointer, so an object that has left
// the editor gives null. Id 0 means that no hair layer was made yet.
CDiagramImage* CHairRetrieveView::GetHairLayer() const {
  return m_nHairId ? dynamic_cast<CDiagramImage*>(m_pEditor->GetObjectById(m_nHairId)) : nullptr;
}

QSize CHairRetrieveView::PhotoSize() const { return GetCachedImage().size(); }

// Integer halves keep the corner on whole pixels: a 300 wide picture on a 401 wide photo starts at
// 50. A picture larger than the photo gets a negative corner, -50 for 500 on 400.
QRectF CHairRetrieveView::CentredRect(int w, int h) const {
  const QSize photo = PhotoSize();
  return QRectF((photo.width() - w) / 2, (photo.height() - h) / 2, w, h);
}

void CHairRetrieveView::Repaint() {
  if (CProcessDoc* doc = GetDocument()) doc->SetModifiedFlag(true);
  GetCanvas()->update();
}

void CHairRetrieveView::SetHairImageWithPlacement(CxImage* hair, tagHAIR_IMAGE_INFOR placement) {
  if (!hair || !hair->IsValid()) return;
  QRectF rect;
  // An all-zero record means "no placement" and centres the picture at its own size; SetHairImage
  // relies on this for the first hair picture.
  if (placement.left == 0 && placement.top == 0 && placement.right == 0 && placement.bottom == 0)
    rect = CentredRect(int(hair->GetWidth()), int(hair->GetHeight()));
  else
    rect = QRectF(QPointF(placement.left, placement.top), QPointF(placement.right, placement.bottom)).normalized();
  if (CDiagramImage* layer = GetHairLayer()) {
    // The new hairstyle takes the old one's layer: one undo step brings the
    // old picture and place back.
    if (rect.isEmpty()) return;
    // The old state must be captured before the picture and rectangle change, and after the
    // empty-rectangle check, so that a refused call leaves no undo step.
    PushHairEditHistory();
    layer->SetSourceImage(*hair);
    layer->SetRect(rect);
    m_pEditor->SelectObject(m_nHairId);
    Repaint();
    return;
  }
  // The layer gets its own copy, so the caller keeps its picture. This first layer pushes no
  // history, because there is no earlier hair state to return to.
  auto layer = CDiagramImage::CreateLayer(CxImage(*hair), rect, CDiagramImage::kHairType);
  if (!layer) return;
  m_nHairId = m_pEditor->AddObject(std::move(layer));
  m_pEditor->SelectObject(m_nHairId);
  Repaint();
}

void CHairRetrieveView::SetHairImage(CxImage* hair) {
  if (!hair || !hair->IsValid()) return;
  CDiagramImage* layer = GetHairLayer();
  if (!layer) {
    SetHairImageWithPlacement(hair, tagHAIR_IMAGE_INFOR{});
    return;
  }
  // The picture changes; the user's rectangle and tint stay.
  if (layer->SetSourceImage(*hair)) Repaint();
}

void CHairRetrieveView::AddImageLayer(CxImage* picture) {
  if (!picture || !picture->IsValid()) return;
  auto layer = CDiagramImage::CreateLayer(CxImage(*picture),
                                          CentredRect(int(picture->GetWidth()), int(picture->GetHeight())));
  if (!layer) return;
  // The new id is selected but not stored in m_nHairId, so hair commands do not touch this layer.
  m_pEditor->SelectObject(m_pEditor->AddObject(std::move(layer)));
  Repaint();
}

void CHairRetrieveView::SetHairColor(COLORREF tint) {
  CDiagramImage* layer = GetHairLayer();
  // Choosing the present tint again returns here, before Repaint would mark the document as
  // modified.
  if (!layer || layer->GetTint() == tint) return;
  layer->SetTint(tint);
  Repaint();
}

// ASSUMPTION: the light and colour shifts of the design window are not built
// yet; this call changes nothing. Printing is in ProcessView_Print.cpp.
int CHairRetrieveView::AdjustLightAndColor(int, int, int, int, int) { return 0; }

bool CHairRetrieveView::RenderToImage(CxImage& out) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return false;
  // The lock is held until the composition is done, since photo points at the document's own
  // picture.
  std::lock_guard<std::mutex> hold(doc->ImageLock());
  const CxImage* photo = doc->GetImage();
  if (!photo || !photo->IsValid()) return false;
  return layers::RenderComposition(photo, *m_pEditor, out);
}

CxImage* CHairRetrieveView::GetHairEditImage() {
  CDiagramImage* layer = GetHairLayer();
  return layer ? layer->GetEditImage() : nullptr;
}

// ------------------------------------------------------------ hair history

CHairRetrieveView::HairState CHairRetrieveView::CaptureHairState() const {
  const CDiagramImage* layer = GetHairLayer();
  return layer ? HairState{layer->GetRect(), layer->TakeSnapshot()} : HairState{};
}

void CHairRetrieveView::RestoreHairState(const HairState& state) {
  CDiagramImage* layer = GetHairLayer();
  if (!layer) return;
  // A state captured without a layer has no valid picture; the layer then keeps the one it has and
  // only the rectangle is set.
  if (state.picture.IsValid()) layer->RestoreSnapshot(state.picture);
  layer->SetRect(state.rect);
}

// Exchanges the layer's state with one history slot. The present state is captured before the
// restore overwrites it, so the same slot serves undo and then redo.
void CHairRetrieveView::SwapHairState(size_t index) {
  HairState now = CaptureHairState();
  RestoreHairState(m_hairHistory[index]);
  m_hairHistory[index] = std::move(now);
  GetCanvas()->update();
}

// Records the hair layer's state before a change; call it first, then edit. m_nHairHistory counts
// the steps that can be undone, and slots from that index on are redo states.
bool CHairRetrieveView::PushHairEditHistory() {
  CProcessDoc* doc = GetDocument();
  if (!doc || !GetHairLayer()) return false;
  // A new edit drops the redo states: with 3 slots and a count of 1 after two undos, slots 1 and 2
  // go, and the new state becomes slot 1 with a count of 2.
  m_hairHistory.resize(m_nHairHistory);
  m_hairHistory.push_back(CaptureHairState());
  ++m_nHairHistory;
  doc->GetActionManager().SetLastAction(new CHairLayerAction(this, 0));
  doc->SetModifiedFlag(doc->GetActionManager().IsModified());
  return true;
}

void CHairRetrieveView::UndoHairEdit() {
  if (m_nHairHistory == 0) return;
  // Undo lowers the count before the swap and redo raises it after, so both use the same slot.
  // From a count of 2, undo swaps slot 1 and leaves 1; redo swaps slot 1 again and returns to 2.
  --m_nHairHistory;
  SwapHairState(m_nHairHistory);
}

void CHairRetrieveView::RedoHairEdit() {
  // With the count at the end of the history there is no undone step left to redo.
  if (m_nHairHistory >= m_hairHistory.size()) return;
  SwapHairState(m_nHairHistory);
  ++m_nHairHistory;
}

// ------------------------------------------------------- drawing and input

void CHairRetrieveView::SyncEditorGeometry() {
  // The photo is drawn at the canvas's top-left corner.
  m_pEditor->SetOrigin(QPoint(0, 0));
  // Mouse points and drawing both go through the editor, so it needs the zoom the photo is drawn
  // with; the handlers therefore sync before they pass on a position.
  m_pEditor->SetZoom(GetDrawZoom());
  const QSize photo = PhotoSize();
  if (photo.isEmpty())
    m_pEditor->SetKeepVisibleRect(std::nullopt);
  else
    m_pEditor->SetKeepVisibleRect(QRectF(QPointF(0, 0), QSizeF(photo)));
}

void CHairRetrieveView::OnUpdate(CView* pSender, long lHint, void* pHint) {
  // The base class handles the update first, so the geometry is taken from the view's state after
  // it.
  CProcessView::OnUpdate(pSender, lHint, pHint);
  SyncEditorGeometry();
}

void CHairRetrieveView::DrawOverlay(QPainter& painter) {
  // No lock: the layers belong to the UI thread, never to the worker.
  SyncEditorGeometry();
  m_pEditor->Draw(painter, GetCanvas()->rect());
}

// Layers can be grabbed only with the move tool and while no command runs on the photo.
bool CHairRetrieveView::InMoveMode() const {
  CProcessDoc* doc = GetDocument();
  return doc && doc->GetToolMode() == TOOL_MOVE && !doc->IsBusy();
}

bool CHairRetrieveView::OnCanvasMousePress(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !InMoveMode()) return false;
  SyncEditorGeometry();
  // Takes the keyboard focus so that key steps after the click reach the canvas.
  GetCanvas()->setFocus(Qt::MouseFocusReason);
  const bool used = m_pEditor->OnLButtonDown(e->modifiers(), e->position().toPoint());
  GetCanvas()->update();
  return used;
}

bool CHairRetrieveView::OnCanvasMouseMove(QMouseEvent* e) {
  // A drag under way goes on even if the tool changes or the document becomes busy; otherwise it
  // would hang half done.
  if (!InMoveMode() && !m_pEditor->IsDragging()) return false;
  SyncEditorGeometry();
  const bool used = m_pEditor->OnMouseMove(e->modifiers(), e->position().toPoint(), e->buttons());
  // Outside a drag the editor may set a cursor for the selected object; if it does not, the canvas
  // cursor is reset below.
  if (!m_pEditor->IsDragging() && m_pEditor->GetSelectedObject() && m_pEditor->OnSetCursor(GetCanvas())) return used;
  if (!m_pEditor->IsDragging()) GetCanvas()->unsetCursor();
  return used;
}

bool CHairRetrieveView::OnCanvasMouseRelease(QMouseEvent* e) {
  // Only the drag state is tested, not the move tool, so a drag that has begun can still end.
  if (e->button() != Qt::LeftButton || !m_pEditor->IsDragging()) return false;
  SyncEditorGeometry();
  const bool used = m_pEditor->OnLButtonUp(e->modifiers(), e->position().toPoint());
  GetCanvas()->update();
  return used;
}

bool CHairRetrieveView::OnCanvasKeyPress(QKeyEvent* e) {
  if (!InMoveMode() && !m_pEditor->IsDragging()) return false;
  // An auto-repeat event can stand for several presses; the count passed on is at least 1.
  const bool used = m_pEditor->OnKeyDown(e->key(), std::max(1, e->count()), e->modifiers());
  if (used) GetCanvas()->update();
  return used;
}
