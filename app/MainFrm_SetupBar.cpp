// CMainFrame: the floating Setup bar.
#include "app/MainFrm.h"

#include "app/MainFrmDocks.h"

// public
void CMainFrame::ShowSetupBar() {
  if (!m_wndSetupBar) return;
  // It always floats: docked it would take room from the Tool Panel's lists.
  if (!m_wndSetupBar->isFloating()) m_wndSetupBar->FloatBar();
  m_wndSetupBar->show();
  m_wndSetupBar->raise();
}
