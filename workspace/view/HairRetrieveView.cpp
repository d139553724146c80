// CHairRetrieveView: the design view's picture layers (the hair layer and
// further pictures), their drawing, mouse and keys, undo and rendering.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "imagekit/CxImage.h"
#include "workspace/layers/LayerComposition.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "workspace/document/ActionManager.h"
#include "workspace/DesignHost.h"
#include "framework/Prompt.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

CHairRetrieveView::CHairRetrieveView() : m_pEditor(std::make_unique<CChartEditor>()) {
  QWidget* canvas = GetCanvas();
  m_pEditor->Create(0, canvas->rect(), canvas);
  // One drag or key step of a layer is one undo step: the state before it (a
  // cancelled drag leaves a step that changes nothing). The hair layer's goes
  // with its picture and tint; any other layer's is its rectangle.
  m_pEditor->SetDragBeginHandler([this](const CChartDrag& drag) {
    if (drag.id == m_nHairId) {
      PushHairEditHistory();
    } else if (CProcessDoc* doc = GetDocument()) {
      doc->GetActionManager().SetLastAction(
          new CLayerRectsAction(this, CLayerRectsAction::Rects{{drag.id, drag.oldRect}}));
      doc->SetModifiedFlag(doc->GetActionManager().IsModified());
    }
  });
  RegisterLayerCommands();
  RegisterExtractCommands();
}

CHairRetrieveView::~CHairRetrieveView() = default;

CDiagramImage* CHairRetrieveView::GetHairLayer() const {
  return m_nHairId ? dynamic_cast<CDiagramImage*>(m_pEditor->GetObjectById(m_nHairId)) : nullptr;
}

QSize CHairRetrieveView::PhotoSize() const { return GetPhotoSize(); }

QRectF CHairRetrieveView::CentredRect(int w, int h) const {
  const QSize photo = PhotoSize();
  return QRectF((photo.width() - w) / 2, (photo.height() - h) / 2, w, h);
}

void CHairRetrieveView::Repaint() {
  if (CProcessDoc* doc = GetDocument()) doc->SetModifiedFlag(true);
  GetCanvas()->update();
}

bool CHairRetrieveView::LayersWait() const {
  CProcessDoc* doc = GetDocument();
  return doc && doc->IsBusy();
}

bool CHairRetrieveView::SetHairImageWithPlacement(CxImage* hair, tagHAIR_IMAGE_INFOR placement) {
  if (!hair || !hair->IsValid() || LayersWait()) return false;
  CDiagramImage* layer = GetHairLayer();
  QRectF rect;
  if (!layer) {
    // The library placement is made for the portrait at 0.67 of its size.
    const double f = 0.67 / GetPlacementZoom();
    rect = QRectF(QPointF(std::trunc(placement.left * f), std::trunc(placement.top * f)),
                  QPointF(std::trunc(placement.right * f), std::trunc(placement.bottom * f)));
  } else {
    // A hairstyle that replaces another keeps the user's move and scale of
    // the layer relative to the placement the old one came with.
    // In doubles: the library's numbers may lie anywhere in int's range.
    const QRectF r = layer->GetRect();
    const QRectF o(QPointF(m_placement.left, m_placement.top), QPointF(m_placement.right, m_placement.bottom));
    const QRectF p(QPointF(placement.left, placement.top), QPointF(placement.right, placement.bottom));
    const double sx = o.width() != 0 ? r.width() / o.width() : 1.0;
    const double sy = o.height() != 0 ? r.height() / o.height() : 1.0;
    const double left = std::trunc((p.left() - o.left()) * sx + 0.5 + r.left());
    const double top = std::trunc((p.top() - o.top()) * sy + 0.5 + r.top());
    rect = QRectF(QPointF(left, top), QPointF(left + std::trunc(p.width() * sx + 0.5),
                                              top + std::trunc(p.height() * sy + 0.5)));
  }
  // A placement that leaves no area would hide the hair: the picture is
  // placed as one without placement instead.
  if (!(rect.width() > 0) || !(rect.height() > 0)) return SetHairImage(hair);
  if (layer) {
    PushHairEditHistory();
    if (!layer->SetSourceImage(*hair)) return false;
    layer->SetRect(rect);
  } else if (!CreateHairLayer(*hair, rect)) {
    return false;
  }
  m_placement = placement;
  m_pEditor->UnselectAll();
  Repaint();
  pel::designHost().HairTintChanged();
  return true;
}

bool CHairRetrieveView::SetHairImage(CxImage* hair) {
  if (!hair || !hair->IsValid() || LayersWait()) return false;
  CDiagramImage* layer = GetHairLayer();
  if (!layer) {
    if (!CreateHairLayer(*hair, QRectF(GetDefaultHairRect()))) return false;
    Repaint();
    pel::designHost().HairTintChanged();
    return true;
  }
  // The picture changes; the user's rectangle and tint stay.
  PushHairEditHistory();
  if (!layer->SetSourceImage(*hair)) return false;
  Repaint();
  return true;
}

void CHairRetrieveView::AddImageLayer(CxImage* picture) {
  if (!picture || !picture->IsValid() || LayersWait()) return;
  auto layer = CDiagramImage::CreateLayer(CxImage(*picture),
                                          CentredRect(int(picture->GetWidth()), int(picture->GetHeight())));
  if (!layer) return;
  AddLayerStep(std::move(layer));
}

void CHairRetrieveView::SetHairColor(COLORREF tint) {
  CDiagramImage* layer = GetHairLayer();
  if (!layer || layer->GetTint() == tint || LayersWait()) return;
  PushHairEditHistory();
  layer->SetTint(tint);
  Repaint();
  pel::designHost().HairTintChanged();
}

COLORREF CHairRetrieveView::GetHairColor() const {
  const CDiagramImage* layer = GetHairLayer();
  return layer ? layer->GetTint() : 0;
}


bool CHairRetrieveView::WithCompositionGround(const std::function<bool(const CxImage* photo)>& render) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return false;
  std::lock_guard<std::mutex> hold(doc->ImageLock());
  const CxImage* photo = doc->GetImage();
  const bool hasPhoto = photo && photo->IsValid();
  // Without a photo the layers alone are drawn on an 800 x 600 picture;
  // with neither there is nothing to render.
  if (!hasPhoto && m_pEditor->GetObjectCount() == 0) return false;
  return render(hasPhoto ? photo : nullptr);
}

bool CHairRetrieveView::RenderToImage(CxImage& out) {
  return WithCompositionGround(
      [&](const CxImage* photo) { return layers::RenderComposition(photo, *m_pEditor, out); });
}

bool CHairRetrieveView::WithCompositionRows(const std::function<bool(const CxRowSource&)>& use) {
  // The lock is held while the rows are made and written: they are read from
  // the photo and the layers as the writer goes.
  return WithCompositionGround([&](const CxImage* photo) {
    const layers::CCompositionRows rows(photo, *m_pEditor);
    return rows.IsValid() && use(rows);
  });
}

CxImage* CHairRetrieveView::GetHairEditImage() {
  CDiagramImage* layer = GetHairLayer();
  if (!layer) return nullptr;
  // Callers take the edit picture to change it (tool strokes, layer
  // commands): the layer's drawing cache is rebuilt at the next paint.
  layer->EditImageChanged();
  return layer->GetEditImage();
}

// ------------------------------------------------------------ layer changes

namespace {
constexpr const char* kLayerNotChanged = "The hair layer was left as it was: the command could not be carried out on it.";

// A rectangle's edges on whole photo pixels.
QRectF WholePixels(const QRectF& r) {
  return QRectF(QPointF(std::round(r.left()), std::round(r.top())), QPointF(std::round(r.right()), std::round(r.bottom())));
}
}  // namespace

bool CHairRetrieveView::TransformHairLayer(const std::function<bool(CxImage&)>& op) {
  if (LayersWait()) return false;
  CDiagramImage* layer = GetHairLayer();
  if (!layer) return CProcessView::TransformHairLayer(op);
  const CImageObject& model = layer->GetImageObject();
  if (!model.GetCxImage() || !model.GetEditCxImage()) return false;
  auto source = std::make_shared<CxImage>(*model.GetCxImage());
  auto edit = std::make_shared<CxImage>(*model.GetEditCxImage());
  const QSizeF before(source->GetWidth(), source->GetHeight());
  // A refused operation changes nothing and makes no step; the operator is told.
  const bool sourceDone = op(*source);
  const bool done = sourceDone && op(*edit);
  if (!done || !source->IsValid() || edit->GetWidth() != source->GetWidth() ||
      edit->GetHeight() != source->GetHeight()) {
    std::string text = kLayerNotChanged;
    const std::string error = (sourceDone ? *edit : *source).GetLastError();
    if (!error.empty()) text += "\r\n" + error;
    pel::MessageBox(text, pel::MB_OK | pel::MB_ICONWARNING);
    return true;
  }
  PushHairEditHistory();
  const COLORREF tint = layer->GetTint();
  if (!layer->RestoreSnapshot(CImageObject::Snapshot{std::move(source), std::move(edit), tint})) return true;
  // The same scale as before on the new picture, about the same centre.
  const QRectF r = layer->GetRect();
  const QSizeF after(layer->GetSourceImage()->GetWidth(), layer->GetSourceImage()->GetHeight());
  if (before.width() > 0 && before.height() > 0) {
    QRectF turned(QPointF(0, 0), QSizeF(after.width() * r.width() / before.width(),
                                        after.height() * r.height() / before.height()));
    turned.moveCenter(r.center());
    const QRectF whole = WholePixels(turned);
    if (whole.width() > 0 && whole.height() > 0) layer->SetRect(whole);
  }
  Repaint();
  return true;
}

std::unique_ptr<CAction> CHairRetrieveView::ScaleLayers(double sx, double sy) {
  if (!(sx > 0) || !(sy > 0) || m_pEditor->GetObjectCount() == 0) return nullptr;
  CLayerRectsAction::Rects before;
  for (int i = 0; i < m_pEditor->GetObjectCount(); ++i) {
    CGelChartEntity* entity = m_pEditor->GetObjectA(i);
    if (!entity) continue;
    const QRectF r = entity->GetRect();
    before.emplace_back(entity->GetId(), r);
    QRectF scaled = WholePixels(QRectF(QPointF(r.left() * sx, r.top() * sy), QPointF(r.right() * sx, r.bottom() * sy)));
    // Never less than a pixel a side: a layer must stay to be seen and grabbed.
    if (scaled.width() < 1) scaled.setWidth(1);
    if (scaled.height() < 1) scaled.setHeight(1);
    entity->SetRect(scaled);
  }
  SyncEditorGeometry();
  GetCanvas()->update();
  return std::make_unique<CLayerRectsAction>(this, std::move(before));
}

void CHairRetrieveView::SwapLayerRects(std::vector<std::pair<int, QRectF>>& rects) {
  for (auto& [id, rect] : rects) {
    CGelChartEntity* entity = m_pEditor->GetObjectById(id);
    if (!entity) continue;
    const QRectF now = entity->GetRect();
    entity->SetRect(rect);
    rect = now;
  }
  GetCanvas()->update();
}

void CHairRetrieveView::EndLayerDrag() {
  if (!m_pEditor->IsDragging()) return;
  // As a release of the button: the layer stays where the drag has put it.
  m_pEditor->OnMouseMove(Qt::NoModifier, GetCanvas()->mapFromGlobal(QCursor::pos()), Qt::NoButton);
  GetCanvas()->unsetCursor();
  GetCanvas()->update();
}

// ------------------------------------------------------------ hair history

CHairRetrieveView::HairState CHairRetrieveView::CaptureHairState() const {
  const CDiagramImage* layer = GetHairLayer();
  if (!layer) return HairState{false, {}, {}, 0, m_placement};
  return HairState{true, layer->GetRect(), layer->TakeSnapshot(), layer->GetTint(), m_placement};
}

void CHairRetrieveView::RestoreHairState(const HairState& state) {
  m_placement = state.placement;
  CDiagramImage* layer = GetHairLayer();
  if (!state.present) {
    // Back to before the first hairstyle: the layer leaves the editor and
    // waits for a redo.
    if (layer) {
      m_nParkedHairIndex = m_pEditor->GetObjectIndex(m_nHairId);
      m_pParkedHair = m_pEditor->RemoveObject(m_nHairId);
    }
    return;
  }
  if (!layer && m_pParkedHair) {
    // The editor gives the entity its old id back.
    m_pEditor->InsertObject(m_nParkedHairIndex, std::move(m_pParkedHair));
    layer = GetHairLayer();
  }
  if (!layer) return;
  // The tint first, so that the snapshot's edit picture (painting included)
  // is shown as it was when it carries that tint.
  if (layer->GetTint() != state.tint) layer->SetTint(state.tint);
  if (state.picture.IsValid()) layer->RestoreSnapshot(state.picture);
  layer->SetRect(state.rect);
}

void CHairRetrieveView::SwapHairState(size_t index) {
  HairState now = CaptureHairState();
  RestoreHairState(m_hairHistory[index]);
  m_hairHistory[index] = std::move(now);
  GetCanvas()->update();
  pel::designHost().HairTintChanged();
}

bool CHairRetrieveView::PushHairEditHistory() {
  if (!GetDocument() || !GetHairLayer()) return false;
  PushHairState(CaptureHairState());
  return true;
}

void CHairRetrieveView::PushHairState(HairState state) {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  m_hairHistory.resize(m_nHairHistory);
  m_hairHistory.push_back(std::move(state));
  ++m_nHairHistory;
  // The action manager keeps at most kUndoSlots steps: older hair states can
  // never be reached again.
  if (m_hairHistory.size() > size_t(CProcessDoc::kUndoSlots)) {
    m_hairHistory.erase(m_hairHistory.begin());
    --m_nHairHistory;
  }
  // Every redo step is gone, and with them any use of a parked layer.
  m_pParkedHair.reset();
  doc->GetActionManager().SetLastAction(new CHairLayerAction(this, 0));
  doc->SetModifiedFlag(doc->GetActionManager().IsModified());
}

// ----------------------------------------------------- added-layer history

void CHairRetrieveView::AddLayerStep(std::unique_ptr<CGelChartEntity> layer) {
  CProcessDoc* doc = GetDocument();
  const int id = m_pEditor->AddObject(std::move(layer));
  if (!id) return;
  m_pEditor->SelectObject(id);
  if (doc) {
    // Layers taken off by an undo can never come back once a new step is made.
    m_layerHistory.resize(m_nLayerHistory);
    m_layerHistory.push_back(AddedLayer{id, -1, nullptr});
    ++m_nLayerHistory;
    if (m_layerHistory.size() > size_t(CProcessDoc::kUndoSlots)) {
      m_layerHistory.erase(m_layerHistory.begin());
      --m_nLayerHistory;
    }
    doc->GetActionManager().SetLastAction(new CLayerAddAction(this, 0));
    doc->SetModifiedFlag(doc->GetActionManager().IsModified());
  }
  Repaint();
}

void CHairRetrieveView::UndoLayerAdd() {
  if (m_nLayerHistory == 0) return;
  AddedLayer& step = m_layerHistory[--m_nLayerHistory];
  step.index = m_pEditor->GetObjectIndex(step.id);
  step.parked = m_pEditor->RemoveObject(step.id);
  GetCanvas()->update();
}

void CHairRetrieveView::RedoLayerAdd() {
  if (m_nLayerHistory >= m_layerHistory.size()) return;
  AddedLayer& step = m_layerHistory[m_nLayerHistory++];
  if (step.parked) m_pEditor->InsertObject(std::max(0, step.index), std::move(step.parked));
  GetCanvas()->update();
}

void CHairRetrieveView::UndoHairEdit() {
  if (m_nHairHistory == 0) return;
  --m_nHairHistory;
  SwapHairState(m_nHairHistory);
}

void CHairRetrieveView::RedoHairEdit() {
  if (m_nHairHistory >= m_hairHistory.size()) return;
  SwapHairState(m_nHairHistory);
  ++m_nHairHistory;
}

// ------------------------------------------------------- drawing and input

void CHairRetrieveView::SyncEditorGeometry() {
  // While the photo is stretched to the window the layers keep their last
  // origin and zoom.
  if (CProcessDoc* doc = GetDocument(); doc && doc->IsStretch()) return;
  // The photo is drawn at the canvas's top-left corner.
  m_pEditor->SetOrigin(QPoint(0, 0));
  m_pEditor->SetZoom(GetDrawZoom());
  const QSize photo = PhotoSize();
  if (photo.isEmpty())
    m_pEditor->SetKeepVisibleRect(std::nullopt);
  else
    m_pEditor->SetKeepVisibleRect(QRectF(QPointF(0, 0), QSizeF(photo)));
}

void CHairRetrieveView::OnUpdate(CView* pSender, long lHint, void* pHint) {
  CProcessView::OnUpdate(pSender, lHint, pHint);
  SyncEditorGeometry();
}

void CHairRetrieveView::DrawOverlay(QPainter& painter) {
  // No lock: the layers belong to the UI thread, never to the worker.
  SyncEditorGeometry();
  m_pEditor->Draw(painter, GetCanvas()->rect());
}

bool CHairRetrieveView::InMoveMode() const {
  CProcessDoc* doc = GetDocument();
  return doc && doc->GetToolMode() == TOOL_MOVE && !doc->IsBusy();
}

bool CHairRetrieveView::OnCanvasMousePress(QMouseEvent* e) {
  PickHairColor(e);
  if (e->button() != Qt::LeftButton || !InMoveMode()) return false;
  SyncEditorGeometry();
  GetCanvas()->setFocus(Qt::MouseFocusReason);
  const bool used = m_pEditor->OnLButtonDown(e->modifiers(), e->position().toPoint());
  GetCanvas()->update();
  return used;
}

bool CHairRetrieveView::OnCanvasMouseMove(QMouseEvent* e) {
  if (!InMoveMode() && !m_pEditor->IsDragging()) return false;
  SyncEditorGeometry();
  const bool used = m_pEditor->OnMouseMove(e->modifiers(), e->position().toPoint(), e->buttons());
  if (!m_pEditor->IsDragging() && m_pEditor->GetSelectedObject() && m_pEditor->OnSetCursor(GetCanvas())) return used;
  if (!m_pEditor->IsDragging()) GetCanvas()->unsetCursor();
  return used;
}

bool CHairRetrieveView::OnCanvasMouseRelease(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_pEditor->IsDragging()) return false;
  SyncEditorGeometry();
  const bool used = m_pEditor->OnLButtonUp(e->modifiers(), e->position().toPoint());
  GetCanvas()->update();
  return used;
}

bool CHairRetrieveView::OnCanvasKeyPress(QKeyEvent* e) {
  // Keys reach the layers in every tool mode, but not while a command runs.
  CProcessDoc* doc = GetDocument();
  if ((!doc || doc->IsBusy()) && !m_pEditor->IsDragging()) return false;
  const bool used = m_pEditor->OnKeyDown(e->key(), std::max(1, e->count()), e->modifiers());
  if (used) GetCanvas()->update();
  return used;
}
