#include "app/Placeholders.h"

#include "imagekit/CxImageQt.h"
#include "framework/Prompt.h"

#include <QImageReader>
#include <QMdiArea>
#include <QPainter>

CPlaceholderFrame::CPlaceholderFrame(const QString& fixedTitle) {
  if (!fixedTitle.isEmpty()) SetFixedTitle(fixedTitle);
  resize(480, 360);
}

CPlaceholderView::CPlaceholderView(const QString& caption) : m_caption(caption) {}

void CPlaceholderView::OnDraw(QPainter& painter) {
  painter.fillRect(rect(), QColor(160, 190, 230));
  painter.drawText(rect(), Qt::AlignCenter, m_caption);
}

// The new image replaces the old one only after conversion succeeds, so a null or unconvertible
// picture returns false and leaves the document as it was.
bool CPlaceholderPictureDoc::SetNewImage(std::unique_ptr<CxImage> picture) {
  QImage image = picture ? ToQImage(*picture) : QImage();
  if (image.isNull()) return false;
  m_image = std::move(image);
  return true;
}

bool CPlaceholderPictureDoc::OnOpenDocument(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    pel::MessageBox("Cannot open the picture " + path.toStdString() + ".\n" + reader.errorString().toStdString());
    return false;
  }
  m_image = std::move(image);
  SetModifiedFlag(false);
  return true;
}

bool CPlaceholderPictureDoc::OnSaveDocument(const QString& path) {
  return !m_image.isNull() && m_image.save(path);
}

QSize CPlaceholderPictureView::sizeHint() const {
  auto* doc = dynamic_cast<CPlaceholderPictureDoc*>(GetDocument());
  return doc && !doc->GetImage().isNull() ? doc->GetImage().size() : QSize(320, 240);
}

void CPlaceholderPictureView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CMDIChildWnd* frame = GetParentFrame();
  if (!frame) return;
  // Fit the frame around the picture, within the MDI area.
  QSize want = sizeHint() + (frame->size() - size());
  // The frame's excess over the view is its border and title. If that excess has no positive
  // width, 16 by 40 is assumed: an 800x600 picture asks for 816x640.
  if (want.width() <= sizeHint().width()) want = sizeHint() + QSize(16, 40);
  if (QMdiArea* area = frame->mdiArea()) want = want.boundedTo(area->viewport()->size());
  frame->resize(want);
}

void CPlaceholderPictureView::OnDraw(QPainter& painter) {
  painter.fillRect(rect(), QColor(50, 50, 50));
  auto* doc = dynamic_cast<CPlaceholderPictureDoc*>(GetDocument());
  if (!doc || doc->GetImage().isNull()) return;
  const QImage& image = doc->GetImage();
  QSize size = image.size();
  // Shrinks only, never enlarges: 1000x500 in a 400x400 view is drawn at 400x200.
  if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), size), image);
}
