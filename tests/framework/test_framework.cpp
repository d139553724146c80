// Documents, views, frames, templates and the command route.
#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FrameworkIds.h"
#include "framework/MDIFrameWnd.h"
#include "framework/MdiTabStrip.h"
#include "framework/QtPrompts.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "framework/View.h"
#include "framework/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr UINT ID_TEST_SHARED = 40001;   // claimed by view, document, frame and app
constexpr UINT ID_TEST_DOC = 40002;      // document and main frame
constexpr UINT ID_TEST_FRAME = 40003;    // child frame and main frame
constexpr UINT ID_TEST_DISABLED = 40004; // view, with an update handler that disables it
constexpr UINT ID_TEST_NOBODY = 40005;   // nobody
constexpr UINT ID_TEST_CHECK = 40006;    // main frame, checked
constexpr UINT ID_TEST_UPDATE_ONLY = 40007;  // view update handler, document runs it
constexpr UINT ID_TEST_UPDATE_NO_RUN = 40008;  // view update handler that enables, nobody runs it
constexpr UINT ID_TEST_KIND_A = 40010;   // view ("view-a")
constexpr UINT ID_TEST_KIND_B = 40011;   // view ("view-b")
constexpr UINT ID_TEST_IDLE = 40012;     // main frame, enabled while TestMainFrame::s_idle

std::vector<std::string> g_calls;

class TestDoc : public CDocument {
public:
  TestDoc() {
    OnCommand(ID_TEST_SHARED, [] { g_calls.push_back("doc"); });
    OnCommand(ID_TEST_DOC, [] { g_calls.push_back("doc"); });
    OnCommand(ID_TEST_UPDATE_ONLY, [] { g_calls.push_back("doc"); });
  }
  ~TestDoc() override { ++s_deleted; }
  bool OnOpenDocument(const QString& path) override { return !path.contains(QLatin1String("missing")); }
  bool OnSaveDocument(const QString&) override { return true; }
  bool CanSaveDocument() const override { return true; }
  static inline int s_deleted = 0;
};

class TestView : public CView {
public:
  TestView() {
    OnCommand(ID_TEST_SHARED, [] { g_calls.push_back("view"); });
    OnCommand(ID_TEST_DISABLED, [] { g_calls.push_back("view"); }, [](CCmdUI* ui) { ui->Enable(false); });
    OnUpdateCommand(ID_TEST_UPDATE_ONLY, [](CCmdUI* ui) { ui->Enable(true); });
    OnUpdateCommand(ID_TEST_UPDATE_NO_RUN, [](CCmdUI* ui) {
      ui->Enable(true);
      ui->SetCheck(1);
    });
    OnCommand(ID_TEST_KIND_A, [] { g_calls.push_back("view-a"); });
    OnCommand(ID_TEST_KIND_B, [] { g_calls.push_back("view-b"); });
  }
  void OnUpdate(CView*, long hint, void*) override { hints.push_back(hint); }
  std::vector<long> hints;
};

class TestFrame : public CMDIChildWnd {
public:
  TestFrame() {
    OnCommand(ID_TEST_SHARED, [] { g_calls.push_back("child"); });
    OnCommand(ID_TEST_FRAME, [] { g_calls.push_back("child"); });
  }
};

class TestMainFrame : public CMDIFrameWnd {
public:
  TestMainFrame() {
    OnCommand(ID_TEST_SHARED, [] { g_calls.push_back("main"); });
    OnCommand(ID_TEST_DOC, [] { g_calls.push_back("main"); });
    OnCommand(ID_TEST_FRAME, [] { g_calls.push_back("main"); });
    OnCommand(ID_TEST_CHECK, [] { g_calls.push_back("main"); }, [](CCmdUI* ui) { ui->SetCheck(1); });
    OnCommand(ID_TEST_IDLE, [] { g_calls.push_back("main"); }, [](CCmdUI* ui) { ui->Enable(s_idle); });
  }
  static inline bool s_idle = true;
};

class TestApp : public CWinApp {
public:
  TestApp() : CWinApp(QStringLiteral("FrameworkTest")) {
    OnCommand(ID_TEST_SHARED, [] { g_calls.push_back("app"); });
  }
};

class Framework : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsDir.isValid());
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
    g_calls.clear();
    app = std::make_unique<TestApp>();
    app->SetRegistryKey(QStringLiteral("PelmontTest"));
    app->LoadStdProfileSettings(4);
    tmpl = new CMultiDocTemplate(
        500, [] { return new TestDoc; }, [] { return new TestFrame; }, [] { return new TestView; });
    app->AddDocTemplate(tmpl);
    main = new TestMainFrame;
    main->resize(800, 600);
    app->m_pMainWnd = main;
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  }
  void TearDown() override {
    delete main;
    app.reset();
  }
  TestView* viewOf(CDocument* doc) { return dynamic_cast<TestView*>(doc->GetFirstView()); }

  QTemporaryDir settingsDir;
  std::unique_ptr<TestApp> app;
  CMultiDocTemplate* tmpl = nullptr;
  TestMainFrame* main = nullptr;
};

bool enabled(CMDIFrameWnd* frame, UINT id) {
  CCmdUI ui(id);
  frame->UpdateCmdUI(ui);
  return ui.IsEnabled();
}

TEST_F(Framework, RouteGoesViewDocumentChildFrameMainFrameApplication) {
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  struct Case {
    UINT id;
    const char* winner;
  } cases[] = {{ID_TEST_SHARED, "view"}, {ID_TEST_DOC, "doc"}, {ID_TEST_FRAME, "child"}, {ID_TEST_CHECK, "main"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    g_calls.clear();
    EXPECT_TRUE(main->ExecuteCommand(c.id));
    EXPECT_EQ(g_calls, std::vector<std::string>{c.winner});
  }
  // With no child window the route starts at the main frame, and the app comes last.
  main->MDIGetActive()->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(main->MDIGetActive(), nullptr);
  g_calls.clear();
  EXPECT_TRUE(main->ExecuteCommand(ID_TEST_SHARED));
  EXPECT_EQ(g_calls, std::vector<std::string>{"main"});
  g_calls.clear();
  EXPECT_FALSE(main->ExecuteCommand(ID_TEST_DOC + 100));
}

TEST_F(Framework, UpdateRules) {
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  EXPECT_TRUE(enabled(main, ID_TEST_SHARED));      // claimed, no update handler
  EXPECT_FALSE(enabled(main, ID_TEST_NOBODY));     // nobody claims it
  EXPECT_FALSE(enabled(main, ID_TEST_DISABLED));   // update handler says no
  EXPECT_TRUE(enabled(main, ID_TEST_UPDATE_ONLY)); // the view's update, the document's handler
  CCmdUI check(ID_TEST_CHECK);
  main->UpdateCmdUI(check);
  EXPECT_TRUE(check.IsEnabled());
  EXPECT_EQ(check.GetCheck(), 1);
  // Disabled or unclaimed commands are refused; an update-only entry runs the next handler.
  g_calls.clear();
  EXPECT_FALSE(main->ExecuteCommand(ID_TEST_DISABLED));
  EXPECT_FALSE(main->ExecuteCommand(ID_TEST_NOBODY));
  EXPECT_TRUE(main->ExecuteCommand(ID_TEST_UPDATE_ONLY));
  EXPECT_EQ(g_calls, std::vector<std::string>{"doc"});
}

// The update pass (menus, toolbars, the script's dump) and ExecuteCommand (the
// script's cmd, keys) read one rule: what shows enabled runs, what shows disabled
// is refused; an update handler with nothing to run shows disabled but keeps its check.
TEST_F(Framework, EnabledStateAndExecutionAgree) {
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  struct Row {
    UINT id;
    bool enabled;
  };
  const Row rows[] = {
      {ID_TEST_SHARED, true},       {ID_TEST_DOC, true},           {ID_TEST_FRAME, true},
      {ID_TEST_DISABLED, false},    {ID_TEST_NOBODY, false},       {ID_TEST_CHECK, true},
      {ID_TEST_UPDATE_ONLY, true},  {ID_TEST_UPDATE_NO_RUN, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(enabled(main, r.id), r.enabled);
    g_calls.clear();
    EXPECT_EQ(main->ExecuteCommand(r.id), r.enabled);
    EXPECT_EQ(g_calls.size(), r.enabled ? 1u : 0u);
  }
  CCmdUI check(ID_TEST_UPDATE_NO_RUN);
  main->UpdateCmdUI(check);
  EXPECT_EQ(check.GetCheck(), 1);
}

TEST_F(Framework, DisabledCommandIsRefusedFromAKeyAndEnabledOneRuns) {
  static const CommandInfo rows[] = {
      {ID_TEST_DISABLED, "Disabled", "Ctrl+K", nullptr},
      {ID_TEST_SHARED, "Shared", "Ctrl+J", "Runs everywhere\nShared"},
  };
  pel::RegisterCommands(pel::kSharedCommands, rows);
  main->InstallAccelerators();
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  main->activateWindow();
  QApplication::setActiveWindow(main);
  g_calls.clear();
  QTest::keyClick(main, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(g_calls.empty());
  QTest::keyClick(main, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(g_calls, std::vector<std::string>{"view"});
}

TEST_F(Framework, MenusAreBuiltFromTablesAndUpdateWhenShown) {
  static const CommandInfo rows[] = {
      {ID_TEST_CHECK, "&Checked", nullptr, "A checked command\nChecked"},
      {ID_TEST_NOBODY, "&Nobody", "Ctrl+Shift+N", nullptr},
  };
  pel::RegisterCommands(pel::kSharedCommands, rows);
  main->SetDefaultMenu({MenuItemDef::Popup("&Test", {MenuItemDef::Cmd(ID_TEST_CHECK), MenuItemDef::Separator(),
                                                      MenuItemDef::Cmd(ID_TEST_NOBODY, "Own text")})});
  const auto menus = main->menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("&Test"));
  QMenu* menu = menus[0]->menu();
  ASSERT_NE(menu, nullptr);
  QMetaObject::invokeMethod(menu, "aboutToShow");
  const auto items = menu->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QStringLiteral("&Checked"));
  EXPECT_EQ(items[0]->statusTip(), QStringLiteral("A checked command"));
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text(), QStringLiteral("Own text"));
  EXPECT_FALSE(items[2]->isEnabled());
  // A child of a template with its own menu brings that menu.
  tmpl->SetMenu({MenuItemDef::Popup("&Doc", {MenuItemDef::Cmd(ID_TEST_DOC)})});
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  ASSERT_EQ(main->menuBar()->actions().size(), 1);
  EXPECT_EQ(main->menuBar()->actions()[0]->text(), QStringLiteral("&Doc"));
}

// A menu left open while its commands' state changes (a long command ends)
// shows the new state without being opened again: a menu bar's popup and a
// context menu run by exec.
TEST_F(Framework, AnOpenMenuFollowsTheCommandsStateWhileItIsOpen) {
  main->SetDefaultMenu({MenuItemDef::Popup("&Test", {MenuItemDef::Cmd(ID_TEST_IDLE, "Idle")})});
  main->show();
  QMenu* fromBar = main->menuBar()->actions()[0]->menu();
  ASSERT_NE(fromBar, nullptr);
  QMenu context;
  main->BuildMenu(&context, {MenuItemDef::Cmd(ID_TEST_IDLE, "Idle")}, pel::kSharedCommands);
  for (QMenu* menu : {fromBar, &context}) {
    SCOPED_TRACE(menu == fromBar ? "menu bar" : "context menu");
    TestMainFrame::s_idle = false;
    bool followed = false;
    QTimer::singleShot(0, menu, [&] {
      QAction* item = menu->actions()[0];
      const bool disabledFirst = !item->isEnabled();
      TestMainFrame::s_idle = true;
      followed = disabledFirst && QTest::qWaitFor([&] { return item->isEnabled(); }, 5000);
      menu->close();
    });
    if (menu == fromBar) {
      menu->popup(QPoint(10, 10));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000));
    } else {
      menu->exec(QPoint(10, 10));
    }
    EXPECT_TRUE(followed);
  }
  TestMainFrame::s_idle = true;
}

// One id, two window kinds, two commands: each kind's menus, toolbar actions
// and keys show and run its own.
TEST_F(Framework, MenusToolbarActionsAndKeysUseTheirWindowKindsRows) {
  constexpr UINT kOtherKind = 501;  // tmpl is kind 500
  static const CommandInfo own[] = {
      {ID_TEST_KIND_A, "Own &A", "Ctrl+U", "Own prompt\nOwn tip"},
      {ID_TEST_KIND_B, "Own B", nullptr, "Own B prompt\nOwn B tip"},
  };
  static const CommandInfo other[] = {
      {ID_TEST_KIND_A, "Other A", nullptr, "Other prompt\nOther tip"},
      {ID_TEST_KIND_B, "Other B", "Ctrl+U", "Other B prompt\nOther B tip"},
  };
  pel::RegisterCommands(tmpl->GetResourceID(), own);
  pel::RegisterCommands(kOtherKind, other);
  main->InstallAccelerators();
  tmpl->SetMenu({MenuItemDef::Popup("&Doc", {MenuItemDef::Cmd(ID_TEST_KIND_A), MenuItemDef::Cmd(ID_TEST_KIND_B)})});
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  EXPECT_EQ(main->CurrentCommandKind(), tmpl->GetResourceID());

  ASSERT_EQ(main->menuBar()->actions().size(), 1);
  const auto items = main->menuBar()->actions()[0]->menu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Own &A\tCtrl+U"));
  EXPECT_EQ(items[0]->statusTip(), QStringLiteral("Own prompt"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Own B"));
  EXPECT_EQ(items[1]->statusTip(), QStringLiteral("Own B prompt"));

  QAction* ownButton = main->GetCommandAction(tmpl->GetResourceID(), ID_TEST_KIND_A);
  QAction* otherButton = main->GetCommandAction(kOtherKind, ID_TEST_KIND_A);
  ASSERT_NE(ownButton, otherButton);
  EXPECT_EQ(ownButton->toolTip(), QStringLiteral("Own tip"));
  EXPECT_EQ(otherButton->toolTip(), QStringLiteral("Other tip"));
  EXPECT_EQ(otherButton->statusTip(), QStringLiteral("Other prompt"));
  EXPECT_EQ(otherButton->text(), QStringLiteral("Other A"));

  // Ctrl+U is A in this window kind and B in the other.
  main->activateWindow();
  QApplication::setActiveWindow(main);
  g_calls.clear();
  QTest::keyClick(main, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(g_calls, std::vector<std::string>{"view-a"});
}

// The command rows of each window kind: a kind's own row first, else the shared
// row; another kind's row never shows.
TEST(CommandTable, EachWindowKindShowsItsOwnRowElseTheSharedOne) {
  constexpr UINT kDesign = 601, kVideo = 602, kBrowser = 603;
  constexpr UINT kNormalize = 45001, kQuit = 45002, kZoom = 45003;
  static const CommandInfo design[] = {
      {kNormalize, "Normalize", nullptr, "Normalize the histogram\nNormalize"},
      {kZoom, "Zoomin", "+;Ctrl+Up", "Enlarge\nZoom in"},
  };
  static const CommandInfo video[] = {{kNormalize, "Add Label", nullptr, "Show a label\nAdd Label"}};
  static const CommandInfo shared[] = {{kQuit, "Quit", nullptr, "Quit the program"}};
  // The later registration never wins over an earlier one of another kind.
  pel::RegisterCommands(kDesign, design);
  pel::RegisterCommands(kVideo, video);
  pel::RegisterCommands(pel::kSharedCommands, shared);

  ASSERT_NE(pel::FindCommand(kDesign, kNormalize), nullptr);
  EXPECT_STREQ(pel::FindCommand(kDesign, kNormalize)->text, "Normalize");
  EXPECT_STREQ(pel::FindCommand(kVideo, kNormalize)->text, "Add Label");
  EXPECT_EQ(pel::FindCommand(kBrowser, kNormalize), nullptr);
  EXPECT_EQ(pel::FindCommand(pel::kSharedCommands, kNormalize), nullptr);
  for (UINT kind : {kDesign, kVideo, kBrowser, pel::kSharedCommands}) {
    SCOPED_TRACE(kind);
    ASSERT_NE(pel::FindCommand(kind, kQuit), nullptr);
    EXPECT_STREQ(pel::FindCommand(kind, kQuit)->text, "Quit");
    EXPECT_EQ(pel::CommandStatusPrompt(kind, kQuit), "Quit the program");
    EXPECT_EQ(pel::CommandToolTip(kind, kQuit), "");
  }
  EXPECT_EQ(pel::CommandStatusPrompt(kDesign, kNormalize), "Normalize the histogram");
  EXPECT_EQ(pel::CommandToolTip(kVideo, kNormalize), "Add Label");
  EXPECT_EQ(pel::CommandStatusPrompt(kBrowser, kNormalize), "");
  // Menu texts carry the first key; an id without a row reads as its number.
  EXPECT_EQ(pel::CommandMenuText(kDesign, kZoom), "Zoomin\t+");
  EXPECT_EQ(pel::CommandMenuText(kVideo, kZoom), std::to_string(kZoom));

  const std::vector<UINT> ids = pel::RegisteredCommandIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kNormalize), 1);
  const std::vector<UINT> videoIds = pel::RegisteredCommandIds(kVideo);
  EXPECT_EQ(videoIds, std::vector<UINT>{kNormalize});
  const std::vector<UINT> kinds = pel::RegisteredCommandKinds();
  for (UINT kind : {kDesign, kVideo, pel::kSharedCommands})
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kind), 1) << kind;
}

// A row that would replace or shadow another is refused, and its whole table
// with it; registering the same table again is harmless.
TEST(CommandTable, ARowThatWouldReplaceOrShadowAnotherIsRefused) {
  constexpr UINT kKind = 701, kAnother = 702, kFresh = 703;
  constexpr UINT kOwn = 46001, kShared = 46002, kNew = 46003;
  static const CommandInfo own[] = {{kOwn, "Own", nullptr, "Own prompt"}};
  static const CommandInfo shared[] = {{kShared, "Shared", nullptr, nullptr}};
  pel::RegisterCommands(kKind, own);
  pel::RegisterCommands(pel::kSharedCommands, shared);

  struct Case {
    const char* name;
    UINT kind;
    std::vector<CommandInfo> rows;
    bool refused;
  };
  const Case cases[] = {
      {"another row for an id of the kind", kKind, {{kNew, "New", nullptr, nullptr}, {kOwn, "Changed", nullptr, "Own prompt"}}, true},
      {"another prompt for an id of the kind", kKind, {{kNew, "New", nullptr, nullptr}, {kOwn, "Own", nullptr, "Other"}}, true},
      {"one id twice in one table", kFresh, {{kNew, "New", nullptr, nullptr}, {kNew, "Again", nullptr, nullptr}}, true},
      {"a kind's row for a shared id", kAnother, {{kNew, "New", nullptr, nullptr}, {kShared, "Shared", nullptr, nullptr}}, true},
      {"a shared row for a kind's id", pel::kSharedCommands, {{kNew, "New", nullptr, nullptr}, {kOwn, "Own", nullptr, "Own prompt"}}, true},
      {"the same table again", kKind, {own[0]}, false},
      {"an equal row in a copy of the table", kKind, {{kOwn, "Own", nullptr, "Own prompt"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      EXPECT_THROW(pel::RegisterCommands(c.kind, c.rows), pel::CommandConflict);
      // Nothing of the refused table was kept.
      EXPECT_EQ(pel::FindCommand(c.kind, kNew), nullptr);
    } else {
      EXPECT_NO_THROW(pel::RegisterCommands(c.kind, c.rows));
    }
    EXPECT_STREQ(pel::FindCommand(kKind, kOwn)->text, "Own");
    EXPECT_EQ(pel::CommandStatusPrompt(kKind, kOwn), "Own prompt");
    EXPECT_EQ(pel::FindCommand(kAnother, kOwn), nullptr);
  }
  // The same id with its own row in another kind is no conflict.
  static const CommandInfo another[] = {{kOwn, "Another's", nullptr, nullptr}};
  EXPECT_NO_THROW(pel::RegisterCommands(kAnother, another));
  EXPECT_STREQ(pel::FindCommand(kAnother, kOwn)->text, "Another's");
  EXPECT_STREQ(pel::FindCommand(kKind, kOwn)->text, "Own");
}

TEST_F(Framework, CurrentChildStaysWhileAFloatingToolWindowHasTheFocus) {
  CDocument* first = tmpl->OpenDocumentFile(QString());
  CDocument* second = tmpl->OpenDocumentFile(QString());
  ASSERT_TRUE(first && second);
  CMDIChildWnd* secondFrame = viewOf(second)->GetParentFrame();
  EXPECT_EQ(main->MDIGetActive(), secondFrame);

  // A floating tool window of its own (a floating bar): the main window loses activation.
  QWidget tool(nullptr, Qt::Tool);
  tool.resize(200, 100);
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  tool.activateWindow();
  QApplication::setActiveWindow(&tool);
  QApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));
  EXPECT_EQ(main->MDIGetActive(), secondFrame);
  g_calls.clear();
  EXPECT_TRUE(main->ExecuteCommand(ID_TEST_SHARED));
  EXPECT_EQ(g_calls, std::vector<std::string>{"view"});

  // When the area itself reports no active child (it does so while the
  // program is not the active application), the current child still counts.
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  EXPECT_EQ(main->MDIClient()->activeSubWindow(), nullptr);
  EXPECT_EQ(main->MDIGetActive(), secondFrame);
  EXPECT_TRUE(enabled(main, ID_TEST_SHARED));
  g_calls.clear();
  EXPECT_TRUE(main->ExecuteCommand(ID_TEST_SHARED));
  EXPECT_EQ(g_calls, std::vector<std::string>{"view"});
}

TEST_F(Framework, DocumentLivesAsLongAsItsWindow) {
  TestDoc::s_deleted = 0;
  CDocument* doc = tmpl->OpenDocumentFile(QStringLiteral("/tmp/a.pic"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("a.pic"));
  EXPECT_EQ(main->MDIGetActive()->windowTitle(), QStringLiteral("a.pic"));
  EXPECT_EQ(main->windowTitle(), QStringLiteral(" - a.pic"));
  doc->SetTitle(QStringLiteral("Renamed"));
  EXPECT_EQ(main->MDIGetActive()->windowTitle(), QStringLiteral("Renamed"));

  // A failed open leaves no window and no document.
  EXPECT_EQ(tmpl->OpenDocumentFile(QStringLiteral("/tmp/missing.pic")), nullptr);
  EXPECT_EQ(tmpl->GetDocuments().size(), 1u);
  EXPECT_EQ(main->GetChildFrames().size(), 1u);
  EXPECT_EQ(TestDoc::s_deleted, 1);

  // Closing the window deletes the document.
  main->MDIGetActive()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(tmpl->GetDocuments().empty());
  EXPECT_EQ(TestDoc::s_deleted, 2);
}

TEST_F(Framework, CloseAllDocumentsClosesEveryWindowAtOnce) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  EXPECT_EQ(tmpl->GetDocuments()[2]->GetTitle(), QStringLiteral("Untitled3"));
  EXPECT_EQ(main->TabStrip()->count(), 3);
  tmpl->CloseAllDocuments(false);
  EXPECT_TRUE(tmpl->GetDocuments().empty());
  EXPECT_TRUE(main->GetChildFrames().empty());
  EXPECT_EQ(main->MDIGetActive(), nullptr);
}

TEST_F(Framework, UpdateAllViewsSkipsTheSender) {
  CDocument* doc = tmpl->OpenDocumentFile(QString());
  auto* view = viewOf(doc);
  auto* other = new TestView;
  doc->AddView(other);
  view->hints.clear();
  doc->UpdateAllViews(other, 1025);
  EXPECT_EQ(view->hints, std::vector<long>{1025});
  EXPECT_TRUE(other->hints.empty());
  delete other;
  EXPECT_EQ(doc->GetViews().size(), 1u);
}

TEST_F(Framework, RecentFileListKeepsFourNewestFirstAndSurvivesARestart) {
  for (int i = 1; i <= 5; ++i) tmpl->OpenDocumentFile(QStringLiteral("/tmp/f%1.pic").arg(i));
  tmpl->OpenDocumentFile(QStringLiteral("/tmp/f3.pic"));
  const QStringList want = {"/tmp/f3.pic", "/tmp/f5.pic", "/tmp/f4.pic", "/tmp/f2.pic"};
  EXPECT_EQ(app->GetRecentFiles(), want);
  TestApp again;
  again.SetRegistryKey(QStringLiteral("PelmontTest"));
  again.LoadStdProfileSettings(4);
  EXPECT_EQ(again.GetRecentFiles(), want);
}

TEST_F(Framework, TabStripFollowsTheChildrenAndActivatesOnClick) {
  CDocument* a = tmpl->OpenDocumentFile(QString());
  CDocument* b = tmpl->OpenDocumentFile(QString());
  CMdiTabStrip* tabs = main->TabStrip();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), a->GetTitle());
  EXPECT_EQ(tabs->currentIndex(), 1);
  // Sub-window mode: children keep their own size.
  EXPECT_EQ(main->MDIClient()->viewMode(), QMdiArea::SubWindowView);
  EXPECT_FALSE(main->MDIGetActive()->isMaximized());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  EXPECT_EQ(main->MDIGetActive(), viewOf(a)->GetParentFrame());
  b->SetTitle(QStringLiteral("Picture B"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Picture B"));
}

// More windows than the strip can show: a click on the tab cut off at the
// strip's edge scrolls the strip; the tab left highlighted is the active window's.
TEST_F(Framework, ClickingATabCutOffAtTheEdgeHighlightsTheWindowItActivates) {
  CMdiTabStrip* tabs = main->TabStrip();
  tabs->setElideMode(Qt::ElideNone);
  tabs->setUsesScrollButtons(true);
  for (int i = 0; i < 12; ++i) {
    CDocument* doc = tmpl->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    doc->SetTitle(QStringLiteral("A picture with a long title %1").arg(i));
  }
  QApplication::processEvents();
  // The scroll buttons' left edge: what lies right of it is hidden.
  int visibleRight = tabs->width();
  for (auto* b : tabs->findChildren<QWidget*>())
    if (b->isVisible()) visibleRight = std::min(visibleRight, b->x());
  for (int from : {0, 11}) {
    SCOPED_TRACE(from);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(from).center());
    QApplication::processEvents();
    ASSERT_EQ(main->MDIGetActive(), tabs->windowAt(from));
    // The tab cut off by the right edge (from the first) or the left one (from the last).
    int cut = -1;
    for (int i = 0; i < tabs->count(); ++i) {
      const QRect r = tabs->tabRect(i);
      if ((from == 0 && r.left() < visibleRight && r.right() >= visibleRight) || (from == 11 && r.left() < 0 && r.right() > 0))
        cut = i;
    }
    ASSERT_GE(cut, 0) << "the strip scrolls";
    const QRect r = tabs->tabRect(cut);
    const QPoint at((std::max(r.left(), 0) + std::min(r.right(), visibleRight - 1)) / 2, r.center().y());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(main->MDIGetActive(), tabs->windowAt(cut));
    EXPECT_EQ(tabs->windowAt(tabs->currentIndex()), main->MDIGetActive());
  }
  // The wheel over the strip moves the highlight; the active window follows it.
  QWheelEvent wheel(QPointF(10, 5), tabs->mapToGlobal(QPointF(10, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(tabs, &wheel);
  QApplication::processEvents();
  EXPECT_EQ(tabs->windowAt(tabs->currentIndex()), main->MDIGetActive());
}

// A window of the kind that is always shown maximised (the image browser's).
class AlwaysMaximizedFrame : public CMDIChildWnd {
public:
  AlwaysMaximizedFrame() {
    SetAlwaysMaximized(true);
    SetFixedTitle(QStringLiteral("Image Preview"));
  }
};

// The browser's window first, maximised, then design windows, as the program starts.
class MaximizedWindows : public Framework {
protected:
  void SetUp() override {
    Framework::SetUp();
    browserTmpl = new CMultiDocTemplate(
        501, [] { return new TestDoc; }, [] { return new AlwaysMaximizedFrame; }, [] { return new TestView; });
    app->AddDocTemplate(browserTmpl);
    ASSERT_NE(browserTmpl->OpenDocumentFile(QString()), nullptr);
    browser = main->MDIGetActive();
    QApplication::processEvents();
  }
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CMultiDocTemplate* browserTmpl = nullptr;
  CMDIChildWnd* browser = nullptr;
};

TEST_F(MaximizedWindows, ClosingTheCurrentWindowKeepsTheOthersMaximised) {
  const struct Case {
    const char* how;
    std::function<void(CMDIFrameWnd*, CMultiDocTemplate*)> close;
  } cases[] = {
      {"File > Close", [](CMDIFrameWnd* m, CMultiDocTemplate*) { EXPECT_TRUE(m->ExecuteCommand(ID_FILE_CLOSE)); }},
      {"the window's own close", [](CMDIFrameWnd* m, CMultiDocTemplate*) { m->MDIGetActive()->close(); }},
      {"close all", [](CMDIFrameWnd*, CMultiDocTemplate* t) { t->CloseAllDocuments(false); }},
  };
  ASSERT_TRUE(browser->isMaximized());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    for (int i = 0; i < 3; ++i) ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    settle();
    ASSERT_TRUE(main->MDIGetActive()->isMaximized());
    // Each close leaves the next window current and maximised, down to the browser's.
    while (main->MDIGetActive() != browser) {
      CMDIChildWnd* closing = main->MDIGetActive();
      c.close(main, tmpl);
      settle();
      ASSERT_NE(main->MDIGetActive(), closing);
      ASSERT_NE(main->MDIGetActive(), nullptr);
      EXPECT_TRUE(main->MDIGetActive()->isMaximized()) << main->MDIGetActive()->windowTitle().toStdString();
    }
    EXPECT_TRUE(browser->isMaximized());
  }
}

TEST_F(MaximizedWindows, AnAlwaysMaximisedWindowIsMaximisedWhateverActivatesIt) {
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  settle();
  CMDIChildWnd* design = main->MDIGetActive();
  // The user restores the design window to its own size, then goes back to the browser by its tab.
  design->showNormal();
  settle();
  ASSERT_FALSE(design->isMaximized());
  CMdiTabStrip* tabs = main->TabStrip();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  settle();
  ASSERT_EQ(main->MDIGetActive(), browser);
  EXPECT_TRUE(browser->isMaximized());
  // Closing it when the last window has gone leaves a new window at its own size.
  browserTmpl->CloseAllDocuments(false);
  tmpl->CloseAllDocuments(false);
  settle();
  ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
  settle();
  EXPECT_FALSE(main->MDIGetActive()->isMaximized());
}

TEST_F(Framework, ScreenshotWritesTheMainWindowAsDrawnOrSaysWhyNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A plain colour in the window's middle the picture must show, at the window's own size.
  auto* area = main->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  area->setBackground(QColor(12, 140, 200));
  main->resize(640, 400);
  const std::string tracePath = (std::filesystem::path(dir.path().toStdString()) / "trace.txt").string();
  pel::setTraceFile(tracePath);

  struct Case {
    QString path;
    bool written;
    QString error;
  } cases[] = {
      {dir.filePath("main.png"), true, QString()},
      {dir.filePath("main.jpg"), true, QString()},
      {QString(), false, QStringLiteral("screenshot needs a path")},
      {dir.filePath("missing/main.png"), false, QStringLiteral("cannot write ") + dir.filePath("missing/main.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QString error;
    EXPECT_EQ(pel::RunScriptAction(QStringLiteral("screenshot ") + c.path, error), c.written);
    EXPECT_EQ(error, c.error);
    if (!c.written) continue;
    const QImage picture(c.path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), main->size());
    // JPEG may shift a colour slightly.
    const QColor middle = picture.pixelColor(area->mapTo(main, area->rect().center()));
    EXPECT_NEAR(middle.red(), 12, 8);
    EXPECT_NEAR(middle.green(), 140, 8);
    EXPECT_NEAR(middle.blue(), 200, 8);
  }
  pel::setTraceFile(std::string());
  std::ifstream in(tracePath);
  std::stringstream trace;
  trace << in.rdbuf();
  EXPECT_EQ(trace.str(), "file\t" + dir.filePath("main.png").toStdString() + "\nfile\t" +
                             dir.filePath("main.jpg").toStdString() + "\n");
}

TEST(Script, ScreenshotWithoutAMainWindowIsAnError) {
  QString error;
  EXPECT_FALSE(pel::RunScriptAction(QStringLiteral("screenshot /tmp/never-written.png"), error));
  EXPECT_EQ(error, QStringLiteral("no main window"));
}

TEST(QtPromptsFilters, NulSeparatedListBecomesQtFilters) {
  const std::string filter("All\0*.bmp;*.jpg\0PNG files\0*.png\0\0", 32);
  EXPECT_EQ(pel::QtFileFilters(filter), (QStringList{"All (*.bmp *.jpg)", "PNG files (*.png)"}));
  EXPECT_TRUE(pel::QtFileFilters(std::string()).isEmpty());
}

// A shell open that finds no program (as under this test's platform, which has no
// desktop services) says so in one message box instead of only on standard error.
TEST(QtPromptsShell, AFailedOpenSaysWhatDidNotHappen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      box->accept();
    }
  });
  closer.start(10);
  pel::QtPrompts prompts;
  EXPECT_FALSE(prompts.shellOpen("open", dir.path().toStdString()));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], "Cannot open " + dir.path() + ".\nNo program was found to open it.");
}

// The list dialog of a choice: the preselected item is current, the accepting
// button carries its text, and the item the user picks comes back by its name.
TEST(QtPromptsChoice, PicksAnItemByItsNameOrCancels) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    pel::ChoiceRequest req;
    req.title = "Select Source";
    req.label = "Sources:";
    req.acceptText = "Select";
    req.items = {{"a:0", "Maker A (a:0)"}, {"b:0", "Maker B (b:0)"}};
    req.chosen = "b:0";
    QString title, button;
    int preselected = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer.stop();
      title = dialog->windowTitle();
      auto* list = dialog->findChild<QListWidget*>();
      auto* box = dialog->findChild<QDialogButtonBox*>();
      preselected = list->currentRow();
      button = box->button(QDialogButtonBox::Ok)->text();
      list->setCurrentRow(0);
      box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    timer.start(10);
    pel::QtPrompts qt;
    EXPECT_EQ(qt.choiceDialog(req), accept);
    EXPECT_EQ(title, QStringLiteral("Select Source"));
    EXPECT_EQ(button, QStringLiteral("Select"));
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(req.chosen, accept ? "a:0" : "b:0");
  }
}

TEST(Script, UnknownActionsAndBadArgumentsAreErrors) {
  QString error;
  EXPECT_FALSE(pel::RunScriptAction(QStringLiteral("frobnicate 1"), error));
  EXPECT_TRUE(error.contains(QLatin1String("frobnicate")));
  EXPECT_FALSE(pel::RunScriptAction(QStringLiteral("cmd abc"), error));
  int ran = 0;
  pel::AddScriptAction(QStringLiteral("count"), [&](const QString& arg, QString&) {
    ran += arg.toInt();
    return true;
  });
  EXPECT_TRUE(pel::RunScriptAction(QStringLiteral("  count   3 "), error));
  EXPECT_EQ(ran, 3);
}

}  // namespace
