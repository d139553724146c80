// CMainFrame and the customers: the customer and picture pages of the Tool
// Panel, the customer commands, the hair-library calls of the design
// document, and the test-script actions of the customer page.
#include "app/MainFrm.h"

#include "app/CustomerPages.h"
#include "app/HairLibraryPage.h"
#include "app/MainFrmDocks.h"
#include "app/PelmontApp.h"

#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/Prompt.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "imagekit/CxImage.h"
#include "panels/customer/CustomerDialogs.h"
#include "panels/customer/CustomerWnd.h"
#include "panels/customer/ProcessFormView.h"
#include "panels/hairlib/HairLibWnd.h"
#include "store/CustomerStore.h"
#include "store/StoreError.h"
#include "workspace/HandOverHost.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <deque>

namespace {
constexpr const char* kSelectCustomerFirst = "Please select a customer first";
constexpr const char* kNoGif = "不支持gif格式的文件";
constexpr const char* kCustomerPictureTitle = "客户照片";

QPointer<CCustomerWnd> g_customerPage;
QPointer<CProcessFormWnd> g_picturePage;
// The design view whose picture updates the picture page follows.
QPointer<CProcessView> g_pictureView;
QMetaObject::Connection g_pictureFollow;

class CCustomerPageHost : public ICustomerPageHost {
public:
  explicit CCustomerPageHost(CMainFrame* frame) : m_frame(frame) {}
  bool StoreCustomer(CCustomerStoreNameSet& set) override {
    theApp.StoreCustomer(&set);
    return true;
  }
  void OpenCustomerPicture(const CxImage& picture) override {
    m_frame->OpenImageWindow(std::make_unique<CxImage>(picture), QString::fromUtf8(kCustomerPictureTitle));
  }
  bool PromptForImageFileName(QString& path, int& type) override {
    int chosen = type;
    if (!theApp.PromptForImageFileName(path, 0, 0, false, &chosen)) return false;
    type = chosen;
    return true;
  }
  void OpenImageFile(const QString& path) override { theApp.OpenImageFile(path); }
  int SkinStyle() const override { return m_frame->m_nSkinStyle; }
  void OnEscapeKey() override {
    if (!m_frame->isFullScreen()) return;
    QMetaObject::invokeMethod(
        m_frame, [frame = m_frame] { frame->ExecuteCommand(ID_VIEW_FULL_SCREEN); }, Qt::QueuedConnection);
  }

private:
  CMainFrame* m_frame;
};

class CPictureAdjustHost : public IPictureAdjustHost {
public:
  explicit CPictureAdjustHost(CMainFrame* frame) : m_frame(frame) {}
  void AdjustActiveImage(int brightness, int contrast, int red, int green, int blue) override {
    m_frame->AdjustActiveImage(brightness, contrast, red, green, blue);
    // The page previews the changed picture from now on.
    m_frame->UpdatePicturePage(m_frame->MDIGetActive());
  }
  int SkinStyle() const override { return m_frame->m_nSkinStyle; }

private:
  CMainFrame* m_frame;
};

class CFrameHandOverHost : public CDesignHandOverHost {
public:
  explicit CFrameHandOverHost(CMainFrame* frame) : m_frame(frame) {}
  bool GetLibraryFilter(CSymbolInfo& info) override {
    m_frame->GetLibraryFilter(info);
    return GetHairLibraryPage() != nullptr;
  }
  bool StoreHairImage(CLibraryStoreNameSet& set, CxImage& image) override {
    return theApp.StoreHairImage(&set, &image);
  }
  void RefreshHairLibraryList() override { m_frame->RefreshHairLibraryList(); }
  void AddCustomerPicture(CxImage* image) override { m_frame->AddCustomerPicture(image); }
  void AddCustomerHistory(CxImage* image) override { m_frame->AddCustomerHistory(image); }
  pel::CustomerSetPtr GetSelectedCustomer() override {
    return g_customerPage ? g_customerPage->GetSelectedCustomer() : nullptr;
  }
  void RefreshCustomers() override {
    if (g_customerPage) g_customerPage->RefreshCustomers();
  }

private:
  CMainFrame* m_frame;
};

// Puts page into the Tool Panel's tab.
void AddToTab(CMainFrame* frame, int tab, QWidget* page) {
  QWidget* host = frame->m_wndToolPanel->GetPage(tab);
  auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
}

// The store's last error after a picture operation of a set turned out false.
std::string CustomerStoreError() {
  return theApp.m_pCustomerLibrary ? theApp.m_pCustomerLibrary->GetLastError() : std::string();
}

void ReportNotStored(const std::string& error) {
  std::string text = "The picture could not be stored.";
  if (!error.empty()) text += "\r\n" + error;
  pel::MessageBox(text);
}
}  // namespace

void CreateCustomerPages(CMainFrame* frame) {
  if (!frame || !frame->m_wndToolPanel) return;
  // The hosts live as long as the program: the pages may call them until the end.
  static CCustomerPageHost* customerHost = nullptr;
  static CPictureAdjustHost* pictureHost = nullptr;
  static CFrameHandOverHost* handOverHost = nullptr;
  if (!customerHost) {
    customerHost = new CCustomerPageHost(frame);
    pictureHost = new CPictureAdjustHost(frame);
    handOverHost = new CFrameHandOverHost(frame);
  }
  pel::setHandOverHost(handOverHost);
  QWidget* customerTab = frame->m_wndToolPanel->GetPage(CGuiSolExplorer::kCustomerTab);
  QWidget* pictureTab = frame->m_wndToolPanel->GetPage(CGuiSolExplorer::kPictureTab);
  if (!customerTab || !pictureTab) return;
  g_customerPage = new CCustomerWnd(customerHost, customerTab);
  AddToTab(frame, CGuiSolExplorer::kCustomerTab, g_customerPage);
  g_picturePage = new CProcessFormWnd(pictureHost, pictureTab);
  AddToTab(frame, CGuiSolExplorer::kPictureTab, g_picturePage);
}

CCustomerWnd* GetCustomerPage() { return g_customerPage; }
CProcessFormWnd* GetPicturePage() { return g_picturePage; }

// ------------------------------------------------------------ frame side

// private
void CMainFrame::RegisterCustomerCommands() {
  OnCommand(ID_CUSTOMER_ADD, [this] { OnCustomerAdd(); });
  // Scripted runs: the customer dialogs take their answers from "customerform" lines.
  if (!qEnvironmentVariableIsEmpty("PELMONT_SCRIPT")) {
    static std::deque<QString> answers;
    static std::deque<QString> hairAnswers;
    pel::customer::SetDialogRunner([](QDialog& dialog) {
      pel::trace("dialog", dialog.windowTitle().toStdString());
      if (auto* hair = qobject_cast<CDlgAddHairToLib*>(&dialog)) {
        if (hairAnswers.empty()) return static_cast<int>(QDialog::Rejected);
        const QString answer = hairAnswers.front();
        hairAnswers.pop_front();
        if (answer == QLatin1String("cancel")) return static_cast<int>(QDialog::Rejected);
        // Each named picture's "Open" takes the next "answer <path>" line.
        for (const QString& name : answer.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
          if (name == QLatin1String("front")) hair->OnOpenFront();
          if (name == QLatin1String("side")) hair->OnOpenSide();
          if (name == QLatin1String("back")) hair->OnOpenBack();
        }
        return static_cast<int>(QDialog::Accepted);
      }
      auto* customer = qobject_cast<CDlgAddCustomer*>(&dialog);
      if (!customer || answers.empty()) return static_cast<int>(QDialog::Rejected);
      const QString answer = answers.front();
      answers.pop_front();
      if (answer == QLatin1String("cancel")) return static_cast<int>(QDialog::Rejected);
      const std::pair<const char*, QLineEdit*> fields[] = {
          {"name", customer->m_editName},   {"shortcut", customer->m_editShortCut},
          {"msn", customer->m_editQQ},      {"month", customer->m_editMonth},
          {"day", customer->m_editDay},     {"tel", customer->m_editTel},
          {"mobile", customer->m_editMobile},
      };
      for (const QString& pair : answer.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("gender")) customer->m_comboGender->setCurrentIndex(value.toInt());
        for (const auto& [name, edit] : fields)
          if (key == QLatin1String(name)) edit->setText(value);
      }
      return static_cast<int>(customer->OnOK() ? QDialog::Accepted : QDialog::Rejected);
    });
    // "customerform <key=value;...>|cancel": the answer of the next customer
    // dialog (keys name, shortcut, msn, month, day, gender, tel, mobile; the
    // fields not named keep what the dialog shows). Without one a dialog is cancelled.
    pel::AddScriptAction(QStringLiteral("customerform"), [](const QString& arg, QString&) {
      answers.push_back(arg);
      return true;
    });
    // "hairform <front[,side][,back]>|cancel": the next add-hairstyle dialog opens
    // the named pictures (each from the next "answer <path>" line) and ends with OK.
    pel::AddScriptAction(QStringLiteral("hairform"), [](const QString& arg, QString&) {
      hairAnswers.push_back(arg);
      return true;
    });
  }
  // "customerfind <Name|MSN|ShortCut> [text]": the find mode and text, as typed.
  pel::AddScriptAction(QStringLiteral("customerfind"), [](const QString& arg, QString& error) {
    if (!g_customerPage) {
      error = QStringLiteral("no customer page");
      return false;
    }
    CCustomerFormView* form = g_customerPage->Form();
    const int mode = form->FindModeList()->findText(arg.section(QLatin1Char(' '), 0, 0));
    if (mode < 0) {
      error = QStringLiteral("no find mode ") + arg;
      return false;
    }
    form->FindModeList()->setCurrentIndex(mode);
    form->OnFindChanged();
    form->FindText()->setText(arg.section(QLatin1Char(' '), 1));
    return true;
  });
  // "customerclick <grid row>" and "customeredit <grid row>": a click and a double
  // click on a grid row (0 is the header, 1 the first customer).
  for (const bool edit : {false, true})
    pel::AddScriptAction(edit ? QStringLiteral("customeredit") : QStringLiteral("customerclick"),
                         [edit](const QString& arg, QString& error) {
                           bool ok = false;
                           const int row = arg.toInt(&ok);
                           if (!g_customerPage || !ok) {
                             error = QStringLiteral("bad grid row ") + arg;
                             return false;
                           }
                           // The grid takes the focus, as under the mouse: keys go on from there.
                           g_customerPage->Form()->Grid()->setFocus(Qt::MouseFocusReason);
                           if (edit)
                             g_customerPage->Form()->OnGridDblclk(row);
                           else
                             g_customerPage->Form()->OnGridClick(row);
                           return true;
                         });
  // "customerkind <0|1>": the picture kind (pictures, picture history).
  pel::AddScriptAction(QStringLiteral("customerkind"), [](const QString& arg, QString& error) {
    const int kind = arg.toInt();
    if (!g_customerPage || (arg != QLatin1String("0") && arg != QLatin1String("1"))) {
      error = QStringLiteral("bad picture kind ") + arg;
      return false;
    }
    g_customerPage->Form()->PictureKindList()->setCurrentIndex(kind);
    g_customerPage->Form()->OnSelchangePicture();
    return true;
  });
  // "customers": traces "customer\t<grid row>\t<NameID>\t<Name>\t<ShortCut>\t<MSN>\t<birthday>"
  // per row of the grid, then "customerselected\t<NameID or -1>" and
  // "customerpictures\t<kind>\t<count>" and "customercurrentpicture\t<row or -1>"
  // for the picture list.
  pel::AddScriptAction(QStringLiteral("customers"), [](const QString&, QString& error) {
    if (!g_customerPage) {
      error = QStringLiteral("no customer page");
      return false;
    }
    CCustomerFormView* form = g_customerPage->Form();
    const auto& matches = form->Matches();
    for (int i = 0; i < static_cast<int>(matches.size()); ++i) {
      const CustomerInfor& info = matches[i]->GetCustomerInfor();
      pel::trace("customer", std::to_string(i + 1) + "\t" + std::to_string(matches[i]->GetNameID()) + "\t" +
                                 info.Name + "\t" + info.ShortCut + "\t" + info.QQ + "\t" +
                                 info.Birthday.ToText());
    }
    pel::trace("customerselected", std::to_string(form->SelectedNameID()));
    CCustomerThumbView* list = g_customerPage->Thumbnails();
    pel::trace("customerpictures", std::to_string(list->Kind()) + "\t" + std::to_string(list->count()));
    pel::trace("customercurrentpicture", std::to_string(list->currentRow()));
    return true;
  });
}

// public
void CMainFrame::OnCustomerAdd() {
  CDlgAddCustomer dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  CCustomerStoreNameSet set;
  set.SetCustomerInfor(dialog.GetCustomerInfor());
  theApp.StoreCustomer(&set);
  // The new customer is the selected one; a customer that was not stored
  // (the store said why) leaves the selection as it was.
  if (g_customerPage && set.GetNameID() >= 0) g_customerPage->Form()->SelectCustomer(set.GetNameID());
}

// public
void CMainFrame::AddCustomerPicture(CxImage* pImage) {
  const pel::CustomerSetPtr customer = g_customerPage ? g_customerPage->GetSelectedCustomer() : nullptr;
  if (!customer) {
    pel::MessageBox(kSelectCustomerFirst);
    return;
  }
  if (pImage && pImage->GetType() == CXIMAGE_TYPE_GIF) {
    pel::MessageBox(kNoGif);
    return;
  }
  CCustomerStoreNameSet set(*customer);
  if (!theApp.AddCustomerImage(&set, pImage)) ReportNotStored(CustomerStoreError());
  g_customerPage->RefreshCustomers();
}

// public
void CMainFrame::AddCustomerHistory(CxImage* pImage) {
  const pel::CustomerSetPtr customer = g_customerPage ? g_customerPage->GetSelectedCustomer() : nullptr;
  if (!customer) {
    pel::MessageBox(kSelectCustomerFirst);
    return;
  }
  CCustomerStoreNameSet set(*customer);
  if (!theApp.AddHistoryImage(&set, pImage)) {
    ReportNotStored(CustomerStoreError());
    g_customerPage->RefreshCustomers();
    return;
  }
  // The sign that it worked: the history, with the new picture selected.
  g_customerPage->ShowAddedPicture(1);
}

// public
void CMainFrame::GetLibraryFilter(CSymbolInfo& info) const {
  if (CHairLibWnd* page = GetHairLibraryPage()) page->Form()->GetQuery(info);
}

// public
void CMainFrame::RefreshHairLibraryList() {
  if (CHairLibWnd* page = GetHairLibraryPage()) page->RefreshHairList();
}

// private
void CMainFrame::UpdatePicturePage(CMDIChildWnd* child) {
  if (!g_picturePage || !child || !IsDesignFrame(child)) return;
  // Every later update of this window's picture reaches the page too (while
  // the window is the active one), so the preview never shows a picture
  // that is gone.
  auto* view = dynamic_cast<CProcessView*>(child->GetActiveView());
  if (view != g_pictureView) {
    QObject::disconnect(g_pictureFollow);
    g_pictureView = view;
    if (view)
      g_pictureFollow = connect(view, &CProcessView::pictureUpdated, this, [this, guard = QPointer<CMDIChildWnd>(child)] {
        if (guard && MDIGetActive() == guard) UpdatePicturePage(guard);
      });
  }
  // A guarded reference: the picture is looked up at each use, and none is
  // read once the window or its document is gone or while a command changes it.
  QPointer<CMDIChildWnd> guard(child);
  CDocument* const doc = child->GetActiveDocument();
  g_picturePage->SetImageSource([guard, doc]() -> CxImage* {
    if (!guard || guard->GetActiveDocument() != doc || !theApp.m_pProcessTemplate) return nullptr;
    const auto docs = theApp.m_pProcessTemplate->GetDocuments();
    if (std::find(docs.begin(), docs.end(), doc) == docs.end()) return nullptr;
    auto* design = dynamic_cast<CProcessDoc*>(doc);
    return design && !design->IsBusy() ? design->GetImage() : nullptr;
  });
}
