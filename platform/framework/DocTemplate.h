#pragma once
// CMultiDocTemplate: makes documents of one kind, each shown in its own MDI
// child frame with one view, and keeps the list of open documents.
// The factories create new, unattached objects; the template wires them up.
#include "framework/CommandTable.h"
#include "base/WinTypes.h"

#include <QString>

#include <functional>
#include <vector>

class CDocument;
class CView;
class CMDIChildWnd;

class CMultiDocTemplate {
public:
  using DocFactory = std::function<CDocument*()>;
  using FrameFactory = std::function<CMDIChildWnd*()>;
  using ViewFactory = std::function<CView*()>;

  CMultiDocTemplate(UINT nIDResource, DocFactory doc, FrameFactory frame, ViewFactory view);
  virtual ~CMultiDocTemplate();
  CMultiDocTemplate(const CMultiDocTemplate&) = delete;
  CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

  UINT GetResourceID() const { return m_nIDResource; }

  // The menu bar shown while a window of this template is the current child.
  void SetMenu(MenuSpec menu) { m_menu = std::move(menu); }
  const MenuSpec& GetMenu() const { return m_menu; }

  // Title of new documents: base + a running number ("Untitled1", "Untitled2"...).
  void SetUntitledBase(const QString& base) { m_strUntitled = base; }

  // An empty path makes a new document (OnNewDocument), else opens the path
  // (OnOpenDocument). Returns the document, or null when that failed (its
  // window is then gone again). bMakeVisible false keeps the window hidden.
  virtual CDocument* OpenDocumentFile(const QString& path, bool bMakeVisible = true);
  // Closes every document of this template without asking to save.
  void CloseAllDocuments(bool bEndSession);
  // Asks every document of this template that holds changes whether to save
  // them (SaveModified); false as soon as one is cancelled or its save fails.
  bool SaveAllModified();
  const std::vector<CDocument*>& GetDocuments() const { return m_docs; }

protected:
  // Makes the frame and view of doc and attaches them; the frame is added to
  // the main frame's MDI area when there is a main frame.
  virtual CMDIChildWnd* CreateNewFrame(CDocument* doc);
  virtual void InitialUpdateFrame(CMDIChildWnd* frame, CDocument* doc, bool bMakeVisible);

private:
  friend class CDocument;
  void AddDocument(CDocument* doc);
  void RemoveDocument(CDocument* doc);

  UINT m_nIDResource;
  DocFactory m_docFactory;
  FrameFactory m_frameFactory;
  ViewFactory m_viewFactory;
  MenuSpec m_menu;
  QString m_strUntitled = QStringLiteral("Untitled");
  int m_nUntitledCount = 0;
  std::vector<CDocument*> m_docs;
};
