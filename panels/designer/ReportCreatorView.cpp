/*
 * Shows a page template in an editor framed by two rulers and a corner box, routes the menu
 * commands to that editor and prints the page. OnInitialUpdate builds the child widgets once,
 * connects the editor's notifications to the rulers and then applies the stored settings;
 * m_bEditorCreated holds back resizing and the saving of settings until the editor exists. The
 * printer's page size and the scale of a print both rest on m_nScreenResolutionX. The print
 * commands share PrintTo, and a path in pdfFile() sends all three to PrintToPdf instead of a
 * printer or preview.
 */
#include "panels/designer/ReportCreatorView.h"

#include "common/Resource.h"
#include "framework/FrameworkIds.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"
#include "framework/WinApp.h"
#include "panels/designer/ReportCreatorDoc.h"
#include "printing/PrinterSetup.h"
#include "ruvex/ReportEntities.h"
#include "ruvex/UnitConversion.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>

#include <cmath>

namespace {

constexpr int kThick = rulers::kThickness;

// One path for the whole program, not per view; while it is empty the print commands use their
// normal output.
QString& pdfFile() {
  static QString path;
  return path;
}

// A scripted prompt service answers without a person: no Qt dialog may open.
bool PromptsAreScripted() { return dynamic_cast<pel::ScriptedPrompts*>(&pel::prompts()) != nullptr; }

void Warn(const QString& text) { pel::MessageBox(text.toStdString(), pel::MB_OK | pel::MB_ICONWARNING); }

// Dots per inch of the main window's screen (the view's own before it is shown).
int MainWindowDpi() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd) return app->m_pMainWnd->logicalDpiX();
  // Tells the constructor to use the view's own dpi.
  return 0;
}

}  // namespace

CReportCreatorView::CReportCreatorView(QWidget* parent) : CView(parent) {
  const int dpi = MainWindowDpi();
  m_nScreenResolutionX = dpi > 0 ? dpi : logicalDpiX();
  CUnitConversion::Init(m_nScreenResolutionX);
  // Nothing to erase: the children cover the view.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_horzRuler.setObjectName(QStringLiteral("ruler100"));
  m_vertRuler.setObjectName(QStringLiteral("ruler101"));
  m_cornerBox.setObjectName(QStringLiteral("corner102"));
  RegisterCommands();
}

CReportCreatorView::~CReportCreatorView() {
  // Without an editor there is nothing of the user's to store, and saving would overwrite the
  // profile with the editor's initial values. The members still exist here, as they are destroyed
  // after this body.
  if (m_bEditorCreated) SaveSettings();
}

CReportCreatorDoc* CReportCreatorView::GetDocument() const { return dynamic_cast<CReportCreatorDoc*>(CView::GetDocument()); }

void CReportCreatorView::RegisterCommands() {
  // The handlers capture a reference to m_editor itself, not to this local name, so they stay
  // valid after the method returns and for as long as the view lives.
  CReportEditor& e = m_editor;
  OnCommand(ID_EDIT_UNDO, [&e] { e.Undo(); }, [&e](CCmdUI* ui) { ui->Enable(e.CanUndo()); });
  OnCommand(ID_EDIT_CUT, [&e] { e.Cut(); }, [&e](CCmdUI* ui) { ui->Enable(e.CanCut()); });
  OnCommand(ID_EDIT_COPY, [&e] { e.Copy(); }, [&e](CCmdUI* ui) { ui->Enable(e.CanCopy()); });
  OnCommand(ID_EDIT_PASTE, [&e] { e.Paste(); }, [&e](CCmdUI* ui) { ui->Enable(e.CanPaste()); });

  // Each run of an Add command makes a new object and hands its ownership to the editor.
  OnCommand(ID_REPORT_ADD_BOX, [&e] { e.AddObject(std::make_unique<CReportEntityBox>()); });
  OnCommand(ID_REPORT_ADD_ELLIPSE, [&e] { e.AddObject(std::make_unique<CReportEntityEllipse>()); });
  OnCommand(ID_REPORT_ADD_LINE, [&e] { e.AddObject(std::make_unique<CReportEntityLine>()); });
  OnCommand(ID_REPORT_ADD_LABEL, [&e] { e.AddObject(std::make_unique<CReportEntityLabel>()); });
  OnCommand(ID_REPORT_ADD_FIELD, [&e] { e.AddObject(std::make_unique<CReportEntityField>()); });
  OnCommand(ID_REPORT_ADD_PICTURE, [&e] { e.AddObject(std::make_unique<CReportEntityPicture>()); });
  OnCommand(ID_REPORT_ADD_GRID, [&e] { e.AddObject(std::make_unique<CReportEntityGrid>()); });
  OnCommand(ID_REPORT_PROPERTIES, [&e] { e.ShowProperties(); });

  // Aligning needs a second object to align with, so these commands are enabled from two selected
  // objects on.
  const auto several = [&e](CCmdUI* ui) { ui->Enable(e.GetSelectCount() > 1); };
  OnCommand(ID_REPORT_ALIGN_LEFT, [&e] { e.LeftAlignSelected(); }, several);
  OnCommand(ID_REPORT_ALIGN_RIGHT, [&e] { e.RightAlignSelected(); }, several);
  OnCommand(ID_REPORT_ALIGN_TOP, [&e] { e.TopAlignSelected(); }, several);
  OnCommand(ID_REPORT_ALIGN_BOTTOM, [&e] { e.BottomAlignSelected(); }, several);

  OnCommand(ID_REPORT_ZOOM_TO_FIT, [&e] { e.ZoomToFitScreen(); });
  OnCommand(ID_REPORT_SNAP, [&e] { e.SetSnapToGrid(!e.GetSnapToGrid()); },
            [&e](CCmdUI* ui) { ui->SetCheck(e.GetSnapToGrid() ? 1 : 0); });
  OnCommand(ID_REPORT_GRID, [&e] { e.ShowGrid(!e.IsGridVisible()); },
            [&e](CCmdUI* ui) { ui->SetCheck(e.IsGridVisible() ? 1 : 0); });
  OnCommand(ID_REPORT_MARGIN, [&e] { e.ShowMargin(!e.IsMarginVisible()); },
            [&e](CCmdUI* ui) { ui->SetCheck(e.IsMarginVisible() ? 1 : 0); });
  // "Setup" has nothing to set up yet: shown, but never enabled.
  OnCommand(ID_REPORT_SETUP, [] {}, [](CCmdUI* ui) { ui->Enable(false); });
  // The step is added, not multiplied: with a step of 0.01 a zoom of 1.00 goes to 1.01, then 1.02.
  OnCommand(ID_REPORT_ZOOM_IN, [&e] { e.SetZoom(e.GetZoom() + e.GetZoomFactor()); });
  OnCommand(ID_REPORT_ZOOM_OUT, [&e] { e.SetZoom(e.GetZoom() - e.GetZoomFactor()); });
  OnCommand(ID_REPORT_DUPLICATE, [&e] { e.Duplicate(); });

  OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrintDirect(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

// public virtual [base CView]
void CReportCreatorView::OnInitialUpdate() {
  // On a later call the widgets and connections are kept; connecting again would run each handler
  // twice per notification.
  if (m_bEditorCreated) {
    m_editor.Reset();
    return;
  }
  CWinApp* app = AfxGetApp();
  const int viewDpi = logicalDpiX();
  designer::CDesignerSettings settings;
  // Used only without an application object; Read works out its own default from the same dpi, 96
  // / 6 = 16.
  settings.gridSize = std::max(1, viewDpi / 6);
  if (app) settings = designer::CDesignerSettings::Read(*app, viewDpi);
  CReportEntitySettings::GetRESInstance().SetMeasurementUnits(settings.units);

  const int cx = width(), cy = height();
  CReportCreatorDoc* doc = GetDocument();
  m_bEditorCreated = doc && m_editor.Create(this, QRect(kThick, kThick, cx - kThick, cy - kThick), doc->GetData());
  // Leaves m_bEditorCreated false, so resizeEvent and the destructor keep away from the editor.
  if (!m_bEditorCreated) return;
  // The rulers and the box are members with a Qt parent. They are destroyed before the QWidget
  // base and leave its child list in time, so Qt does not delete them a second time.
  m_horzRuler.setParent(this);
  m_horzRuler.setGeometry(kThick, 0, cx - kThick, kThick);
  m_vertRuler.setParent(this);
  m_vertRuler.setGeometry(0, kThick, kThick, cy - kThick);
  m_cornerBox.setParent(this);
  m_cornerBox.setGeometry(0, 0, kThick, kThick);
  m_horzRuler.show();
  m_vertRuler.show();
  m_cornerBox.show();

  m_horzRuler.SetMeasurements(settings.units);
  m_vertRuler.SetMeasurements(settings.units);
  m_cornerBox.SetMeasurements(settings.units);

  // The constructor may have taken the main window's dpi; from here on the view's own counts for
  // the page, the unit conversion and the print scale.
  m_nScreenResolutionX = viewDpi;
  CUnitConversion::Init(m_nScreenResolutionX);
  // Connected first: the set-up's own zoom and scroll notifications reach the rulers.
  ConnectEditor();
  ApplySettings(settings);
}

void CReportCreatorView::ApplySettings(const designer::CDesignerSettings& s) {
  designer::CPageSetup page;
  // The width alone decides: at -1 the stored height and margins are ignored as well.
  if (s.width == -1) {
    page = designer::DefaultPrinterPage(m_nScreenResolutionX);
  } else {
    page.size = QSize(s.width, s.height);
    page.left = s.left;
    page.top = s.top;
    page.right = s.right;
    page.bottom = s.bottom;
  }
  CReportEditor& e = m_editor;
  e.SetZoom(s.zoom);
  e.SetZoomFactor(s.zoomStep);
  e.SetVirtualSize(page.size);
  // The order is left, top, right, bottom, unlike the Left, Right, Top, Bottom of the profile; all
  // four are ints, so the compiler would not notice a swap.
  e.SetMargins(page.left, page.top, page.right, page.bottom);
  e.SetSnapToGrid(s.snap != 0);
  e.ShowGrid(s.grid != 0);
  e.ShowMargin(s.margin != 0);
  e.SetRestraints(s.restraint);
  e.SetBackgroundColor(designer::FromColorRef(s.colorBg));
  e.SetGridColor(designer::FromColorRef(s.colorGrid));
  e.SetMarginColor(designer::FromColorRef(s.colorMargin));
  e.SetScrollWheelMode(1);
  e.SetGridSize(QSize(s.gridSize, s.gridSize));
  e.SetZoomMin(designer::kZoomMin);
  e.SetZoomMax(designer::kZoomMax);
  // Stays last so that none of the setters above leaves the page marked as changed by the user.
  e.SetModified(false);
}

void CReportCreatorView::ConnectEditor() {
  QObject::connect(&m_editor, &CDiagramEditor::hScrolled, this, [this](int pos) { OnHorzScroll(pos); });
  QObject::connect(&m_editor, &CDiagramEditor::vScrolled, this, [this](int pos) { OnVertScroll(pos); });
  QObject::connect(&m_editor, &CDiagramEditor::zoomChanged, this, [this](unsigned zoom) { OnEditorZoom(zoom); });
  QObject::connect(&m_editor, &CDiagramEditor::mouseMoved, this, [this](QPoint p) { OnEditorMouse(&p); });
  QObject::connect(&m_editor, &CDiagramEditor::mouseLeft, this, [this] { OnEditorMouse(nullptr); });
  QObject::connect(&m_editor, &CDiagramEditor::measurementUnitsChanged, this,
                   [this](int units) { OnMeasurementUnits(units); });
}

void CReportCreatorView::SaveSettings() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  designer::CDesignerSettings s;
  const CReportEditor& e = m_editor;
  s.restraint = e.GetRestraints();
  e.GetMargins(s.left, s.top, s.right, s.bottom);
  s.width = e.GetVirtualSize().width();
  s.height = e.GetVirtualSize().height();
  s.colorBg = designer::ToColorRef(e.GetBackgroundColor());
  s.colorGrid = designer::ToColorRef(e.GetGridColor());
  s.colorMargin = designer::ToColorRef(e.GetMarginColor());
  s.margin = e.IsMarginVisible() ? 1 : 0;
  s.grid = e.IsGridVisible() ? 1 : 0;
  s.snap = e.GetSnapToGrid() ? 1 : 0;
  s.zoomStep = e.GetZoomFactor();
  s.zoom = e.GetZoom();
  // Read from the shared settings, where OnInitialUpdate and OnMeasurementUnits put the current
  // unit.
  s.units = CReportEntitySettings::GetRESInstance().GetMeasurementUnits();
  s.Write(*app);
}

void CReportCreatorView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  // Qt can send a resize before OnInitialUpdate has created and placed the children.
  if (!m_bEditorCreated) return;
  const int cx = event->size().width(), cy = event->size().height();
  m_editor.setGeometry(kThick, kThick, cx - kThick, cy - kThick);
  m_horzRuler.setGeometry(kThick, 0, cx, kThick);
  m_vertRuler.setGeometry(0, kThick, kThick, cy);
}

// ------------------------------------------------------------------ editor notifications

void CReportCreatorView::OnHorzScroll(int pos) { m_horzRuler.SetStartPos(pos); }
void CReportCreatorView::OnVertScroll(int pos) { m_vertRuler.SetStartPos(pos); }

void CReportCreatorView::OnEditorZoom(unsigned zoomTimes100) {
  // The notification carries hundredths: 115 becomes 1.15.
  const double zoom = zoomTimes100 * 0.01;
  m_horzRuler.SetZoom(zoom);
  m_vertRuler.SetZoom(zoom);
}

void CReportCreatorView::OnEditorMouse(const QPoint* point) {
  // -1 stands for no pointer over the editor.
  m_horzRuler.SetPointerPos(point ? point->x() : -1);
  m_vertRuler.SetPointerPos(point ? point->y() : -1);
}

void CReportCreatorView::OnMeasurementUnits(int units) {
  m_horzRuler.SetMeasurements(units);
  m_vertRuler.SetMeasurements(units);
  m_cornerBox.SetMeasurements(units);
  CReportEntitySettings::GetRESInstance().SetMeasurementUnits(units);
}

// ------------------------------------------------------------------ printing

void CReportCreatorView::SetPdfFile(const QString& path) { pdfFile() = path; }

void CReportCreatorView::PrintPage(QPainter& painter, int printerDpi) {
  // At 600 printer dpi and 96 screen dpi the scale is 6.25, so a page of 816 x 1056 pixels covers
  // 5100 x 6600 dots.
  const double scale = static_cast<double>(printerDpi) / m_nScreenResolutionX;
  const QSize page = m_editor.GetVirtualSize();
  const QRect rect(0, 0, static_cast<int>(std::trunc(page.width() * scale + 0.5)),
                   static_cast<int>(std::trunc(page.height() * scale + 0.5)));
  // The page is printed on white, whatever the screen's background colour.
  m_editor.setUpdatesEnabled(false);
  const QColor background = m_editor.GetBackgroundColor();
  // Repainting is off until the old colour is back, so the white never shows on the screen.
  m_editor.SetBackgroundColor(Qt::white);
  m_editor.Print(painter, rect, scale);
  m_editor.SetBackgroundColor(background);
  m_editor.setUpdatesEnabled(true);
}

bool CReportCreatorView::PrintTo(QPrinter& printer) {
  printer.setFullPage(true);  // the page's margins are measured from the paper's edge
  printer.setFromTo(1, 1);
  QPainter painter;
  // Fails for example when the output file cannot be opened; nothing is drawn then.
  if (!painter.begin(&printer)) return false;
  PrintPage(painter, printer.resolution());
  return painter.end();
}

bool CReportCreatorView::PrintToPdf(const QString& path) {
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(path);
  // The paper is the page: its size in screen pixels at the screen's dpi.
  const QSizeF inches = QSizeF(m_editor.GetVirtualSize()) / double(m_nScreenResolutionX);
  const bool landscape = inches.width() > inches.height();
  // QPageSize describes the paper upright, so a page of 11 x 8.5 inches is passed as 8.5 x 11 with
  // the landscape orientation, which turns it back.
  const QPageSize size(landscape ? inches.transposed() : inches, QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  pdf.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
  if (!PrintTo(pdf)) {
    Warn(QStringLiteral("%1 cannot be written.").arg(path));
    return false;
  }
  pel::trace("file", path.toStdString());
  return true;
}

void CReportCreatorView::OnFilePrint() {
  // The PDF path is tested first, so it wins even under scripted prompts; those in turn only trace
  // the request, and the dialog opens for a person alone.
  if (!pdfFile().isEmpty()) {
    PrintToPdf(pdfFile());
    return;
  }
  if (PromptsAreScripted()) {
    pel::tracePrompt("print", "Print", "");
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  resultprint::ApplyChosenPrinter(printer);
  printer.setFullPage(true);
  // Keeps a pointer to printer, so printer is declared first and outlives the dialog.
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, 1);
  dialog.setFromTo(1, 1);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!PrintTo(printer)) Warn(QStringLiteral("Printing on %1 failed.").arg(printer.printerName()));
}

void CReportCreatorView::OnFilePrintDirect() {
  if (!pdfFile().isEmpty()) {
    PrintToPdf(pdfFile());
    return;
  }
  const QPrinterInfo info = resultprint::PrinterToUse();
  if (info.isNull()) {
    Warn(QStringLiteral("No default printer is set up, so nothing was printed. "
                        "Set up a printer, or use Print... to choose one."));
    return;
  }
  QPrinter printer(info, QPrinter::HighResolution);
  if (!PrintTo(printer)) Warn(QStringLiteral("Printing on %1 failed.").arg(info.printerName()));
}

void CReportCreatorView::OnFilePrintPreview() {
  if (!pdfFile().isEmpty()) {
    PrintToPdf(pdfFile());
    return;
  }
  if (PromptsAreScripted()) {
    pel::tracePrompt("preview", "Print Preview", "");
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  resultprint::ApplyChosenPrinter(printer);
  printer.setFullPage(true);
  QPrintPreviewDialog preview(&printer, this);
  // Emitted whenever the preview needs its pages drawn, which can be more than once; p is the
  // printer the preview draws on, and drawing runs through the same PrintTo as a real print.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
  preview.exec();
}
