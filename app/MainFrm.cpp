#include "MainFrm.h"

#include "Menus.h"
#include "Resource.h"

#include <QMdiArea>

CMainFrame::CMainFrame() {
  setObjectName(QStringLiteral("MainFrame"));
}

bool CMainFrame::LoadFrame(UINT nIDResource) {
  if (nIDResource != IDR_MAINFRAME) return false;
  SetAppTitle(QStringLiteral("Velmora Hair Style Software"));
  SetDefaultMenu(MainFrameMenu());
  InstallAccelerators();
  MDIClient()->setBackground(QColor(50, 50, 50));
  resize(1024, 768);
  return true;
}
