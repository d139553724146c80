// The design view's printing: the composition through "Quarlen.rpt", the
// result bar's picture lists, and the import and export of the template.
#include "printing/CompositionPrinting.h"
#include "imagekit/CxImage.h"
#include "workspace/DesignHost.h"
#include "workspace/view/DesignPrinting.h"
#include "framework/FrameworkIds.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"

void CProcessView::RegisterPrintCommands() {
  // The composition cannot be rendered while a command changes the photo.
  const auto idle = [this](CCmdUI* ui) {
    const CProcessDoc* doc = GetDocument();
    ui->Enable(doc && !doc->IsBusy());
  };
  const struct {
    UINT id;
    designprint::PrintKind kind;
  } prints[] = {{ID_FILE_PRINT, designprint::PrintKind::Dialog},
                {ID_FILE_PRINT_DIRECT, designprint::PrintKind::Direct},
                {ID_FILE_PRINT_PREVIEW, designprint::PrintKind::Preview}};
  for (const auto& p : prints)
    OnCommand(p.id, [this, kind = p.kind] { PrintRequest(tagPRINT_IMAGE_LIST{}, kind); }, idle);
  OnCommand(ID_PRINT_TEMPLATE_EXPORT,
            [] { resultprint::ExportPrintTemplate(pel::designHost().GetConfigDir()); });
  OnCommand(ID_PRINT_TEMPLATE_IMPORT,
            [] { resultprint::ImportPrintTemplate(pel::designHost().GetConfigDir()); });
}

bool CProcessView::PrintRequest(const tagPRINT_IMAGE_LIST& request, designprint::PrintKind kind) {
  resultprint::CPrintJob job = resultprint::CPrintJob::FromList(request);
  if (job.mode != 1) {
    // Rendered once for the whole job; without a picture the fields stay empty.
    job.mode = 0;
    job.paths.clear();
    CxImage composition;
    if (RenderToImage(composition) && composition.IsValid()) job = resultprint::CPrintJob::Composition(composition);
  }
  return designprint::Run(pel::designHost().GetConfigDir(), job, kind, this);
}

void CHairRetrieveView::PrintImageList(tagPRINT_IMAGE_LIST* list) {
  if (list) PrintRequest(*list, designprint::PrintKind::Dialog);
}

void CHairRetrieveView::PreviewImageList(tagPRINT_IMAGE_LIST* list) {
  if (list) PrintRequest(*list, designprint::PrintKind::Preview);
}
