#pragma once
// CDocument: the data behind one or more views.
//
// A document belongs to its template (CMultiDocTemplate), which creates it
// together with a child frame and a view. Ownership (ASSUMPTION, relied on by
// every subclass): the document deletes itself in OnCloseDocument, which runs
// when its last view goes away (closing its window) or when the template closes
// all documents. Never delete a document directly.
#include "framework/CmdTarget.h"

#include <QString>

#include <vector>

class CView;
class CMultiDocTemplate;

class CDocument : public CCmdTarget {
public:
  CDocument();
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const QString& GetTitle() const { return m_strTitle; }
  // Sets the title and retitles every frame that shows this document.
  virtual void SetTitle(const QString& title);
  const QString& GetPathName() const { return m_strPathName; }
  // Sets the path; the title becomes the file name (with its extension); the
  // path goes to the top of the recent-file list when bAddToMRU is true.
  virtual void SetPathName(const QString& path, bool bAddToMRU = true);

  bool IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(bool modified = true);

  CMultiDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  const std::vector<CView*>& GetViews() const { return m_views; }
  CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  void AddView(CView* view);
  void RemoveView(CView* view);

  // Calls OnUpdate of every view but pSender with the hint. lHint values are
  // the program's own (e.g. an image-changed hint); pHint is not owned.
  void UpdateAllViews(CView* pSender, long lHint = 0, void* pHint = nullptr);

  // Overridables, called by the template and the commands.
  virtual bool OnNewDocument();                     // true on success; default: DeleteContents
  virtual bool OnOpenDocument(const QString& path); // default: DeleteContents, true
  virtual bool OnSaveDocument(const QString& path); // default: false (nothing to save)
  // Whether Save and Save As are offered: true only for documents whose
  // OnSaveDocument writes something. Default: false.
  virtual bool CanSaveDocument() const { return false; }
  virtual void DeleteContents() {}
  // Asked before a window of the document closes on the user's request;
  // false keeps it open. Default: true (no prompt). Closing all documents
  // from the program does not ask.
  virtual bool SaveModified() { return true; }
  // Closes every window of the document, then deletes the document.
  virtual void OnCloseDocument();
  // Makes the document's first window the current one of its MDI area, in
  // front (before a question about it). Nothing without a window.
  void BringToFront();
  // Saves to path, or asks for a path (prompt service) when path is empty.
  // On success: path name set, modified flag cleared, "file" traced.
  virtual bool DoSave(const QString& path);

  // Called when the view list changes; default closes the document once it
  // has no view left.
  virtual void OnChangedViewList();

  bool m_bAutoDelete = true;

private:
  friend class CMultiDocTemplate;
  void UpdateFrameTitles();

  QString m_strTitle;
  QString m_strPathName;
  bool m_bModified = false;
  bool m_bClosing = false;
  CMultiDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_views;
};
