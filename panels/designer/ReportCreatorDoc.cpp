/*
 * Holds one page template and moves it between disk and its object container, asking through the
 * prompt service for file names and about unsaved changes. Opening runs from ReadWholeFile through
 * ReadTemplate, which tries the lines in a scratch container before it touches m_objs;
 * OnSaveDocument writes the text that WriteTemplate builds. The container has a modified flag of
 * its own, so SaveModified copies that flag to the document before it decides whether to ask.
 */
#include "panels/designer/ReportCreatorDoc.h"

#include "framework/ChildFrame.h"
#include "framework/DocTemplate.h"
#include "framework/FrameworkIds.h"
#include "framework/Prompt.h"
#include "framework/View.h"
#include "ruvex/TemplateFile.h"
#include "ruvex/TemplateText.h"

#include <QFileInfo>

#include <string>

namespace {

constexpr char kFilterText[] = "Page templates (*.rpt)\0*.rpt\0All files (*.*)\0*.*\0\0";
// The length is passed because a std::string built from the pointer alone would end at the first
// embedded NUL; the - 1 drops only the literal's implicit terminator and keeps the two written
// ones.
const std::string kTemplateFilter(kFilterText, sizeof kFilterText - 1);

// Calls fn(lineNumber, line) for every line that is not blank; stops at the
// first false. A final "\r" is dropped from each line.
template <typename Fn>
bool ForEachLine(const QByteArray& bytes, Fn fn) {
  int number = 0;
  for (qsizetype start = 0; start < bytes.size();) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) end = bytes.size();
    QByteArrayView raw(bytes.constData() + start, end - start);
    start = end + 1;
    // Blank lines count too, so a reported number matches the line in a text editor: in "a\n\nb"
    // the calls get 1 and 3.
    ++number;
    if (raw.endsWith('\r')) raw.chop(1);
    if (raw.trimmed().isEmpty()) continue;
    if (!fn(number, QString::fromUtf8(raw))) return false;
  }
  return true;
}

// Offers each line to the container as its header, else as an object line.
bool LoadLines(CDiagramEntityContainer& container, const QByteArray& bytes, QString* error) {
  return ForEachLine(bytes, [&](int number, const QString& line) {
    if (container.FromHeaderLine(line)) return true;
    QString reason;
    if (container.AddFromString(line, &reason)) return true;
    if (error) *error = QStringLiteral("line %1: %2").arg(number).arg(reason);
    return false;
  });
}

}  // namespace

CReportCreatorDoc::CReportCreatorDoc(CDiagramClipboardHandler* clipboard) {
  // Made without a clipboard, then handed the application's.
  m_objs.SetClipboardHandler(clipboard);
  OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
}

QString CReportCreatorDoc::CannotReadMessage(const QString& path, const QString& reason) {
  return QStringLiteral("The page template %1 cannot be read: %2").arg(QFileInfo(path).fileName(), reason);
}

bool CReportCreatorDoc::ReadTemplate(const QByteArray& input, QString* error) {
  QByteArray bytes = input;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // a byte-order mark some editors add
  if (bytes.size() > ruvex::kMaxTemplateBytes) {
    if (error) *error = QStringLiteral("the file is larger than %1 bytes").arg(ruvex::kMaxTemplateBytes);
    return false;
  }
  if (!ruvex::IsCleanUtf8(bytes)) {
    if (error) *error = QStringLiteral("the file is not UTF-8 text");
    return false;
  }
  // Read into a scratch container first: a bad line further down must not
  // leave the document half replaced.
  {
    CDiagramEntityContainer scratch;
    if (!LoadLines(scratch, bytes, error)) return false;
  }
  m_objs.Clear();
  // The same bytes have just loaded into the scratch container, so no error is collected and the
  // result is not looked at.
  LoadLines(m_objs, bytes, nullptr);
  m_objs.SetModified(false);
  return true;
}

QByteArray CReportCreatorDoc::WriteTemplate() {
  QString text = m_objs.GetHeaderLine() + QStringLiteral("\r\n");
  // GetAt returns null past the last object, which ends the loop.
  for (int i = 0; m_objs.GetAt(i); ++i) text += m_objs.GetEntityString(i) + QStringLiteral("\r\n");
  m_objs.SetModified(false);
  return text.toUtf8();
}

// public virtual [base CDocument]
bool CReportCreatorDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  m_objs.Clear();
  return true;
}

// public virtual [base CDocument]
bool CReportCreatorDoc::OnOpenDocument(const QString& path) {
  QByteArray bytes;
  QString error;
  // ReadTemplate runs only when the file was read, and both put their reason in the same string.
  if (!ruvex::ReadWholeFile(path, ruvex::kMaxTemplateBytes, &bytes, &error) || !ReadTemplate(bytes, &error)) {
    pel::MessageBox(CannotReadMessage(path, error).toStdString(), pel::MB_OK | pel::MB_ICONWARNING);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

// public virtual [base CDocument]
bool CReportCreatorDoc::OnSaveDocument(const QString& path) {
  // Kept because WriteTemplate clears the flag before anything is on disk; after a failed write it
  // is put back, so closing still asks to save.
  const bool wasModified = m_objs.IsModified();
  const QByteArray bytes = WriteTemplate();
  QString error;
  if (!ruvex::WriteFileAtomically(path, bytes, &error)) {
    m_objs.SetModified(wasModified);
    pel::MessageBox(QStringLiteral("The page template %1 cannot be saved: %2")
                        .arg(QFileInfo(path).fileName(), error)
                        .toStdString(),
                    pel::MB_OK | pel::MB_ICONWARNING);
    return false;
  }
  return true;
}

// public virtual [base CDocument]
bool CReportCreatorDoc::SaveModified() {
  SetModifiedFlag(m_objs.IsModified());
  if (!IsModified()) return true;
  const std::string text = "Save changes to " + GetTitle().toStdString() + "?";
  switch (pel::MessageBox(text, pel::MB_YESNOCANCEL | pel::MB_ICONQUESTION)) {
    case pel::IDNO: return true;
    // DoSave's answer is passed on, so cancelling its file dialog has the same result as Cancel
    // here.
    case pel::IDYES: return DoSave(GetPathName());
    default: return false;
  }
}

// public virtual [base CDocument]
bool CReportCreatorDoc::DoSave(const QString& path) {
  QString target = path;
  // A document that has never been saved has no path, so Yes in SaveModified also ends up in this
  // dialog, with the title plus ".rpt" proposed.
  if (target.isEmpty()) {
    pel::FileDialogRequest req;
    req.open = false;
    req.title = "Save As";
    req.filter = kTemplateFilter;
    req.defaultExt = "rpt";
    req.path = (GetPathName().isEmpty() ? GetTitle() + QStringLiteral(".rpt") : GetPathName()).toStdString();
    if (!pel::prompts().fileDialog(req)) return false;
    target = QString::fromStdString(req.path);
  }
  return CDocument::DoSave(target);
}

void CReportCreatorDoc::SetPathName(const QString& path, bool) { CDocument::SetPathName(path, false); }

void CReportCreatorDoc::OnFileOpen() {
  pel::FileDialogRequest req;
  req.open = true;
  req.title = "Open";
  req.filter = kTemplateFilter;
  req.defaultExt = "rpt";
  if (!pel::prompts().fileDialog(req)) return;
  // Made absolute because the search below compares paths as exact strings.
  const QString path = QFileInfo(QString::fromStdString(req.path)).absoluteFilePath();
  CMultiDocTemplate* tmpl = GetDocTemplate();
  if (!tmpl) return;
  // A template already open is brought to the front rather than opened twice.
  for (CDocument* doc : tmpl->GetDocuments())
    if (doc->GetPathName() == path)
      if (CView* view = doc->GetFirstView())
        if (CMDIChildWnd* frame = view->GetParentFrame()) {
          frame->ActivateFrame();
          return;
        }
  // Reached too when an open document of that path has no view or frame to activate.
  tmpl->OpenDocumentFile(path);
}
