// CProcessDoc's colour-range segmentation: the work picture, the live
// segmentation that the colour-range dialog drives, and its commit.
#include "imagekit/CxImage.h"
#include "workspace/DlgColorSegment.h"
#include "workspace/ProcessDoc.h"
#include "workspace/ProcessView.h"

#include <QDialog>

#include <array>
#include <cstring>
#include <mutex>

// Leaves m_pWorkImage either invalid (no photo, or Create failed) or a 24-bit copy of the photo.
// Callers test IsValid() afterwards instead of a return value.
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
    // Only the pixel bytes are copied, not the padding that may end a row.
    const size_t row = size_t(w) * 3;
    for (long y = 0; y < h; ++y) std::memcpy(m_pWorkImage->GetBits(DWORD(y)), m_pImage->GetBits(DWORD(y)), row);
  } else {
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x) m_pWorkImage->SetPixelColor(x, y, m_pImage->GetPixelColor(x, y, false));
  }
}

// Starts from a fresh copy of the photo on each call, so pixels whitened by an earlier, narrower
// range come back when the range widens.
void CProcessDoc::SegmentByColor(const int low[3], const int high[3], int space) {
  if (IsBusy()) return;  // the photo belongs to the running command
  MakeWorkImage();
  // Cleared before the check, so a missing work picture leaves an empty mask, not the last one.
  m_mask.clear();
  if (!m_pWorkImage->IsValid()) return;
  const long w = long(m_pWorkImage->GetWidth()), h = long(m_pWorkImage->GetHeight());
  m_mask.resize(size_t(w) * size_t(h));
  // Per channel, which of the 256 values lie in its range.
  std::array<std::array<BYTE, 256>, 3> in{};
  // Limits are inclusive: 100 to 150 marks 51 values. A low above its high marks none, and then no
  // pixel is kept.
  for (size_t k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) in[k][size_t(v)] = low[k] <= v && v <= high[k] ? 1 : 0;
  const BYTE* inR = in[0].data();
  const BYTE* inG = in[1].data();
  const BYTE* inB = in[2].data();
  for (long y = 0; y < h; ++y) {
    BYTE* p = m_pWorkImage->GetBits(DWORD(y));  // blue, green, red
    // Picture row 0 is the bottom one: with h = 4 it fills mask row 3.
    BYTE* m = m_mask.data() + size_t(h - 1 - y) * size_t(w);  // mask rows top-down
    // A space outside CS_HSL to CS_XYZ compares the plain red, green and blue bytes.
    if (space < CS_HSL || space > CS_XYZ) {
      for (long x = 0; x < w; ++x, p += 3) {
        const BYTE keep = inR[p[2]] & inG[p[1]] & inB[p[0]];
        m[x] = keep ? 255 : 0;
        if (!keep) p[0] = p[1] = p[2] = 255;
      }
      continue;
    }
    for (long x = 0; x < w; ++x, p += 3) {
      // Only this copy is converted. A kept pixel retains its photo colour, and low[0] and high[0]
      // apply to whatever the conversion puts in rgbRed.
      RGBQUAD c{p[0], p[1], p[2], 0};
      switch (space) {
        case CS_HSL: c = CxImage::RGBtoHSL(c); break;
        case CS_YUV: c = CxImage::RGBtoYUV(c); break;
        case CS_YIQ: c = CxImage::RGBtoYIQ(c); break;
        default: c = CxImage::RGBtoXYZ(c); break;
      }
      const BYTE keep = inR[c.rgbRed] & inG[c.rgbGreen] & inB[c.rgbBlue];
      m[x] = keep ? 255 : 0;
      if (!keep) p[0] = p[1] = p[2] = 255;
    }
  }
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
}

bool CProcessDoc::CommitWorkImage() {
  // SubmitUndo comes last, so a commit refused by the earlier checks takes no snapshot.
  if (!IsIdleWithImage() || !m_pWorkImage->IsValid() || !SubmitUndo()) return false;
  {
    // The lock ends with this block, before the views are told, because a view refreshes its
    // cached picture only when it can take the lock at once.
    std::lock_guard<std::mutex> hold(m_csImage);
    *m_pImage = *m_pWorkImage;
  }
  UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  return true;
}

// The cast relies on ShowColorSegmentDialog having stored a CDlgColorSegment; the result is null
// while no dialog is open.
CDlgColorSegment* CProcessDoc::GetColorSegmentDialog() const {
  return static_cast<CDlgColorSegment*>(m_pColorDialog.data());
}

CDlgColorSegment* CProcessDoc::ShowColorSegmentDialog(int x, int y) {
  // A second call while the dialog is open gives null, not the open dialog.
  if (!IsIdleWithImage() || m_pColorDialog) return nullptr;
  m_bShowWorkImage = true;
  MakeWorkImage();
  // A child of the view: it goes with the window, never outlives the document.
  CView* view = GetFirstView();
  auto* dialog = new CDlgColorSegment(this, x, y, view);
  m_pColorDialog = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  // The flag and the pointer are reset before any view update, so the views already find the
  // dialog gone when they redraw.
  QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) {
    m_bShowWorkImage = false;
    m_pColorDialog = nullptr;
    // CommitWorkImage updates the views itself when it succeeds. After a cancel or a refused
    // commit the update is sent here.
    if (result != QDialog::Accepted || !CommitWorkImage()) UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  });
  dialog->show();
  return dialog;
}
