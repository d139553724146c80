/*
 * Builds a document with its frame and view from three factories, fills it, and tracks it until it
 * closes. OpenDocumentFile lists the document first, then attaches the windows, then loads the
 * content, and only then runs the view's initial update. The list holds plain pointers: a closing
 * document takes itself out through RemoveDocument, so loops that call into documents walk a copy.
 */
#include "framework/DocTemplate.h"

#include "framework/ChildFrame.h"
#include "framework/Document.h"
#include "framework/MDIFrameWnd.h"
#include "framework/View.h"
#include "framework/WinApp.h"
#include "framework/WaitCursor.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, DocFactory doc, FrameFactory frame, ViewFactory view)
    : m_nIDResource(nIDResource),
      m_docFactory(std::move(doc)),
      m_frameFactory(std::move(frame)),
      m_viewFactory(std::move(view)) {}

// Closes the documents while m_docs still exists, since each one calls back into RemoveDocument.
CMultiDocTemplate::~CMultiDocTemplate() { CloseAllDocuments(true); }

void CMultiDocTemplate::AddDocument(CDocument* doc) {
  doc->m_pDocTemplate = this;
  m_docs.push_back(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
  m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
  doc->m_pDocTemplate = nullptr;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& path, bool bMakeVisible) {
  CDocument* doc = m_docFactory();
  if (!doc) return nullptr;
  // Listed before the windows exist, so that closing it after a failure below finds its template
  // and unlists it.
  AddDocument(doc);
  CMDIChildWnd* frame = CreateNewFrame(doc);
  if (!frame) {
    doc->OnCloseDocument();  // no view: closes and deletes the document
    return nullptr;
  }
  bool ok;
  if (path.isEmpty()) {
    // The number is used up even when OnNewDocument then fails: the next new document gets the
    // following one.
    doc->SetTitle(m_strUntitled + QString::number(++m_nUntitledCount));
    ok = doc->OnNewDocument();
  } else {
    WaitCursor wait;
    ok = doc->OnOpenDocument(path);
    // Set only after a successful load, so a file that fails to open does not reach the
    // recent-file list from here.
    if (ok) doc->SetPathName(path);
  }
  if (!ok) {
    delete frame;  // its view goes with it, and the document with its last view
    return nullptr;
  }
  InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}

CMDIChildWnd* CMultiDocTemplate::CreateNewFrame(CDocument* doc) {
  CMDIChildWnd* frame = m_frameFactory();
  if (!frame) return nullptr;
  CView* view = m_viewFactory();
  if (!view) {
    delete frame;
    return nullptr;
  }
  frame->SetView(view);
  doc->AddView(view);
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) app->m_pMainWnd->AddChildFrame(frame);
  frame->OnUpdateFrameTitle();
  return frame;
}

void CMultiDocTemplate::InitialUpdateFrame(CMDIChildWnd* frame, CDocument* doc, bool bMakeVisible) {
  // Runs after the content is loaded, so the view's first update sees the finished document.
  if (CView* view = frame->GetActiveView()) view->OnInitialUpdate();
  frame->OnUpdateFrameTitle();
  if (bMakeVisible) frame->ActivateFrame();
}

bool CMultiDocTemplate::SaveAllModified() {
  const auto docs = m_docs;
  for (CDocument* doc : docs)
    if (!doc->SaveModified()) return false;
  return true;
}

void CMultiDocTemplate::CloseAllDocuments(bool) {
  // OnCloseDocument erases the document from m_docs, which would invalidate a loop over the list
  // itself.
  const auto docs = m_docs;
  for (CDocument* doc : docs) doc->OnCloseDocument();
  m_docs.clear();
}
