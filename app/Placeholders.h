#pragma once
// Stand-in documents, views and frames for the templates whose own classes
// come later (design window, image explorer, video capture, page layout,
// customer management). Each later part replaces its template's factories in
// CPelmontApp::CreateDocTemplates with its own classes.
#include "framework/ChildFrame.h"
#include "workspace/DesignViewTarget.h"
#include "framework/Document.h"
#include "framework/View.h"

#include <QImage>

// A child frame; with a fixed title it keeps that title whatever its document is called.
class CPlaceholderFrame : public CMDIChildWnd {
public:
  explicit CPlaceholderFrame(const QString& fixedTitle = {});
};

// A document with nothing in it (Save and Save As stay disabled).
class CPlaceholderDoc : public CDocument {};

// A view that names what it stands for.
class CPlaceholderView : public CView {
public:
  explicit CPlaceholderView(const QString& caption);
  void OnDraw(QPainter& painter) override;

private:
  QString m_caption;
};

// A picture document: opens and saves picture files.
class CPlaceholderPictureDoc : public CDocument, public IDesignDocumentTarget {
public:
  bool SetNewImage(std::unique_ptr<CxImage> picture) override;
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;
  bool CanSaveDocument() const override { return !m_image.isNull(); }
  const QImage& GetImage() const { return m_image; }

private:
  QImage m_image;
};

// Shows the picture at its own size (smaller when it does not fit), and
// sizes its frame to the picture inside the main window.
class CPlaceholderPictureView : public CView {
public:
  void OnInitialUpdate() override;
  void OnDraw(QPainter& painter) override;
  QSize sizeHint() const override;
};
