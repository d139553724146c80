/*
 * Implements the life of a document: its title and path, its list of views, saving, and closing.
 * Closing can start from the File Close command, from the template, or from the loss of the last
 * view, and all three meet in OnCloseDocument, where m_bClosing stops a second run. With
 * m_bAutoDelete set that call ends in deleting the object, so callers must not touch the document
 * afterwards.
 */
#include "framework/Document.h"

#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/Prompt.h"
#include "framework/Trace.h"
#include "framework/View.h"
#include "framework/WinApp.h"
#include "framework/FrameworkIds.h"

#include <QFileInfo>

#include <algorithm>

CDocument::CDocument() {
  OnCommand(ID_FILE_CLOSE, [this] {
    // The question is asked here because OnCloseDocument itself does not ask.
    if (SaveModified()) OnCloseDocument();
  });
  // Offered only by documents that have something a file can keep: a window
  // with nothing to save never shows a dialog that then writes nothing.
  const auto canSave = [this](CCmdUI* ui) { ui->Enable(CanSaveDocument()); };
  // A document never saved has an empty path, so Save then asks for one just as Save As does.
  OnCommand(ID_FILE_SAVE, [this] { DoSave(m_strPathName); }, canSave);
  OnCommand(ID_FILE_SAVE_AS, [this] { DoSave(QString()); }, canSave);
}

CDocument::~CDocument() {
  // Views left (a document deleted by its template at exit) must not call back.
  for (CView* v : m_views) v->m_pDocument = nullptr;
}

void CDocument::SetTitle(const QString& title) {
  m_strTitle = title;
  UpdateFrameTitles();
}

void CDocument::SetPathName(const QString& path, bool bAddToMRU) {
  QFileInfo info(path);
  // Stored as an absolute path, so a later change of the working directory does not alter which
  // file Save writes.
  m_strPathName = info.isRelative() ? info.absoluteFilePath() : path;
  SetTitle(info.fileName());
  if (bAddToMRU && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::SetModifiedFlag(bool modified) { m_bModified = modified; }

void CDocument::AddView(CView* view) {
  // A null view or one already listed is ignored, so each view is updated and closed once.
  if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return;
  m_views.erase(it);
  view->m_pDocument = nullptr;
  // May delete this document when the last view went, so nothing may follow it.
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // During OnCloseDocument the list is empty on purpose, and m_bClosing keeps that from starting
  // another close. With m_bAutoDelete false the document lives on without views.
  if (m_views.empty() && m_bAutoDelete && !m_bClosing) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, void* pHint) {
  const auto views = m_views;  // a view may close itself while updating
  for (CView* v : views)
    if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_bModified = false;
  return true;
}

bool CDocument::OnOpenDocument(const QString&) {
  DeleteContents();
  m_bModified = false;
  return true;
}

bool CDocument::OnSaveDocument(const QString&) { return false; }

void CDocument::OnCloseDocument() {
  if (m_bClosing) return;
  m_bClosing = true;
  // Detach and destroy the windows; each view's destructor would otherwise
  // call back into this document.
  const auto views = m_views;
  // Emptied before any window is destroyed, so a RemoveView call from a view's destructor would
  // find nothing to remove.
  m_views.clear();
  for (CView* v : views) {
    v->m_pDocument = nullptr;
    if (CMDIChildWnd* frame = v->GetParentFrame())
      delete frame;
    else
      delete v;
  }
  // Called here because a virtual call from ~CDocument would no longer reach a subclass's
  // override.
  DeleteContents();
  // Must come before the delete, or the template would keep a dangling pointer in its list.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
  if (m_bAutoDelete) delete this;
}

void CDocument::BringToFront() {
  if (CView* view = GetFirstView())
    if (CMDIChildWnd* frame = view->GetParentFrame()) frame->ActivateFrame();
}

bool CDocument::DoSave(const QString& path) {
  QString target = path;
  if (target.isEmpty()) {
    pel::FileDialogRequest req;
    req.open = false;
    req.title = "Save As";
    // The dialog starts from the current path, or from the title, such as "Untitled1", when there
    // is none.
    req.path = (m_strPathName.isEmpty() ? m_strTitle : m_strPathName).toStdString();
    if (!pel::prompts().fileDialog(req)) return false;
    target = QString::fromStdString(req.path);
  }
  // A failed save leaves the old path, title and modified flag in place, as a cancelled dialog
  // does.
  if (!OnSaveDocument(target)) return false;
  pel::trace("file", target.toStdString());
  SetPathName(target);
  SetModifiedFlag(false);
  return true;
}

void CDocument::UpdateFrameTitles() {
  for (CView* v : m_views)
    if (CMDIChildWnd* frame = v->GetParentFrame()) frame->OnUpdateFrameTitle();
}
