// CProcessDoc's colour-range segmentation: the work picture, the live
// segmentation that the colour-range dialog drives, and its commit.
#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "workspace/dialogs/DlgColorSegment.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"

#include <QDialog>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

// Refills m_pWorkImage with a 24-bit copy of the photo, without alpha or selection. It is left
// invalid when there is no photo or the buffer cannot be made, so callers test IsValid afterwards.
void CProcessDoc::MakeWorkImage() {
  if (!m_pImage || !m_pImage->IsValid()) {
    m_pWorkImage->Destroy();
    return;
  }
  const long w = long(m_pImage->GetWidth()), h = long(m_pImage->GetHeight());
  // The same buffer serves every slider move while the size stays.
  const bool reuse = m_pWorkImage->IsValid() && long(m_pWorkImage->GetWidth()) == w &&
                     long(m_pWorkImage->GetHeight()) == h && m_pWorkImage->GetBpp() == 24 &&
                     !m_pWorkImage->AlphaIsValid() && !m_pWorkImage->SelectionIsValid();
  if (!reuse) {
    m_pWorkImage->Destroy();
    if (!m_pWorkImage->Create(DWORD(w), DWORD(h), 24)) return;
  }
  if (m_pImage->GetBpp() == 24) {
    // Only the pixel bytes are copied, not the row padding: a row 101 pixels wide takes 303 bytes.
    // Both pictures have 24 bits here, so the layouts match.
    const size_t row = size_t(w) * 3;
    for (long y = 0; y < h; ++y) std::memcpy(m_pWorkImage->GetBits(DWORD(y)), m_pImage->GetBits(DWORD(y)), row);
  } else {
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x) m_pWorkImage->SetPixelColor(x, y, m_pImage->GetPixelColor(x, y, false));
  }
}

// The full-size segmentation: it fills m_mask with 255 for kept pixels and 0 for the rest, and
// paints the rest white in the work picture. SegmentPreview does the same for the screen only.
void CProcessDoc::SegmentByColor(const int low[3], const int high[3], int space) {
  if (IsBusy()) return;  // the photo belongs to the running command
  // Needed on each call, because the previous run painted pixels white that the new range may want
  // to keep.
  MakeWorkImage();
  m_mask.clear();
  if (!m_pWorkImage->IsValid()) return;
  const long w = long(m_pWorkImage->GetWidth()), h = long(m_pWorkImage->GetHeight());
  m_mask.resize(size_t(w) * size_t(h));
  const CDlgColorSegment::RangeTest inRange(low, high, space);
  for (long y = 0; y < h; ++y) {
    BYTE* p = m_pWorkImage->GetBits(DWORD(y));  // blue, green, red
    // Picture rows run bottom-up, so they are mirrored: with h = 4, picture row 0 goes to mask row
    // 3 and row 3 to mask row 0.
    BYTE* m = m_mask.data() + size_t(h - 1 - y) * size_t(w);  // mask rows top-down
    for (long x = 0; x < w; ++x, p += 3) {
      const bool keep = inRange(p[0], p[1], p[2]);
      m[x] = keep ? 255 : 0;
      if (!keep) p[0] = p[1] = p[2] = 255;
    }
  }
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
}


// Fast answer to a slider move: it segments a copy at screen size, and of that only the visible
// part. The work picture and m_mask are not touched, so a commit does not see this result.
void CProcessDoc::SegmentPreview(const int low[3], const int high[3], int space) {
  if (!m_bShowWorkImage || IsBusy() || !m_pImage || !m_pImage->IsValid()) return;
  CDocumentView* view = GetDocView();
  // Made on the first preview and kept until the dialog finishes, so later slider moves skip the
  // scaling. It does not follow a view that is resized meanwhile; SegmentPreviewPart works in its
  // coordinates.
  if (m_segmentSource.isNull()) {
    // The size the view draws the photo at, at most the photo's own.
    const QSize photo(int(m_pImage->GetWidth()), int(m_pImage->GetHeight()));
    const QSize drawn = view ? view->GetDrawSize() : photo;
    const QSize size = drawn.isEmpty() ? photo : drawn.boundedTo(photo);
    std::lock_guard<std::mutex> hold(m_csImage);
    if (size != photo) m_segmentSource = ToQImageShrunk(*m_pImage, size);
    // Reached when the photo is used at its own size or the direct shrink gave no picture. The
    // result is RGB32 because SegmentPreviewPart reads the rows as QRgb.
    if (m_segmentSource.isNull()) {
      const QImage full = ToQImage(*m_pImage).convertToFormat(QImage::Format_RGB32);
      m_segmentSource = size == photo ? full
                                      : full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                            .convertToFormat(QImage::Format_RGB32);
    }
  }
  if (m_segmentPreview.size() != m_segmentSource.size())
    m_segmentPreview = QImage(m_segmentSource.size(), QImage::Format_RGB32);
  // Stored in members because SegmentPreviewPart is also called later, from drawing, and must use
  // the same range.
  m_segmentLow = {low[0], low[1], low[2]};
  m_segmentHigh = {high[0], high[1], high[2]};
  m_nSegmentSpace = space;
  // A new range makes all earlier results stale; emptying the region makes every pixel due again.
  m_segmentDone = QRegion();
  // Only what the view shows now; what a scroll brings into view is
  // segmented when it is drawn (SegmentPreviewPart).
  const QRect shown = view ? view->GetVisibleDrawRect() : QRect();
  const QSize drawn = view ? view->GetDrawSize() : QSize();
  if (shown.isEmpty() || drawn.isEmpty()) {
    SegmentPreviewPart(m_segmentPreview.rect());
  } else {
    // From drawn to preview coordinates, rounded outwards with a spare pixel at left and top. With
    // a preview 800 wide drawn at 1600, sx is 0.5, and the shown columns 101 to 300 become 49 to
    // 151.
    const double sx = double(m_segmentPreview.width()) / drawn.width();
    const double sy = double(m_segmentPreview.height()) / drawn.height();
    SegmentPreviewPart(QRect(QPoint(int(std::floor(shown.left() * sx)), int(std::floor(shown.top() * sy))),
                             QPoint(int(std::ceil((shown.right() + 1) * sx)), int(std::ceil((shown.bottom() + 1) * sy))))
                           .adjusted(-1, -1, 0, 0));
  }
  UpdateAllViews(nullptr, HINT_SEGMENT_PREVIEW);
}

void CProcessDoc::SegmentPreviewPart(const QRect& part) {
  if (m_segmentPreview.isNull()) return;
  // Cut to the picture, so the row access below stays in range, and less what is already done, so
  // repeated drawing of the same area costs little.
  const QRegion due = QRegion(part & m_segmentPreview.rect()).subtracted(m_segmentDone);
  if (due.isEmpty()) return;
  const CDlgColorSegment::RangeTest inRange(m_segmentLow.data(), m_segmentHigh.data(), m_nSegmentSpace);
  for (const QRect& r : due) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QRgb* s = reinterpret_cast<const QRgb*>(m_segmentSource.constScanLine(y));
      QRgb* d = reinterpret_cast<QRgb*>(m_segmentPreview.scanLine(y));
      for (int x = r.left(); x <= r.right(); ++x)
        d[x] = inRange(BYTE(qBlue(s[x])), BYTE(qGreen(s[x])), BYTE(qRed(s[x]))) ? s[x] : 0xFFFFFFFFu;
    }
  }
  m_segmentDone += due;
}

bool CProcessDoc::CommitWorkImage() {
  // The tests run in this order so that an undo step is made only when there is something to
  // commit, and before the photo is overwritten.
  if (!IsIdleWithImage() || !m_pWorkImage->IsValid() || !SubmitUndo()) return false;
  {
    std::lock_guard<std::mutex> hold(m_csImage);
    *m_pImage = *m_pWorkImage;
  }
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  return true;
}

CDlgColorSegment* CProcessDoc::GetColorSegmentDialog() const {
  // The cast relies on ShowColorSegmentDialog, which stores a CDlgColorSegment in m_pColorDialog.
  return static_cast<CDlgColorSegment*>(m_pColorDialog.data());
}

CDlgColorSegment* CProcessDoc::ShowColorSegmentDialog(int x, int y) {
  if (!IsIdleWithImage() || m_pColorDialog) return nullptr;
  m_bShowWorkImage = true;
  // Gives the commit a valid picture even if no segmentation runs: accepting at once then writes a
  // plain 24-bit copy of the photo.
  MakeWorkImage();
  // A child of the view: it goes with the window, never outlives the document.
  CView* view = GetFirstView();
  auto* dialog = new CDlgColorSegment(this, x, y, view);
  m_pColorDialog = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  // Runs for accept and cancel alike. The dialog is the connection's context, so the connection
  // ends with it.
  QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) {
    m_bShowWorkImage = false;
    m_pColorDialog = nullptr;
    m_segmentSource = QImage();
    m_segmentPreview = QImage();
    m_segmentDone = QRegion();
    // A successful commit updates the views itself; in the other cases they are updated here, so
    // that the photo replaces the preview.
    if (result != QDialog::Accepted || !CommitWorkImage()) UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  });
  dialog->show();
  return dialog;
}
