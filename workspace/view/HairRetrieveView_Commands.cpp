// The design view's picture commands: hair placement helpers, cut to layer,
// red-eye removal, light and colour, saving the rendering, and files dropped
// on the view.
#include "imagekit/RowSource.h"
#include "workspace/tools/BoxSelection.h"
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "imagekit/CxImage.h"
#include "workspace/DesignHost.h"
#include "framework/FileDrops.h"
#include "framework/FrameworkIds.h"
#include "common/ImageFunctions.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "framework/Prompt.h"

#include <QDropEvent>

#include <cmath>

namespace {

const char* const kRedEyeNeedsPolygon = "Please use select tool to set the red eye area first";

// The photo's selection box in top-down rows, right and bottom exclusive;
// false when the photo has no selected pixel.
bool SelectionBoxTopDown(const CxImage& photo, QRect& box) {
  RECT r;
  if (!photo.SelectionIsValid() || !photo.SelectionGetBox(r)) return false;
  const long h = long(photo.GetHeight());
  const long top = h - r.top - 1, bottom = h - r.bottom - 1;
  box = QRect(QPoint(r.left, top), QSize(r.right - r.left, bottom - top));
  return !box.isEmpty();
}

}  // namespace

// ------------------------------------------------------------------ hair

double CHairRetrieveView::GetPlacementZoom() const {
  // The document keeps its zoom as a float: rounded to six decimals it is
  // the step it stands for (0.8, not 0.800000011920929), so that 0.8 and 1.2
  // count as themselves and whole results stay whole.
  const double z = std::round(m_pEditor->GetZoom() * 1e6) / 1e6;
  return (z > 0.8 && z < 1.2) || !(z > 0) ? 1.0 : z;
}

QRect CHairRetrieveView::GetDefaultHairRect() const {
  const double z = GetPlacementZoom();
  const int left = int(std::trunc(44 / z)), top = int(std::trunc(-7 / z));
  return QRect(QPoint(left, top), QSize(int(std::trunc(312 / z)), int(std::trunc(412 / z))));
}

bool CHairRetrieveView::CreateHairLayer(const CxImage& hair, const QRectF& rect) {
  auto layer = CDiagramImage::CreateLayer(CxImage(hair), rect, CDiagramImage::kHairType);
  if (!layer) return false;
  // The state without a hair layer is the step an undo goes back to.
  PushHairState(CaptureHairState());
  m_nHairId = m_pEditor->AddObject(std::move(layer));
  return true;
}

// ------------------------------------------------------------- commands

void CHairRetrieveView::RegisterLayerCommands() {
  OnCommand(
      ID_EDIT_CUT, [this] { OnEditCut(); }, [this](CCmdUI* ui) { ui->Enable(CanCutToLayer()); });
  OnCommand(
      ID_REDEYE_REMOVE, [this] { OnRedEyeRemove(); },
      [this](CCmdUI* ui) {
        CProcessDoc* doc = GetDocument();
        ui->Enable(doc && !doc->IsBusy() && doc->GetImage());
      });
}

bool CHairRetrieveView::CanCutToLayer() const {
  CProcessDoc* doc = GetDocument();
  return doc && !doc->IsBusy() && doc->GetImage() && !GetTrackerRect().isEmpty();
}

bool CHairRetrieveView::OnEditCut() {
  if (!CanCutToLayer()) return false;
  CProcessDoc* doc = GetDocument();
  std::unique_ptr<CDiagramImage> layer;
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    CxImage* photo = doc->GetImage();
    if (!photo || !photo->IsValid()) return false;
    RotatedBox turned;
    QRect box;
    if (doc->IsBoxSelection() && RotatedBoxFromCorners(doc->Selection(), turned)) {
      // The turned piece, upright, centred where the box was.
      CxImage piece;
      if (!photo->CropRotatedRectangle(turned.x, turned.y, turned.width, turned.height, turned.angle, &piece))
        return false;
      QPointF centre;
      for (size_t i = 0; i < 4; ++i) centre += QPointF(doc->Selection()[i].x, doc->Selection()[i].y);
      centre /= 4;
      QRectF at(0, 0, double(turned.width), double(turned.height));
      at.moveCenter(centre);
      at.moveTopLeft(QPointF(std::trunc(at.left()), std::trunc(at.top())));
      layer = CDiagramImage::CreateLayer(std::move(piece), at, CDiagramImage::kType);
    } else {
      if (!SelectionBoxTopDown(*photo, box)) box = GetTrackerRect();
      layer = CDiagramImage::CreateCutLayer(*photo, box);
    }
  }
  if (!layer) return false;
  AddLayerStep(std::move(layer));
  return true;
}

int CHairRetrieveView::AdjustLightAndColor(int brightness, int contrast, int red, int green, int blue) {
  CProcessDoc* doc = GetDocument();
  if (doc && doc->IsBusy()) return 0;  // the worker owns the photo: not even a look at it
  CxImage* image = doc ? doc->GetDisplayImage() : nullptr;
  if (!image || !image->IsValid()) return 1;
  // The snapshot first: without it the change could never be taken back.
  if (!doc->SubmitUndo()) return 0;
  int result;
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    result = AdjustLightAndShiftRGB(image, brightness, contrast, red, green, blue);
  }
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(nullptr, 0);
  return result;
}

bool CHairRetrieveView::SaveRenderedImage(const QString& path, int type) {
  if (path.isEmpty()) return false;
  if (!pel::designHost().CanWriteType(type)) type = CXIMAGE_TYPE_PNG;
  // Row by row as the file is written, through a temporary file then renamed.
  return WithCompositionRows([&](const CxRowSource& rows) { return rows.Save(path.toStdString(), type); });
}

// ------------------------------------------------------------- red eye

void CProcessView::OnRedEyeRemove() {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return;
  const std::vector<POINT> polygon = doc->Selection();
  if (doc->GetToolMode() != TOOL_SELECT || polygon.size() < 3) {
    pel::MessageBox(kRedEyeNeedsPolygon, pel::MB_OK);
    return;
  }
  // The untouched copy is not needed: a captured or pasted photo, which has
  // none, is corrected as well.
  CxImage* photo = doc->GetImage();
  if (!photo || !photo->IsValid()) return;
  {
    // The kit counts rows from the bottom.
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    std::vector<POINT> flipped(polygon);
    const long h = long(photo->GetHeight());
    for (POINT& p : flipped) p.y = h - p.y - 1;
    photo->SelectionDelete();
    if (!photo->SelectionAddPolygon(flipped.data(), long(flipped.size()))) return;
  }
  if (!doc->SubmitUndo()) return;
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    RECT box;
    if (photo->SelectionGetBox(box)) {
      // box.top is the highest row, box.bottom one below the lowest.
      for (long y = box.bottom + 1; y <= box.top; ++y)
        for (long x = box.left; x < box.right; ++x) {
          if (!photo->SelectionIsInside(x, y)) continue;
          RGBQUAD c = photo->GetPixelColor(x, y, false);
          c.rgbRed = BYTE((int(c.rgbBlue) + int(c.rgbGreen)) / 2);
          photo->SetPixelColor(x, y, c, false);
        }
    }
  }
  doc->UpdateAllViews(nullptr, 0);
}

// ------------------------------------------------------------- drops

void CProcessView::dragEnterEvent(QDragEnterEvent* e) { pel::AnswerFileDrag(e); }

void CProcessView::dragMoveEvent(QDragMoveEvent* e) { pel::AnswerFileDrag(e); }

void CProcessView::dropEvent(QDropEvent* e) {
  if (!pel::AnswerFileDrag(e)) return;
  // Each file becomes a design window; the open reports the files it cannot read.
  const QList<QUrl> urls = e->mimeData()->urls();
  for (const QUrl& url : urls) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty()) pel::designHost().OpenImageFile(path);
  }
}
