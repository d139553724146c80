/*
 * Places the hair-library page in the Tool Panel's hair tab and answers its requests. The page
 * knows only the IHairLibraryHost interface; CHairLibraryHost passes each call on to the main
 * frame, the application object, the configuration or the splash screen. CreateHairLibraryPage
 * needs a frame whose tool panel exists, and GetHairLibraryPage then finds the page through
 * g_page.
 */
#include "app/HairLibraryPage.h"

#include "app/AppConfig.h"
#include "imagekit/CxImage.h"
#include "panels/hairlib/HairLibHost.h"
#include "panels/hairlib/HairLibWnd.h"
#include "app/MainFrm.h"
#include "app/MainFrmDocks.h"
#include "app/PelmontApp.h"
#include "common/SplashScreenEx.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

class CHairLibraryHost : public IHairLibraryHost {
public:
  explicit CHairLibraryHost(CMainFrame* frame) : m_frame(frame) {}

  bool ApplyHairStyle(const CxImage& hair, tagHAIR_IMAGE_INFOR placement) override {
    // The frame gets a pointer to a local copy that ends with this call, so it must not keep the
    // pointer.
    CxImage copy(hair);
    return m_frame->ApplyHairStyle(&copy, placement);
  }
  bool SetActiveHairImage(const CxImage& hair) override {
    CxImage copy(hair);
    return m_frame->SetActiveHairImage(&copy);
  }
  // The side and back pictures of the applied hairstyle go to the result bar.
  void SetSideImage(const CxImage& image) override {
    CxImage copy(image);
    // An image without a valid picture is passed on as null, not as an empty object.
    m_frame->SetSideImage(copy.IsValid() ? &copy : nullptr);
  }
  void SetBackImage(const CxImage& image) override {
    CxImage copy(image);
    m_frame->SetBackImage(copy.IsValid() ? &copy : nullptr);
  }
  void SetProcessFile(const std::string& path, const std::string& refused) override {
    // Both fields are replaced together, so the refusal text of an earlier file does not outlast
    // its path.
    m_frame->m_strProcessFile = QString::fromStdString(path);
    m_frame->m_strProcessRefused = QString::fromStdString(refused);
  }
  void SetActiveHairColor(COLORREF colour) override { m_frame->SetActiveHairColor(colour); }
  bool IsAutoHair() const override { return m_frame->m_bAutoHair != FALSE; }
  int SkinStyle() const override { return m_frame->m_nSkinStyle; }
  bool IsFullScreen() const override { return m_frame->isFullScreen(); }
  void PostFullScreen() override { m_frame->PostFullScreenCommand(); }
  bool DeleteHairRecord(const pel::LibrarySetPtr& set) override {
    // The null test comes first, so an empty pointer gives false without reaching the application
    // object.
    return set && theApp.DeleteHairRecord(set.get());
  }
  void OpenImageFile(const QString& path) override { theApp.OpenImageFile(path); }
  std::string ProgramFolder() const override { return g_appConfig.m_strProgramDir.toStdString(); }
  void SetSplashText(const QString& text) override {
    if (g_pSplash) g_pSplash->SetText(text);
  }

private:
  CMainFrame* m_frame;
};

// QPointer becomes null when the panel destroys the page, so GetHairLibraryPage does not hand out
// a dangling pointer.
QPointer<CHairLibWnd> g_page;

}  // namespace

CHairLibWnd* CreateHairLibraryPage(CMainFrame* frame) {
  if (!frame || !frame->m_wndToolPanel) return nullptr;
  static CHairLibraryHost* host = nullptr;  // lives as long as the program: the page may call it until the end
  if (!host) host = new CHairLibraryHost(frame);
  QWidget* tab = frame->m_wndToolPanel->GetPage(CGuiSolExplorer::kHairTab);
  if (!tab) return nullptr;
  g_page = new CHairLibWnd(host, tab);
  // A Qt widget holds one layout at a time, so a layout already on the tab is reused; a second one
  // would not be installed.
  auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(g_page);
  return g_page;
}

CHairLibWnd* GetHairLibraryPage() { return g_page; }
