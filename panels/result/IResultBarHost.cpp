/*
 * Default for hosts without their own row source: renders everything, then lends the rows to use
 * during the call.
 */
#include "panels/result/IResultBarHost.h"

#include "imagekit/RowSource.h"

bool IResultBarHost::WithActiveCompositionRows(const std::function<bool(const CxRowSource&)>& use) {
  CxImage picture;
  if (!RenderActiveComposition(picture) || !picture.IsValid()) return false;
  return use(CxImageRows(picture));
}
