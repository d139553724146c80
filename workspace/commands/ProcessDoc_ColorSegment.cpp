// CProcessDoc's colour-range segmentation: the work picture, the live
// segmentation that the colour-range dialog drives, and its commit.
#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "workspace/dialogs/DlgColorSegment.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"

#include <QDialog>

#include <array>
#include <cstring>
#include <mutex>

namespace {

// Per channel, which of the 256 values lie in its range.
using RangeTable = std::array<std::array<BYTE, 256>, 3>;
RangeTable MakeRangeTable(const int low[3], const int high[3]) {
  RangeTable in{};
  for (size_t k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) in[k][size_t(v)] = low[k] <= v && v <= high[k] ? 1 : 0;
  return in;
}

}  // namespace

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
    const size_t row = size_t(w) * 3;
    for (long y = 0; y < h; ++y) std::memcpy(m_pWorkImage->GetBits(DWORD(y)), m_pImage->GetBits(DWORD(y)), row);
  } else {
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x) m_pWorkImage->SetPixelColor(x, y, m_pImage->GetPixelColor(x, y, false));
  }
}

void CProcessDoc::SegmentByColor(const int low[3], const int high[3], int space) {
  if (IsBusy()) return;  // the photo belongs to the running command
  MakeWorkImage();
  m_mask.clear();
  if (!m_pWorkImage->IsValid()) return;
  const long w = long(m_pWorkImage->GetWidth()), h = long(m_pWorkImage->GetHeight());
  m_mask.resize(size_t(w) * size_t(h));
  const RangeTable in = MakeRangeTable(low, high);
  const BYTE* inR = in[0].data();
  const BYTE* inG = in[1].data();
  const BYTE* inB = in[2].data();
  for (long y = 0; y < h; ++y) {
    BYTE* p = m_pWorkImage->GetBits(DWORD(y));  // blue, green, red
    BYTE* m = m_mask.data() + size_t(h - 1 - y) * size_t(w);  // mask rows top-down
    if (space < CS_HSL || space > CS_XYZ) {
      for (long x = 0; x < w; ++x, p += 3) {
        const BYTE keep = inR[p[2]] & inG[p[1]] & inB[p[0]];
        m[x] = keep ? 255 : 0;
        if (!keep) p[0] = p[1] = p[2] = 255;
      }
      continue;
    }
    for (long x = 0; x < w; ++x, p += 3) {
      const RGBQUAD c = CDlgColorSegment::ToColourSpace(RGBQUAD{p[0], p[1], p[2], 0}, space);
      const BYTE keep = inR[c.rgbRed] & inG[c.rgbGreen] & inB[c.rgbBlue];
      m[x] = keep ? 255 : 0;
      if (!keep) p[0] = p[1] = p[2] = 255;
    }
  }
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
}


void CProcessDoc::SegmentPreview(const int low[3], const int high[3], int space) {
  if (!m_bShowWorkImage || IsBusy() || !m_pImage || !m_pImage->IsValid()) return;
  if (m_segmentSource.isNull()) {
    // The size the view draws the photo at, at most the photo's own.
    const QSize photo(int(m_pImage->GetWidth()), int(m_pImage->GetHeight()));
    CDocumentView* view = GetDocView();
    const QSize drawn = view ? view->GetDrawSize() : photo;
    const QSize size = drawn.isEmpty() ? photo : drawn.boundedTo(photo);
    QImage full;
    {
      std::lock_guard<std::mutex> hold(m_csImage);
      full = ToQImage(*m_pImage).convertToFormat(QImage::Format_RGB32);
    }
    m_segmentSource = size == photo ? full : full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                 .convertToFormat(QImage::Format_RGB32);
  }
  if (m_segmentPreview.size() != m_segmentSource.size())
    m_segmentPreview = QImage(m_segmentSource.size(), QImage::Format_RGB32);
  const RangeTable in = MakeRangeTable(low, high);
  const int w = m_segmentSource.width();
  for (int y = 0; y < m_segmentSource.height(); ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(m_segmentSource.constScanLine(y));
    QRgb* d = reinterpret_cast<QRgb*>(m_segmentPreview.scanLine(y));
    for (int x = 0; x < w; ++x) {
      RGBQUAD c{BYTE(qBlue(s[x])), BYTE(qGreen(s[x])), BYTE(qRed(s[x])), 0};
      if (space >= CS_HSL && space <= CS_XYZ) c = CDlgColorSegment::ToColourSpace(c, space);
      d[x] = in[0][c.rgbRed] & in[1][c.rgbGreen] & in[2][c.rgbBlue] ? s[x] : 0xFFFFFFFFu;
    }
  }
  UpdateAllViews(nullptr, HINT_SEGMENT_PREVIEW);
}

bool CProcessDoc::CommitWorkImage() {
  if (!IsIdleWithImage() || !m_pWorkImage->IsValid() || !SubmitUndo()) return false;
  {
    std::lock_guard<std::mutex> hold(m_csImage);
    *m_pImage = *m_pWorkImage;
  }
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  return true;
}

CDlgColorSegment* CProcessDoc::GetColorSegmentDialog() const {
  return static_cast<CDlgColorSegment*>(m_pColorDialog.data());
}

CDlgColorSegment* CProcessDoc::ShowColorSegmentDialog(int x, int y) {
  if (!IsIdleWithImage() || m_pColorDialog) return nullptr;
  m_bShowWorkImage = true;
  MakeWorkImage();
  // A child of the view: it goes with the window, never outlives the document.
  CView* view = GetFirstView();
  auto* dialog = new CDlgColorSegment(this, x, y, view);
  m_pColorDialog = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) {
    m_bShowWorkImage = false;
    m_pColorDialog = nullptr;
    m_segmentSource = QImage();
    m_segmentPreview = QImage();
    if (result != QDialog::Accepted || !CommitWorkImage()) UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  });
  dialog->show();
  return dialog;
}
