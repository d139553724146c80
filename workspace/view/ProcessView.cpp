#include "workspace/view/ProcessView.h"
#include "workspace/dialogs/DlgHisto.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "workspace/document/ImageCommandRunner.h"
#include "framework/ChildFrame.h"
#include "workspace/DesignHost.h"
#include "workspace/document/ProcessDoc.h"
#include "common/BackgroudMainWnd.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

// The widget inside the scroll area; it is as large as the drawn photo.
class CProcessCanvas : public QWidget {
public:
  explicit CProcessCanvas(CProcessView* view) : m_pView(view) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The right button is the view's own (rotation, zoom out); the view opens
    // its context menu at the button's release.
    setContextMenuPolicy(Qt::PreventContextMenu);
  }

protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    // Only the exposed part is drawn (the frame caches hold the visible part
    // of a large canvas).
    painter.setClipRect(e->rect());
    m_pView->DrawPhoto(painter);
  }
  void mousePressEvent(QMouseEvent* e) override { m_pView->CanvasMousePress(e); }
  void mouseMoveEvent(QMouseEvent* e) override { m_pView->CanvasMouseMove(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { m_pView->CanvasMouseRelease(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { m_pView->CanvasDoubleClick(e); }
  void leaveEvent(QEvent* e) override {
    m_pView->CanvasMouseLeave();
    QWidget::leaveEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override { m_pView->CanvasKeyPress(e); }
  void keyReleaseEvent(QKeyEvent* e) override { m_pView->CanvasKeyRelease(e); }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    if (CProcessDoc* doc = m_pView->GetDocument()) doc->UpdateStatusBar();
  }

private:
  CProcessView* m_pView;
};

namespace {
// The view's background around the picture: the main window's look, as a
// vertical gradient over the visible area in the "2003" look, else dark grey.
class CViewBackground : public QObject {
public:
  explicit CViewBackground(QWidget* viewport) : QObject(viewport), m_pViewport(viewport) {
    viewport->setAutoFillBackground(true);
    viewport->installEventFilter(this);
    Apply();
  }
  void Apply() {
    QPalette pal = m_pViewport->palette();
    const QBrush brush = CBackgroudMainWnd::BackgroundBrush(pel::designHost().GetSkinStyle(), m_pViewport->height());
    if (pal.brush(QPalette::Window) == brush) return;
    pal.setBrush(QPalette::Window, brush);
    m_pViewport->setPalette(pal);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_pViewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) Apply();
    return false;
  }

private:
  QWidget* m_pViewport;
};
}  // namespace

CProcessView::CProcessView() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pScroll = new QScrollArea(this);
  m_pScroll->setAlignment(Qt::AlignCenter);
  m_pScroll->setBackgroundRole(QPalette::Window);
  m_pCanvas = new CProcessCanvas(this);
  m_pScroll->setWidget(m_pCanvas);
  // The photo takes the keys (Page Up and Down among them) as soon as the
  // window is current, not only after a click on it.
  setFocusProxy(m_pCanvas);
  m_pScroll->setFocusProxy(m_pCanvas);
  m_pBackground = new CViewBackground(m_pScroll->viewport());
  layout->addWidget(m_pScroll);
  RegisterPrintCommands();
  RegisterPaintCommands();
  // Picture files dropped anywhere on the view open (see dropEvent).
  setAcceptDrops(true);
}

CProcessView::~CProcessView() { DlgHisto::RepaintAll(); }

void CProcessView::OnActivateView(bool bActivate) {
  CView::OnActivateView(bActivate);
  DlgHisto::RepaintAll();
}

CProcessDoc* CProcessView::GetDocument() const { return dynamic_cast<CProcessDoc*>(CView::GetDocument()); }

QSize CProcessView::GetClientSize() const { return m_pScroll->viewport()->size(); }

void CProcessView::OnInitialUpdate() {
  CProcessDoc* doc = GetDocument();
  if (doc && !m_bConnected) {
    // Queued: the runner emits on this thread, but a handler must never run
    // inside the runner's own timer slot when it closes the window.
    connect(&doc->GetRunner(), &CImageCommandRunner::processProgress, this,
            [this](int p) { OnProcessProgress(p); }, Qt::QueuedConnection);
    connect(&doc->GetRunner(), &CImageCommandRunner::processDone, this, [this] { OnProcessDone(); },
            Qt::QueuedConnection);
    m_bConnected = true;
  }
  if (m_pPaintTimer && !m_pPaintTimer->isActive()) m_pPaintTimer->start();
  OnUpdate(nullptr, HINT_IMAGE_CHANGED, nullptr);
}

void CProcessView::OnUpdate(CView*, long lHint, void*) {
  // A command stopped without its done (paging, closing) leaves no progress behind.
  if (CProcessDoc* doc = GetDocument(); doc && !doc->IsBusy()) m_nProgress = -1;
  if (lHint == HINT_IMAGE_CHANGED || lHint == 0) {
    RefreshCache();
    // The photo may have changed: its histogram is counted again when the bar next paints.
    if (CProcessDoc* doc = GetDocument()) doc->InvalidateHistogram();
    DlgHisto::RepaintAll();
  }
  if (lHint == HINT_IMAGE_CHANGED) TakeAppJpegQuality();
  static_cast<CViewBackground*>(m_pBackground)->Apply();  // the look may have changed
  OnToolsUpdate(lHint);
  const QSize oldSize = m_pCanvas->size();
  const QPoint oldScroll(m_pScroll->horizontalScrollBar()->value(), m_pScroll->verticalScrollBar()->value());
  UpdateScrollSizes();
  if (lHint == HINT_IMAGE_CHANGED) KeepScrollInProportion(oldSize, oldScroll);
  if (lHint == HINT_IMAGE_CHANGED) FitFrameToPicture();
  m_pCanvas->update();
  update();
  if (lHint == HINT_IMAGE_CHANGED || lHint == 0) emit pictureUpdated();
}

void CProcessView::TakeAppJpegQuality() {
  CProcessDoc* doc = GetDocument();
  if (!doc) return;
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  if (!hold.owns_lock() || doc->IsBusy()) return;
  const int quality = std::clamp(pel::designHost().GetJpegQuality(), 1, 100);
  if (CxImage* image = doc->GetImage()) image->SetJpegQuality(static_cast<BYTE>(quality));
}

bool CProcessView::RefreshCache() {
  CProcessDoc* doc = GetDocument();
  if (!doc) return false;
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  if (!hold.owns_lock() || doc->IsBusy()) return false;
  CxImage* image = doc->GetDisplayImage();
  m_cache = QImage();
  m_scaled = QImage();  // scaled again from the new picture at the next paint
  m_bCacheDue = false;
  m_photoSize = (image && image->IsValid()) ? QSize(int(image->GetWidth()), int(image->GetHeight())) : QSize();
  if (m_photoSize.isEmpty()) return true;
  // Shown shrunk: only the shrunk picture is made now (no full-size copy);
  // the full-size one when something first needs it.
  const QRect target = GetPhotoRect();
  if (!target.isEmpty() && (target.width() < m_photoSize.width() || target.height() < m_photoSize.height())) {
    m_scaled = ToQImageShrunk(*image, target.size());
    if (!m_scaled.isNull()) {
      m_bCacheDue = true;
      m_bPhotoOpaque = true;
      return true;
    }
  }
  m_cache = ToQImage(*image);
  m_bPhotoOpaque = !m_cache.hasAlphaChannel();
  return true;
}

bool CProcessView::EnsureCache() const {
  if (!m_bCacheDue) return !m_cache.isNull();
  CProcessDoc* doc = GetDocument();
  if (!doc) return false;
  std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
  if (!hold.owns_lock() || doc->IsBusy()) return false;
  const CxImage* image = doc->GetDisplayImage();
  if (!image || !image->IsValid() || QSize(int(image->GetWidth()), int(image->GetHeight())) != m_photoSize)
    return false;
  m_cache = ToQImage(*image);
  m_bCacheDue = false;
  return !m_cache.isNull();
}

QSize CProcessView::GetDrawSize() const {
  CProcessDoc* doc = GetDocument();
  if (!doc || m_photoSize.isEmpty()) return {0, 0};
  if (doc->IsStretch()) return GetClientSize();
  const float zoom = doc->GetZoom() > 0 ? doc->GetZoom() : 1.0f;  // no zoom: natural size
  return {std::max(1, static_cast<int>(m_photoSize.width() * zoom)),
          std::max(1, static_cast<int>(m_photoSize.height() * zoom))};
}

QWidget* CProcessView::GetCanvas() const { return m_pCanvas; }

double CProcessView::GetDrawZoom() const {
  if (m_photoSize.isEmpty()) return 1.0;
  const QSize drawn = GetDrawSize();
  if (drawn.width() <= 0) return 1.0;
  CProcessDoc* doc = GetDocument();
  if (doc && !doc->IsStretch()) return doc->GetZoom() > 0 ? doc->GetZoom() : 1.0;
  const int width = GetPhotoRect().width();
  return width > 0 ? double(width) / m_photoSize.width() : 1.0;
}

void CProcessView::KeepScrollInProportion(const QSize& oldSize, const QPoint& oldScroll) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsStretch() || oldSize.width() <= 0 || oldSize.height() <= 0) return;
  const QSize now = m_pCanvas->size();
  const QSize room = m_pScroll->viewport()->size();
  // The same place of the picture stays at the window's top-left corner.
  const int x = now.width() > room.width() ? int(qint64(now.width()) * oldScroll.x() / oldSize.width()) : 0;
  const int y = now.height() > room.height() ? int(qint64(now.height()) * oldScroll.y() / oldSize.height()) : 0;
  m_pScroll->horizontalScrollBar()->setValue(x);
  m_pScroll->verticalScrollBar()->setValue(y);
  // Once the window has fitted itself to the new size, the bars' ranges are
  // final: the positions are set again then.
  QTimer::singleShot(0, this, [self = QPointer<CProcessView>(this), x, y] {
    if (!self) return;
    self->m_pScroll->horizontalScrollBar()->setValue(x);
    self->m_pScroll->verticalScrollBar()->setValue(y);
  });
}

void CProcessView::UpdateScrollSizes() {
  CProcessDoc* doc = GetDocument();
  const bool stretch = doc && doc->IsStretch();
  m_pScroll->setWidgetResizable(stretch);
  if (!stretch) m_pCanvas->resize(GetDrawSize());
}

namespace {

// Keeps a design window inside its window area when the area shrinks (the
// panels beside it appear after the first window was sized, or the main
// window gets smaller).
class CKeepInsideArea : public QObject {
public:
  CKeepInsideArea(QWidget* viewport, QWidget* frame) : QObject(frame), m_pFrame(frame) {
    viewport->installEventFilter(this);
  }

  static void Keep(QWidget* frame, const QSize& room) {
    if (frame->isMaximized() || frame->isMinimized()) return;
    if (frame->width() > room.width() || frame->height() > room.height())
      frame->resize(frame->size().boundedTo(room).expandedTo(QSize(160, 120)));
    // Move it back where it would stick out.
    QPoint at = frame->pos();
    at.setX(std::max(0, std::min(at.x(), room.width() - frame->width())));
    at.setY(std::max(0, std::min(at.y(), room.height() - frame->height())));
    if (at != frame->pos()) frame->move(at);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Keep(m_pFrame, static_cast<QWidget*>(watched)->size());
    return false;
  }

private:
  QWidget* m_pFrame;
};

}  // namespace

void CProcessView::FitFrameToPicture() {
  CMDIChildWnd* frame = GetParentFrame();
  CProcessDoc* doc = GetDocument();
  if (!frame || !doc || doc->IsStretch() || m_photoSize.isEmpty()) return;
  // A maximised or minimised window keeps its size.
  if (frame->isMaximized() || frame->isMinimized()) return;
  if (!frame->isVisible()) {
    // A window not shown yet has not laid out its insides, so its border and
    // title cannot be measured: fit it once it shows.
    QTimer::singleShot(0, this, [self = QPointer<CProcessView>(this)] {
      if (self && self->GetParentFrame() && self->GetParentFrame()->isVisible()) self->FitFrameToPicture();
    });
    return;
  }
  // The frame's border and title stay as they are; the picture area grows to
  // the picture with a margin of 2 pixels around it. Measured against the
  // scroll area, not its viewport, which scroll bars may have made smaller.
  const int inner = 2 * m_pScroll->frameWidth() + 4;
  const QSize chrome = frame->size() - m_pScroll->size() + QSize(inner, inner);
  QSize want = GetDrawSize() + chrome;
  QMdiArea* area = frame->mdiArea();
  if (area) want = want.boundedTo(area->viewport()->size());
  frame->resize(want.expandedTo(QSize(160, 120)));
  if (area) {
    CKeepInsideArea::Keep(frame, area->viewport()->size());
    if (!m_bKeepsInsideArea) {
      new CKeepInsideArea(area->viewport(), frame);
      m_bKeepsInsideArea = true;
    }
  }
}

QRect CProcessView::GetVisibleCanvasRect() const {
  return QRect(-m_pCanvas->pos(), m_pScroll->viewport()->size()) & m_pCanvas->rect();
}

QRect CProcessView::GetVisibleDrawRect() const {
  const QRect photo = GetPhotoRect();
  return (GetVisibleCanvasRect() & photo).translated(-photo.topLeft());
}

void CProcessView::PreparePicture(const QRect& exposed) {
  const QRect target = GetPhotoRect();
  CProcessDoc* doc = GetDocument();
  const QImage* preview = doc ? doc->GetSegmentPreview() : nullptr;
  if (m_photoSize.isEmpty() || target.isEmpty()) return;
  if (!preview) {
    PrepareScaled(target);
    return;
  }
  // The part of the colour-range preview about to show is segmented first
  // (one pixel more for smoothing).
  const QRect part = (exposed & target).translated(-target.topLeft());
  const double sx = double(preview->width()) / target.width(), sy = double(preview->height()) / target.height();
  if (!part.isEmpty())
    doc->SegmentPreviewPart(QRect(QPoint(int(std::floor(part.left() * sx)), int(std::floor(part.top() * sy))),
                                  QPoint(int(std::ceil((part.right() + 1) * sx)), int(std::ceil((part.bottom() + 1) * sy))))
                                .adjusted(-1, -1, 0, 0));
}

void CProcessView::DrawPicture(QPainter& painter, const QRect& exposed) {
  PreparePicture(exposed);
  const QRect target = GetPhotoRect();
  CProcessDoc* doc = GetDocument();
  const QImage* preview = doc ? doc->GetSegmentPreview() : nullptr;
  if (m_photoSize.isEmpty() || target.isEmpty()) return;
  if (preview) {
    // The colour-range preview, made at about the drawn size, in place of the photo.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, preview->size() != target.size());
    painter.drawImage(target, *preview);
    painter.restore();
  } else if (PrepareScaled(target)) {
    painter.drawImage(target.topLeft(), m_scaled);
  } else if (EnsureCache() || !m_scaled.isNull()) {
    // Natural size or enlarged: only the exposed part is scaled. (While the
    // worker holds a picture not converted yet, its last shrunk form.)
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, m_cache.isNull() ? m_scaled : m_cache);
    painter.restore();
  }
}

const QImage* CProcessView::OpaquePhotoPicture() {
  const QRect target = GetPhotoRect();
  CProcessDoc* doc = GetDocument();
  if (m_photoSize.isEmpty() || target.isEmpty() || (doc && doc->GetSegmentPreview())) return nullptr;
  const QImage* picture = nullptr;
  if (PrepareScaled(target))
    picture = &m_scaled;
  else if (EnsureCache() && m_cache.size() == target.size())
    picture = &m_cache;  // natural size: drawn unscaled
  return picture && picture->format() == QImage::Format_RGB32 ? picture : nullptr;
}

bool CProcessView::PrepareScaled(const QRect& target) {
  if (m_photoSize.isEmpty() || target.isEmpty() ||
      (target.width() >= m_photoSize.width() && target.height() >= m_photoSize.height())) {
    // Natural size or enlarged: only the exposed part is scaled, at each paint.
    if (EnsureCache()) m_scaled = QImage();
    return false;
  }
  // Shrunk: scaled once per size, so that a repaint (a layer dragged, the
  // outline's tick, a scroll) only copies the pixels it shows.
  if (m_scaled.size() == target.size()) return true;
  if (m_bCacheDue) {
    // Straight from the picture, when the worker does not hold it.
    CProcessDoc* doc = GetDocument();
    std::unique_lock<std::mutex> hold(doc->ImageLock(), std::try_to_lock);
    const CxImage* image = hold.owns_lock() && !doc->IsBusy() ? doc->GetDisplayImage() : nullptr;
    if (image && image->IsValid() && QSize(int(image->GetWidth()), int(image->GetHeight())) == m_photoSize) {
      QImage shrunk = ToQImageShrunk(*image, target.size());
      if (!shrunk.isNull()) {
        m_scaled = std::move(shrunk);
        return true;
      }
    }
    if (hold.owns_lock()) hold.unlock();  // not held while the worker has the picture
    if (!EnsureCache()) return false;
  }
  if (m_cache.isNull()) return false;
  m_scaled = m_cache.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (m_scaled.hasAlphaChannel()) m_scaled.convertTo(QImage::Format_ARGB32_Premultiplied);
  return true;
}

void CProcessView::AddPictureKey(std::vector<quint64>& key) {
  const QRect target = GetPhotoRect();
  CProcessDoc* doc = GetDocument();
  const QImage* preview = doc ? doc->GetSegmentPreview() : nullptr;
  // A picture changed in place (a paint step, a preview step) has a new cache key.
  key.insert(key.end(), {quint64(m_cache.cacheKey()), quint64(preview ? preview->cacheKey() : 0),
                         quint64(m_scaled.cacheKey()), quint64(quint32(target.left())) << 32 | quint32(target.top()),
                         quint64(quint32(target.width())) << 32 | quint32(target.height())});
}

void CProcessView::DrawScene(QPainter& painter, const QRect& exposed) {
  DrawPicture(painter, exposed);
  DrawOverlay(painter);
}

void CProcessView::DrawPhoto(QPainter& painter) {
  const QRect canvas = m_pCanvas->rect();
  const QRect exposed = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & canvas : canvas;
  DrawScene(painter, exposed);
  DrawToolMarks(painter);
  if (m_nProgress >= 0) {
    // A thin progress bar along the top of the visible picture.
    const QRect visible = m_pCanvas->visibleRegion().boundingRect();
    const int width = visible.width() * std::clamp(m_nProgress, 0, 100) / 100;
    painter.fillRect(QRect(visible.left(), visible.top(), width, 4), QColor(0, 120, 215));
  }
}

bool CProcessView::RenderToImage(CxImage& out) {
  CProcessDoc* doc = GetDocument();
  if (!doc || doc->IsBusy()) return false;
  std::lock_guard<std::mutex> hold(doc->ImageLock());
  CxImage* image = doc->GetImage();
  if (!image || !image->IsValid()) return false;
  out = *image;
  return true;
}

void CProcessView::OnProcessProgress(int percent) {
  m_nProgress = percent;
  pel::designHost().SetStatusPaneText(0, QString::asprintf("%d %%", percent));
  m_pCanvas->update();
}

void CProcessView::OnProcessDone() {
  m_nProgress = -1;
  pel::designHost().SetStatusPaneText(0, QString());  // no stale percentage once done
  if (CProcessDoc* doc = GetDocument()) {
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    doc->UpdateStatusBar();
  }
}
