/*
 * Hands the creation of property dialogs to MakeEntityPropertyDialog, with the editor as their
 * parent widget.
 */
#include "ruvex/ReportEditor.h"

#include "ruvex/EntityPropertyDialog.h"

CReportEditor::CReportEditor(QWidget* parent) : CDiagramEditor(parent) {}

CReportEditor::~CReportEditor() = default;

std::unique_ptr<CEntityPropertyDialog> CReportEditor::CreatePropertyDialog(CDiagramEntity& obj) {
  return MakeEntityPropertyDialog(obj, this);
}
