// The design view's paint tools: the tool commands, the stroke from the mouse
// to the document's tools, the repaint of what a step changed, the tools'
// cursors and timer 100. The pixel work is in PointTools.cpp.
//
// A stroke paints on one picture (MapPointToEditTarget): the selected layer,
// else the hair layer, else the photo. A step on the photo copies only the
// changed rectangle into the drawn picture (and its shrunk copy), so a dab
// costs about what the brush formula costs, whatever the photo's size.
#include "tavolin/CChartEditor.h"
#include "framework/Prompt.h"
#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "workspace/document/ActionManager.h"
#include "workspace/DesignHost.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "workspace/tools/ToolCursors.h"
#include "workspace/layers/CDiagramImage.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace {
constexpr int kPaintTimer = 100;
constexpr int kPaintTimerPeriodMs = 100;

// The paint modes the view's commands select, with their command ids.
struct PaintCommand {
  UINT id;
  int mode;
};
constexpr PaintCommand kPaintCommands[] = {
    {ID_TOOL_RECT_MODE, TOOL_SELECT_RECT}, {ID_TOOL_PENCIL, TOOL_PENCIL}, {ID_TOOL_PAINT, TOOL_BRUSH},
    {ID_TOOL_FILL, TOOL_FILL},             {ID_TOOL_CUT_HAIR, TOOL_CUT},  {ID_TOOL_GET_COLOR, TOOL_COLOR_PICKER},
};

bool IsPaintMode(int mode) { return mode >= TOOL_PENCIL && mode <= TOOL_COLOR_PICKER; }
}  // namespace

// ------------------------------------------------------------ commands

void CProcessView::RegisterPaintCommands() {
  for (const PaintCommand& c : kPaintCommands) {
    const int mode = c.mode;
    OnCommand(c.id, [this, mode] { SelectPaintMode(mode); },
              [this, mode](CCmdUI* ui) {
                CProcessDoc* doc = GetDocument();
                ui->Enable(doc != nullptr);
                ui->SetCheck(doc && doc->GetToolMode() == mode && mode != TOOL_SELECT_RECT ? 1 : 0);
              });
  }
  for (UINT id : {33002u, 33006u, 33007u}) OnCommand(id, [] {}, [](CCmdUI* ui) { ui->Enable(false); });
  OnCommand(ID_TOOL_PAINT_COLOR, [this] {
    CProcessDoc* doc = GetDocument();
    if (!doc) return;
    doc->ResetToolStroke();
    uint32_t colour = doc->GetStrokeSettings().clrPaint;
    if (!pel::prompts().colorDialog(colour)) return;
    doc->SetPaintColor(colour);
    // The setup bar takes it too: every stroke paints with the bar's colour.
    pel::designHost().SetToolPaintColor(colour);
    UpdatePaintCursor();
  }, [this](CCmdUI* ui) { ui->Enable(GetDocument() != nullptr); });

  // Timer 100: every tick advances the outline like any timer of the view,
  // and repaints the view while a fill stroke is on.
  m_pPaintTimer = new QTimer(this);
  m_pPaintTimer->setInterval(kPaintTimerPeriodMs);
  connect(m_pPaintTimer, &QTimer::timeout, this, [this] { OnTimer(kPaintTimer); });
}

bool CProcessView::IsPaintTimerActive() const { return m_pPaintTimer && m_pPaintTimer->isActive(); }

void CProcessView::SelectPaintMode(int mode) {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  SetTrackerRect(QRect());
  doc->ResetToolStroke();  // every tool command ends a running stroke
  if (mode == TOOL_COLOR_PICKER) {
    if (doc->GetToolMode() == TOOL_COLOR_PICKER) return;
    m_nSavedToolMode = doc->GetToolMode();
  }
  doc->SetToolMode(mode);
  // The paint tools' sizes, strength and colour are on the Setup bar.
  if (IsPaintMode(mode)) pel::designHost().ShowToolSettings();
  UpdatePaintCursor();
}

// ------------------------------------------------------------ cursors

QCursor CProcessView::GetPaintCursor() const {
  CProcessDoc* doc = GetDocument();
  const int mode = doc ? doc->GetToolMode() : TOOL_NONE;
  if (mode == TOOL_PICK_HAIR_COLOR) return toolcursor::MakeToolCursor(IDC_TOOL_PICKER, 0);
  CImagePointEdit* tool = doc && IsPaintMode(mode) ? doc->GetTool(mode) : nullptr;
  if (!tool) return QCursor(Qt::BlankCursor);
  // The pencil and the brushes show the paint colour the document holds: a
  // picked colour shows until the next stroke reads the setup bar again.
  return toolcursor::MakeToolCursor(tool->GetCursorId(), doc->GetStrokeSettings().clrPaint);
}

void CProcessView::UpdatePaintCursor() {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  const int mode = doc->GetToolMode();
  CImagePointEdit* tool = IsPaintMode(mode) ? doc->GetTool(mode) : nullptr;
  if (mode == TOOL_PICK_HAIR_COLOR || tool) {
    const long long id = tool ? tool->GetCursorId() : IDC_TOOL_PICKER;
    const long long key = (id << 32) | (tool ? doc->GetStrokeSettings().clrPaint : 0);
    if (key == m_nPaintCursorKey && GetCanvas()->cursor().shape() == Qt::BitmapCursor) return;
    m_nPaintCursorKey = key;
    GetCanvas()->setCursor(GetPaintCursor());
  } else if (IsPaintMode(mode)) {
    // A mode without a tool leaves the cursor as it is.
  } else if (GetCanvas()->cursor().shape() == Qt::BitmapCursor) {
    m_nPaintCursorKey = -1;
    GetCanvas()->unsetCursor();  // the mouse tools set their own from here
  }
}

// ------------------------------------------------------------ strokes

CxImage* CProcessView::MapPointToEditTarget(const QPoint& client, POINT* point) {
  CProcessDoc* doc = GetDocument();
  CxImage* photo = doc ? doc->GetImage() : nullptr;
  if (!photo || !photo->IsValid()) return nullptr;
  const QPoint p = ClientToImage(client);
  if (point) *point = POINT{p.x(), p.y()};
  return photo;
}

void CProcessView::PaintStrokeDown(const QPoint& client) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy() || !IsPaintMode(doc->GetToolMode())) return;
  POINT pt{0, 0};
  CxImage* target = MapPointToEditTarget(client, &pt);
  if (!target) return;
  if (!doc->ToolMouseDown(&pt, target)) return;
  RepaintAfterStep(target);
  UpdatePaintCursor();  // a picked colour shows in the cursor
}

void CProcessView::PaintStrokeMove(const QPoint& client) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy() || !doc->IsToolStroke()) return;
  POINT pt{0, 0};
  CxImage* target = MapPointToEditTarget(client, &pt);
  if (target && doc->ToolMouseMove(&pt, target)) RepaintAfterStep(target);
}

void CProcessView::PaintStrokeUp(const QPoint&) {
  CProcessDoc* doc = GetDocument();
  if (!doc || !doc->IsToolStroke()) return;
  doc->ResetToolStroke();
  if (std::exchange(m_bStrokeOnPhoto, false)) emit pictureUpdated();
  // The colour picker serves one click, then the tool before it returns.
  if (doc->GetToolMode() == TOOL_COLOR_PICKER) doc->SetToolMode(m_nSavedToolMode);
  GetCanvas()->update();
  UpdatePaintCursor();
}

void CProcessView::RepaintAfterStep(CxImage* target) {
  CProcessDoc* doc = GetDocument();
  const QRect dirty = doc->GetToolDirtyRect();
  if (dirty.isEmpty()) return;
  if (target == doc->GetImage()) {
    m_bStrokeOnPhoto = true;
    RefreshPhotoRect(dirty);
  } else {
    AfterTargetPainted(target, dirty);
  }
}

void CProcessView::AfterTargetPainted(CxImage*, const QRect&) { GetCanvas()->update(); }

void CProcessView::RefreshPhotoRect(const QRect& picture) {
  CProcessDoc* doc = GetDocument();
  if (!doc || m_photoSize.isEmpty()) return;
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  if (!hold.owns_lock() || doc->IsBusy()) return;
  const CxImage* image = doc->GetDisplayImage();
  if (!image || !image->IsValid() || QSize(int(image->GetWidth()), int(image->GetHeight())) != m_photoSize) {
    hold.unlock();
    RefreshCache();
    GetCanvas()->update();
    return;
  }
  const QRect area = picture & QRect(QPoint(0, 0), m_photoSize);
  if (area.isEmpty()) return;
  const QRect target = GetPhotoRect();
  const bool shrunk = !m_scaled.isNull() && m_scaled.size() == target.size();
  if (m_bCacheDue && !shrunk) {
    // Only a shrunk form of another size: made again whole at the next paint.
    hold.unlock();
    RefreshCache();
    GetCanvas()->update();
    return;
  }
  if (!m_bCacheDue && !ToQImageRect(*image, m_cache, area)) {
    hold.unlock();
    RefreshCache();
    GetCanvas()->update();
    return;
  }
  if (target.isEmpty()) return;
  const double sx = double(target.width()) / m_photoSize.width(), sy = double(target.height()) / m_photoSize.height();
  // The canvas pixels that show the area, one pixel wider for smoothing.
  const QRect shown = QRect(QPoint(int(std::floor(area.left() * sx)), int(std::floor(area.top() * sy))),
                            QPoint(int(std::ceil((area.right() + 1) * sx)), int(std::ceil((area.bottom() + 1) * sy))))
                          .adjusted(-1, -1, 1, 1) &
                      QRect(QPoint(0, 0), target.size());
  if (m_bCacheDue) {
    // No full-size picture: the shown pixels are shrunk again from the photo.
    if (!ToQImageShrunkRect(*image, m_scaled, shown)) {
      hold.unlock();
      RefreshCache();
      GetCanvas()->update();
      return;
    }
    hold.unlock();
  } else {
    hold.unlock();
  }
  if (!m_bCacheDue && shrunk && !shown.isEmpty()) {
    // The shrunk picture: the source pixels under the shown rectangle scaled
    // again into it (the same smoothing as the whole picture gets).
    const QRect src = QRect(QPoint(int(std::floor(shown.left() / sx)), int(std::floor(shown.top() / sy))),
                            QPoint(int(std::ceil((shown.right() + 1) / sx)) - 1,
                                   int(std::ceil((shown.bottom() + 1) / sy)) - 1)) &
                      m_cache.rect();
    const QRect dst(QPoint(int(std::lround(src.left() * sx)), int(std::lround(src.top() * sy))),
                    QPoint(int(std::lround((src.right() + 1) * sx)) - 1, int(std::lround((src.bottom() + 1) * sy)) - 1));
    if (!src.isEmpty() && !dst.isEmpty()) {
      // Drawn straight from the cache: no copy, no scaling threads for a dab.
      QPainter p(&m_scaled);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QRectF(dst), m_cache, QRectF(src));
    }
  }
  GetCanvas()->update(shown.translated(target.topLeft()));
}

// ------------------------------------------------------------ the layers' part

CxImage* CHairRetrieveView::MapPointToEditTarget(const QPoint& client, POINT* point) {
  CDiagramImage* layer = dynamic_cast<CDiagramImage*>(m_pEditor->GetSelectedObject());
  if (!layer || !layer->IsDrawable()) layer = GetHairLayer();
  if (!layer || !layer->IsDrawable()) {
    // The photo: no layer keeps its selection markers while it is painted.
    if (m_pEditor->GetSelectedObject()) {
      m_pEditor->UnselectAll();
      GetCanvas()->update();
    }
    return CProcessView::MapPointToEditTarget(client, point);
  }
  SyncEditorGeometry();
  // The editor's origin is the canvas's top-left corner.
  const QPoint p = layer->DispToImage(ClientToCanvas(client) - m_pEditor->GetOrigin(), m_pEditor->GetZoom());
  if (point) *point = POINT{p.x(), p.y()};
  // The caller paints on it: the layer draws from it afresh.
  layer->EditImageChanged();
  return layer->GetEditImage();
}

void CHairRetrieveView::AfterTargetPainted(CxImage* target, const QRect& dirty) {
  // The layer's drawing cache follows its edit picture's generation.
  if (CDiagramImage* hair = GetHairLayer(); hair && hair->GetEditImage() == target) hair->EditImageChanged();
  CProcessView::AfterTargetPainted(target, dirty);
}

namespace {
// A paint stroke on a picture layer other than the hair layer: holds the
// layer's picture from before the stroke and swaps it with the layer's
// current one at each undo and redo. The layer is found by its id, so a layer
// taken off the editor meanwhile makes the step do nothing.
class CLayerPaintAction : public CAction {
public:
  CLayerPaintAction(CChartEditor* editor, int id, CImageObject::Snapshot before)
      : CAction(editor, 0), m_id(id), m_state(std::move(before)) {}
  void Undo() override {
    Swap();
    CAction::Undo();
  }
  void Redo() override {
    Swap();
    CAction::Redo();
  }

private:
  void Swap() {
    auto* editor = static_cast<CChartEditor*>(m_pTarget);
    auto* layer = dynamic_cast<CDiagramImage*>(editor->GetObjectById(m_id));
    if (!layer || !m_state.IsValid()) return;
    CImageObject::Snapshot now = layer->TakeSnapshot();
    layer->RestoreSnapshot(m_state);
    m_state = std::move(now);
  }
  int m_id;
  CImageObject::Snapshot m_state;
};
}  // namespace

void CHairRetrieveView::PushLayerPaintHistory(CxImage* target) {
  CProcessDoc* doc = GetDocument();
  if (!doc || !target) return;
  for (int i = 0; i < m_pEditor->GetObjectCount(); ++i) {
    auto* layer = dynamic_cast<CDiagramImage*>(m_pEditor->GetObjectA(i));
    if (!layer || layer->GetEditImage() != target) continue;
    doc->GetActionManager().SetLastAction(new CLayerPaintAction(m_pEditor.get(), layer->GetId(), layer->TakeSnapshot()));
    doc->SetModifiedFlag(doc->GetActionManager().IsModified());
    return;
  }
}
