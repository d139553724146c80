/*
 * Supplies the page designer's command table and menus, and script actions that drive and inspect
 * the designer and the customer-management window. Commands and script actions are handed to the
 * framework by two separate registration functions, while the menus are returned as data that
 * refers to commands by ID. Actions that need a window look it up when they run, through
 * CurrentView, so they act on whichever MDI child is active at that moment. An action reports
 * failure by filling its error text and returning false.
 */
#include "panels/designer/DesignerCommands.h"

#include "common/Resource.h"
#include "framework/ChildFrame.h"
#include "framework/FrameworkIds.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "framework/WinApp.h"
#include "panels/designer/CustomerView.h"
#include "panels/designer/ReportCreatorDoc.h"
#include "panels/designer/ReportCreatorView.h"

#include <QTableWidget>

namespace designer {

namespace {

// ASSUMPTION: "status prompt\ntooltip", as every row of the program.
const CommandInfo kDesignerCommands[] = {
    {ID_REPORT_ADD_BOX, "Add Box\tCtrl+B", "Ctrl+B", "Add a box to the page\nAdd Box"},
    {ID_REPORT_ADD_ELLIPSE, "Add Ellipse\tCtrl+E", "Ctrl+E", "Add an ellipse to the page\nAdd Ellipse"},
    {ID_REPORT_ADD_LINE, "Add Line\tCtrl+L", "Ctrl+L", "Add a line to the page\nAdd Line"},
    {ID_REPORT_ADD_LABEL, "Add Label\tCtrl+T", "Ctrl+T", "Add a fixed text to the page\nAdd Label"},
    {ID_REPORT_ADD_FIELD, "Add Field", nullptr, "Add a text field that printing fills\nAdd Field"},
    {ID_REPORT_ADD_PICTURE, "Add Picture", nullptr, "Add a picture field that printing fills\nAdd Picture"},
    {ID_REPORT_ADD_GRID, "Add Grid", nullptr, "Add a table that printing fills\nAdd Grid"},
    {ID_REPORT_PROPERTIES, "&Object Property...", nullptr, "Change the selected object\nProperties"},
    {ID_REPORT_ALIGN_LEFT, "Left", nullptr, "Align the selected objects on the left\nAlign left"},
    {ID_REPORT_ALIGN_RIGHT, "Right", nullptr, "Align the selected objects on the right\nAlign right"},
    {ID_REPORT_ALIGN_TOP, "Top", nullptr, "Align the selected objects at the top\nAlign top"},
    {ID_REPORT_ALIGN_BOTTOM, "Bottom", nullptr, "Align the selected objects at the bottom\nAlign bottom"},
    {ID_REPORT_ZOOM_TO_FIT, "Zoom to fit", nullptr, "Show the whole page\nZoom to fit"},
    {ID_REPORT_SNAP, "Snap to grid", nullptr, "Move and size objects in grid steps\nSnap to grid"},
    {ID_REPORT_GRID, "&Grid\tCtrl+G", "Ctrl+G", "Show or hide the grid\nGrid"},
    {ID_REPORT_MARGIN, "&Margin\tCtrl+M", "Ctrl+M", "Show or hide the page margins\nMargin"},
    {ID_REPORT_SETUP, "Setup", nullptr, "Page layout setup\nSetup"},
    {ID_REPORT_ZOOM_IN, "Zoom In", nullptr, "Enlarge the page by one zoom step\nZoom in"},
    {ID_REPORT_ZOOM_OUT, "Zoom Out", nullptr, "Reduce the page by one zoom step\nZoom out"},
    {ID_REPORT_DUPLICATE, "Duplicate", nullptr, "Copy the selected objects beside them\nDuplicate"},
};

// The design window's command that opens its print template in the designer.
const CommandInfo kDesignWindowCommands[] = {
    {ID_OPEN_TEMPLATE_DESIGNER, "编辑打印模板...", nullptr,
     "Open the print template in the page designer\nEdit print template"},
};

using M = MenuItemDef;

// Null when there is no application object or no main window yet, and otherwise whatever the main
// window gives as its active child.
CMDIChildWnd* CurrentFrame() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd ? app->m_pMainWnd->MDIGetActive() : nullptr;
}

// The cast gives null both for a frame without a view and for a view of another type, so one null
// test in the caller also answers whether the right kind of window is active.
template <typename View>
View* CurrentView() {
  CMDIChildWnd* frame = CurrentFrame();
  return frame ? dynamic_cast<View*>(frame->GetActiveView()) : nullptr;
}

}  // namespace

// The two tables go under different resource IDs: the designer's own commands under
// IDR_REPORTTYPE, and the command that opens the designer under IDR_PROCESSTYPE, the design
// window's type.
void RegisterDesignerCommands() {
  pel::RegisterCommands(IDR_REPORTTYPE, kDesignerCommands);
  pel::RegisterCommands(IDR_PROCESSTYPE, kDesignWindowCommands);
}

// Popups in menu bar order. Each row of kDesignerCommands appears here once, so a command added to
// that table needs an entry here as well to be reachable from the menu. The file, clipboard,
// toolbar and status bar IDs are not in the table. "A&lign" takes L as its access key because
// "&Add" already uses A.
std::vector<MenuItemDef> DesignerMenuPopups() {
  return {
      M::Popup("&File", {M::Cmd(ID_FILE_OPEN), M::Cmd(ID_FILE_SAVE), M::Cmd(ID_FILE_SAVE_AS), M::Cmd(ID_FILE_CLOSE),
                         M::Separator(), M::Cmd(ID_FILE_PRINT), M::Cmd(ID_FILE_PRINT_PREVIEW),
                         M::Cmd(ID_FILE_PRINT_SETUP), M::Separator(), M::Cmd(ID_APP_EXIT)}),
      M::Popup("&Edit", {M::Cmd(ID_EDIT_UNDO, "&Undo\tCtrl+Z"), M::Separator(), M::Cmd(ID_EDIT_CUT, "Cut\tCtrl+X"),
                         M::Cmd(ID_EDIT_COPY, "&Copy\tCtrl+C"), M::Cmd(ID_EDIT_PASTE, "&Paste\tCtrl+V"),
                         M::Cmd(ID_REPORT_DUPLICATE), M::Separator(), M::Cmd(ID_REPORT_PROPERTIES)}),
      M::Popup("&Add", {M::Cmd(ID_REPORT_ADD_BOX), M::Cmd(ID_REPORT_ADD_ELLIPSE), M::Cmd(ID_REPORT_ADD_LINE),
                        M::Cmd(ID_REPORT_ADD_LABEL), M::Cmd(ID_REPORT_ADD_FIELD), M::Cmd(ID_REPORT_ADD_PICTURE),
                        M::Cmd(ID_REPORT_ADD_GRID)}),
      M::Popup("A&lign", {M::Cmd(ID_REPORT_ALIGN_LEFT), M::Cmd(ID_REPORT_ALIGN_RIGHT), M::Cmd(ID_REPORT_ALIGN_TOP),
                          M::Cmd(ID_REPORT_ALIGN_BOTTOM)}),
      M::Popup("&View", {M::Cmd(ID_REPORT_ZOOM_TO_FIT), M::Cmd(ID_REPORT_ZOOM_IN), M::Cmd(ID_REPORT_ZOOM_OUT),
                         M::Separator(), M::Cmd(ID_REPORT_SNAP), M::Cmd(ID_REPORT_GRID), M::Cmd(ID_REPORT_MARGIN),
                         M::Separator(), M::Cmd(ID_REPORT_SETUP), M::Separator(), M::Cmd(ID_VIEW_TOOLBAR),
                         M::Cmd(ID_VIEW_STATUS_BAR)}),
  };
}

// Adds the actions by name. Each lambda receives the text of its arguments and captures nothing,
// so it holds no window or document that could be gone by the time a script runs.
void RegisterDesignerScriptActions() {
  pel::AddScriptAction(QStringLiteral("reportmove"), [](const QString& arg, QString& error) {
    // "Title 10 -5" gives the name "Title", dx 10 and dy -5. Repeated spaces count as one, but a
    // name containing a space makes four parts and is refused.
    const QStringList parts = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool okX = false, okY = false;
    // With a wrong number of parts toInt is not called and both flags stay false, so the one test
    // below catches a bad count as well as text that is no int, such as "1.5".
    const int dx = parts.size() == 3 ? parts[1].toInt(&okX) : 0;
    const int dy = parts.size() == 3 ? parts[2].toInt(&okY) : 0;
    if (!okX || !okY) {
      error = QStringLiteral("reportmove <name> <dx> <dy>");
      return false;
    }
    auto* view = CurrentView<CReportCreatorView>();
    if (!view || !view->GetDocument()) {
      error = QStringLiteral("no page-layout designer is the current window");
      return false;
    }
    CDiagramEntityContainer* data = view->GetDocument()->GetData();
    int found = 0;
    // GetAt returning null ends the list. Selecting by name also deselects every other object, so
    // an earlier selection does not move along. Objects sharing the name are all selected and move
    // together; if none matches, the selection is left empty.
    for (int i = 0; CDiagramEntity* e = data->GetAt(i); ++i) {
      e->Select(e->GetName() == parts[0]);
      // Reads the state back instead of repeating the name comparison, so the count covers the
      // objects that MoveAllSelected will find selected.
      if (e->IsSelected()) ++found;
    }
    if (!found) {
      error = QStringLiteral("no object is named %1").arg(parts[0]);
      return false;
    }
    view->GetEditor().MoveAllSelected(dx, dy);
    return true;
  });
  // Only reads the document. The first trace line holds the title, a tab and 1 or 0 for modified;
  // then comes one "reportline" per object in container order. An empty page gives the first line
  // alone.
  pel::AddScriptAction(QStringLiteral("reportdump"), [](const QString&, QString& error) {
    auto* view = CurrentView<CReportCreatorView>();
    CReportCreatorDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) {
      error = QStringLiteral("no page-layout designer is the current window");
      return false;
    }
    const CDiagramEntityContainer* data = doc->GetData();
    pel::trace("report", (doc->GetTitle() + QLatin1Char('\t') + QString::number(data->IsModified() ? 1 : 0)).toStdString());
    for (int i = 0; data->GetAt(i); ++i) pel::trace("reportline", data->GetEntityString(i).toStdString());
    return true;
  });
  // Sets a static of the view class, so no designer needs to be open. The argument is passed on
  // unchanged, even when empty, and the action reports success in every case.
  pel::AddScriptAction(QStringLiteral("reportpdf"), [](const QString& arg, QString&) {
    CReportCreatorView::SetPdfFile(arg);
    return true;
  });
  // Goes through the main window's command handling, by the same ID as the command itself, instead
  // of creating the window here. A missing application, a missing main window and a command that
  // returns false all give the same error.
  pel::AddScriptAction(QStringLiteral("customerwindow"), [](const QString&, QString& error) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd || !app->m_pMainWnd->ExecuteCommand(ID_CUSTOMER_WINDOW)) {
      error = QStringLiteral("the customer-management command did not run");
      return false;
    }
    return true;
  });
  // The grid exists only after the view's first OnInitialUpdate; before that, the action fails
  // just as it does when another kind of window is active.
  pel::AddScriptAction(QStringLiteral("customergrid"), [](const QString&, QString& error) {
    auto* view = CurrentView<CCustomerView>();
    QTableWidget* grid = view ? view->GetGrid() : nullptr;
    if (!grid) {
      error = QStringLiteral("no customer-management window is the current window");
      return false;
    }
    // The table's header is not among its rows, so 1 is added: 999 body rows are reported as 1000,
    // the value of kRows. The width of column 0 stands for all five, which resizeEvent sets alike:
    // a view 530 wide gives (530 - 30) / 5 = 100, and the line reads 1000, 5, 100 with tabs
    // between.
    pel::trace("customergrid", QStringLiteral("%1\t%2\t%3")
                                   .arg(grid->rowCount() + 1)
                                   .arg(grid->columnCount())
                                   .arg(grid->columnWidth(0))
                                   .toStdString());
    return true;
  });
}

}  // namespace designer
