/*
 * Supplies the default row-wise handover: the composition is rendered whole, then its rows are
 * served.
 */
#include "workspace/document/DocumentView.h"

#include "imagekit/RowSource.h"

bool CDocumentView::WithCompositionRows(const std::function<bool(const CxRowSource&)>& use) {
  CxImage rendered;
  if (!RenderToImage(rendered) || !rendered.IsValid()) return false;
  return use(CxImageRows(rendered));
}
