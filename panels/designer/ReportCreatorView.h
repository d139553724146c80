#pragma once
// CReportCreatorView: the page-layout designer's view. It holds the editor
// with a horizontal ruler above it, a vertical ruler to its left and a corner
// box where they meet (each 24 pixels thick), keeps the designer's settings
// in the profile, serves the designer's commands and prints the page.
//
// Settings are read at the first initial update and written when the view
// goes (see DesignerSettings.h). The view itself draws nothing on screen.
#include "framework/View.h"
#include "panels/designer/DesignerSettings.h"
#include "panels/designer/Rulers.h"
#include "ruvex/ReportEditor.h"

#include <QString>

class CReportCreatorDoc;
class QPrinter;

class CReportCreatorView : public CView {
public:
  explicit CReportCreatorView(QWidget* parent = nullptr);
  ~CReportCreatorView() override;

  CReportCreatorDoc* GetDocument() const;
  CReportEditor& GetEditor() { return m_editor; }
  CHorzRuler& GetHorzRuler() { return m_horzRuler; }
  CVertRuler& GetVertRuler() { return m_vertRuler; }
  CCornerBox& GetCornerBox() { return m_cornerBox; }
  int GetScreenDpi() const { return m_nScreenResolutionX; }
  bool IsEditorCreated() const { return m_bEditorCreated; }

  // At the first call: reads the settings, makes the editor, the rulers and
  // the corner box and sets the editor up. Later calls only reset the editor.
  void OnInitialUpdate() override;

  // Writes the settings to the profile (the view does this when it goes).
  void SaveSettings();

  // ---- the editor's notifications, forwarded to the rulers
  void OnHorzScroll(int pos);
  void OnVertScroll(int pos);
  void OnEditorZoom(unsigned zoomTimes100);
  // The pointer's position over the editor's view (the rulers' own pixels),
  // or null when the pointer left the editor.
  void OnEditorMouse(const QPoint* point);
  void OnMeasurementUnits(int units);

  // ---- printing: the page, without grid, margins or selection, at printer
  // dpi / screen dpi, one page from the paper's corner.
  // Draws the page onto painter of a device of printerDpi dots per inch.
  void PrintPage(QPainter& painter, int printerDpi);
  // Sets printer up for the page (its size, full page) and prints it. False
  // when the printer could not be started.
  bool PrintTo(QPrinter& printer);
  // File Print, Direct Print and Print Preview.
  void OnFilePrint();
  void OnFilePrintDirect();
  void OnFilePrintPreview();

  // Test hook: while set, every print and preview of the designer writes this
  // PDF file instead (no dialog); empty restores the normal output.
  static void SetPdfFile(const QString& path);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void RegisterCommands();
  void ApplySettings(const designer::CDesignerSettings& settings);
  void ConnectEditor();
  bool PrintToPdf(const QString& path);

  // In this order: the editor, the rulers, the corner box, the screen's dpi.
  CReportEditor m_editor;
  CHorzRuler m_horzRuler;
  CVertRuler m_vertRuler;
  CCornerBox m_cornerBox;
  int m_nScreenResolutionX = 96;
  bool m_bEditorCreated = false;
};
