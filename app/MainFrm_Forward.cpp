// CMainFrame: calls of the panels passed on to the current design view.
#include "app/MainFrm.h"

#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "app/HairLibraryPage.h"
#include "app/PelmontApp.h"
#include "panels/hairlib/HairLibWnd.h"
#include "framework/View.h"

// public static
bool CMainFrame::IsDesignFrame(const CMDIChildWnd* child) {
  const CDocument* doc = child ? child->GetActiveDocument() : nullptr;
  return doc && theApp.m_pProcessTemplate && doc->GetDocTemplate() == theApp.m_pProcessTemplate;
}

// public
IDesignViewTarget* CMainFrame::GetActiveDesignView() const {
  // MDIGetActive is the current child, which stays set while a floating bar has the focus.
  CMDIChildWnd* child = MDIGetActive();
  if (!IsDesignFrame(child)) return nullptr;
  return dynamic_cast<IDesignViewTarget*>(child->GetActiveView());
}

template <class Fn>
void CMainFrame::ForwardToDesignView(Fn&& fn) const {
  if (IDesignViewTarget* view = GetActiveDesignView()) fn(*view);
}

bool CMainFrame::ApplyHairStyle(CxImage* hair, tagHAIR_IMAGE_INFOR placement) {
  IDesignViewTarget* view = GetActiveDesignView();
  return view && view->SetHairImageWithPlacement(hair, placement);
}

bool CMainFrame::SetActiveHairImage(CxImage* hair) {
  IDesignViewTarget* view = GetActiveDesignView();
  return view && view->SetHairImage(hair);
}

void CMainFrame::AddActiveImageLayer(CxImage* picture) {
  ForwardToDesignView([&](IDesignViewTarget& v) { v.AddImageLayer(picture); });
}

void CMainFrame::SetActiveHairColor(COLORREF tint) {
  ForwardToDesignView([&](IDesignViewTarget& v) { v.SetHairColor(tint); });
  // A tint that nothing took (no hair layer, a command running) is not shown.
  ShowActiveHairColor();
}

void CMainFrame::ShowActiveHairColor() {
  const IDesignViewTarget* view = GetActiveDesignView();
  if (CHairLibWnd* page = GetHairLibraryPage()) page->Form()->ShowHairColor(view ? view->GetHairColor() : 0);
}

void CMainFrame::AdjustActiveImage(int brightness, int contrast, int red, int green, int blue) {
  ForwardToDesignView([&](IDesignViewTarget& v) { v.AdjustLightAndColor(brightness, contrast, red, green, blue); });
}

void CMainFrame::PrintImageList(tagPRINT_IMAGE_LIST* list) {
  ForwardToDesignView([&](IDesignViewTarget& v) { v.PrintImageList(list); });
}

void CMainFrame::PreviewImageList(tagPRINT_IMAGE_LIST* list) {
  ForwardToDesignView([&](IDesignViewTarget& v) { v.PreviewImageList(list); });
}
