// The main window and the result bar: the bar in its dock, results kept from
// the frame and from command 33016, the side/back strip, and what the bar asks
// of the frame (render, print, open, save dialog, look). The program folder is
// a temporary folder, so kept results land in its "HairResult".
#include "app/AppConfig.h"
#include "tests/app/AppTest.h"
#include "framework/ChildFrame.h"
#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "app/FileTypes.h"
#include "panels/customer/CustomerDialogs.h"
#include "panels/result/HairResultExplorer.h"
#include "panels/result/HairResultThumbView.h"
#include "panels/result/IResultBarHost.h"
#include "app/MainFrm.h"
#include "app/MainFrmDocks.h"
#include "app/Menus.h"
#include "common/PicStatic.h"
#include "common/Resource.h"
#include "tests/panels_result/ResultTestUtil.h"
#include "framework/View.h"
#include "workspace/document/ProcessDoc.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using resulttest::SolidPicture;

// Accepts a path without reading it and keeps it, so a test can check which file was asked for
// even when no such file exists.
class PlainDoc : public CDocument {
public:
  bool OnOpenDocument(const QString& path) override {
    m_opened = path;
    return true;
  }
  QString m_opened;
};

// A design view that renders a solid picture (when it has a colour) and records print requests.
class RenderingView : public CView, public IDesignViewTarget {
public:
  bool SetHairImageWithPlacement(CxImage*, tagHAIR_IMAGE_INFOR) override { return false; }
  bool SetHairImage(CxImage*) override { return false; }
  void AddImageLayer(CxImage*) override {}
  void SetHairColor(COLORREF) override {}
  int AdjustLightAndColor(int, int, int, int, int) override { return 0; }
  // The list is copied into the record, so a test can read it after the caller's own list has
  // changed or gone.
  void PrintImageList(tagPRINT_IMAGE_LIST* list) override { m_printed.push_back(*list); }
  void PreviewImageList(tagPRINT_IMAGE_LIST* list) override { m_previewed.push_back(*list); }
  bool RenderToImage(CxImage& image) override {
    // An invalid colour is the switch for a view that cannot render: the call returns false and
    // leaves the caller's image untouched.
    if (!m_color.isValid()) return false;
    image = SolidPicture(m_color, 160, 120);
    return true;
  }
  // Valid from the start, so a newly opened view renders a 160 by 120 picture until a test clears
  // the colour.
  QColor m_color = QColor(200, 30, 40);
  std::vector<tagPRINT_IMAGE_LIST> m_printed, m_previewed;
};

// All tests here share one running application and one main frame, so each test must undo what it
// changes on them. SetUp selects the fake design template and empties the result folder; TearDown
// closes the windows and puts the program's own template back.
class WiringTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Static, so the folder stays until the program ends and outlives every test that keeps
    // results in it.
    static QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // Set-up can run again in one process, for example when gtest repeats the tests; the check
    // keeps the configuration and the fake template from being made twice.
    if (!s_program) {
      s_program = &program;
      // Must come before StartTheApp, so that whatever reads the configuration during start-up
      // already gets the temporary folder.
      g_appConfig = CAppConfig(program.path());
      StartTheApp();
      // Kept so that TearDown can restore the program's own design template, and so that some
      // tests can use it in place of the fake.
      s_placeholder = theApp.m_pProcessTemplate;
      // Registered under the design window's resource id, but its factories build the plain
      // document and the recording view above.
      s_fake = new CMultiDocTemplate(
          IDR_PROCESSTYPE, [] { return new PlainDoc; }, [] { return new CMDIChildWnd; },
          [] { return new RenderingView; });
      s_fake->SetMenu(ProcessMenu());
      theApp.AddDocTemplate(s_fake);
    }
  }
  void SetUp() override {
    ASSERT_NE(frame(), nullptr);
    ASSERT_NE(bar(), nullptr);
    // From here on design windows come from the fake; a test that needs the real one assigns
    // s_placeholder after this.
    theApp.m_pProcessTemplate = s_fake;
    g_testPrompts->clear();
    // Each test starts with no kept results.
    ASSERT_TRUE(bar()->GetThumbView()->Folder().DeleteAll());
    // The files were deleted through the folder object, so the list is loaded again and waited
    // for; otherwise items from the previous test could still be counted.
    bar()->GetThumbView()->StartLoadThread();
    ASSERT_TRUE(bar()->GetThumbView()->WaitForLoader(10000));
  }
  void TearDown() override {
    // Both templates are closed because a test may have opened windows on either one.
    for (CMultiDocTemplate* t : {s_fake, s_placeholder})
      if (t) t->CloseAllDocuments(false);
    theApp.m_pProcessTemplate = s_placeholder;
    // Qt holds back deferred deletes until an event loop gets to them; sending them here destroys
    // those objects before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static CMainFrame* frame() { return GetMainFrame(); }
  // Gives null when there is no frame, so the assertion in SetUp fails cleanly instead of
  // crashing.
  static CHairResultExplorer* bar() { return frame() ? frame()->GetResultExplorer() : nullptr; }
  static IResultBarHost* host() { return frame()->GetResultBarHost(); }
  static QString resultDir() { return g_appConfig.GetHairResultDir(); }
  static QStringList results() {
    return QDir(resultDir()).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
  }
  // Asks the frame to update a command's state and reads the answer, without running the command.
  static bool enabled(UINT id) {
    CCmdUI ui(id);
    frame()->UpdateCmdUI(ui);
    return ui.IsEnabled();
  }
  // Opens an untitled design document and lets pending events run before looking for its view.
  // Gives null when there is no document, no view or a view of another class, so callers must
  // assert on the result.
  static RenderingView* openDesign() {
    CDocument* doc = s_fake->OpenDocumentFile(QString());
    QCoreApplication::processEvents();
    return doc && !doc->GetViews().empty() ? dynamic_cast<RenderingView*>(doc->GetViews().front()) : nullptr;
  }
  // Waits for the loader before counting. A loader that does not finish in 10 seconds gives -1,
  // which cannot be mistaken for an empty list.
  static int listed() {
    CHairResultThumbView* list = bar()->GetThumbView();
    return list->WaitForLoader(10000) ? list->GetItemCount() : -1;
  }

  // Doubles as the mark that the suite has been set up: null until the first set-up has stored the
  // folder.
  static inline QTemporaryDir* s_program = nullptr;
  static inline CMultiDocTemplate* s_placeholder = nullptr;
  static inline CMultiDocTemplate* s_fake = nullptr;
};

TEST_F(WiringTest, ResultDockHoldsTheResultBarOverTheProgramsResultFolder) {
  CHairResultBar* dock = frame()->m_wndResultBar;
  EXPECT_EQ(dock->widget(), bar());
  EXPECT_EQ(dock->windowTitle(), QStringLiteral("Hair Designed Result"));
  EXPECT_EQ(dock->sizeHint().width(), CHairResultExplorer::kBarWidth);
  // Compared as QDir objects rather than strings, so two spellings of the same folder count as
  // equal.
  EXPECT_EQ(QDir(bar()->GetThumbView()->Folder().GetFolder()), QDir(s_program->filePath(QStringLiteral("HairResult"))));
}

TEST_F(WiringTest, AddToHairStyleResultWritesABmpAndListsIt) {
  CxImage picture = SolidPicture(QColor(10, 200, 30), 64, 48);
  ASSERT_TRUE(frame()->AddToHairStyleResult(&picture));
  const QStringList files = results();
  ASSERT_EQ(files.size(), 1);
  QFile file(QDir(resultDir()).filePath(files.front()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The signature is checked separately because QImage below would load other formats just as
  // well.
  EXPECT_EQ(file.read(2), QByteArray("BM"));
  const QImage stored(file.fileName());
  EXPECT_EQ(stored.size(), QSize(64, 48));
  EXPECT_EQ(stored.pixelColor(5, 5), QColor(10, 200, 30));
  EXPECT_EQ(listed(), 1);
}

// A null pointer and a picture without pixels are both refused with false, and neither leaves a
// file or a list entry behind.
TEST_F(WiringTest, NothingIsKeptOfANullOrEmptyPicture) {
  CxImage empty;
  EXPECT_FALSE(frame()->AddToHairStyleResult(nullptr));
  EXPECT_FALSE(frame()->AddToHairStyleResult(&empty));
  EXPECT_TRUE(results().isEmpty());
  EXPECT_EQ(listed(), 0);
}

TEST_F(WiringTest, SideAndBackPicturesReachTheStrip) {
  // The widths differ, 30 and 50, so a width alone tells which picture ended up in which frame.
  CxImage side = SolidPicture(Qt::red, 30, 40), back = SolidPicture(Qt::blue, 50, 20);
  frame()->SetSideBackImages(&side, &back);
  COtherHairThumbView* strip = bar()->GetOtherView();
  EXPECT_EQ(strip->GetSideImage().GetWidth(), 30u);
  EXPECT_EQ(strip->GetBackImage().GetWidth(), 50u);
  frame()->SetSideBackImages(nullptr, &side);  // null empties its frame
  EXPECT_FALSE(strip->GetSideImage().IsValid());
  EXPECT_EQ(strip->GetBackImage().GetWidth(), 30u);
  // The single setters touch one frame each: the side becomes 50 wide here and stays so when the
  // next call empties the back.
  frame()->SetSideImage(&back);
  frame()->SetBackImage(nullptr);
  EXPECT_EQ(strip->GetSideImage().GetWidth(), 50u);
  EXPECT_FALSE(strip->GetBackImage().IsValid());
}

TEST_F(WiringTest, AddCommandNeedsADesignWindowAndKeepsItsRender) {
  EXPECT_FALSE(enabled(ID_ADD_HAIR_RESULT));
  EXPECT_FALSE(frame()->ExecuteCommand(ID_ADD_HAIR_RESULT));
  EXPECT_TRUE(results().isEmpty());

  RenderingView* view = openDesign();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(enabled(ID_ADD_HAIR_RESULT));
  EXPECT_TRUE(frame()->ExecuteCommand(ID_ADD_HAIR_RESULT));
  ASSERT_EQ(results().size(), 1);
  // 160 by 120 is the size the fake view renders, so the kept file came from that view.
  EXPECT_EQ(QImage(QDir(resultDir()).filePath(results().front())).size(), QSize(160, 120));
  EXPECT_EQ(listed(), 1);

  // Another kind of window current: disabled again.
  frame()->ExecuteCommand(ID_EXPLORE);
  // Lets the window change settle before the command's state is asked for again.
  QCoreApplication::processEvents();
  EXPECT_FALSE(enabled(ID_ADD_HAIR_RESULT));
}

TEST_F(WiringTest, TheProgramsDesignViewRendersAndAViewWithoutRenderGivesNothing) {
  // A view that cannot render: nothing kept.
  RenderingView* view = openDesign();
  ASSERT_NE(view, nullptr);
  // Makes this view refuse to render, while it stays the current design window.
  view->m_color = QColor();
  CxImage out;
  EXPECT_FALSE(host()->RenderActiveComposition(out));
  EXPECT_FALSE(bar()->AddActiveComposition());
  EXPECT_TRUE(results().isEmpty());
  // Closes the fake window so that it cannot be taken for the design window in the second half.
  s_fake->CloseAllDocuments(false);

  // The program's own design window, given a picture as a capture is.
  theApp.m_pProcessTemplate = s_placeholder;
  QImage q(70, 50, QImage::Format_RGB32);
  q.fill(QColor(0, 90, 180));
  ASSERT_TRUE(frame()->CopyImage(q));
  QCoreApplication::processEvents();
  EXPECT_TRUE(enabled(ID_ADD_HAIR_RESULT));
  // The document may still be busy for a moment after taking the picture.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host()->RenderActiveComposition(out); }, 10000));
  // The size matches the 70 by 50 source, so the real view renders the picture itself and not its
  // window area.
  EXPECT_EQ(out.GetWidth(), 70u);
  EXPECT_EQ(out.GetHeight(), 50u);
  EXPECT_TRUE(frame()->ExecuteCommand(ID_ADD_HAIR_RESULT));
  EXPECT_EQ(results().size(), 1);
}

// While the design window's document runs a command, 33016 is disabled (it
// would render nothing) and does nothing; once done it works again.
TEST_F(WiringTest, AddCommandWaitsWhileTheDesignWindowRunsACommand) {
  // The command handler reads this flag while the test thread goes on and sets it, hence the
  // atomic. Being static, it is reachable from a lambda without captures, but it also keeps its
  // value between runs and so is reset below.
  static std::atomic<bool> release{false};
  constexpr UINT kHeld = 40077;
  CProcessDoc::RegisterImageCommand(kHeld, [](CxImage& im, const std::array<int, 5>&) {
    // The handler ends on release, on the picture's escape flag or after 20 seconds. The time
    // limit matters when an assertion fails before release is set: the command must not run for
    // ever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!release && !im.GetEscape() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  release = false;
  theApp.m_pProcessTemplate = s_placeholder;
  QImage q(70, 50, QImage::Format_RGB32);
  q.fill(QColor(0, 90, 180));
  ASSERT_TRUE(frame()->CopyImage(q));
  QCoreApplication::processEvents();
  auto* doc = dynamic_cast<CProcessDoc*>(frame()->MDIGetActive()->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  // Taking the picture can itself keep the document busy, so the test waits for that to end before
  // it starts the held command.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
  ASSERT_TRUE(doc->StartImageCommand(kHeld));
  EXPECT_FALSE(enabled(ID_ADD_HAIR_RESULT));
  // The return value is not checked; what counts is that no file is kept while the document is
  // busy.
  frame()->ExecuteCommand(ID_ADD_HAIR_RESULT);
  EXPECT_TRUE(results().isEmpty());
  release = true;
  // The wait keeps events running, and the command's state is asked for only once the document
  // reports that it is idle.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
  EXPECT_TRUE(enabled(ID_ADD_HAIR_RESULT));
  EXPECT_TRUE(frame()->ExecuteCommand(ID_ADD_HAIR_RESULT));
  EXPECT_EQ(results().size(), 1);
}

TEST_F(WiringTest, HostPassesPrintRequestsAndResultsToTheDesignWindow) {
  tagPRINT_IMAGE_LIST list;
  list.mode = 1;
  list.paths = {QStringLiteral("/a.bmp"), QStringLiteral("/b.bmp")};
  host()->PrintImageList(list);  // no design window: nothing happens
  RenderingView* view = openDesign();
  ASSERT_NE(view, nullptr);
  host()->PrintImageList(list);
  host()->PreviewImageList(list);
  // Exactly one record shows that the request made before the window existed was dropped, not
  // saved up for later.
  ASSERT_EQ(view->m_printed.size(), 1u);
  ASSERT_EQ(view->m_previewed.size(), 1u);
  EXPECT_EQ(view->m_printed[0].paths, list.paths);
  EXPECT_EQ(view->m_previewed[0].mode, 1);

  // This file is never created; PlainDoc only records the path, so the name is enough.
  const QString result = QDir(resultDir()).filePath(QStringLiteral("2026_01_02_03_04_05.bmp"));
  host()->OpenResultFile(result);
  // Two documents: the untitled one from openDesign, then the result, which is the last in the
  // list.
  ASSERT_EQ(s_fake->GetDocuments().size(), 2u);
  EXPECT_EQ(dynamic_cast<PlainDoc*>(s_fake->GetDocuments().back())->m_opened, result);
}

// The save dialog starts at BMP; the name typed and the type written agree: an
// ending that names a writable type decides, any other name gets the chosen
// type's ending added; a cancel keeps the arguments.
TEST_F(WiringTest, SaveDialogStartsAtBmpAndTheNameAndTypeAgree) {
  struct Case {
    const char* typed;  // null: the dialog is cancelled
    int filterIndex;    // 0: the row the dialog started at
    int type;
    const char* path;
  };
  // One is added because 0 in the table stands for the row the dialog started at, which leaves the
  // real rows to count from 1.
  const int pngRow = CPelmontApp::GetIndexFromType(CXIMAGE_FORMAT_PNG, false) + 1;
  const int jpgRow = CPelmontApp::GetIndexFromType(CXIMAGE_FORMAT_JPG, false) + 1;
  // With the PNG row chosen, "chosen" becomes "chosen.png", yet "chosen.bmp" stays a BMP because
  // the typed ending wins. "chosen.wmf" gets ".bmp" added, as its ending does not name a writable
  // type, and "chosenpng" has no dot and so no ending at all.
  const Case cases[] = {
      {"/tmp/chosen.bmp", 0, CXIMAGE_FORMAT_BMP, "/tmp/chosen.bmp"},
      {"/tmp/chosen.png", 0, CXIMAGE_FORMAT_PNG, "/tmp/chosen.png"},
      {"/tmp/chosen.JPEG", 0, CXIMAGE_FORMAT_JPG, "/tmp/chosen.JPEG"},
      {"/tmp/chosen.bmp", pngRow, CXIMAGE_FORMAT_BMP, "/tmp/chosen.bmp"},
      {"/tmp/chosen", pngRow, CXIMAGE_FORMAT_PNG, "/tmp/chosen.png"},
      {"/tmp/chosen", jpgRow, CXIMAGE_FORMAT_JPG, "/tmp/chosen.jpg"},
      {"/tmp/chosen.xyz", 0, CXIMAGE_FORMAT_BMP, "/tmp/chosen.xyz.bmp"},
      {"/tmp/chosen.wmf", 0, CXIMAGE_FORMAT_BMP, "/tmp/chosen.wmf.bmp"},
      {"/tmp/chosenpng", 0, CXIMAGE_FORMAT_BMP, "/tmp/chosenpng.bmp"},
      {nullptr, 0, -7, "start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.typed ? c.typed : "cancel") << " row " << c.filterIndex);
    g_testPrompts->clear();
    pel::PromptAnswer answer;
    if (c.typed) answer.path = c.typed;
    else answer.button = pel::IDCANCEL;
    answer.filterIndex = c.filterIndex;
    // The answer must be queued before the call, since the test prompt takes it in place of a
    // user.
    g_testPrompts->push(answer);
    // Neither "start" nor -7 is a result of a completed dialog in the table, so the cancelled case
    // shows that both arguments were left alone.
    QString path = QStringLiteral("start");
    int type = -7;
    EXPECT_EQ(host()->PromptForImageFileName(path, type), c.typed != nullptr);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(path, QString::fromLatin1(c.path));
    const auto records = g_testPrompts->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "save");
  }
}

// The result bar's Save writes the data the typed name promises.
TEST_F(WiringTest, ResultBarSaveWritesTheTypeTheNameNames) {
  CxImage picture = SolidPicture(QColor(10, 200, 30), 64, 48);
  ASSERT_TRUE(frame()->AddToHairStyleResult(&picture));
  ASSERT_EQ(listed(), 1);
  struct Case {
    const char* name;
    QByteArray magic;
  };
  // The opening bytes show which format was really written, whatever the file's ending says.
  const Case cases[] = {{"copy.png", QByteArray("\x89PNG", 4)},
                        {"copy.jpg", QByteArray("\xFF\xD8", 2)},
                        {"copy.bmp", QByteArray("BM", 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = s_program->filePath(QString::fromLatin1(c.name));
    g_testPrompts->clear();
    pel::PromptAnswer answer;
    answer.path = target.toStdString();
    g_testPrompts->push(answer);
    // OnSave works on the clicked item, so the single kept result has to be marked first.
    bar()->GetThumbView()->SetClickedItem(0);
    bar()->GetThumbView()->OnSave();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(c.magic.size()), c.magic);
  }
}

TEST_F(WiringTest, BarSeesTheFramesLookAndEscOutsideFullScreenDoesNothing) {
  EXPECT_EQ(host()->GetSkinStyle(), frame()->m_nSkinStyle);
  // The frame is shared with the other tests, so its look is put back after the check.
  const int saved = frame()->m_nSkinStyle;
  frame()->m_nSkinStyle = kLookXP;
  EXPECT_EQ(host()->GetSkinStyle(), kLookXP);
  frame()->m_nSkinStyle = saved;
  // The Escape check means something only when the frame starts outside full screen.
  ASSERT_FALSE(frame()->isFullScreen());
  host()->OnEscapeKey();
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame()->isFullScreen());
}

TEST_F(WiringTest, PicturePreviewIsTheImageExploreDialog) {
  QString title;
  QSize shown, control, close;
  bool modal = false;
  // ShowImagePreview does not return while its modal dialog is open, so the checks are queued
  // beforehand and run inside the dialog's event loop. They copy what they see into locals, which
  // are compared after the dialog has closed.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CDlgImageView*>(QApplication::activeModalWidget());
    if (!dialog) return;
    modal = dialog->isModal();
    title = dialog->windowTitle();
    // Without a picture, shown stays an invalid size and the comparison below fails.
    if (CxImage* picture = dialog->m_picture->m_pImage)
      shown = QSize(int(picture->GetWidth()), int(picture->GetHeight()));
    control = dialog->m_picture->size();
    close = dialog->m_btnClose->size();
    // Ends the modal loop; without it the call under test would not return.
    dialog->reject();
  });
  {
    // The caller's picture may go away as soon as the call is made.
    const CxImage picture = SolidPicture(Qt::green, 90, 60);
    host()->ShowImagePreview(picture);
  }
  EXPECT_TRUE(modal);
  EXPECT_EQ(title, QStringLiteral("Image Explore"));
  EXPECT_EQ(shown, QSize(90, 60));
  EXPECT_GT(control.height(), 200);  // the picture takes the dialog less the button row
  EXPECT_EQ(close, QSize(50, 25));
}

}  // namespace
