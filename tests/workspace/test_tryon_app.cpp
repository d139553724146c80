// The program's own road for a hairstyle: the main frame's ApplyHairStyle and
// SetActiveHairColor reach the current design window's view, and the result
// bar's rendering of it holds the hair.
#include "app/AppConfig.h"
#include "tests/app/AppTest.h"
#include "imagekit/CxImage.h"
#include "panels/result/IResultBarHost.h"
#include "app/MainFrm.h"
#include "app/MainFrmDocks.h"
#include "app/CustomerPages.h"
#include "app/HairLibraryPage.h"
#include "panels/hairlib/HairLibWnd.h"
#include "panels/customer/ProcessFormView.h"
#include "panels/hairlib/ColorWidgets.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "common/Resource.h"
#include "framework/DocTemplate.h"
#include "framework/ScriptedPrompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The program's main frame, started once for the whole suite with a temporary
// program folder.
CMainFrame* RunningFrame() {
  static QTemporaryDir program;
  if (!GetMainFrame() && program.isValid()) {
    g_appConfig = CAppConfig(program.path());
    StartTheApp();
  }
  return GetMainFrame();
}

TEST(TryOnAppTest, FrameApplyHairStyleReachesTheDesignViewAndItsRendering) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  CxImage hair;
  hair.Create(20, 10, 24);
  for (long y = 0; y < 10; ++y)
    for (long x = 0; x < 20; ++x) hair.SetPixelColor(x, y, RGBQUAD{30, 40, 200, 0});

  // No design window: nothing to reach, nothing happens.
  frame->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{10, 10, 30, 20, 1.0});
  EXPECT_EQ(frame->GetActiveDesignView(), nullptr);

  // A design window made from a picture, as a capture makes one.
  QImage q(70, 50, QImage::Format_RGB32);
  q.fill(QColor(0, 90, 180));
  ASSERT_TRUE(frame->CopyImage(q));
  QCoreApplication::processEvents();
  auto* view = dynamic_cast<CHairRetrieveView*>(frame->GetActiveDesignView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->GetDocument()->IsBusy(); }, 10000));

  // The layer lands at 0.67 of the library placement.
  frame->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{15, 15, 45, 30, 1.0});
  ASSERT_NE(view->GetHairLayer(), nullptr);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(10, 10, 20, 10));
  frame->SetActiveHairColor(RGB(40, 160, 60));
  EXPECT_EQ(view->GetHairLayer()->GetTint(), RGB(40, 160, 60));

  // What "Add to result" keeps: the photo with the (tinted) hair on it.
  CxImage out;
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetResultBarHost()->RenderActiveComposition(out); }, 10000));
  ASSERT_EQ(out.GetWidth(), 70u);
  const RGBQUAD inside = out.GetPixelColor(15, 50 - 1 - 15, false);
  const RGBQUAD outside = out.GetPixelColor(5, 50 - 1 - 5, false);
  EXPECT_GT(inside.rgbGreen, inside.rgbRed);
  EXPECT_EQ(outside.rgbBlue, 180);
  EXPECT_EQ(outside.rgbGreen, 90);
  theApp.CloseAllDocuments(true);
}

// The hair page's colour list and colour box show the tint of the current
// design window's hair: a tint chosen there, its undo and redo, a tint that
// nothing took, a new hairstyle with its own colours, and the other window's
// tint when that window becomes current again.
TEST(TryOnAppTest, TheColourControlsShowTheCurrentWindowsHairTint) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(GetHairLibraryPage(), nullptr);
  CHairLibFormView* form = GetHairLibraryPage()->Form();
  const auto shown = [&] {
    return std::make_pair(form->ColorList()->currentIndex() < 0 ? COLORREF(-1) : form->ColorList()->GetSelectedColor(),
                          form->ColorBox()->GetColor());
  };
  const auto choose = [&](int item) {  // as a click on an item of the colour list
    form->ColorList()->setCurrentIndex(item);
    emit form->ColorList()->activated(item);
  };
  const int item = 5;
  const COLORREF tint = CColorPickerCB::Colors()[item].color;
  ASSERT_NE(tint, 0u);
  const auto tinted = std::make_pair(tint, tint), original = std::make_pair(COLORREF(0), COLORREF(0));
  CxImage hair;
  hair.Create(20, 10, 24);
  const auto newWindow = [&]() -> CHairRetrieveView* {
    QImage q(70, 50, QImage::Format_RGB32);
    q.fill(QColor(0, 90, 180));
    if (!frame->CopyImage(q)) return nullptr;
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<CHairRetrieveView*>(frame->GetActiveDesignView());
    if (view && !QTest::qWaitFor([&] { return !view->GetDocument()->IsBusy(); }, 10000)) return nullptr;
    return view;
  };

  CHairRetrieveView* first = newWindow();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(frame->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{15, 15, 45, 30, 1.0}));
  choose(item);
  ASSERT_EQ(first->GetHairLayer()->GetTint(), tint);
  EXPECT_EQ(shown(), tinted);
  first->GetDocument()->OnEditUndo();
  ASSERT_EQ(first->GetHairLayer()->GetTint(), 0u);
  EXPECT_EQ(shown(), original) << "after the undo";
  first->GetDocument()->OnEditRedo();
  EXPECT_EQ(shown(), tinted) << "after the redo";

  // A window without hair takes no tint, and the list does not pretend it did.
  CHairRetrieveView* second = newWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(shown(), original) << "a window without hair";
  choose(item);
  EXPECT_EQ(shown(), original) << "a tint with no hair to take it";
  // A hairstyle tried on shows its own colours, and so does the list.
  ASSERT_TRUE(frame->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{15, 15, 45, 30, 1.0}));
  EXPECT_EQ(second->GetHairLayer()->GetTint(), 0u);
  EXPECT_EQ(shown(), original) << "a new hairstyle";

  frame->MDIActivate(first->GetParentFrame());
  QCoreApplication::processEvents();
  ASSERT_EQ(frame->GetActiveDesignView(), first);
  EXPECT_EQ(shown(), tinted) << "the first window again";
  theApp.CloseAllDocuments(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(), original) << "no window";
}

// Window > Close all asks about each design that holds changes (and only
// those); one Cancel keeps every window open, No discards, Yes saves first.
TEST(CloseAllTest, AsksAboutEveryChangedDesignAndACancelKeepsThemAll) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  CMultiDocTemplate* designs = theApp.m_pProcessTemplate;
  static QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString kept = scratch.filePath(QStringLiteral("kept.png"));
  using pel::PromptAnswer;
  struct Row {
    const char* name;
    std::vector<PromptAnswer> answers;
    size_t asked, left;
    bool saved;
  };
  const Row rows[] = {
      {"cancel first", {PromptAnswer{pel::IDCANCEL}}, 1, 3, false},
      {"no then cancel", {PromptAnswer{pel::IDNO}, PromptAnswer{pel::IDCANCEL}}, 2, 3, false},
      {"no to both", {PromptAnswer{pel::IDNO}, PromptAnswer{pel::IDNO}}, 2, 0, false},
      {"yes and a name, then no",
       {PromptAnswer{pel::IDYES}, PromptAnswer{pel::IDOK, kept.toStdString()}, PromptAnswer{pel::IDNO}}, 2, 0, true},
      {"yes but the dialog cancelled",
       {PromptAnswer{pel::IDYES}, PromptAnswer{pel::IDCANCEL}}, 1, 3, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    designs->CloseAllDocuments(false);
    QFile::remove(kept);
    QImage q(40, 30, QImage::Format_RGB32);
    q.fill(QColor(0, 90, 180));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame->CopyImage(q));
    QCoreApplication::processEvents();
    ASSERT_EQ(designs->GetDocuments().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      auto* doc = dynamic_cast<CProcessDoc*>(designs->GetDocuments()[i]);
      ASSERT_NE(doc, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
      doc->SetModifiedFlag(i != 1);  // the middle one has no changes
    }
    g_testPrompts->clear();
    for (const PromptAnswer& a : r.answers) g_testPrompts->push(a);
    frame->ExecuteCommand(ID_CLOSE_ALL);
    QCoreApplication::processEvents();
    size_t asked = 0;
    for (const auto& p : g_testPrompts->records())
      if (p.kind == "message") {
        ++asked;
        EXPECT_EQ(p.text.rfind("Save changes to Captured Image ", 0), 0u) << p.text;
      }
    EXPECT_EQ(asked, r.asked);
    EXPECT_EQ(designs->GetDocuments().size(), r.left);
    EXPECT_EQ(QFileInfo::exists(kept), r.saved);
  }
  g_testPrompts->clear();
  designs->CloseAllDocuments(false);
}

// A new design window of the picture, made as a capture makes one, once its
// first command has ended; null when none opened.
CProcessDoc* CapturedDesign(CMainFrame* frame, const QImage& picture) {
  if (!frame->CopyImage(picture)) return nullptr;
  QCoreApplication::processEvents();
  auto* doc = dynamic_cast<CProcessDoc*>(theApp.m_pProcessTemplate->GetDocuments().back());
  if (doc && !QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000)) return nullptr;
  return doc;
}

// The Picture page follows every update of the current design window's
// picture: an image command, an undo or a paint stroke sets its sliders back
// to 0, and the next slider move previews the picture as it now is.
TEST(PicturePageTest, ThePreviewFollowsEveryUpdateOfTheCurrentPicture) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(GetPicturePage(), nullptr);
  CProcessFormView* page = GetPicturePage()->Form();
  QImage q(90, 60, QImage::Format_RGB32);
  q.fill(QColor(0, 60, 200));
  CProcessDoc* doc = CapturedDesign(frame, q);
  ASSERT_NE(doc, nullptr);
  frame->m_wndToolPanel->show();
  frame->m_wndToolPanel->SetCurrentTab(CGuiSolExplorer::kPictureTab);
  QCoreApplication::processEvents();
  ASSERT_GT(page->height(), 250) << "the preview needs its band";
  // The preview's middle pixel: red above blue, or blue above red.
  const auto redder = [&] {
    const CxImage& p = page->PreviewPicture();
    const RGBQUAD c = p.GetPixelColor(long(p.GetWidth()) / 2, long(p.GetHeight()) / 2, false);
    return c.rgbRed > c.rgbBlue;
  };
  struct Step {
    const char* label;
    std::function<void()> run;
    bool redder;  // after it
  };
  const Step steps[] = {
      {"negative", [&] { doc->OnCmdMsg(ID_IMAGE_NEGATIVE, CmdCode::Execute, nullptr); }, true},
      {"undo", [&] { doc->OnCmdMsg(ID_EDIT_UNDO, CmdCode::Execute, nullptr); }, false},
      {"redo", [&] { doc->OnCmdMsg(ID_EDIT_REDO, CmdCode::Execute, nullptr); }, true},
      {"pencil stroke",
       [&] {
         ASSERT_TRUE(frame->ExecuteCommand(ID_TOOL_PENCIL));
         auto* view = dynamic_cast<CProcessView*>(doc->GetDocView());
         ASSERT_NE(view, nullptr);
         QWidget* canvas = view->GetCanvas();
         const auto point = [&](int x, int y) { return view->ClientToCanvas(view->ImageToClient(QPoint(x, y))); };
         QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, point(5, 5));
         QTest::mouseMove(canvas, point(20, 5));
         QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, point(20, 5));
         ASSERT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 2);
       },
       true},
  };
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  page->Slider(CProcessFormView::kBrightness)->setValue(10);
  ASSERT_TRUE(page->PreviewPicture().IsValid());
  EXPECT_FALSE(redder());
  int value = 10;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    s.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
    QTest::qWait(20);  // the command's done reaches the views
    EXPECT_EQ(page->Slider(CProcessFormView::kBrightness)->value(), 0);
    EXPECT_EQ(page->Values()[0], 0);
    EXPECT_TRUE(page->NeedsResample());
    page->Slider(CProcessFormView::kBrightness)->setValue(++value);
    EXPECT_EQ(redder(), s.redder);
  }
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
}

// The keys that the menu texts name run their commands in a design window,
// and the Undo item shows how many photo steps can be undone.
TEST(MenuKeysTest, ZoomKeysUndoRedoKeysAndTheUndoText) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  QImage q(300, 200, QImage::Format_RGB32);
  q.fill(QColor(200, 90, 40));
  CProcessDoc* doc = CapturedDesign(frame, q);
  ASSERT_NE(doc, nullptr);
  frame->activateWindow();
  QApplication::setActiveWindow(frame);

  struct KeyRow {
    const char* name;
    Qt::Key key;
    float from, to;
  };
  const KeyRow keys[] = {{"plus", Qt::Key_Plus, 1.0f, 1.5f},
                         {"minus", Qt::Key_Minus, 1.5f, 1.0f},
                         {"minus again", Qt::Key_Minus, 1.0f, 0.75f}};
  for (const KeyRow& k : keys) {
    SCOPED_TRACE(k.name);
    doc->SetZoom(k.from);
    QTest::keyClick(frame, k.key);
    EXPECT_FLOAT_EQ(doc->GetZoom(), k.to);
  }
  QTest::keyClick(frame, Qt::Key_Slash);  // original size: the zoom that fits the window
  EXPECT_NE(doc->GetZoom(), 0.75f);

  // The Edit menu's Undo item, as it shows when the menu opens.
  auto undoText = [&]() -> QString {
    for (QAction* top : frame->menuBar()->actions()) {
      if (!top->menu()) continue;
      emit top->menu()->aboutToShow();
      for (QAction* a : top->menu()->actions())
        if (a->property("pelCommandId").toUInt() == ID_EDIT_UNDO) return a->text();
    }
    return {};
  };
  EXPECT_EQ(undoText(), QStringLiteral("Undo (0)\tCtrl+Z"));
  ASSERT_TRUE(doc->SubmitUndo());
  doc->GetImage()->SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});
  ASSERT_TRUE(doc->SubmitUndo());
  doc->GetImage()->SetPixelColor(0, 0, RGBQUAD{4, 5, 6, 0});
  EXPECT_EQ(undoText(), QStringLiteral("Undo (2)\tCtrl+Z"));
  QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  EXPECT_EQ(undoText(), QStringLiteral("Undo (1)\tCtrl+Z"));
  QTest::keyClick(frame, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(doc->GetUndoLevel(), 2);
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
}

// The design view's context menu reads as the menu bar: the zoom items with
// their keys after the tab, Undo with the number of steps it can undo, and the
// design window's texts and prompts in its "CxImage" popups.
TEST(MenuKeysTest, TheContextMenuShowsTheKeysAndTheUndoCount) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  QImage q(300, 200, QImage::Format_RGB32);
  q.fill(QColor(60, 90, 140));
  CProcessDoc* doc = CapturedDesign(frame, q);
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CHairRetrieveView*>(frame->GetActiveDesignView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(doc->SubmitUndo());
  doc->GetImage()->SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});

  // A right click opens the menu; (path, id) -> its action, the popups' items included.
  std::map<std::pair<QString, UINT>, QAction*> items;
  std::function<void(QMenu*, const QString&)> collect = [&](QMenu* menu, const QString& path) {
    for (QAction* a : menu->actions()) {
      if (a->menu()) collect(a->menu(), path + QLatin1Char('/') + a->text());
      else if (!a->isSeparator()) items[{path, a->property("pelCommandId").toUInt()}] = a;
    }
  };
  const QPoint at(40, 40);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(at), view->GetCanvas()->mapToGlobal(QPointF(at)), Qt::RightButton,
                  type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->GetCanvas(), &e);
  }
  QMenu* menu = view->GetContextMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  collect(menu, QString());
  menu->hide();

  struct Row {
    const char* path;
    UINT id;
    const char* text;
    const char* prompt;
  };
  const Row rows[] = {
      {"", ID_EDIT_UNDO, "Undo (1)\tCtrl+Z", "Undo the last action"},
      {"", ID_EDIT_REDO, "Redo\tCtrl+Y", "Redo the last undone action"},
      {"", ID_VIEW_ZOOMIN, "Zoomin\t+", "Enlarge the view"},
      {"", ID_VIEW_ZOOMOUT, "Zoomout\t-", "Reduce the view"},
      {"", ID_VIEW_NORMALSIZE, "Original Size(1:1)\t/", "Show the picture at its own size"},
      {"", ID_VIEW_STRETCH, "Stretch", "Fit the picture into the window"},
      {"/CxImage/Image Filter/Histogram", ID_HISTOGRAM_NORMALIZE, "Normalize", "Normalize the histogram"},
      {"/CxImage/Image Filter/Histogram", ID_HISTOGRAM_EQUALIZE, "Equalize", "Equalize the histogram"},
      {"/CxImage/Process/Alpha Channel", ID_ALPHA_REMOVE, "Remove", "Delete the alpha channel"},
      {"/CxImage/Transform", ID_IMAGE_RESAMPLE, "Resample...", "Change the picture's size"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    auto it = items.find({QString::fromUtf8(r.path), r.id});
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->second->text(), QString::fromUtf8(r.text));
    EXPECT_EQ(it->second->statusTip(), QString::fromUtf8(r.prompt));
  }
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
}

// In the program's own windows: the pencil paints a drag on the portrait in
// the Setup bar's colour, Ctrl+Z takes the stroke away, and a colour picked
// on the portrait shows in the Setup bar and is what the next stroke paints.
TEST(PaintAppTest, DragPaintsInTheSetupBarsColourAndCtrlZRemovesIt) {
  CMainFrame* frame = RunningFrame();
  ASSERT_NE(frame, nullptr);
  QImage q(120, 90, QImage::Format_RGB32);
  q.fill(QColor(200, 190, 180));
  for (int x = 0; x < 10; ++x) q.setPixelColor(x, 80, QColor(20, 90, 160));
  ASSERT_TRUE(frame->CopyImage(q));
  QCoreApplication::processEvents();
  auto* view = dynamic_cast<CHairRetrieveView*>(frame->GetActiveDesignView());
  ASSERT_NE(view, nullptr);
  CProcessDoc* doc = view->GetDocument();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  frame->activateWindow();
  QApplication::setActiveWindow(frame);
  const CxImage before(*doc->GetImage());
  auto at = [&](long x, long y) { return doc->GetImage()->GetPixelColor(x, long(doc->GetImage()->GetHeight()) - 1 - y, false); };
  QWidget* canvas = view->GetCanvas();
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, view->ClientToCanvas(view->ImageToClient(from)));
    QTest::mouseMove(canvas, view->ClientToCanvas(view->ImageToClient((from + to) / 2)));
    QTest::mouseMove(canvas, view->ClientToCanvas(view->ImageToClient(to)));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, view->ClientToCanvas(view->ImageToClient(to)));
  };

  ASSERT_TRUE(frame->ExecuteCommand(ID_TOOL_PENCIL));
  drag(QPoint(10, 10), QPoint(60, 10));
  EXPECT_EQ(at(30, 10).rgbRed, 255);  // the Setup bar starts with red
  EXPECT_EQ(at(30, 10).rgbGreen, 0);
  QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(at(30, 10).rgbRed, before.GetPixelColor(30, 90 - 1 - 10, false).rgbRed);
  EXPECT_EQ(at(30, 10).rgbGreen, 190);

  // The picker: its colour reaches the Setup bar, and the pencil paints with it.
  ASSERT_TRUE(frame->ExecuteCommand(ID_TOOL_GET_COLOR));
  drag(QPoint(5, 80), QPoint(5, 80));
  EXPECT_EQ(frame->m_wndSetupBar->GetToolSettings().clrPaint, RGB(20, 90, 160));
  EXPECT_EQ(doc->GetToolMode(), TOOL_PENCIL);
  drag(QPoint(10, 30), QPoint(60, 30));
  EXPECT_EQ(at(30, 30).rgbBlue, 160);
  EXPECT_EQ(at(30, 30).rgbGreen, 90);
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
}

}  // namespace
