#include "workspace/layers/LayerComposition.h"

#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace layers {

namespace {

// What one entity lays over a composition: nothing, a picture blended
// directly, a premultiplied picture, or one enlarged as it is blended, with
// its top-left corner at `at`.
struct LayerPaint {
  const CxImage* direct = nullptr;
  QImage premultiplied;
  QPoint at;
  std::optional<SmoothEnlargement> enlarged;
  bool Empty() const { return !direct && premultiplied.isNull() && !enlarged; }
};

// Paints, in the composition's coordinates, into a transparent picture of the
// part of `pixels` that lies on the composition.
template <typename Paint>
LayerPaint Painted(const QSize& composition, const QRect& pixels, Paint&& paint) {
  const QRect area = pixels.intersected(QRect(QPoint(0, 0), composition));
  if (area.isEmpty()) return {};
  QImage canvas(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return {};
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.translate(-area.left(), -area.top());
    paint(painter, area);
  }
  return {nullptr, std::move(canvas), area.topLeft()};
}

// The picture of a layer that lands pixel for pixel on the composition (its
// picture has its rectangle's size), null for anything else.
const CxImage* UnscaledPicture(CGelChartEntity* entity, const QRect& pixels) {
  const auto* layer = dynamic_cast<CDiagramImage*>(entity);
  if (!layer || pixels.isEmpty() || !layer->IsDrawable()) return nullptr;
  const CxImage* edit = layer->GetImageObject().GetEditCxImage();
  if (!edit || int(edit->GetWidth()) != pixels.width() || int(edit->GetHeight()) != pixels.height()) return nullptr;
  return edit;
}

// What the entity lays over a composition of that size.
LayerPaint PaintOf(CGelChartEntity* entity, const QSize& composition) {
  if (!entity) return {};
  const QRect pixels = PixelRect(entity->GetRect());
  if (pixels.isEmpty()) return {};
  auto* layer = dynamic_cast<CDiagramImage*>(entity);
  if (!layer) {
    // Any other kind of entity: drawn through its own Draw.
    return Painted(composition, pixels,
                   [entity](QPainter& painter, const QRect&) { entity->Draw(painter, entity->GetRect()); });
  }
  if (!layer->GetImageObject().GetEditCxImage() || layer->GetImage() == nullptr) return {};
  // A layer only paints with a model linked (as on screen).
  if (!layer->IsDrawable()) return {};
  const CxImage& edit = *layer->GetImageObject().GetEditCxImage();
  if (UnscaledPicture(entity, pixels)) {
    if (BlendsDirectly(edit)) return {&edit, {}, pixels.topLeft()};
    return {nullptr, ToPremultiplied(edit), pixels.topLeft()};
  }
  if (!ScalesWhole(pixels)) {
    // Too large to scale whole: only the part on the composition.
    return Painted(composition, pixels, [&edit, &pixels](QPainter& painter, const QRect& area) {
      DrawScaledPart(painter, ToPremultiplied(edit), pixels, area);
    });
  }
  // Scaled afresh, not from the layer's drawing cache, which belongs to the
  // thread that paints. An enlarged layer (a library hairstyle laid over a
  // large photo) is made row by row as it is blended: the same pixels
  // without a picture of the layer's whole size, whose fresh memory would
  // cost more than the scaling itself.
  const QSize from(int(edit.GetWidth()), int(edit.GetHeight()));
  if (SmoothEnlargement::Enlarges(from, pixels.size()))
    return {nullptr, {}, pixels.topLeft(), SmoothEnlargement(ToPremultiplied(edit), pixels.size())};
  return {nullptr, ToPremultiplied(edit).scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
          pixels.topLeft()};
}

// The photo as the composition's ground: 24 bits, alpha laid over the
// transparent colour, palette resolved, no selection.
bool TrueColourCopy(const CxImage& photo, CxImage& out) {
  if (!CopyPicture(photo, out)) return false;
  out.SelectionDelete();
  if (out.AlphaIsValid() || out.IsIndexed()) out.AlphaStrip();
  if (out.GetBpp() != 24 && !out.IncreaseBpp(24)) return false;
  out.AlphaDelete();
  out.SetTransIndex(-1);
  return true;
}

// A photo whose rows are the composition's ground as they stand.
bool IsPlainTrueColour(const CxImage& photo) {
  return photo.GetBpp() == 24 && !photo.AlphaIsValid() && !photo.IsIndexed();
}

QSize CompositionSize(const CxImage* photo) {
  if (photo && photo->IsValid()) return QSize(int(photo->GetWidth()), int(photo->GetHeight()));
  return QSize(int(kEmptyCompositionWidth), int(kEmptyCompositionHeight));
}

}  // namespace

bool RenderComposition(const CxImage* photo, const CChartEditor& editor, CxImage& out) {
  const QSize size = CompositionSize(photo);
  int first = 0;  // the first entity still to draw
  std::optional<LayerPaint> bottom;  // entity 0's paint, when made for the one pass below
  if (photo && photo->IsValid()) {
    // The usual case, a plain photo under a layer of its own size: the photo
    // is copied and the layer blended over it in one pass.
    CGelChartEntity* entity = editor.GetObjectCount() > 0 ? editor.GetObjectA(0) : nullptr;
    if (entity && UnscaledPicture(entity, PixelRect(entity->GetRect()))) bottom = PaintOf(entity, size);
    if (bottom && bottom->direct && CopyAndBlendOver(out, *photo, *bottom->direct, bottom->at.x(), bottom->at.y())) {
      first = 1;
    } else if (!TrueColourCopy(*photo, out)) {
      return false;
    }
  } else {
    out.Destroy();
    if (!out.Create(kEmptyCompositionWidth, kEmptyCompositionHeight, 24)) return false;
  }

  for (int i = first; i < editor.GetObjectCount(); ++i) {
    LayerPaint paint = i == 0 && bottom ? std::move(*bottom) : PaintOf(editor.GetObjectA(i), size);
    if (paint.direct) {
      BlendOver(out, *paint.direct, paint.at.x(), paint.at.y());
    } else if (paint.enlarged) {
      BlendOver(out, std::move(*paint.enlarged), paint.at.x(), paint.at.y());
    } else if (!paint.premultiplied.isNull()) {
      BlendOver(out, paint.premultiplied, paint.at.x(), paint.at.y());
    }
  }
  return true;
}

CCompositionRows::CCompositionRows(const CxImage* photo, const CChartEditor& editor) {
  const QSize size = CompositionSize(photo);
  m_width = DWORD(size.width());
  m_height = DWORD(size.height());
  if (photo && photo->IsValid()) {
    m_photo = photo;
    m_pixels = photo;
    if (!IsPlainTrueColour(*photo)) {
      m_valid = TrueColourCopy(*photo, m_trueColour);
      m_pixels = &m_trueColour;
    }
  }
  for (int i = 0; i < editor.GetObjectCount(); ++i) {
    LayerPaint paint = PaintOf(editor.GetObjectA(i), size);
    if (paint.direct) {
      m_layers.emplace_back(*paint.direct, paint.at.x(), paint.at.y(), size.width(), size.height());
    } else if (paint.enlarged) {
      m_layers.emplace_back(std::move(*paint.enlarged), paint.at.x(), paint.at.y(), size.width(), size.height());
    } else if (!paint.premultiplied.isNull()) {
      m_layers.emplace_back(std::move(paint.premultiplied), paint.at.x(), paint.at.y(), size.width(), size.height());
    }
  }
}

const BYTE* CCompositionRows::GetRow(DWORD y, BYTE* buffer) const {
  if (!m_valid || y >= m_height) return nullptr;
  const int top = int(m_height - 1 - y);  // the layers count rows from the top
  const BYTE* ground = m_pixels ? m_pixels->GetBits(y) : nullptr;
  const bool covered = std::any_of(m_layers.begin(), m_layers.end(), [top](const RowBlender& l) { return l.Covers(top); });
  if (!covered && ground) return ground;  // the photo's own row
  if (ground) {
    std::memcpy(buffer, ground, size_t(m_width) * 3);
  } else {
    std::memset(buffer, 0, size_t(m_width) * 3);
  }
  for (const RowBlender& layer : m_layers) layer.Blend(buffer, top);
  return buffer;
}

}  // namespace layers
