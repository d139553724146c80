// The designer's view: set-up from the profile, the layout of editor and
// rulers, the editor's notifications reaching the rulers, commands and printing.
#include "panels/designer/ReportCreatorView.h"

#include "common/Resource.h"
#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/FrameworkIds.h"
#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"
#include "framework/WinApp.h"
#include "panels/designer/ReportCreatorDoc.h"
#include "printing/PrinterSetup.h"
#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/ReportEntities.h"
#include "ruvex/UnitConversion.h"
#include "../ruvex/RuvexTestUtil.h"
#include "tests/panels_designer/ProfileFixture.h"

#include <QPrinterInfo>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A designer window (document, frame, view) on a profile of its own.
class ReportViewTest : public DesignerProfileTest {
protected:
  void SetUp() override {
    // A failed ASSERT in the base SetUp only returns from that function, hence the check on the
    // next line before anything is built on the profile.
    DesignerProfileTest::SetUp();
    if (HasFatalFailure()) return;
    pel::setPrompts(&m_prompts);
    // The PDF file is static and would carry over from one test to the next, so it is emptied both
    // here and in TearDown.
    CReportCreatorView::SetPdfFile(QString());
  }
  // The documents are closed while the prompts are still installed, so a question asked on closing
  // reaches m_prompts and not the screen. The prompts are detached last, before the member they
  // point to is destroyed.
  void TearDown() override {
    if (m_tmpl) m_tmpl->CloseAllDocuments(false);
    m_tmpl.reset();
    pel::setPrompts(nullptr);
    CReportCreatorView::SetPdfFile(QString());
  }
  static bool NoPrinter() { return resultprint::PrinterToUse().isNull(); }

  // Opens path (empty: a new document) in a designer window of 600 x 500.
  CReportCreatorView* Open(const QString& path = QString()) {
    // The template is made on the first call and reused afterwards, so several windows of one test
    // share its document list. Its first factory captures the fixture, which gives the documents
    // the same clipboard handler.
    if (!m_tmpl)
      m_tmpl = std::make_unique<CMultiDocTemplate>(
          IDR_REPORTTYPE, [this] { return new CReportCreatorDoc(&m_clipboard); },
          [] { return new CMDIChildWnd; }, [] { return new CReportCreatorView; });
    // Null means that the document could not be opened; callers check for it before using the
    // view.
    CDocument* doc = m_tmpl->OpenDocumentFile(path);
    if (!doc) return nullptr;
    auto* view = dynamic_cast<CReportCreatorView*>(doc->GetFirstView());
    if (view && view->GetParentFrame()) {
      // The frame gets some room for its borders, then the view is set to exactly 600 x 500 so
      // that the expected geometry does not depend on them.
      view->GetParentFrame()->resize(600 + 8, 500 + 30);
      view->resize(600, 500);
    }
    return view;
  }
  // Lets a test look at what closing leaves in the profile. TearDown closes again, which then
  // finds no documents.
  void Close() {
    if (m_tmpl) m_tmpl->CloseAllDocuments(false);
  }

  pel::ScriptedPrompts m_prompts;
  CDiagramClipboardHandler m_clipboard;
  // Declared last, so it is destroyed first: the documents it manages go before the clipboard
  // handler and the prompts.
  std::unique_ptr<CMultiDocTemplate> m_tmpl;
};

TEST_F(ReportViewTest, WithoutPrinterOrProfileTheEditorGetsTheDefaults) {
  // With a printer the page size and margins would come from its paper, not from the fallback of 8
  // by 11 inches.
  if (!NoPrinter()) GTEST_SKIP() << "a printer is set up on this machine";
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->IsEditorCreated());
  const int dpi = view->GetScreenDpi();
  CReportEditor& e = view->GetEditor();
  EXPECT_DOUBLE_EQ(e.GetZoom(), 1.0);
  EXPECT_DOUBLE_EQ(e.GetZoomFactor(), 0.01);
  EXPECT_EQ(e.GetVirtualSize(), QSize(8 * dpi, 11 * dpi));
  // Starting from -1 shows whether GetMargins fills in all four: one left untouched would make the
  // sum -1 instead of 0.
  int l = -1, t = -1, r = -1, b = -1;
  e.GetMargins(l, t, r, b);
  EXPECT_EQ(l + t + r + b, 0);
  // A sixth of an inch, 16 pixels at 96 dpi.
  EXPECT_EQ(e.GetGridSize(), QSize(dpi / 6, dpi / 6));
  EXPECT_EQ(e.GetRestraints(), 0);
  EXPECT_FALSE(e.IsGridVisible());
  EXPECT_FALSE(e.IsMarginVisible());
  EXPECT_FALSE(e.GetSnapToGrid());
  EXPECT_EQ(e.GetBackgroundColor(), QColor(255, 255, 255));
  EXPECT_EQ(e.GetGridColor(), QColor(222, 222, 222));
  EXPECT_EQ(e.GetMarginColor(), QColor(0, 0, 255));
  EXPECT_EQ(e.GetScrollWheelMode(), 1);
  EXPECT_DOUBLE_EQ(e.GetZoomMin(), 0.05);
  EXPECT_DOUBLE_EQ(e.GetZoomMax(), 4.0);
  // Applying the settings must not count as an edit, or closing an untouched window would ask
  // whether to save.
  EXPECT_FALSE(e.IsModified());
  EXPECT_EQ(CReportEntitySettings::GetRESInstance().GetMeasurementUnits(), 0);
  EXPECT_EQ(view->GetHorzRuler().GetMeasurements(), 0);
  EXPECT_EQ(view->GetVertRuler().GetMeasurements(), 0);
  EXPECT_EQ(view->GetCornerBox().GetMeasurements(), 0);
  EXPECT_EQ(CUnitConversion::GetDotsPerInch(), dpi);

  // Closing writes the settings: the page size to "Application".
  e.SetZoom(1.15);
  // The editor goes away with its window, so e must not be used after this; the remaining checks
  // read only the profile.
  Close();
  QSettings s = Profile();
  EXPECT_EQ(s.value(QStringLiteral("Application/ZoomLevel")).toInt(), 114);
  EXPECT_EQ(s.value(QStringLiteral("Application/ZoomFactor")).toInt(), 1);
  EXPECT_EQ(s.value(QStringLiteral("Application/Width")).toInt(), 8 * dpi);
  EXPECT_EQ(s.value(QStringLiteral("Application/Height")).toInt(), 11 * dpi);
  // The colour is stored as one number with red in the lowest byte: 222 + 222 * 256 + 222 * 65536
  // = 14606046.
  EXPECT_EQ(s.value(QStringLiteral("Application/ColorGrid")).toInt(), 14606046);
  EXPECT_EQ(s.value(QStringLiteral("Application/Units")).toInt(), 0);
  EXPECT_FALSE(s.value(QStringLiteral("Application/GridSize")).isValid());
}

TEST_F(ReportViewTest, TheProfileSetsTheEditorUp) {
  {
    // The block ends the life of this QSettings, which flushes its values before Open reads the
    // profile.
    QSettings s = Profile();
    s.setValue(QStringLiteral("Application/ZoomLevel"), -7);  // damaged: stored unsigned
    s.setValue(QStringLiteral("Application/ZoomFactor"), 25);
    s.setValue(QStringLiteral("Application/Units"), -3);
    // The page size is read from "Application2", although closing writes it to "Application".
    s.setValue(QStringLiteral("Application2/Width"), 500);
    s.setValue(QStringLiteral("Application2/Height"), 400);
    s.setValue(QStringLiteral("Application/Left"), 11);
    s.setValue(QStringLiteral("Application/Bottom"), 14);
    s.setValue(QStringLiteral("Application/Grid"), 1);
    s.setValue(QStringLiteral("Application/Snap"), 1);
    s.setValue(QStringLiteral("Application/Restraint"), 2);
    s.setValue(QStringLiteral("Application/GridSize"), 10);
    // The order is blue, green, red from the high byte down, so 0x00AABBCC is read back below as
    // red 0xCC, green 0xBB and blue 0xAA.
    s.setValue(QStringLiteral("Application/ColorBg"), 0x00AABBCC);
  }
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  CReportEditor& e = view->GetEditor();
  // The stored -7 wraps to a huge unsigned percentage, and the upper zoom bound cuts it to 4.0.
  EXPECT_DOUBLE_EQ(e.GetZoom(), 4.0);
  EXPECT_DOUBLE_EQ(view->GetHorzRuler().GetZoom(), 4.0);  // the rulers follow from the start
  EXPECT_DOUBLE_EQ(view->GetVertRuler().GetZoom(), 4.0);
  EXPECT_DOUBLE_EQ(e.GetZoomFactor(), 0.25);
  EXPECT_EQ(e.GetVirtualSize(), QSize(500, 400));
  int l = -1, t = -1, r = -1, b = -1;
  e.GetMargins(l, t, r, b);
  EXPECT_EQ(l, 11);
  EXPECT_EQ(b, 14);
  EXPECT_TRUE(e.IsGridVisible());
  EXPECT_TRUE(e.GetSnapToGrid());
  EXPECT_EQ(e.GetRestraints(), 2);
  EXPECT_EQ(e.GetGridSize(), QSize(10, 10));
  EXPECT_EQ(e.GetBackgroundColor(), QColor(0xCC, 0xBB, 0xAA));
  EXPECT_EQ(CReportEntitySettings::GetRESInstance().GetMeasurementUnits(), 0);
}

TEST_F(ReportViewTest, EditorAndRulersFillTheViewAndASecondInitialUpdateOnlyResets) {
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  // Qt holds back resize events until a widget is shown, so the frame has to be visible before the
  // layout can be checked. The size is set once more, as showing the frame may lay the view out
  // anew.
  view->GetParentFrame()->show();
  view->resize(600, 500);
  // The editor gets what the 24 pixel rulers leave: 600 - 24 = 576 and 500 - 24 = 476.
  EXPECT_EQ(view->GetEditor().geometry(), QRect(24, 24, 576, 476));
  // The rulers keep the full width or height of the view although they start at 24, so their last
  // 24 pixels lie outside it.
  EXPECT_EQ(view->GetHorzRuler().geometry(), QRect(24, 0, 600, 24));
  EXPECT_EQ(view->GetVertRuler().geometry(), QRect(0, 24, 24, 500));
  EXPECT_EQ(view->GetCornerBox().geometry(), QRect(0, 0, 24, 24));
  EXPECT_EQ(view->GetEditor().parentWidget(), view);

  view->GetEditor().SetZoom(2.0);
  // Stands for a second call by the framework on a view that is already set up. It must neither
  // undo the zoom nor create another editor.
  view->OnInitialUpdate();
  EXPECT_DOUBLE_EQ(view->GetEditor().GetZoom(), 2.0);  // settings are not read again
  EXPECT_EQ(view->findChildren<CReportEditor*>().size(), 1);
}

TEST_F(ReportViewTest, EditorNotificationsReachTheRulers) {
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->show();
  CReportEditor& e = view->GetEditor();
  CHorzRuler& h = view->GetHorzRuler();
  CVertRuler& v = view->GetVertRuler();

  e.SetZoom(1.5);
  EXPECT_DOUBLE_EQ(h.GetZoom(), 1.5);
  EXPECT_DOUBLE_EQ(v.GetZoom(), 1.5);

  // The signal is emitted directly in place of a real mouse move. The horizontal ruler takes the x
  // of the point, the vertical one the y.
  emit e.mouseMoved(QPoint(120, 80));
  EXPECT_EQ(h.GetPointerPos(), 120);
  EXPECT_EQ(v.GetPointerPos(), 80);
  emit e.mouseLeft();
  // -1 is the position at which a ruler draws no pointer.
  EXPECT_EQ(h.GetPointerPos(), -1);
  EXPECT_EQ(v.GetPointerPos(), -1);

  // Half the maximum suits any range. The ruler is compared with the bar's own value, since a
  // scroll bar clamps what it is given.
  e.horizontalScrollBar()->setValue(e.horizontalScrollBar()->maximum() / 2);
  EXPECT_EQ(h.GetStartPos(), e.horizontalScrollBar()->value());
  e.verticalScrollBar()->setValue(37);
  EXPECT_EQ(v.GetStartPos(), e.verticalScrollBar()->value());

  e.SetMeasurementUnits(2);
  EXPECT_EQ(h.GetMeasurements(), 2);
  EXPECT_EQ(v.GetMeasurements(), 2);
  EXPECT_EQ(view->GetCornerBox().GetMeasurements(), 2);
  EXPECT_EQ(CReportEntitySettings::GetRESInstance().GetMeasurementUnits(), 2);
  // The units in GetRESInstance() are not tied to this view, so 2 would remain for later tests.
  e.SetMeasurementUnits(0);
}

TEST_F(ReportViewTest, CommandsFollowTheirRules) {
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  CReportEditor& e = view->GetEditor();
  CDiagramEntityContainer* data = view->GetDocument()->GetData();
  // Asks for the state of a command without running it: the Update message carries a CCmdUI that
  // the handler fills in. The pair is (enabled, check mark).
  const auto state = [view](UINT id) {
    CCmdUI ui(id);
    view->OnCmdMsg(id, CmdCode::Update, &ui);
    return std::pair<bool, int>(ui.IsEnabled(), ui.GetCheck());
  };
  // True means that the command was handled, which is not the same as having had an effect.
  const auto run = [view](UINT id) { return view->OnCmdMsg(id, CmdCode::Execute, nullptr); };

  // Each add command adds its kind, selected.
  const std::pair<UINT, int> adds[] = {
      {ID_REPORT_ADD_BOX, ruvex::TYPE_BOX},         {ID_REPORT_ADD_ELLIPSE, ruvex::TYPE_ELLIPSE},
      {ID_REPORT_ADD_LINE, ruvex::TYPE_LINE},       {ID_REPORT_ADD_LABEL, ruvex::TYPE_LABEL},
      {ID_REPORT_ADD_FIELD, ruvex::TYPE_FIELD},     {ID_REPORT_ADD_PICTURE, ruvex::TYPE_PICTURE},
      {ID_REPORT_ADD_GRID, ruvex::TYPE_GRID},
  };
  for (const auto& [id, type] : adds) {
    SCOPED_TRACE(id);
    // New objects go to the end, so the size before the command is the index of the object it
    // adds.
    const int before = data->GetSize();
    ASSERT_TRUE(run(id));
    ASSERT_EQ(data->GetSize(), before + 1);
    EXPECT_EQ(data->GetAt(before)->GetType(), type);
    // A count of 1 also shows that the object added in the previous round is no longer selected.
    EXPECT_EQ(e.GetSelectCount(), 1);
  }
  // Align needs more than one selected object.
  for (UINT id : {ID_REPORT_ALIGN_LEFT, ID_REPORT_ALIGN_RIGHT, ID_REPORT_ALIGN_TOP, ID_REPORT_ALIGN_BOTTOM})
    EXPECT_FALSE(state(id).first) << id;
  e.SelectAll();
  for (UINT id : {ID_REPORT_ALIGN_LEFT, ID_REPORT_ALIGN_RIGHT, ID_REPORT_ALIGN_TOP, ID_REPORT_ALIGN_BOTTOM})
    EXPECT_TRUE(state(id).first) << id;
  ASSERT_TRUE(run(ID_REPORT_ALIGN_LEFT));
  const int left = data->GetAt(0)->GetRect().left();
  // Lines are skipped because their rectangle keeps the drawing direction; for one drawn right to
  // left, left() is not the leftmost edge.
  for (int i = 0; i < data->GetSize(); ++i)
    if (data->GetAt(i)->GetType() != ruvex::TYPE_LINE) {
      EXPECT_EQ(data->GetAt(i)->GetRect().left(), left) << i;
    }

  // Undo, cut, copy and paste follow the editor.
  EXPECT_TRUE(state(ID_EDIT_UNDO).first);
  EXPECT_TRUE(state(ID_EDIT_COPY).first);
  EXPECT_TRUE(state(ID_EDIT_CUT).first);
  e.UnselectAll();
  EXPECT_FALSE(state(ID_EDIT_COPY).first);
  EXPECT_FALSE(state(ID_EDIT_CUT).first);

  // Check marks of snap, grid and margin follow the editor, and the commands toggle them.
  struct Toggle {
    UINT id;
    // A pointer to the editor's getter lets one loop check three commands; (e.*t.get)() calls it
    // on the editor.
    bool (CDiagramEditor::*get)() const;
  };
  for (const Toggle& t : {Toggle{ID_REPORT_SNAP, &CDiagramEditor::GetSnapToGrid},
                          Toggle{ID_REPORT_GRID, &CDiagramEditor::IsGridVisible},
                          Toggle{ID_REPORT_MARGIN, &CDiagramEditor::IsMarginVisible}}) {
    SCOPED_TRACE(t.id);
    // Only the change is checked, not a fixed starting state, so the loop does not rely on the
    // defaults.
    const bool before = (e.*t.get)();
    EXPECT_EQ(state(t.id).second, before ? 1 : 0);
    ASSERT_TRUE(run(t.id));
    EXPECT_EQ((e.*t.get)(), !before);
    EXPECT_EQ(state(t.id).second, before ? 0 : 1);
  }
  // Setup does nothing, so it is never enabled.
  EXPECT_FALSE(state(ID_REPORT_SETUP).first);

  // Zoom in and out by the step, within the zoom bounds.
  e.SetZoom(1.0);
  // The step is added or subtracted: 1.0 + 0.25 = 1.25, and two steps out give 0.75. From 0.06 a
  // step out would fall below zero and stops at the minimum of 0.05.
  e.SetZoomFactor(0.25);
  ASSERT_TRUE(run(ID_REPORT_ZOOM_IN));
  EXPECT_DOUBLE_EQ(e.GetZoom(), 1.25);
  ASSERT_TRUE(run(ID_REPORT_ZOOM_OUT));
  ASSERT_TRUE(run(ID_REPORT_ZOOM_OUT));
  EXPECT_DOUBLE_EQ(e.GetZoom(), 0.75);
  e.SetZoom(0.06);
  ASSERT_TRUE(run(ID_REPORT_ZOOM_OUT));
  EXPECT_DOUBLE_EQ(e.GetZoom(), 0.05);

  // Duplicate copies the selection.
  data->GetAt(0)->Select(true);
  const int count = data->GetSize();
  ASSERT_TRUE(run(ID_REPORT_DUPLICATE));
  EXPECT_EQ(data->GetSize(), count + 1);
}

TEST_F(ReportViewTest, PrintingToPdfPutsABoxAtTheScaledPlaceOnOnePage) {
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  CReportEditor& e = view->GetEditor();
  const int dpi = view->GetScreenDpi();
  // Sets the page size explicitly, because a printer on the machine could have given the view
  // another one.
  e.SetVirtualSize(QSize(8 * dpi, 11 * dpi));
  e.ShowGrid(true);
  e.SetBackgroundColor(QColor(200, 200, 255));  // the screen's colour, not the paper's
  auto box = std::make_unique<CReportEntityBox>();
  box->SetRect(QRect(dpi, 2 * dpi, dpi, dpi));  // one inch square, one inch in, two down
  box->SetFill(QColor(0, 160, 0));
  view->GetDocument()->GetData()->Add(std::move(box));

  const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
  // With a file name set, the print command writes a PDF there and needs no printer.
  CReportCreatorView::SetPdfFile(pdf);
  ASSERT_TRUE(view->OnCmdMsg(ID_FILE_PRINT, CmdCode::Execute, nullptr));
  ASSERT_EQ(ruvextest::PdfPageCount(pdf), 1);
  constexpr int kDpi = 40;
  const QImage page = ruvextest::RenderPdfPage(pdf, 1, kDpi);
  ASSERT_FALSE(page.isNull());
  // The page is 8 * 40 = 320 by 11 * 40 = 440 pixels; one pixel of tolerance covers rounding of
  // the page size.
  EXPECT_NEAR(page.width(), 8 * kDpi, 1);
  EXPECT_NEAR(page.height(), 11 * kDpi, 1);
  const QColor green(0, 160, 0);
  // At 40 dpi the box covers x 40 to 80 and y 80 to 120. The green samples (60, 100) and (44, 84)
  // lie in its middle and near its top left corner. The white ones lie left of it at x 32, below
  // it at y 132, and far away at (160, 240), where a printed background would show.
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(int(1.5 * kDpi), int(2.5 * kDpi)), green));
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(int(1.1 * kDpi), int(2.1 * kDpi)), green));
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(int(0.8 * kDpi), int(2.5 * kDpi)), Qt::white));
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(int(1.5 * kDpi), int(3.3 * kDpi)), Qt::white));
  EXPECT_TRUE(ruvextest::NearColor(page.pixelColor(int(4 * kDpi), int(6 * kDpi)), Qt::white));
  // The screen keeps its own background.
  EXPECT_EQ(e.GetBackgroundColor(), QColor(200, 200, 255));
}

TEST_F(ReportViewTest, ScriptedPrintAndPreviewCountAsCancelled) {
  CReportCreatorView* view = Open();
  ASSERT_NE(view, nullptr);
  m_prompts.clear();
  // A cancelled print is still a handled command, so the result is true.
  ASSERT_TRUE(view->OnCmdMsg(ID_FILE_PRINT, CmdCode::Execute, nullptr));
  ASSERT_TRUE(view->OnCmdMsg(ID_FILE_PRINT_PREVIEW, CmdCode::Execute, nullptr));
  EXPECT_TRUE(m_prompts.records().empty());  // traced, never shown
  // Tried only without a printer, since the direct command shows no dialog that could stop a real
  // print.
  if (NoPrinter()) {
    ASSERT_TRUE(view->OnCmdMsg(ID_FILE_PRINT_DIRECT, CmdCode::Execute, nullptr));
    ASSERT_EQ(m_prompts.records().size(), 1u);
    EXPECT_EQ(m_prompts.records()[0].text.rfind("No default printer is set up", 0), 0u);
  }
}

TEST_F(ReportViewTest, AnUnreadableTemplateOpensNoWindow) {
  const QString bad = m_dir.filePath(QStringLiteral("bad.rpt"));
  {
    // The inner block closes the file, so its bytes are on disk before Open reads it.
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("box name=b rect=oops\r\n");
  }
  m_prompts.clear();
  EXPECT_EQ(Open(bad), nullptr);
  // Open creates the template before it tries the file, so m_tmpl is valid here; the failed
  // document must not stay in its list.
  EXPECT_TRUE(m_tmpl->GetDocuments().empty());
  ASSERT_EQ(m_prompts.records().size(), 1u);
  EXPECT_EQ(m_prompts.records()[0].text.rfind("The page template bad.rpt cannot be read: line 1: ", 0), 0u);
}

TEST_F(ReportViewTest, FileOpenOfATemplateOpensItOnce) {
  const QString path = ruvextest::TemplatesDir() + QStringLiteral("/Quarlen4.rpt");
  CReportCreatorView* first = Open();
  ASSERT_NE(first, nullptr);
  // The same path is chosen twice. The second round has to find the document already open, so the
  // list ends with two: the empty one from Open and the template.
  for (int round = 0; round < 2; ++round) {
    // Queued before the command runs, as the answer to the file dialog: the button and the chosen
    // path.
    m_prompts.push({pel::IDOK, path.toStdString()});
    ASSERT_TRUE(first->GetDocument()->OnCmdMsg(ID_FILE_OPEN, CmdCode::Execute, nullptr));
  }
  ASSERT_EQ(m_tmpl->GetDocuments().size(), 2u);
  auto* doc = dynamic_cast<CReportCreatorDoc*>(m_tmpl->GetDocuments()[1]);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("Quarlen4.rpt"));
  EXPECT_EQ(doc->GetData()->GetSize(), 5);  // the title and four pictures
  EXPECT_FALSE(doc->GetData()->IsModified());
  const auto records = m_prompts.records();
  ASSERT_GE(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "open");
}

}  // namespace
