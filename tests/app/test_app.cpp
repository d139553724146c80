// The application's services: the picture file dialog, opening pictures,
// activation by title, the first New.
#include "tests/app/AppTest.h"
#include "app/CustomerPages.h"
#include "panels/customer/CustomerDialogs.h"
#include "panels/customer/CustomerWnd.h"
#include "store/CustomerStore.h"
#include "store/LibraryCollection.h"
#include "tools/demo_customers/DemoCustomers.h"
#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "app/FileTypes.h"
#include "framework/MDIFrameWnd.h"
#include "framework/View.h"
#include "framework/ScriptedPrompts.h"
#include "common/Resource.h"
#include "workspace/DesignHost.h"
#include "workspace/document/ProcessDoc.h"

#include <QSettings>

#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the one global application object through its commands and services, then checks which
// documents, windows and prompts result. Answers are queued in g_testPrompts before the action
// that asks for them, and its records are read afterwards to see what was asked. The tests share
// theApp, its windows and the profile, so most counts are taken as differences from a value read
// first. A test that swaps the prompt service, a library pointer or profile values puts them back
// before it ends.
class App : public ::testing::Test {
protected:
  void SetUp() override {
    StartTheApp();
    // A fatal failure here makes gtest skip the test body, so the tests can use the main window
    // without checking it.
    ASSERT_NE(theApp.m_pMainWnd, nullptr);
    // Drops answers and records left by start-up or an earlier test; the checks on
    // records().size() count from here.
    g_testPrompts->clear();
  }
  CMDIFrameWnd* main() { return theApp.m_pMainWnd; }
  // Counts the documents of the process template, so image explorer windows are not included.
  int designWindows() { return static_cast<int>(theApp.m_pProcessTemplate->GetDocuments().size()); }
};

struct DialogCase {
  const char* name;
  bool open;
  bool withType;
  // Both the type passed in and the value expected afterwards, since a cancelled dialog must not
  // write to it.
  int type;
  // Filter rows count from 1, and row 1 is "all types" when opening.
  int wantIndex;
  const char* wantExt;
};

TEST_F(App, PictureDialogStartsAtTheTypesRowWithItsExtension) {
  // The row is not simply the type plus one. When opening, type 3 gives row 4 and type 10 row 11,
  // but 14 gives row 16 and 15 gives row 15, because those two rows are listed in the other order.
  // The save list has no WMF, so type 11 stands in row 11 there, and a type without a save row,
  // such as 10 or 100, falls back to row 1 with "bmp".
  const DialogCase cases[] = {
      {"open, all types", true, true, -1, 1, "bmp"},
      {"open, no type pointer", true, false, 0, 2, "bmp"},
      {"open, type 0 means BMP", true, true, 0, 2, "bmp"},
      {"open, JPEG", true, true, 3, 4, "jpg"},
      {"open, WMF", true, true, 10, 11, "wmf"},
      {"open, PNM after RAS", true, true, 14, 16, "pnm"},
      {"open, RAS", true, true, 15, 15, "ras"},
      {"save, WMF is not listed", false, true, 10, 1, "bmp"},
      {"save, JP2 moves up one", false, true, 11, 11, "j2k"},
      {"save, PNG", false, true, 4, 5, "png"},
      {"save, unknown type", false, true, 100, 1, "bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pel::PromptAnswer cancel;
    cancel.button = pel::IDCANCEL;
    g_testPrompts->push(cancel);
    // Record what the dialog was asked by answering through a service of our own.
    struct Capture : pel::IPromptService {
      pel::FileDialogRequest seen;
      int messageBox(const std::string&, const std::string&, unsigned) override { return pel::IDOK; }
      bool fileDialog(pel::FileDialogRequest& req) override {
        // The request is copied as it arrives, before any answer could change it; returning false
        // then plays Cancel.
        seen = req;
        return false;
      }
      bool folderDialog(const std::string&, std::string&) override { return false; }
      bool colorDialog(uint32_t&) override { return false; }
      bool shellOpen(const std::string&, const std::string&) override { return false; }
    } capture;
    pel::setPrompts(&capture);
    QString name = QStringLiteral("start.bmp");
    int type = c.type;
    // EXPECT rather than ASSERT, so a failure still reaches the next line. An early return would
    // leave the global service pointing at capture, which lives only for this pass of the loop.
    EXPECT_FALSE(theApp.PromptForImageFileName(name, 0, 0, c.open, c.withType ? &type : nullptr));
    pel::setPrompts(g_testPrompts);
    EXPECT_EQ(capture.seen.filterIndex, c.wantIndex);
    EXPECT_EQ(capture.seen.defaultExt, c.wantExt);
    EXPECT_EQ(capture.seen.title, c.open ? "Open image file" : "Save image file");
    EXPECT_EQ(capture.seen.path, "start.bmp");
    EXPECT_EQ(capture.seen.filter, CPelmontApp::GetFileTypes(c.open));
    EXPECT_EQ(type, c.type);  // unchanged on Cancel
  }
  // The Cancel answers were queued in g_testPrompts while capture did the answering, so they are
  // still there and must not reach a later prompt.
  g_testPrompts->clear();
}

TEST_F(App, PictureDialogReturnsThePathAndTheChosenRowsType) {
  // The way back from row to type. Opening, row 16 is type 14 and row 15 is type 15; saving, row
  // 11 is type 11 and row 15 is type 14, so the same row number can mean different types in the
  // two lists.
  struct Case {
    bool open;
    int filterIndex;
    int wantType;
  } cases[] = {{true, 1, -1}, {true, 16, 14}, {true, 15, 15}, {false, 11, 11}, {false, 15, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filterIndex);
    pel::PromptAnswer a;
    a.path = "/tmp/chosen.pic";
    a.filterIndex = c.filterIndex;
    g_testPrompts->push(a);
    QString name;
    int type = -1;
    ASSERT_TRUE(theApp.PromptForImageFileName(name, 0, 0, c.open, &type));
    EXPECT_EQ(name, QStringLiteral("/tmp/chosen.pic"));
    EXPECT_EQ(type, c.wantType);
  }
}

TEST_F(App, OpenImageFileOpensPicturesOnly) {
  QTemporaryDir dir;
  const QString jpg = dir.filePath(QStringLiteral("face.jpg"));
  ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(jpg));
  struct Case {
    QString path;
    int opened;
  } cases[] = {{jpg, 1}, {dir.filePath(QStringLiteral("clip.avi")), 0}, {dir.filePath(QStringLiteral("notes.txt")), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Read again for each path, because design windows of earlier cases and tests may still be
    // open; only the difference counts.
    const int before = designWindows();
    theApp.OpenImageFile(c.path);
    EXPECT_EQ(designWindows() - before, c.opened);
  }
  // The picture came first in the table, so its window is still in front only if the two other
  // paths opened or activated nothing.
  EXPECT_EQ(main()->MDIGetActive()->windowTitle(), QStringLiteral("face.jpg"));
}

TEST_F(App, ExploreActivatesTheImagePreviewWindowByTitle) {
  // Start-up opened one image explorer; a design window is current now.
  ASSERT_EQ(theApp.m_pThumbTemplate->GetDocuments().size(), 1u);
  QTemporaryDir dir;
  const QString jpg = dir.filePath(QStringLiteral("p.png"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(jpg));
  theApp.OpenImageFile(jpg);
  // The explorer must not be in front yet, or the command below would prove nothing by leaving it
  // there.
  ASSERT_NE(main()->MDIGetActive()->windowTitle(), QStringLiteral("Image Preview"));
  EXPECT_TRUE(main()->ExecuteCommand(ID_EXPLORE));
  EXPECT_EQ(main()->MDIGetActive()->windowTitle(), QStringLiteral("Image Preview"));
  EXPECT_EQ(theApp.m_pThumbTemplate->GetDocuments().size(), 1u);

  // Retitled: nothing is activated and nothing opened.
  CMDIChildWnd* explorer = main()->MDIGetActive();
  // The document still exists but its window no longer matches the title looked for. The command
  // then neither activates it nor opens a second explorer: the design window stays in front and
  // the count stays 1.
  explorer->SetFixedTitle(QStringLiteral("Somewhere else"));
  theApp.OpenImageFile(jpg);
  CMDIChildWnd* design = main()->MDIGetActive();
  EXPECT_TRUE(main()->ExecuteCommand(ID_EXPLORE));
  EXPECT_EQ(main()->MDIGetActive(), design);
  EXPECT_EQ(theApp.m_pThumbTemplate->GetDocuments().size(), 1u);
  explorer->SetFixedTitle(QStringLiteral("Image Preview"));

  // No explorer document: one is opened.
  theApp.m_pThumbTemplate->CloseAllDocuments(false);
  EXPECT_TRUE(main()->ExecuteCommand(ID_EXPLORE));
  EXPECT_EQ(theApp.m_pThumbTemplate->GetDocuments().size(), 1u);
  EXPECT_EQ(main()->MDIGetActive()->windowTitle(), QStringLiteral("Image Preview"));
}

TEST_F(App, CloseAllClosesDesignWindowsOnlyAfterAskingAboutChanges) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("q.png"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(png));
  theApp.OpenImageFile(png);
  // With every flag cleared and only the last document marked, exactly one question may come. The
  // last document is the q.png just opened, which is why the expected text names it.
  for (CDocument* doc : theApp.m_pProcessTemplate->GetDocuments()) doc->SetModifiedFlag(false);
  theApp.m_pProcessTemplate->GetDocuments().back()->SetModifiedFlag(true);
  const size_t explorers = theApp.m_pThumbTemplate->GetDocuments().size();
  pel::PromptAnswer no;
  // No closes the window without saving, so the modified document goes too and the design count
  // reaches 0.
  no.button = pel::IDNO;
  g_testPrompts->push(no);
  EXPECT_TRUE(main()->ExecuteCommand(ID_CLOSE_ALL));
  EXPECT_EQ(designWindows(), 0);
  EXPECT_EQ(theApp.m_pThumbTemplate->GetDocuments().size(), explorers);
  const auto records = g_testPrompts->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "message");
  EXPECT_EQ(records[0].text, "Save changes to q.png?");
}

// Quitting with changes in two windows of the same name: each question comes
// with its own window in front, so the salon sees which one it is about.
TEST_F(App, QuitShowsEachWindowBeforeAskingAboutIt) {
  // Notes which window is active at the moment of each question, then lets the base class answer
  // from the script. Looking after close() returns would show only the final state.
  struct FrontRecorder : pel::ScriptedPrompts {
    CMDIFrameWnd* frame = nullptr;
    std::vector<CMDIChildWnd*> inFront;
    int messageBox(const std::string& text, const std::string& caption, unsigned type) override {
      inFront.push_back(frame->MDIGetActive());
      return ScriptedPrompts::messageBox(text, caption, type);
    }
  } prompts;
  prompts.frame = main();
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("Model1.png"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(png));
  // Starts from no design windows, so that the list below holds exactly the two opened here, in
  // the order they were opened.
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
  theApp.OpenImageFile(png);
  theApp.OpenImageFile(png);
  const auto docs = theApp.m_pProcessTemplate->GetDocuments();
  ASSERT_EQ(docs.size(), 2u);
  std::vector<CMDIChildWnd*> frames;
  for (CDocument* doc : docs) {
    doc->SetModifiedFlag(true);
    frames.push_back(doc->GetFirstView()->GetParentFrame());
  }
  // The second window is in front before quitting, so the first question passes only if the
  // program really brings the first window forward.
  ASSERT_EQ(main()->MDIGetActive(), frames[1]);
  pel::setPrompts(&prompts);
  // No for the first window, Cancel for the second: the program stays.
  prompts.push(pel::PromptAnswer{pel::IDNO});
  prompts.push(pel::PromptAnswer{pel::IDCANCEL});
  // Cancel on the second question stops the whole quit. The No before it only declines saving;
  // both documents are still open and are used again below.
  EXPECT_FALSE(main()->close());
  // The global service must stop pointing at the local prompts object before that goes out of
  // scope.
  pel::setPrompts(g_testPrompts);
  const auto records = prompts.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Save changes to Model1.png?");
  EXPECT_EQ(records[1].text, "Save changes to Model1.png?");
  // Both questions have the same text, so only the window pointers, compared in order, tell them
  // apart.
  EXPECT_EQ(prompts.inFront, frames);
  // Cleared flags let the windows close without a question, for which no answer is queued.
  for (CDocument* doc : docs) doc->SetModifiedFlag(false);
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
}

// The text tool's record is whole (the kit's fields and the font's character
// set), filled from the profile, and it is what the design windows draw with;
// the JPEG quality reaches them the same way.
TEST_F(App, TextRecordAndJpegQualityReachTheDesignWindows) {
  struct Key {
    const char* section;
    const char* key;
    int value;
  };
  // Opacity is kept in the profile as a whole percentage: 40 here is read back as 0.4.
  const Key keys[] = {{"TextTool", "lfCharSet", 0},       {"TextTool", "lfWeight", 700},
                      {"TextTool", "lfItalic", 1},        {"TextTool", "lfUnderline", 1},
                      {"TextTool", "fcolor", 0x0000FF},   {"TextTool", "bcolor", 0x00FF00},
                      {"TextTool", "opaque", 0},          {"TextTool", "opacity", 40},
                      {"TextTool", "roundradius", 10},    {"Options", "JpegQuality", 55}};
  for (const Key& k : keys) theApp.WriteProfileInt(QString::fromLatin1(k.section), QString::fromLatin1(k.key), k.value);
  theApp.WriteProfileString(QStringLiteral("TextTool"), QStringLiteral("lfFaceName"),
                            QStringLiteral("A face name longer than thirty-one characters"));
  theApp.LoadProfileSettings();
  const CTextToolInfo& t = theApp.m_textInfo;
  // The name is cut to its first 31 characters, which is what a Windows LOGFONT face name holds
  // beside its terminating zero.
  EXPECT_EQ(t.faceName, "A face name longer than thirty-");
  EXPECT_EQ(t.charSet, 0);
  EXPECT_EQ(t.weight, 700);
  EXPECT_TRUE(t.italic);
  EXPECT_TRUE(t.underline);
  EXPECT_EQ(t.foreColor, 0x0000FFu);
  EXPECT_EQ(t.backColor, 0x00FF00u);
  EXPECT_EQ(t.opaque, 0);
  EXPECT_FLOAT_EQ(t.opacity, 0.4f);
  EXPECT_EQ(t.roundRadius, 10);
  // The fields the profile does not keep are the kit's defaults.
  const CxImage::tagCxTextInfo kit;
  EXPECT_EQ(t.text, kit.text);
  EXPECT_EQ(t.height, kit.height);
  EXPECT_EQ(t.align, kit.align);
  EXPECT_EQ(t.outline, kit.outline);
  EXPECT_EQ(theApp.m_nJpegQuality, 55);

  // What the text dialog changes is what a design view draws with.
  theApp.m_textInfo.text = "Salon";
  theApp.m_textInfo.align = 2;
  const CxImage::tagCxTextInfo seen = pel::designHost().GetTextInfo();
  EXPECT_EQ(seen.text, "Salon");
  EXPECT_EQ(seen.align, 2);
  EXPECT_EQ(seen.faceName, t.faceName);
  EXPECT_EQ(pel::designHost().GetJpegQuality(), 55);

  // A design window's photo takes the quality for its saves.
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("j.png"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(png));
  theApp.OpenImageFile(png);
  auto* doc = dynamic_cast<CProcessDoc*>(theApp.m_pProcessTemplate->GetDocuments().back());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetImage(), nullptr);
  EXPECT_EQ(doc->GetImage()->GetJpegQuality(), 55);
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
  {
    // Removing a group name removes all keys under it. The inner block ends the QSettings object,
    // which writes its changes out, before the settings are loaded again; that reload also clears
    // this test's values from theApp.
    QSettings profile(QStringLiteral("Pelmont200607"), QStringLiteral("Velmora"));
    profile.remove(QStringLiteral("TextTool"));
    profile.remove(QStringLiteral("Options"));
  }
  theApp.LoadProfileSettings();
}

// What the text dialog confirms is the application's record and stays in the
// profile for the next start; the character set the dialog does not edit stays.
TEST_F(App, ConfirmedTextSettingsAreKeptInTheProfile) {
  // Set on the application's record because the kit's record passed to SetTextInfo has no
  // character set. SetTextInfo must therefore keep this value instead of replacing the whole
  // record.
  theApp.m_textInfo.charSet = 134;
  CxImage::tagCxTextInfo t = pel::designHost().GetTextInfo();
  t.text = "Not kept";
  t.faceName = "Liberation Serif";
  t.weight = 700;
  t.italic = true;
  t.foreColor = RGB(1, 2, 3);
  t.backColor = RGB(4, 5, 6);
  t.opaque = 0;
  t.opacity = 0.35f;
  t.roundRadius = 12;
  pel::designHost().SetTextInfo(t);
  EXPECT_EQ(theApp.m_textInfo.faceName, "Liberation Serif");
  EXPECT_EQ(theApp.m_textInfo.charSet, 134);
  // Wipes the record in memory, so whatever the checks below find can only have come from the
  // profile.
  theApp.m_textInfo = CTextToolInfo();
  theApp.LoadProfileSettings();
  const CTextToolInfo& back = theApp.m_textInfo;
  EXPECT_EQ(back.faceName, "Liberation Serif");
  EXPECT_EQ(back.charSet, 134);
  EXPECT_EQ(back.weight, 700);
  EXPECT_TRUE(back.italic);
  EXPECT_FALSE(back.underline);
  EXPECT_EQ(back.foreColor, RGB(1, 2, 3));
  EXPECT_EQ(back.backColor, RGB(4, 5, 6));
  EXPECT_EQ(back.opaque, 0);
  // As the profile holds whole percentages, 0.35 has to be stored as 35. Cutting a product just
  // under 35 down to 34 would come back as 0.34 and fail here.
  EXPECT_FLOAT_EQ(back.opacity, 0.35f);
  EXPECT_EQ(back.roundRadius, 12);
  {
    QSettings profile(QStringLiteral("Pelmont200607"), QStringLiteral("Velmora"));
    profile.remove(QStringLiteral("TextTool"));
  }
  theApp.LoadProfileSettings();
}

TEST_F(App, SecondNewIsTheStandardNew) {
  // Start-up used the first New for the image explorer.
  const size_t explorers = theApp.m_pThumbTemplate->GetDocuments().size();
  const int designs = designWindows();
  // The application's New (the image explorer's own view takes Ctrl+N to clear its list).
  EXPECT_TRUE(theApp.OnCmdMsg(ID_FILE_NEW, CmdCode::Execute, nullptr));
  EXPECT_EQ(theApp.m_pThumbTemplate->GetDocuments().size(), explorers);
  EXPECT_EQ(designWindows(), designs + 1);
}

TEST_F(App, OpenCommandAsksForAPictureAndOpensIt) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("asked.png"));
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(png));
  pel::PromptAnswer a;
  a.path = png.toStdString();
  // The answer has to be queued first, since the dialog is asked and answered inside
  // ExecuteCommand.
  g_testPrompts->push(a);
  EXPECT_TRUE(main()->ExecuteCommand(ID_FILE_OPEN));
  const auto records = g_testPrompts->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "open");
  EXPECT_EQ(records[0].caption, "Open image file");
  EXPECT_EQ(main()->MDIGetActive()->windowTitle(), QStringLiteral("asked.png"));
}

// The last message the program showed, or empty.
std::string LastMessage() {
  // Later messages overwrite earlier ones, and records of other kinds, such as "open", are passed
  // over.
  std::string text;
  for (const auto& r : g_testPrompts->records())
    if (r.kind == "message") text = r.text;
  return text;
}

TEST_F(App, ImportWithoutAHairLibrarySaysWhy) {
  CLibraryDb* live = theApp.m_pHairLibrary;
  theApp.m_pHairLibrary = nullptr;
  // Answers are used in the order pushed: Yes for the question, then the path for the file dialog.
  g_testPrompts->push({pel::IDYES});
  pel::PromptAnswer file;
  file.path = "/nowhere/other.mdb";
  g_testPrompts->push(file);
  EXPECT_TRUE(main()->ExecuteCommand(33032));  // Import Hair Library
  theApp.m_pHairLibrary = live;
  EXPECT_NE(LastMessage().find("No hair library is open"), std::string::npos) << LastMessage();
}

TEST_F(App, ACustomerThatCouldNotBeAddedLeavesTheSelectionAsItWas) {
  QTemporaryDir dir;
  std::string error;
  ASSERT_GT(pel::demo::FillDemoCustomers(dir.filePath(QStringLiteral("Customer.mdb")).toStdString(), &error), 0)
      << error;
  // The collection takes ownership of the store; the plain pointer it returns is kept only to
  // remove the store again at the end.
  auto own = std::make_unique<CCustomerStoreDB>();
  // Attach takes the path without the extension, while the demo file is created as Customer.mdb.
  ASSERT_TRUE(own->Attach(dir.filePath(QStringLiteral("Customer")).toStdString()));
  CCustomerStore* listed = CCustomerLibCollection::Add(std::move(own));
  CCustomerFormView* form = GetCustomerPage()->Form();
  form->RefreshCustomers();
  ASSERT_FALSE(form->Matches().empty());
  form->OnGridClick(1);
  const int selected = form->SelectedNameID();
  ASSERT_GE(selected, 0);

  // A store that was never opened: the new customer cannot be stored.
  CCustomerStoreDB closed;
  CCustomerStoreDB* live = theApp.m_pCustomerLibrary;
  theApp.m_pCustomerLibrary = &closed;
  // Stands in for the user at a modal dialog: it types a name, presses OK and returns the result
  // the dialog would give. Any other dialog is rejected. The casts give both returns the same
  // type, which a lambda without a declared return type needs.
  pel::customer::SetDialogRunner([](QDialog& dialog) {
    auto* customer = qobject_cast<CDlgAddCustomer*>(&dialog);
    if (!customer) return static_cast<int>(QDialog::Rejected);
    customer->m_editName->setText(QStringLiteral("Zora Quill"));
    return static_cast<int>(customer->OnOK() ? QDialog::Accepted : QDialog::Rejected);
  });
  EXPECT_TRUE(main()->ExecuteCommand(ID_CUSTOMER_ADD));
  // The runner and the library pointer are both global, and closed is a local object, so both are
  // put back before the test ends.
  pel::customer::SetDialogRunner(nullptr);
  theApp.m_pCustomerLibrary = live;
  EXPECT_FALSE(LastMessage().empty());  // the store said why
  EXPECT_EQ(form->SelectedNameID(), selected);

  // The store is taken out while its temporary folder still exists, and the refresh makes the form
  // drop the customers that came from it.
  CCustomerLibCollection::Remove(listed);
  form->RefreshCustomers();
}

}  // namespace
