/*
 * Starts the program and routes its application-wide commands. The constructor binds command ids
 * to handlers; InitInstance then reads the profile, builds the document templates, opens the two
 * stores and creates the main frame, in that order, because later steps use what earlier ones set
 * up. After start-up most commands end in one of the templates, which creates the document and its
 * window. The file dialog and the design documents share one file-type table, reached through
 * small lookup functions that convert between a type, its wildcard and its position in a dialog's
 * list.
 */
#include "app/PelmontApp.h"

#include "app/AboutDlg.h"
#include "app/AppConfig.h"
#include "app/PanelArt.h"
#include "app/PrintSetup.h"
#include "comrt/Com.h"
#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "app/FileTypes.h"
#include "app/MainFrm.h"
#include "app/MainFrmDocks.h"
#include "app/Menus.h"
#include "app/HairLibraryPage.h"
#include "app/CustomerPages.h"
#include "panels/designer/CustomerView.h"
#include "panels/designer/DesignerCommands.h"
#include "panels/designer/PrintChildFrame.h"
#include "panels/designer/ReportCreatorDoc.h"
#include "panels/designer/ReportCreatorView.h"
#include "app/ThumbViewerHost.h"
#include "app/VideoCapHost.h"
#include "workspace/DesignHost.h"
#include "workspace/view/ProcessChildFrame.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "workspace/script/ScriptActions.h"
#include "panels/hairlib/HairLibScriptActions.h"
#include "panels/result/ResultBarScriptActions.h"
#include "imagekit/CxImage.h"
#include "workspace/DesignViewTarget.h"
#include "framework/Prompt.h"
#include "common/Resource.h"
#include "framework/Trace.h"
#include "common/AppBitmaps.h"
#include "common/DrawText.h"
#include "common/SplashScreenEx.h"

#include <cmath>
#include <QGuiApplication>
#include <QMdiArea>

#include <algorithm>

CPelmontApp theApp;

namespace {
// Start-up texts, shown in this order.
constexpr const char* kStatusCom = "Init COM Library";
constexpr const char* kStatusOle = "Init OLE";
constexpr const char* kStatusFramework = "Init Application Framework";
constexpr const char* kStatusHairLibrary = "Init Hair Library";
constexpr const char* kStatusCustomerLibrary = "Init customer library";
constexpr const char* kStatusMainFrame = "Load main framework";
constexpr const char* kStatusParameter = "init Parameter";
constexpr const char* kStatusShow = "Show main application";

constexpr const char* kHomePage = "https://www.velmora-hairstyle.com/";

// The component runtime of this thread; true when it runs (also when it
// already did: S_FALSE counts as success).
bool InitComLibrary() { return SUCCEEDED(CoInitialize(nullptr)); }

// The table rows that a dialog of this mode lists, in table order.
template <class Fn>
void forDialogRows(bool open, Fn fn) {
  // Counts the listed rows only, so a position is not a table index. With rows A (readable), B
  // (not readable) and C (readable), C has position 1 in the open dialog. The callback returns
  // true to stop the walk.
  int position = 0;
  for (const ImageFileType& row : g_imageFileTypes)
    if (open ? row.readable : row.writable) {
      if (fn(row, position)) return;
      ++position;
    }
}

// Null when no row has the type; the callers turn that into 0 or an empty string.
const ImageFileType* findType(int type) {
  for (const ImageFileType& row : g_imageFileTypes)
    if (row.type == type) return &row;
  return nullptr;
}
}  // namespace

// The handlers read the template pointers when a command runs, not when it is bound: the templates
// do not exist until InitInstance creates them.
CPelmontApp::CPelmontApp() : CWinApp(QStringLiteral("Velmora")) {
  RegisterDatabaseCommands();
  OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  OnCommand(ID_FILE_PRINT_SETUP, [this] { RunPrintSetup(m_pMainWnd); });
  OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  OnCommand(ID_OPEN_PICTURE, [this] { OnFileOpen(); });
  OnCommand(ID_EXPLORE, [this] { ActivateByTitle(m_pThumbTemplate, QString::fromUtf8(kImagePreviewTitle)); });
  OnCommand(ID_CUSTOMER_WINDOW, [this] {
    if (m_pCustomerTemplate) ActivateByTitle(m_pCustomerTemplate, QString::fromUtf8(kCustomerWindowTitle));
  });
  OnCommand(ID_NEW_VIDEO_CAPTURE, [this] {
    if (m_pVideoTemplate) m_pVideoTemplate->OpenDocumentFile(QString());
  });
  // Every design window with changes is asked about first, as closing one is;
  // a cancel keeps them all open.
  OnCommand(ID_CLOSE_ALL, [this] {
    // The && keeps the close from running after a cancel. Only the documents of the design
    // template are closed; the explorer, video, layout and customer windows stay.
    if (m_pProcessTemplate && m_pProcessTemplate->SaveAllModified()) m_pProcessTemplate->CloseAllDocuments(false);
  });
  OnCommand(ID_WEB_HOME, [] { pel::prompts().shellOpen("open", kHomePage); });
}

// ------------------------------------------------------------------ start-up

void CPelmontApp::ShowStartupStatus(const char* text) {
  // Traced before the splash is looked at, so the step is recorded even when the splash has
  // already gone.
  pel::trace("status", text);
  if (g_pSplash) g_pSplash->SetText(QString::fromUtf8(text));
}

void CPelmontApp::CreateSplash() {
  // SYNC: the text rectangle lies on the status band of the splash picture.
  g_pSplash = new CSplashScreenEx;
  g_pSplash->Create(nullptr, QString(), 2000,
                    CSplashScreenEx::FadeIn | CSplashScreenEx::FadeOut | CSplashScreenEx::DropShadow |
                        CSplashScreenEx::CenterScreen);
  g_pSplash->SetBitmap(IDB_SPLASH, 255, 0, 254);
  g_pSplash->Show();
  g_pSplash->SetTextFont(QStringLiteral("Impact"), 100, 0);
  g_pSplash->SetTextRect(RECT{0, 250, 360, 275});
  g_pSplash->SetTextColor(RGB(0, 0, 0));
  g_pSplash->SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CPelmontApp::RemoveSplash() {
  // The splash may already have gone by its own timeout; g_pSplash is then null.
  delete g_pSplash.data();
  g_pSplash = nullptr;
}

// The order of steps matters: settings before the frame is shown, templates before anything opens
// a document. The exits that return false take the splash down first.
bool CPelmontApp::InitInstance() {
  QGuiApplication::setWindowIcon(ProgramIcon());
  RegisterAppCommands();
  CreateSplash();

  ShowStartupStatus(kStatusCom);
  if (!InitComLibrary()) {
    RemoveSplash();
    // Shown after the splash is gone, so that the splash cannot cover the message.
    pel::MessageBox("Init Com Library Error");
    m_nInitFailureCode = 1;
    return false;
  }
  ShowStartupStatus(kStatusOle);  // nothing to start on this platform

  // As in MFC, this key selects where the profile is kept, so it is set before the two loads below
  // read from it.
  SetRegistryKey(QStringLiteral("Pelmont200607"));
  LoadStdProfileSettings(4);
  LoadProfileSettings();

  ShowStartupStatus(kStatusFramework);
  CreateDocTemplates();

  ShowStartupStatus(kStatusHairLibrary);
  OpenHairLibrary();
  ShowStartupStatus(kStatusCustomerLibrary);
  OpenCustomerLibrary();

  ShowStartupStatus(kStatusMainFrame);
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(IDR_MAINFRAME)) {
    // The frame still belongs to this function here; m_pMainWnd is set only after a successful
    // load and so never points to a deleted frame.
    delete frame;
    RemoveSplash();
    return false;
  }
  m_pMainWnd = frame;
  CreateHairLibraryPage(frame);
  CreateCustomerPages(frame);

  ShowStartupStatus(kStatusParameter);
  // Needs the templates and m_pMainWnd. A file that cannot be opened, or a New command that nobody
  // handles, ends start-up.
  if (!ProcessShellCommand()) {
    RemoveSplash();
    return false;
  }

  ShowStartupStatus(kStatusShow);
  // LoadProfileSettings sets 3 when the profile says the window was maximized, so it must have run
  // by now.
  if (m_nCmdShow == 3)
    frame->showMaximized();
  else
    frame->show();
  RemoveSplash();

  // The demonstration portrait; whether it opens does not matter to start-up.
  m_pProcessTemplate->OpenDocumentFile(g_appConfig.m_strProgramDir + QStringLiteral("/demo/Model1.jpg"));
  return true;
}

int CPelmontApp::ExitInstance() {
  CoUninitialize();
  return CWinApp::ExitInstance();
}

void CPelmontApp::LoadProfileSettings() {
  // The kit's defaults first (text, height, alignment, outline), then what the profile keeps.
  m_textInfo = CTextToolInfo();
  const QString tt = QStringLiteral("TextTool");
  // A Windows LOGFONT holds 31 characters of face name plus the terminator. WriteTextToolProfile
  // cuts at the same length, so a name survives the round trip.
  m_textInfo.faceName = GetProfileString(tt, QStringLiteral("lfFaceName"), QStringLiteral("Arial")).left(31).toStdString();
  m_textInfo.charSet = static_cast<BYTE>(GetProfileInt(tt, QStringLiteral("lfCharSet"), 238));
  m_textInfo.weight = GetProfileInt(tt, QStringLiteral("lfWeight"), 0);
  m_textInfo.italic = GetProfileInt(tt, QStringLiteral("lfItalic"), 0) != 0;
  m_textInfo.underline = GetProfileInt(tt, QStringLiteral("lfUnderline"), 0) != 0;
  m_textInfo.foreColor = static_cast<COLORREF>(GetProfileInt(tt, QStringLiteral("fcolor"), RGB(255, 255, 160)));
  m_textInfo.backColor = static_cast<COLORREF>(GetProfileInt(tt, QStringLiteral("bcolor"), RGB(32, 96, 0)));
  m_textInfo.opaque = static_cast<BYTE>(GetProfileInt(tt, QStringLiteral("opaque"), 1));
  // The profile keeps whole percent, the record a fraction: 35 is read as 0.35.
  m_textInfo.opacity = static_cast<float>(GetProfileInt(tt, QStringLiteral("opacity"), 0)) * 0.01f;
  m_textInfo.roundRadius = static_cast<BYTE>(GetProfileInt(tt, QStringLiteral("roundradius"), 25));
  m_nJpegQuality = GetProfileInt(QStringLiteral("Options"), QStringLiteral("JpegQuality"), 90);
  // A zero or absent entry leaves m_nCmdShow as it was.
  if (GetProfileInt(QStringLiteral("Screen"), QStringLiteral("maximized"), 0) != 0) m_nCmdShow = 3;
}

// The text, its height, alignment and outline are not written, so these start from the kit's
// defaults in the next run.
void CPelmontApp::WriteTextToolProfile() {
  const QString tt = QStringLiteral("TextTool");
  const CTextToolInfo& t = m_textInfo;
  WriteProfileString(tt, QStringLiteral("lfFaceName"), QString::fromStdString(t.faceName).left(31));
  WriteProfileInt(tt, QStringLiteral("lfCharSet"), t.charSet);
  WriteProfileInt(tt, QStringLiteral("lfWeight"), int(t.weight));
  WriteProfileInt(tt, QStringLiteral("lfItalic"), t.italic ? 1 : 0);
  WriteProfileInt(tt, QStringLiteral("lfUnderline"), t.underline ? 1 : 0);
  WriteProfileInt(tt, QStringLiteral("fcolor"), int(t.foreColor));
  WriteProfileInt(tt, QStringLiteral("bcolor"), int(t.backColor));
  WriteProfileInt(tt, QStringLiteral("opaque"), t.opaque);
  // Rounded, not truncated: 29 percent is held as a float just below 0.29, and cutting off
  // 28.999999 would lose one percent with every load and save.
  WriteProfileInt(tt, QStringLiteral("opacity"), int(std::lround(double(t.opacity) * 100.0)));
  WriteProfileInt(tt, QStringLiteral("roundradius"), t.roundRadius);
}

void CPelmontApp::CreateDocTemplates() {
  // Design, image explorer, video capture, page layout, customer management: in this order.
  // The design window: its document reaches the file-type table and the
  // picture prompt through this host.
  struct DesignHost : CDesignHost {
    // The class name in front of the call is required here and in the next method: without it the
    // name would find this override and call itself forever.
    bool CanWriteType(int type) const override { return CPelmontApp::CanWriteType(type) != 0; }
    QString GetExtFromType(int type) const override { return CPelmontApp::GetExtFromType(type); }
    bool PromptForImageFileName(QString& name, bool bReplace, int& type) override {
      // The false selects the save form of the dialog, which lists the writable types. bReplace
      // has no influence on it.
      return theApp.PromptForImageFileName(name, 0, 0, false, &type);
    }
    CMultiDocTemplate* GetProcessTemplate() const override { return theApp.m_pProcessTemplate; }
    CMultiDocTemplate* GetReportTemplate() const override { return theApp.m_pReportTemplate; }
    // A reference to the application's one counter, so a change made by one design document is
    // seen by the others.
    int& NewImageCounter() override { return theApp.m_nNewImageCount; }
    // Returns a copy of the base part of the record; the character set is left behind. Changes to
    // the copy take effect through SetTextInfo.
    CxImage::tagCxTextInfo GetTextInfo() const override { return theApp.m_textInfo; }
    void SetTextInfo(const CxImage::tagCxTextInfo& info) override {
      static_cast<CxImage::tagCxTextInfo&>(theApp.m_textInfo) = info;  // the character set stays
      theApp.WriteTextToolProfile();
    }
    int GetJpegQuality() const override { return theApp.m_nJpegQuality; }
    // The host is registered before the main frame is created, so this and the other methods that
    // use the frame must cope with a null one; here the base class supplies the style.
    int GetSkinStyle() const override {
      const CMainFrame* frame = GetMainFrame();
      return frame ? frame->m_nSkinStyle : CDesignHost::GetSkinStyle();
    }
    QString GetConfigDir() const override { return g_appConfig.m_strProgramDir + QStringLiteral("/config"); }
    void OpenImageFile(const QString& path) override { theApp.OpenImageFile(path); }
    void SetJpegQuality(int quality) override { theApp.m_nJpegQuality = quality; }
    void SetStatusPaneText(int pane, const QString& text) override {
      if (CMainFrame* frame = GetMainFrame()) frame->SetPaneText(pane, text);
    }
    TOOL_SETTINGS GetToolSettings() const override {
      const CMainFrame* frame = GetMainFrame();
      // Default settings stand in while the frame or its setup bar does not exist.
      return frame && frame->m_wndSetupBar ? frame->m_wndSetupBar->GetToolSettings() : TOOL_SETTINGS{};
    }
    void SetToolPaintColor(unsigned int colour) override {
      if (CMainFrame* frame = GetMainFrame(); frame && frame->m_wndSetupBar) frame->m_wndSetupBar->SetPaintColor(colour);
    }
    void ShowToolSettings() override {
      if (CMainFrame* frame = GetMainFrame()) frame->ShowSetupBar();
    }
    void HairTintChanged() override {
      if (CMainFrame* frame = GetMainFrame()) frame->ShowActiveHairColor();
    }
  };
  // The design document is the main frame's target for pasted and captured pictures.
  struct DesignDocument : CProcessDoc, IDesignDocumentTarget {
    // Passes ownership of the picture on to SetImage.
    bool SetNewImage(std::unique_ptr<CxImage> picture) override { return SetImage(std::move(picture)); }
    // The qualified name reaches the base class method; a plain call would recurse.
    void MarkUnsaved() override { CProcessDoc::MarkUnsaved(); }
  };
  // Static because setDesignHost receives its address and the host is used long after this
  // function has returned.
  static DesignHost designHost;
  pel::setDesignHost(&designHost);
  pel::RegisterWorkspaceScriptActions();
  pel::RegisterHairLibScriptActions();
  pel::RegisterResultBarScriptActions();
  designer::RegisterDesignerScriptActions();
  // The three functions make the document, the child frame and the view. They run when a document
  // is opened, not here.
  m_pProcessTemplate = new CMultiDocTemplate(
      IDR_PROCESSTYPE, [] { return new DesignDocument; }, [] { return new CProcessChildFrame; },
      [] { return new CHairRetrieveView; });
  m_pProcessTemplate->SetMenu(ProcessMenu());
  AddDocTemplate(m_pProcessTemplate);

  // Static for the same reason: the document factory below uses its address each time it runs.
  static CAppThumbViewerHost thumbHost;
  m_pThumbTemplate = new CMultiDocTemplate(
      IDR_THUMBTYPE, [] { return new CThumbViewerDoc(&thumbHost); }, [] { return new CThumbChildFrame; },
      [] { return new CThumbViewerView; });
  m_pThumbTemplate->SetMenu(ThumbMenu());
  AddDocTemplate(m_pThumbTemplate);

  static CAppVideoCapHost videoHost;
  m_pVideoTemplate = new CMultiDocTemplate(
      IDR_VIDEOTYPE, [] { return new CVideoCapDoc; }, [] { return new CVideoCapChildFrame; },
      [] { return new CVideoCapView(&videoHost); });
  m_pVideoTemplate->SetMenu(VideoMenu());
  m_pVideoTemplate->SetUntitledBase(QStringLiteral("Video Capture"));
  AddDocTemplate(m_pVideoTemplate);

  m_pReportTemplate = new CMultiDocTemplate(
      IDR_REPORTTYPE, [this] { return new CReportCreatorDoc(&m_clipboardHandler); },
      [] { return new CPrintChildFrame; }, [] { return new CReportCreatorView; });
  m_pReportTemplate->SetMenu(ReportMenu());
  m_pReportTemplate->SetUntitledBase(QStringLiteral("Page Layout"));
  AddDocTemplate(m_pReportTemplate);

  // Shares the resource id and the menu with the page-layout template, so the two can be told
  // apart by their pointers but not by the id.
  m_pCustomerTemplate = new CMultiDocTemplate(
      IDR_REPORTTYPE, [] { return new CCustomerDocument; }, [] { return new CCustomerChildFrame; },
      [] { return new CCustomerView; });
  m_pCustomerTemplate->SetMenu(ReportMenu());
  AddDocTemplate(m_pCustomerTemplate);
}

bool CPelmontApp::ProcessShellCommand() {
  QString file;
  // The first argument without a leading dash is the file; later ones are ignored. "-x a.jpg
  // b.jpg" opens a.jpg.
  for (const QString& arg : AfxGetCommandLineArgs())
    if (!arg.startsWith(QLatin1Char('-'))) {
      file = arg;
      break;
    }
  // Goes through the command route, so it reaches OnFileNew, whose first run opens the image
  // explorer.
  if (file.isEmpty()) return OnCmdMsg(ID_FILE_NEW, CmdCode::Execute, nullptr);
  return OpenDocumentFile(file) != nullptr;
}

CDocument* CPelmontApp::OpenDocumentFile(const QString& path) {
  return m_pProcessTemplate ? m_pProcessTemplate->OpenDocumentFile(path) : nullptr;
}

// ------------------------------------------------------------------ commands

void CPelmontApp::OnFileNew() {
  // The flag is cleared only here. If start-up opened a file from the command line, it is still
  // set, and the first New chosen afterwards opens the explorer.
  if (m_bFirstNew) {
    m_bFirstNew = false;
    if (m_pThumbTemplate) m_pThumbTemplate->OpenDocumentFile(QString());
    return;
  }
  CWinApp::OnFileNew();
}

void CPelmontApp::OnFileOpen() {
  QString path;
  int type = CXIMAGE_FORMAT_ALL;
  // A cancel returns before anything is opened or repainted.
  if (!PromptForImageFileName(path, 0, 0, true, &type)) return;
  if (m_pProcessTemplate) m_pProcessTemplate->OpenDocumentFile(path);
  if (m_pMainWnd) m_pMainWnd->update();
}

void CPelmontApp::OnAppAbout() {
  CAboutDlg::Show(m_pMainWnd);
}

// ------------------------------------------------------------------ services

void CPelmontApp::OpenImageFile(const QString& path) {
  const int type = GetImageTypeFromFileName(path.toUtf8().constData());
  if (type != CXIMAGE_FORMAT_UNKNOWN && type != IMAGE_TYPE_VIDEO && m_pProcessTemplate)
    m_pProcessTemplate->OpenDocumentFile(path);
  if (m_pMainWnd) {
    m_pMainWnd->update();
    // findChildren searches nested children too. update() only schedules a repaint, so nothing is
    // drawn inside this loop.
    for (QWidget* w : m_pMainWnd->findChildren<QWidget*>()) w->update();
  }
}

bool CPelmontApp::PromptForImageFileName(QString& fileName, UINT, DWORD, bool bOpenFileDialog, int* type) {
  pel::FileDialogRequest req;
  req.open = bOpenFileDialog;
  req.title = bOpenFileDialog ? "Open image file" : "Save image file";
  // A null type and a type of 0 both start at BMP.
  const int start = (type && *type != 0) ? *type : CXIMAGE_FORMAT_BMP;
  const int index = GetIndexFromType(start, bOpenFileDialog);
  // The dialog counts filters from 1, the table functions from 0: position 2 becomes 3 here and is
  // turned back by the subtraction after the dialog. A type that is not listed selects the first
  // row.
  req.filterIndex = index >= 0 ? index + 1 : 1;
  // The default extension follows the row the dialog starts at: a type that
  // this dialog does not list (WMF when saving) starts at the all-types row,
  // whose first extension is "bmp", so no unwritable ending is proposed.
  const int rowType = index >= 0 ? start : GetTypeFromIndex(0, bOpenFileDialog);
  const QString wildcard = GetExtFromType(rowType);
  // Skips the "*." and takes up to three characters, so "*.bmp;*.dib" gives "bmp". A wildcard of
  // another form gives no default extension.
  req.defaultExt = wildcard.startsWith(QLatin1String("*.")) ? wildcard.mid(2, 3).toStdString() : std::string();
  req.filter = GetFileTypes(bOpenFileDialog);
  req.path = fileName.toStdString();
  // On cancel, fileName and type keep the values the caller passed in.
  if (!pel::prompts().fileDialog(req)) return false;
  fileName = QString::fromStdString(req.path);
  if (type) *type = GetTypeFromIndex(req.filterIndex - 1, bOpenFileDialog);
  return true;
}

void CPelmontApp::ActivateByTitle(CMultiDocTemplate* tmpl, const QString& title) {
  if (!tmpl) return;
  // Tests the documents of tmpl, whereas the search below goes by title through the child frames
  // of every kind.
  if (tmpl->GetDocuments().empty()) {
    tmpl->OpenDocumentFile(QString());
    return;
  }
  if (!m_pMainWnd) return;
  CMDIChildWnd* active = m_pMainWnd->MDIGetActive();
  const auto stack = m_pMainWnd->GetChildFrames(true);  // bottom .. top
  // Walking the stack backwards goes from top to bottom. With A, B, C from bottom to top and C
  // active, the order is C, B, A. If the active window is null or not in the list, find returns
  // the end and the loop does not run.
  auto it = std::find(stack.rbegin(), stack.rend(), active);
  for (; it != stack.rend(); ++it)
    if ((*it)->windowTitle() == title) {
      m_pMainWnd->MDIActivate(*it);
      return;
    }
}

// ------------------------------------------------------------------ file-type table

BOOL CPelmontApp::CanWriteType(int type) {
  const ImageFileType* row = findType(type);
  return row ? row->writable : 0;
}

QString CPelmontApp::GetExtFromType(int type) {
  const ImageFileType* row = findType(type);
  return row ? QString::fromLatin1(row->wildcard) : QString();
}

QString CPelmontApp::GetDescFromType(int type) {
  const ImageFileType* row = findType(type);
  return row ? QString::fromLatin1(row->description) : QString();
}

std::string CPelmontApp::GetFileTypes(bool bOpen) {
  std::string filter;
  // Returning false keeps the walk going, so no row of this mode is left out.
  forDialogRows(bOpen, [&](const ImageFileType& row, int) {
    filter += row.description;
    // Appended as a character: the string literal "\0" would add nothing. The result contains
    // zeros, as in "desc\0*.bmp\0\0", so it has to be passed on with its length and not as a C
    // string.
    filter += '\0';
    filter += row.wildcard;
    filter += '\0';
    return false;
  });
  filter += '\0';
  return filter;
}

// Gives -1 when this dialog does not list the type. bOpen matters, since the same type can have
// different positions in the two lists.
int CPelmontApp::GetIndexFromType(int type, bool bOpen) {
  int found = -1;
  forDialogRows(bOpen, [&](const ImageFileType& row, int position) {
    if (row.type != type) return false;
    found = position;
    return true;
  });
  return found;
}

// Reverses GetIndexFromType when called with the same bOpen. A negative index or one past the last
// listed row matches nothing and gives -1, the same value the all-types row yields.
int CPelmontApp::GetTypeFromIndex(int index, bool bOpen) {
  int found = -1;
  forDialogRows(bOpen, [&](const ImageFileType& row, int position) {
    if (position != index) return false;
    found = row.type;
    return true;
  });
  return found;
}
