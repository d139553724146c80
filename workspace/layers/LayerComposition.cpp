#include "workspace/layers/LayerComposition.h"

#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/layers/LayerPixels.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace layers {

namespace {

// Paints, in the composition's coordinates, into a transparent picture of the
// part of `pixels` that lies on the composition, and blends that over it.
template <typename Paint>
void BlendPainted(CxImage& out, const QRect& pixels, Paint&& paint) {
  const QRect area = pixels.intersected(QRect(0, 0, int(out.GetWidth()), int(out.GetHeight())));
  if (area.isEmpty()) return;
  QImage canvas(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return;
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.translate(-area.left(), -area.top());
    paint(painter, area);
  }
  BlendOver(out, canvas, area.left(), area.top());
}

// Any other kind of entity: drawn through its own Draw.
void DrawGenericEntity(CxImage& out, CGelChartEntity& entity, const QRect& pixels) {
  BlendPainted(out, pixels, [&entity](QPainter& painter, const QRect&) { entity.Draw(painter, entity.GetRect()); });
}

}  // namespace

bool RenderComposition(const CxImage* photo, const CChartEditor& editor, CxImage& out) {
  // The picture of a layer that lands pixel for pixel on the composition
  // (its picture has its rectangle's size), null for anything else.
  const auto unscaledPicture = [](CGelChartEntity* entity, const QRect& pixels) -> const CxImage* {
    const auto* layer = dynamic_cast<CDiagramImage*>(entity);
    if (!layer || pixels.isEmpty() || !layer->IsDrawable()) return nullptr;
    const CxImage* edit = layer->GetImageObject().GetEditCxImage();
    if (!edit || int(edit->GetWidth()) != pixels.width() || int(edit->GetHeight()) != pixels.height()) return nullptr;
    return edit;
  };
  int first = 0;  // the first entity still to draw
  if (photo && photo->IsValid()) {
    // The usual case, a plain photo under a layer of its own size: the photo
    // is copied and the layer blended over it in one pass.
    CGelChartEntity* bottom = editor.GetObjectCount() > 0 ? editor.GetObjectA(0) : nullptr;
    const QRect pixels = bottom ? PixelRect(bottom->GetRect()) : QRect();
    const CxImage* edit = bottom ? unscaledPicture(bottom, pixels) : nullptr;
    if (edit && CopyAndBlendOver(out, *photo, *edit, pixels.left(), pixels.top())) {
      first = 1;
    } else {
      if (!CopyPicture(*photo, out)) return false;
      out.SelectionDelete();
      if (out.AlphaIsValid() || out.IsIndexed()) out.AlphaStrip();
      if (out.GetBpp() != 24 && !out.IncreaseBpp(24)) return false;
      out.AlphaDelete();
      out.SetTransIndex(-1);
    }
  } else {
    out.Destroy();
    if (!out.Create(kEmptyCompositionWidth, kEmptyCompositionHeight, 24)) return false;
  }

  for (int i = first; i < editor.GetObjectCount(); ++i) {
    CGelChartEntity* entity = editor.GetObjectA(i);
    if (!entity) continue;
    const QRect pixels = PixelRect(entity->GetRect());
    if (pixels.isEmpty()) continue;
    auto* layer = dynamic_cast<CDiagramImage*>(entity);
    if (!layer) {
      DrawGenericEntity(out, *entity, pixels);
      continue;
    }
    if (!layer->GetImageObject().GetEditCxImage() || layer->GetImage() == nullptr) continue;
    // A layer only paints with a model linked (as on screen).
    if (!layer->IsDrawable()) continue;
    const CxImage& edit = *layer->GetImageObject().GetEditCxImage();
    if (unscaledPicture(entity, pixels)) {
      BlendOver(out, edit, pixels.left(), pixels.top());
    } else if (!ScalesWhole(pixels)) {
      // Too large to scale whole: only the part on the composition.
      BlendPainted(out, pixels, [&edit, &pixels](QPainter& painter, const QRect& area) {
        DrawScaledPart(painter, ToPremultiplied(edit), pixels, area);
      });
    } else {
      // Scaled afresh, not from the layer's drawing cache, which belongs to
      // the thread that paints.
      const QImage scaled =
          ToPremultiplied(edit).scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      BlendOver(out, scaled, pixels.left(), pixels.top());
    }
  }
  return true;
}

}  // namespace layers
