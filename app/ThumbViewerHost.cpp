/*
 * Answers the thumbnail viewer's requests by passing them to the application, its main frame and
 * the hair library page. Frame and page are looked up anew on each call, so either may be absent;
 * the call then does nothing or returns a default.
 */
#include "app/ThumbViewerHost.h"

#include "app/AppConfig.h"
#include "app/HairLibraryPage.h"
#include "app/MainFrm.h"
#include "app/PelmontApp.h"
#include "common/Resource.h"
#include "framework/DocTemplate.h"
#include "panels/hairlib/HairLibWnd.h"
#include "workspace/document/ProcessDoc.h"

#include <QMetaObject>

namespace {
CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(theApp.m_pMainWnd); }
}  // namespace

QString CAppThumbViewerHost::GetDataDir() const { return g_appConfig.m_strDataDir; }

bool CAppThumbViewerHost::OpenBrowsedImage(const QString& path, IImageFolderBrowser* browser) {
  if (!theApp.m_pProcessTemplate) return false;
  CDocument* doc = theApp.m_pProcessTemplate->OpenDocumentFile(path);
  // Only a design document gets the browser; a document of another type still counts as opened.
  if (auto* design = dynamic_cast<CProcessDoc*>(doc)) design->SetBrowser(browser);
  return doc != nullptr;
}

void CAppThumbViewerHost::OpenImageFile(const QString& path) { theApp.OpenImageFile(path); }

CSymbolInfo CAppThumbViewerHost::GetLibraryFilter() const {
  CSymbolInfo filter;
  if (CHairLibWnd* page = GetHairLibraryPage(); page && page->Form()) page->Form()->GetQuery(filter);
  return filter;
}

bool CAppThumbViewerHost::StoreHairstyle(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb, CxImage* side,
                                         CxImage* back, std::string& error) {
  // Passing the error string makes StoreNewHairstyle return a store failure as text instead of
  // showing a message box.
  return theApp.StoreNewHairstyle(set, image, thumb, side, back, &error);
}

void CAppThumbViewerHost::RefreshHairLibraryList() {
  if (CHairLibWnd* page = GetHairLibraryPage()) page->RefreshHairList();
}

bool CAppThumbViewerHost::IsFullScreen() const { return Frame() && Frame()->isFullScreen(); }

// Queued, so the switch runs from the event loop after the caller has returned; with the frame as
// context, Qt drops the call if the frame is destroyed first.
void CAppThumbViewerHost::PostFullScreen() {
  if (CMainFrame* frame = Frame())
    QMetaObject::invokeMethod(
        frame, [frame] { frame->ExecuteCommand(ID_VIEW_FULL_SCREEN); }, Qt::QueuedConnection);
}

int CAppThumbViewerHost::SkinStyle() const { return Frame() ? Frame()->m_nSkinStyle : 32770; }
