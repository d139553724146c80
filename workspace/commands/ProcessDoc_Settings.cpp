// CProcessDoc: the histogram bar's cache, the palette command and the text
// tool's settings command.
#include "workspace/DesignHost.h"
#include "workspace/dialogs/DialogRunner.h"
#include "workspace/dialogs/DlgHisto.h"
#include "workspace/dialogs/DlgPalette.h"
#include "workspace/dialogs/DlgText.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/document/DocumentView.h"

#include "imagekit/CxImage.h"

#include <algorithm>

int64_t CProcessDoc::UpdateHistogram() {
  if (m_nHistogramMax != 0 || IsBusy()) return 0;
  // The photo belongs to a running command while its lock is held: never wait for it.
  std::unique_lock<std::mutex> hold(m_csImage, std::try_to_lock);
  if (!hold.owns_lock() || !m_pImage || !m_pImage->IsValid()) return 0;
  m_nHistogramMax = m_pImage->Histogram(m_lHistogram[0].data(), m_lHistogram[1].data(), m_lHistogram[2].data(),
                                        m_lHistogram[3].data(), CS_RGB);
  return m_nHistogramMax;
}

bool CProcessDoc::ApplyPalette(CxImage& photo, const RGBQUAD* palette, int count, int mode) {
  if (!photo.IsIndexed() || !palette || count <= 0) return false;
  count = std::min<int>(count, int(photo.GetNumColors()));
  if (mode == 1) {
    photo.SetPalette(palette, DWORD(count));
    return true;
  }
  if (mode != 2 && mode != 3) return false;
  // Through true colour and back to the same depth with the new palette; on a
  // failure the photo stays as it was.
  CxImage work(photo);
  const DWORD bpp = work.GetBpp();
  if (!work.IncreaseBpp(24) || !work.DecreaseBpp(bpp, mode == 3, palette, DWORD(count))) return false;
  photo = work;
  return true;
}

void CProcessDoc::OnImagePalette() {
  if (!IsIdleWithImage() || !m_pImage->IsIndexed()) return;
  DlgPalette dlg(GetDocView());
  dlg.SetPalette(m_pImage->GetPalette(), int(m_pImage->GetNumColors()));
  if (pel::RunSettingsDialog(dlg) != QDialog::Accepted || !dlg.m_bChanged) return;
  // The photo may have changed hands while the dialog was open.
  if (!IsIdleWithImage() || !m_pImage->IsIndexed()) return;
  const int mode = dlg.m_nLoadMode;
  RunSyncCommand(true, HINT_IMAGE_CHANGED, [&](CxImage& im) {
    return ApplyPalette(im, dlg.m_palette, dlg.m_nColors, mode);
  });
}

void CProcessDoc::OnToolText() {
  if (!IsIdleWithImage()) return;
  DlgText dlg(pel::designHost().GetTextInfo(), GetDocView());
  if (pel::RunSettingsDialog(dlg) != QDialog::Accepted) return;
  pel::designHost().SetTextInfo(dlg.m_textInfo);
  m_nToolMode = TOOL_TEXT;
}

void CProcessDoc::RegisterSettingsCommands() {
  OnCommand(ID_IMAGE_PALETTE, [this] { OnImagePalette(); },
            [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage() && m_pImage->IsIndexed()); });
  OnCommand(ID_TOOL_TEXT, [this] { OnToolText(); }, [this](CCmdUI* ui) {
    ui->Enable(IsIdleWithImage());
    ui->SetCheck(m_nToolMode == TOOL_TEXT ? 1 : 0);
  });
}
