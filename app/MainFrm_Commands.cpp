// CMainFrame: the frame's commands, paste and the windows for new pictures.
#include "app/MainFrm.h"

#include "app/AppConfig.h"
#include "framework/ChildFrame.h"
#include "imagekit/CxImageQt.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "app/MainFrmDocks.h"
#include "app/PelmontApp.h"
#include "panels/browser/ThumbViewer.h"
#include "panels/designer/CustomerView.h"
#include "framework/Prompt.h"
#include "framework/Script.h"
#include "framework/Trace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <vector>

namespace {
// Update hint: the document's picture changed.
constexpr long kHintImageChanged = 1025;

struct HairColour {
  UINT id;
  COLORREF tint;
};
constexpr HairColour kHairColours[] = {
    {ID_HAIR_YELLOW, RGB(255, 255, 76)}, {ID_HAIR_BROWN, RGB(169, 123, 76)}, {ID_HAIR_RED, RGB(255, 76, 76)},
    {ID_HAIR_BLACK, RGB(76, 76, 76)},    {ID_HAIR_ORIGINAL, 0},
};

// Command ids of the bar kit that the menus may still send; they do nothing.
constexpr UINT kKitIds[] = {62772, 62773, 62774, 62775, 62776, 62779, 62780, 62784,
                            62785, 62786, 62789, 62790, 62791, ID_HELP};

bool clipboardHasPicture() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasImage();
}

std::string programFile(const QString& name) { return (g_appConfig.m_strProgramDir + name).toStdString(); }
}  // namespace

// private: the frame's command table.
void CMainFrame::RegisterFrameCommands() {
  OnCommand(
      ID_VIEW_TOOLBAR, [this] { if (m_pToolBar) m_pToolBar->setVisible(!m_pToolBar->isVisible()); },
      [this](CCmdUI* ui) { ui->SetCheck(m_pToolBar && m_pToolBar->isVisible()); });
  OnCommand(
      ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
      [this](CCmdUI* ui) { ui->SetCheck(statusBar()->isVisible()); });
  OnCommand(
      ID_VIEW_TOOL_PANEL, [this] { if (m_wndToolPanel) m_wndToolPanel->setVisible(!m_wndToolPanel->isVisible()); },
      [this](CCmdUI* ui) { ui->SetCheck(m_wndToolPanel && m_wndToolPanel->isVisible()); });
  OnCommand(
      ID_VIEW_HISTOGRAM, [this] { if (m_wndHistoBar) m_wndHistoBar->setVisible(!m_wndHistoBar->isVisible()); },
      [this](CCmdUI* ui) { ui->SetCheck(m_wndHistoBar && m_wndHistoBar->isVisible()); });
  for (int look : {kLook2003, kLookXP})
    OnCommand(
        static_cast<UINT>(look == kLook2003 ? ID_LOOK_2003 : ID_LOOK_XP), [this, look] { SetLook(look); },
        [this, look](CCmdUI* ui) { ui->SetCheck(m_nLook == look); });

  // Paste: only while the clipboard holds a picture.
  OnCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); }, [](CCmdUI* ui) { ui->Enable(clipboardHasPicture()); });

  for (const HairColour& c : kHairColours) {
    const COLORREF tint = c.tint;
    OnCommand(c.id, [this, tint] { SetActiveHairColor(tint); });
  }

  OnCommand(ID_SHOW_HAIR_PICTURE, [this] { SelectToolPanelTab(CGuiSolExplorer::kHairTab, true); });
  OnCommand(ID_SHOW_HAIR_RESULT, [this] { SelectToolPanelTab(CGuiSolExplorer::kCustomerTab, false); });
  // The customer page is the Customer tab, and the panel is shown with it.
  OnCommand(ID_CUSTOMER_PANEL, [this] { SelectToolPanelTab(CGuiSolExplorer::kCustomerTab, true); });

  OnCommand(ID_HELP_FINDER, [] { pel::prompts().shellOpen("open", programFile(QStringLiteral("/帮助.chm"))); });
  OnCommandRange(ID_HAIR_MODEL_FIRST, ID_HAIR_MODEL_LAST, [this](UINT id) { OnHairModel(id); });
  OnCommand(
      ID_AUTO_HAIR, [this] { m_bAutoHair = !m_bAutoHair; }, [this](CCmdUI* ui) { ui->SetCheck(m_bAutoHair ? 1 : 0); });
  OnCommand(ID_PROCESS_FILE, [this] { OnProcessFile(); });

  for (UINT id : kKitIds) OnCommand(id, [] {});
  // Not served here: the scanner commands (MainFrm_Scan.cpp) and the
  // customer commands (ID_CUSTOMER_ADD, 33079) belong to their own parts; until
  // those register handlers the route finds none and they stay disabled.
}

// private
void CMainFrame::SelectToolPanelTab(int tab, bool show) {
  if (!m_wndToolPanel) return;
  m_wndToolPanel->SetCurrentTab(tab);
  if (show) m_wndToolPanel->show();
}

// private
void CMainFrame::OnHairModel(UINT id) {
  if (!theApp.m_pProcessTemplate) return;
  const QString path = g_appConfig.m_strProgramDir +
                       QStringLiteral("/demo/Model%1.jpg").arg(static_cast<int>(id - ID_HAIR_MODEL_FIRST));
  theApp.m_pProcessTemplate->OpenDocumentFile(path);
}

// private
void CMainFrame::OnProcessFile() {
  if (m_strProcessFile.isEmpty()) {
    if (m_strProcessRefused.isEmpty())
      pel::MessageBox("剪发流程不存在");
    else
      pel::MessageBox(m_strProcessRefused.toStdString(), pel::MB_OK | pel::MB_ICONWARNING);
    return;
  }
  // A failed open is reported by the prompt service.
  pel::prompts().shellOpen("open", m_strProcessFile.toStdString());
}

// private
void CMainFrame::OnEditPaste() {
  // The clipboard is read first: without a picture no window opens.
  const QImage picture = QGuiApplication::clipboard()->image();
  if (picture.isNull()) return;
  OpenNewImage(picture, QStringLiteral("Pasted Image"));
}

// public
bool CMainFrame::CopyImage(const QImage& picture) { return OpenNewImage(picture, QStringLiteral("Captured Image ")); }

// private: a new design window with picture as its photo, titled titlePrefix
// followed by the shared counter (which then counts on). Nothing stays open
// when the picture cannot be taken.
bool CMainFrame::OpenNewImage(const QImage& picture, const QString& titlePrefix) {
  auto image = std::make_unique<CxImage>();
  if (picture.isNull() || !FromQImage(*image, picture)) return false;
  if (!OpenImageWindow(std::move(image), titlePrefix + QString::number(theApp.m_nNewImageCount), true)) return false;
  ++theApp.m_nNewImageCount;
  return true;
}

// public
bool CMainFrame::OpenImageWindow(std::unique_ptr<CxImage> image, const QString& title, bool unsaved) {
  CMultiDocTemplate* tmpl = theApp.m_pProcessTemplate;
  if (!image || !image->IsValid() || !tmpl) return false;
  // The window shows only once it has its picture and its title.
  CDocument* doc = tmpl->OpenDocumentFile(QString(), false);
  if (!doc) return false;
  auto* target = dynamic_cast<IDesignDocumentTarget*>(doc);
  if (!target || !target->SetNewImage(std::move(image))) {
    doc->OnCloseDocument();
    return false;
  }
  if (unsaved) target->MarkUnsaved();
  doc->SetTitle(title);
  doc->UpdateAllViews(nullptr, kHintImageChanged, nullptr);
  for (CMDIChildWnd* child : GetChildFrames())
    if (child->GetActiveDocument() == doc) child->ActivateFrame();
  return true;
}

// public
void CMainFrame::ActivateImagePreview() {
  theApp.ActivateByTitle(theApp.m_pThumbTemplate, QString::fromUtf8(kImagePreviewTitle));
}

// public
void CMainFrame::ActivateCustomerWindow() {
  theApp.ActivateByTitle(theApp.m_pCustomerTemplate, QString::fromUtf8(kCustomerWindowTitle));
}

// private: test-script actions of the frame.
void CMainFrame::AddScriptActions() {
  // "bars": traces "bar\t<name>\tvisible|hidden[\tfloating]" for every toolbar and
  // docking bar, then "toolpanel\t<current tab>".
  pel::AddScriptAction(QStringLiteral("bars"), [](const QString&, QString& error) {
    CMainFrame* frame = GetMainFrame();
    if (!frame) {
      error = QStringLiteral("no main window");
      return false;
    }
    const QList<QWidget*> bars = {frame->m_pToolBar, frame->m_wndToolBar2, frame->m_wndToolPanel,
                                  frame->m_wndResultBar, frame->m_wndSetupBar};
    for (QWidget* bar : bars) {
      if (!bar) continue;
      std::string line = bar->objectName().toStdString() + (bar->isVisible() ? "\tvisible" : "\thidden");
      if (auto* dock = qobject_cast<QDockWidget*>(bar); dock && dock->isFloating()) line += "\tfloating";
      pel::trace("bar", line);
    }
    pel::trace("toolpanel", std::to_string(frame->m_wndToolPanel->GetActiveTab()));
    return true;
  });
  // "clipboard <picture path>" puts a picture on the clipboard; "clipboard text <t>"
  // a text; "clipboard clear" empties it.
  pel::AddScriptAction(QStringLiteral("clipboard"), [](const QString& arg, QString& error) {
    QClipboard* clip = QGuiApplication::clipboard();
    if (arg == QLatin1String("clear")) {
      clip->clear();
      return true;
    }
    if (arg.startsWith(QLatin1String("text "))) {
      clip->setText(arg.mid(5));
      return true;
    }
    QImage picture(arg);
    if (picture.isNull()) {
      error = QStringLiteral("no picture in ") + arg;
      return false;
    }
    clip->setImage(picture);
    return true;
  });
  // "browse <folder>": the image-folder browser shows the folder, as picking it
  // in its folder tree does; "browseopen <file name>": the picture of that name
  // in the folder shown opens, as a double click on its thumbnail does.
  const auto browser = [](QString& error) -> CThumbViewerDoc* {
    CThumbViewerDoc* doc = nullptr;
    if (theApp.m_pThumbTemplate)
      for (CDocument* d : theApp.m_pThumbTemplate->GetDocuments())
        if ((doc = dynamic_cast<CThumbViewerDoc*>(d))) break;
    if (!doc) error = QStringLiteral("no image-folder browser");
    return doc;
  };
  pel::AddScriptAction(QStringLiteral("browse"), [browser](const QString& arg, QString& error) {
    CThumbViewerDoc* doc = browser(error);
    if (doc) doc->SetFolder(arg);
    return doc != nullptr;
  });
  pel::AddScriptAction(QStringLiteral("browseopen"), [browser](const QString& arg, QString& error) {
    CThumbViewerDoc* doc = browser(error);
    if (!doc) return false;
    const std::vector<BrowserFile> files = doc->GetFiles();
    const auto it = std::find_if(files.begin(), files.end(), [&](const BrowserFile& f) { return f.name == arg; });
    auto* view = dynamic_cast<CThumbViewerView*>(doc->GetFirstView());
    if (it == files.end() || !view) {
      error = QStringLiteral("the browser shows no ") + arg;
      return false;
    }
    view->OnDblclk(static_cast<int>(it - files.begin()));
    return true;
  });
  // "capture <picture path>": the picture arrives as a scanner or camera capture would.
  pel::AddScriptAction(QStringLiteral("capture"), [](const QString& arg, QString& error) {
    CMainFrame* frame = GetMainFrame();
    QImage picture(arg);
    if (!frame || picture.isNull() || !frame->CopyImage(picture)) {
      error = QStringLiteral("cannot capture ") + arg;
      return false;
    }
    return true;
  });
}
