// CHairRetrieveView's frame caches: the photo with its layers composed once
// and copied at repaints while nothing in it changes.
//
// A frame is described by numbers (the pictures' cache keys and generations,
// the places, the zoom and the cached area) and a cache is used only when its
// numbers equal the frame's, so a change of anything drawn (photo, preview,
// zoom, stretch, a layer's place, picture or tint, the list of layers) makes
// it anew without being told.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/layers/LayerBlit.h"
#include "workspace/view/ProcessView.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace {

// A canvas up to this many pixels is cached whole (scrolling it costs no
// composing); a larger one only in its visible part.
constexpr qint64 kWholeCanvasPixels = qint64(2560) * 1600;

quint64 Bits(double v) {
  quint64 b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

quint64 Pack(const QPoint& p) { return quint64(quint32(p.x())) << 32 | quint32(p.y()); }

}  // namespace

void CHairRetrieveView::DropFrameCache() {
  m_background = QImage();
  m_backgroundKey.clear();
  m_frame = QImage();
  m_frameKey.clear();
  m_lastKey.clear();
}

QRect CHairRetrieveView::FrameCacheArea(QPainter& painter, const QRect& exposed) const {
  // Only an untransformed painter at one device pixel per canvas pixel, and
  // only picture layers (whose drawing the numbers describe).
  if (!painter.worldTransform().isIdentity() || !painter.device() || painter.device()->devicePixelRatioF() != 1.0)
    return {};
  for (int i = 0; i < m_pEditor->GetObjectCount(); ++i)
    if (!dynamic_cast<const CDiagramImage*>(m_pEditor->GetObjectA(i))) return {};
  const QRect canvas = GetCanvas()->rect();
  const QRect area =
      qint64(canvas.width()) * canvas.height() <= kWholeCanvasPixels ? canvas : GetVisibleCanvasRect();
  return area.contains(exposed) ? area : QRect();
}

void CHairRetrieveView::AddLayerKey(std::vector<quint64>& key, int first, int last) const {
  for (int i = first; i < last; ++i) {
    const auto* layer = static_cast<const CDiagramImage*>(m_pEditor->GetObjectA(i));
    const QRectF r = layer->GetRect();
    key.insert(key.end(), {quint64(reinterpret_cast<quintptr>(layer)), layer->IsDrawable() ? 1u : 0u,
                           layer->GetImageObject().GetEditGeneration(), Bits(r.left()), Bits(r.top()),
                           Bits(r.width()), Bits(r.height())});
  }
}

bool CHairRetrieveView::ComposeLayer(QPainter& painter, const QRect& exposed, int index, const QImage& under,
                                     QPoint underAt) {
  // (FrameCacheArea made sure every layer is a picture layer.) The editor
  // draws its layers clipped to the canvas; the exposed part lies in it.
  auto* layer = static_cast<CDiagramImage*>(m_pEditor->GetObjectA(index));
  return layer->DrawOverOpaque(painter, m_pEditor->PhotoToWindow(layer->GetRect()), exposed, under, underAt);
}

bool CHairRetrieveView::ComposeMovingLayer(QPainter& painter, const QRect& exposed, const QRect& area, int moving) {
  // One moving layer, the top one, over an opaque background: each target
  // pixel is written once, from the background, the layer or both.
  if (moving != m_pEditor->GetObjectCount() - 1 || m_background.format() != QImage::Format_RGB32) return false;
  return ComposeLayer(painter, exposed, moving, m_background, area.topLeft());
}

void CHairRetrieveView::DrawScene(QPainter& painter, const QRect& exposed) {
  SyncEditorGeometry();
  const QRect area = exposed.isEmpty() ? QRect() : FrameCacheArea(painter, exposed);
  if (area.isEmpty()) {
    DropFrameCache();
    CProcessView::DrawScene(painter, exposed);
    return;
  }
  const QRect canvas = GetCanvas()->rect();
  const int count = m_pEditor->GetObjectCount();
  // The selected layer is the one the mouse and keys move: the layers below
  // it stay in the background while it moves.
  int moving = count;
  if (const CGelChartEntity* selected = m_pEditor->GetSelectedObject())
    for (int i = 0; i < count; ++i)
      if (m_pEditor->GetObjectA(i) == selected) moving = i;

  std::vector<quint64> key;
  PreparePicture(area);
  AddPictureKey(key);
  key.insert(key.end(), {Pack(area.topLeft()), Pack(QPoint(area.width(), area.height())), Pack(canvas.bottomRight()),
                         Bits(m_pEditor->GetZoom()), Pack(m_pEditor->GetOrigin()), quint64(moving)});
  AddLayerKey(key, 0, moving);
  const size_t backgroundSize = key.size();
  AddLayerKey(key, moving, count);
  const QRect source = exposed.translated(-area.topLeft());

  if (!m_frame.isNull() && key == m_frameKey) {
    painter.drawImage(exposed.topLeft(), m_frame, source);
  } else {
    const bool backgroundKept = !m_background.isNull() && m_backgroundKey.size() == backgroundSize &&
                                std::equal(m_backgroundKey.begin(), m_backgroundKey.end(), key.begin());
    if (!backgroundKept && qint64(exposed.width()) * exposed.height() * 2 < qint64(area.width()) * area.height()) {
      // A small part changed (a paint dab, the outline's tick): drawn as it
      // is, at the cost of that part; the caches are made again at the next
      // paint of the whole view.
      m_lastKey = std::move(key);
      CProcessView::DrawScene(painter, exposed);
      return;
    }
    m_frame = QImage();
    m_frameKey.clear();
    if (!backgroundKept) {
      // The photo and the layers below the selected one; transparent where
      // the photo is or where it leaves the canvas's background showing.
      const bool opaque = IsPhotoOpaque() && GetPhotoRect().contains(area);
      const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
      if (m_background.size() != area.size() || m_background.format() != format)
        m_background = QImage(area.size(), format);
      QPainter p(&m_background);
      p.translate(-area.topLeft());
      // Over a photo copied pixel for pixel, the bottom layer is written with
      // it in one pass.
      const QImage* photo = opaque && moving > 0 ? OpaquePhotoPicture() : nullptr;
      int drawn = 0;
      if (photo && ComposeLayer(p, area, 0, *photo, GetPhotoRect().topLeft())) {
        drawn = 1;
      } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, opaque ? Qt::black : Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        DrawPicture(p, area);
      }
      m_pEditor->DrawEntities(p, canvas, drawn, moving);
      p.end();
      m_backgroundKey.assign(key.begin(), key.begin() + std::ptrdiff_t(backgroundSize));
    }
    if (moving == count) {
      m_frame = m_background;  // shared: nothing lies above
      m_frameKey = key;
      painter.drawImage(exposed.topLeft(), m_frame, source);
    } else if (key == m_lastKey) {
      // The same frame twice: it is kept whole for the repaints to come.
      m_frame = QImage(m_background.size(), m_background.format());
      QPainter p(&m_frame);
      p.translate(-area.topLeft());
      if (!ComposeMovingLayer(p, area, area, moving)) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft(), m_background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_pEditor->DrawEntities(p, canvas, moving, count);
      }
      p.end();
      m_frameKey = key;
      painter.drawImage(exposed.topLeft(), m_frame, source);
    } else if (!ComposeMovingLayer(painter, exposed, area, moving)) {
      // A layer moves: the background and the layers from the moving one up.
      painter.drawImage(exposed.topLeft(), m_background, source);
      m_pEditor->DrawEntities(painter, canvas, moving, count);
    }
  }
  m_lastKey = std::move(key);
  m_pEditor->DrawSelection(painter, canvas);
}
