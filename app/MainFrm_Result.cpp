// CMainFrame and the result bar: the frame's calls of the bar, command 33016,
// and CMainFrameResultHost, what the bar asks of the program.
#include "app/MainFrm.h"

#include "framework/ChildFrame.h"
#include "imagekit/CxImageQt.h"
#include "framework/DocTemplate.h"
#include "app/FileTypes.h"
#include "panels/customer/CustomerDialogs.h"
#include "panels/result/HairResultExplorer.h"
#include "app/MainFrmDocks.h"
#include "app/MainFrmResultHost.h"
#include "app/PelmontApp.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"

#include "workspace/DesignHost.h"

#include <QFileInfo>

// ------------------------------------------------------------ frame side

// private
void CMainFrame::RegisterResultCommands() {
  // "Add to hair style result": only while a design window is current and
  // its document runs no command (the rendering waits for the photo).
  const auto usable = [this] {
    CMDIChildWnd* child = MDIGetActive();
    if (!GetResultExplorer() || !IsDesignFrame(child)) return false;
    const auto* doc = dynamic_cast<const CProcessDoc*>(child->GetActiveDocument());
    return !doc || !doc->IsBusy();
  };
  OnCommand(
      ID_ADD_HAIR_RESULT,
      [this, usable] {
        if (usable()) GetResultExplorer()->AddActiveComposition();
      },
      [usable](CCmdUI* ui) { ui->Enable(usable()); });
}

// public
CHairResultExplorer* CMainFrame::GetResultExplorer() const {
  return m_wndResultBar ? m_wndResultBar->GetExplorer() : nullptr;
}

// public
IResultBarHost* CMainFrame::GetResultBarHost() const { return m_pResultHost.get(); }

// public
bool CMainFrame::AddToHairStyleResult(CxImage* pImage) {
  CHairResultExplorer* bar = GetResultExplorer();
  if (!bar || !pImage || !pImage->IsValid()) return false;
  return bar->AddToHairStyleResult(*pImage);
}

// public
void CMainFrame::SetSideImage(CxImage* pImage) {
  if (CHairResultExplorer* bar = GetResultExplorer()) bar->SetSideImage(pImage ? *pImage : CxImage());
}

// public
void CMainFrame::SetBackImage(CxImage* pImage) {
  if (CHairResultExplorer* bar = GetResultExplorer()) bar->SetBackImage(pImage ? *pImage : CxImage());
}

// public
void CMainFrame::SetSideBackImages(CxImage* pSide, CxImage* pBack) {
  if (CHairResultExplorer* bar = GetResultExplorer()) bar->SetSideBackImages(pSide, pBack);
}

// ------------------------------------------------------------ host side

bool CMainFrameResultHost::RenderActiveComposition(CxImage& image) {
  CMDIChildWnd* child = m_pFrame->MDIGetActive();
  if (!CMainFrame::IsDesignFrame(child)) return false;
  if (IDesignViewTarget* view = m_pFrame->GetActiveDesignView(); view && view->RenderToImage(image) && image.IsValid())
    return true;
  // The program's design view renders itself (false without a photo or while busy).
  auto* view = dynamic_cast<CProcessView*>(child->GetActiveView());
  return view && view->RenderToImage(image) && image.IsValid();
}

bool CMainFrameResultHost::WithActiveCompositionRows(const std::function<bool(const CxRowSource&)>& use) {
  CMDIChildWnd* child = m_pFrame->MDIGetActive();
  if (!CMainFrame::IsDesignFrame(child)) return false;
  if (auto* view = dynamic_cast<CDocumentView*>(child->GetActiveView())) return view->WithCompositionRows(use);
  return IResultBarHost::WithActiveCompositionRows(use);
}

void CMainFrameResultHost::PrintImageList(const tagPRINT_IMAGE_LIST& list) {
  tagPRINT_IMAGE_LIST request = list;  // the view may fill the request in
  m_pFrame->PrintImageList(&request);
}

void CMainFrameResultHost::PreviewImageList(const tagPRINT_IMAGE_LIST& list) {
  tagPRINT_IMAGE_LIST request = list;
  m_pFrame->PreviewImageList(&request);
}

void CMainFrameResultHost::OpenResultFile(const QString& path) {
  if (theApp.m_pProcessTemplate) theApp.m_pProcessTemplate->OpenDocumentFile(path);
}

void CMainFrameResultHost::OpenImageFile(const QString& path) { theApp.OpenImageFile(path); }

bool CMainFrameResultHost::PromptForImageFileName(QString& path, int& type) {
  int chosen = CXIMAGE_FORMAT_BMP;
  if (!theApp.PromptForImageFileName(path, 0, 0, false, &chosen)) return false;
  // The name and the data agree: an ending that names a writable type decides
  // the type; otherwise the chosen type's ending is added to the name.
  const int named = GetImageTypeFromExtension(QFileInfo(path).suffix().toUtf8().constData());
  if (named != CXIMAGE_FORMAT_UNKNOWN && CPelmontApp::CanWriteType(named)) {
    type = named;
    return true;
  }
  if (!CPelmontApp::CanWriteType(chosen)) chosen = CXIMAGE_FORMAT_BMP;
  path += FirstExtensionOfWildcard(CPelmontApp::GetExtFromType(chosen));
  type = chosen;
  return true;
}

void CMainFrameResultHost::ShowImagePreview(const CxImage& image) {
  if (!image.IsValid()) return;
  // The dialog shows a picture its caller keeps alive until it closes.
  CxImage picture(image);
  CDlgImageView dialog(m_pFrame);
  dialog.SetImage(&picture);
  dialog.exec();
}

void CMainFrameResultHost::OnEscapeKey() {
  if (m_pFrame->isFullScreen()) m_pFrame->PostFullScreenCommand();
}

// public
void CMainFrame::PostFullScreenCommand() {
  // Queued: the key handling of the list that asked finishes before the window changes.
  QMetaObject::invokeMethod(
      this, [this] { ExecuteCommand(ID_VIEW_FULL_SCREEN); }, Qt::QueuedConnection);
}

int CMainFrameResultHost::GetSkinStyle() const { return m_pFrame->m_nSkinStyle; }
