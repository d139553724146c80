// The design view's hair extraction: keep, restore or whiten the inside of
// the selection polygon, refine the polygon onto the photo's edges, and pick
// a hair colour for the colour-range dialog.
#include "common/ImageFunctions.h"
#include "framework/Prompt.h"
#include "imagekit/CxImage.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"

#include <QBitmap>
#include <QCursor>
#include "workspace/tools/ToolCursors.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <mutex>
#include <vector>

namespace {

const char* const kNeedContour = "Please use select tool to set the contour";
const char* const kNeedHairArea = "Please use select tool to set the hair area";
constexpr RGBQUAD kWhite{255, 255, 255, 0};

// Calls fn(x, y) for every pixel of the picture (kit coordinates, rows from
// the bottom) inside (or outside) its selection.
template <class Fn>
void ForEachPixel(CxImage& photo, bool inside, Fn&& fn) {
  const long w = long(photo.GetWidth()), h = long(photo.GetHeight());
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x)
      if (photo.SelectionIsInside(x, y) == inside) fn(x, y);
}

}  // namespace

void CHairRetrieveView::RegisterExtractCommands() {
  // Every command reads or changes the photo: none while a command runs.
  const auto idleWithPhoto = [this](CCmdUI* ui) {
    CProcessDoc* doc = GetDocument();
    ui->Enable(doc && !doc->IsBusy() && doc->GetImage() && doc->GetImage()->IsValid());
  };
  OnCommand(ID_HAIR_FROM_CONTOUR, [this] { OnHairFromContour(); }, idleWithPhoto);
  OnCommand(ID_HAIR_RECOVER_FROM_CONTOUR, [this] { OnHairRecoverFromContour(); }, idleWithPhoto);
  OnCommand(ID_HAIR_REMOVE, [this] { OnRemoveHair(); }, idleWithPhoto);
  OnCommand(ID_HAIR_CONTOUR_REFINE, [this] { OnContourRefine(); }, idleWithPhoto);
  OnCommand(ID_HAIR_FROM_COLOR, [this] { OnHairFromColor(); }, idleWithPhoto);
}

bool CHairRetrieveView::PolygonToSelection(const char* message) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return false;
  const std::vector<POINT>& polygon = doc->Selection();
  if (doc->GetToolMode() != TOOL_SELECT || polygon.size() <= 2) {
    pel::MessageBox(message, pel::MB_OK);
    return false;
  }
  std::lock_guard<std::mutex> hold(doc->ImageLock());
  CxImage* photo = doc->GetImage();
  if (!photo || !photo->IsValid()) return false;
  // The kit counts rows from the bottom; points outside the picture stay
  // part of the polygon (the kit clips its fill).
  std::vector<POINT> rows(polygon);
  const LONG h = LONG(photo->GetHeight());
  for (POINT& p : rows) p.y = h - p.y - 1;
  photo->SelectionClear();
  return photo->SelectionAddPolygon(rows.data(), long(rows.size()));
}

void CHairRetrieveView::OnHairFromContour() { WhitenByPolygon(false, false, kNeedContour); }

void CHairRetrieveView::OnRemoveHair() { WhitenByPolygon(true, true, kNeedHairArea); }

void CHairRetrieveView::OnHairRecoverFromContour() {
  if (!PreparePolygonCommand(true, kNeedContour)) return;
  CProcessDoc* doc = GetDocument();
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    CxImage& photo = *doc->GetImage();
    const CxImage& copy = *doc->GetOriginal();
    // The copy is read at the same coordinates; where a changed size leaves
    // it without a pixel, the photo's pixel stays.
    const long cw = long(copy.GetWidth()), ch = long(copy.GetHeight());
    ForEachPixel(photo, true, [&](long x, long y) {
      if (x < cw && y < ch) photo.SetPixelColor(x, y, copy.GetPixelColor(x, y, true), false);
    });
  }
  doc->UpdateAllViews(nullptr, 0);
}

bool CHairRetrieveView::PreparePolygonCommand(bool needsCopy, const char* message) {
  CProcessDoc* doc = GetDocument();
  if (!doc) return false;
  // Without the untouched copy nothing happens, silently (checked first, so
  // that not even the selection changes).
  const bool hasCopy = doc->GetOriginal() && doc->GetOriginal()->IsValid();
  if (needsCopy && !hasCopy && doc->GetToolMode() == TOOL_SELECT && doc->Selection().size() > 2) return false;
  if (!PolygonToSelection(message) || (needsCopy && !hasCopy)) return false;
  return doc->SubmitUndo();
}

void CHairRetrieveView::WhitenByPolygon(bool inside, bool needsCopy, const char* message) {
  if (!PreparePolygonCommand(needsCopy, message)) return;
  CProcessDoc* doc = GetDocument();
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    CxImage& photo = *doc->GetImage();
    ForEachPixel(photo, inside, [&](long x, long y) { photo.SetPixelColor(x, y, kWhite, false); });
  }
  doc->UpdateAllViews(nullptr, 0);
}

void CHairRetrieveView::OnContourRefine() {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return;
  std::vector<POINT>& polygon = doc->Selection();
  if (doc->GetToolMode() != TOOL_SELECT || polygon.size() <= 2) {
    pel::MessageBox(kNeedContour, pel::MB_OK);
    return;
  }
  // A closed polygon repeats its first point last: the repeated point is not
  // refined on its own, so the outline stays closed.
  const bool closed = polygon.size() > 3 && polygon.front().x == polygon.back().x &&
                      polygon.front().y == polygon.back().y;
  std::vector<POINT> points(polygon.begin(), closed ? polygon.end() - 1 : polygon.end());
  {
    std::lock_guard<std::mutex> hold(doc->ImageLock());
    CxImage* photo = doc->GetImage();
    if (!photo || !photo->IsValid()) return;
    // The refinement reads the kit's rows (from the bottom); it brings points
    // outside the picture to its nearest edge pixel first.
    const LONG h = LONG(photo->GetHeight());
    for (POINT& p : points) p.y = h - p.y - 1;
    RefineContourWithSnake(photo, points);
    for (POINT& p : points) p.y = h - p.y - 1;
  }
  if (closed) points.push_back(points.front());
  polygon = std::move(points);
  GetCanvas()->update();
}

void CHairRetrieveView::OnHairFromColor() {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  doc->SetToolMode(TOOL_PICK_HAIR_COLOR);
  GetCanvas()->setCursor(toolcursor::MakeToolCursor(IDC_TOOL_PICKER, 0));
}

bool CHairRetrieveView::PickHairColor(QMouseEvent* e) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy() || doc->GetToolMode() != TOOL_PICK_HAIR_COLOR || !doc->GetImage() ||
      !doc->GetImage()->IsValid())
    return false;
  doc->SetToolMode(TOOL_MOVE);
  GetCanvas()->unsetCursor();
  // The canvas point as a client point, then a picture point (rows from the
  // top); a click beside the photo opens the dialog with its default ranges.
  QPoint origin(0, 0);  // the canvas's place in the client area (it fills it when stretched)
  if (!doc->IsStretch()) {
    const POINT offset = GetImageOffset();
    origin = QPoint(int(offset.x), int(offset.y)) - GetScrollPosition();
  }
  const QPoint picture = ClientToImage(e->position().toPoint() + origin);
  doc->ShowColorSegmentDialog(picture.x(), picture.y());
  return true;
}
