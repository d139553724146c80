#pragma once
// CReportCreatorDoc: a page-layout template (".rpt") being designed. It holds
// the template's objects in a container that cuts, copies and pastes through
// the application's one clipboard, and reads and writes the template's text.
//
// Template text: UTF-8 lines ended by "\r\n" ("\n" alone is read too): the
// container's header line, then one line per object in the container's
// order. Reading offers every line to the container as its header first and
// hands the lines it does not take over as object lines, so a file without a
// header still loads (with the default page).
//
// CONTRACT: reading is all or nothing. A template that cannot be read (no
// such file, too large, not UTF-8, a line that is neither a header nor an
// object) is reported through the prompt service and the document keeps
// what it held. Writing goes through a temporary file that is renamed over
// the target, so a failed save leaves the old file as it was.
#include "framework/Document.h"
#include "ruvex/DiagramEntityContainer.h"

#include <QByteArray>
#include <QString>

class CDiagramClipboardHandler;

class CReportCreatorDoc : public CDocument {
public:
  // clipboard: the application's one clipboard (not owned; may be null in tests).
  explicit CReportCreatorDoc(CDiagramClipboardHandler* clipboard = nullptr);

  CDiagramEntityContainer* GetData() { return &m_objs; }
  const CDiagramEntityContainer* GetData() const { return &m_objs; }

  // ---- the template text
  // Loads text into the container (see the CONTRACT). False, with the reason
  // in *error, leaves the container unchanged.
  bool ReadTemplate(const QByteArray& text, QString* error);
  // The header line and every object's line, each ended by "\r\n"; marks
  // the container not modified.
  QByteArray WriteTemplate();

  // ---- framework overrides
  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;
  bool CanSaveDocument() const override { return true; }
  // Takes the container's modified state, then asks whether to save.
  bool SaveModified() override;
  // Save As asks for a ".rpt" name.
  bool DoSave(const QString& path) override;
  // Templates are not pictures: they stay off the recent-file list, whose
  // entries open in design windows.
  void SetPathName(const QString& path, bool bAddToMRU = true) override;
  // Opens a template file chosen in the file dialog in a designer window.
  void OnFileOpen();

  // The message shown when a template cannot be read.
  static QString CannotReadMessage(const QString& path, const QString& reason);

private:
  CDiagramEntityContainer m_objs;
};
