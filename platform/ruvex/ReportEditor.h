#pragma once
// CReportEditor: the page-layout editor for report templates. It is the
// generic CDiagramEditor with the property dialog of each report object kind
// (box, ellipse, line, label, field, picture, grid) and the shared measurement
// units of CReportEntitySettings.
#include "ruvex/DiagramEditor.h"

class CReportEditor : public CDiagramEditor {
  Q_OBJECT

public:
  explicit CReportEditor(QWidget* parent = nullptr);
  ~CReportEditor() override;

  std::unique_ptr<CEntityPropertyDialog> CreatePropertyDialog(CDiagramEntity& obj) override;
};
