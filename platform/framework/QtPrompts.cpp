/*
 * Shows prompts as modal Qt dialogs and converts between the service's UTF-8 strings and COLORREFs
 * and Qt's own types. Each prompt is traced before its dialog opens, so the trace shows it even
 * while the dialog is still waiting. Requests passed by reference are changed on acceptance and
 * left alone on cancel, except the custom colours, which are copied back either way. Because
 * widgets are created here, the dialogs must be called on the GUI thread.
 */
#include "framework/QtPrompts.h"

#include "framework/MDIFrameWnd.h"
#include "framework/Trace.h"
#include "framework/WinApp.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pel {

// Null before the application object or its main window exists; Qt then shows the dialog as a
// window without a parent.
QWidget* PromptParent() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

QStringList QtFileFilters(const std::string& filter) {
  // The list is pairs of NUL-ended strings; an empty description ends it.
  QStringList out;
  // Example: "Text\0*.a;*.b\0\0" gives "Text (*.a *.b)". pos is then 13, where the next NUL
  // stands, so end == pos stops the loop. The string must be built with its length, since a plain
  // literal would be cut at the first NUL.
  size_t pos = 0;
  while (pos < filter.size()) {
    size_t end = filter.find('\0', pos);
    if (end == std::string::npos || end == pos) break;
    const std::string desc = filter.substr(pos, end - pos);
    pos = end + 1;
    end = filter.find('\0', pos);
    // A last pattern without its NUL runs to the end of the string; pos then lies past the size
    // and the loop ends.
    if (end == std::string::npos) end = filter.size();
    QString patterns = QString::fromStdString(filter.substr(pos, end - pos));
    pos = end + 1;
    // Qt expects spaces between the patterns inside the parentheses.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QString::fromStdString(desc) + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return out;
}

int QtPrompts::messageBox(const std::string& text, const std::string& caption, unsigned type) {
  tracePrompt("message", caption, text);
  QMessageBox box(PromptParent());
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  // The icon is compared as a whole value, not bit by bit, because MB_ICONWARNING (0x30) contains
  // the bits of both MB_ICONERROR and MB_ICONQUESTION.
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (type & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // Any other result counts as a cancel, except in a plain OK box, whose callers were offered no
    // Cancel.
    default: return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
  }
}

bool QtPrompts::fileDialog(FileDialogRequest& req) {
  tracePrompt(req.open ? "open" : "save", req.title, req.path);
  QFileDialog dlg(PromptParent(), QString::fromStdString(req.title));
  dlg.setAcceptMode(req.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dlg.setFileMode(req.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = QtFileFilters(req.filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // Turns the 1-based index into a list position: 2 of 3 filters selects filters[1], while 0 or
    // 4 falls back to the first.
    const int index = req.filterIndex >= 1 && req.filterIndex <= filters.size() ? req.filterIndex - 1 : 0;
    dlg.selectNameFilter(filters[index]);
  }
  if (!req.defaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(req.defaultExt));
  if (!req.path.empty()) {
    // A folder is opened as it is; any other path is split into a start folder and a proposed file
    // name.
    const QFileInfo start(QString::fromStdString(req.path));
    if (start.isDir()) {
      dlg.setDirectory(start.absoluteFilePath());
    } else {
      // A missing folder is skipped and the dialog keeps its own start folder, but the name is
      // still proposed.
      if (start.dir().exists() && !start.path().isEmpty()) dlg.setDirectory(start.absolutePath());
      dlg.selectFile(start.fileName());
    }
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  req.path = dlg.selectedFiles().front().toStdString();
  // indexOf gives -1 for a filter it cannot find, which becomes 0 here and is raised to 1 by the
  // next line.
  if (!filters.isEmpty()) req.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (req.filterIndex < 1) req.filterIndex = 1;
  return true;
}

bool QtPrompts::folderDialog(const std::string& title, std::string& folder) {
  tracePrompt("folder", title, folder);
  const QString dir = QFileDialog::getExistingDirectory(PromptParent(), QString::fromStdString(title),
                                                        QString::fromStdString(folder));
  // Qt returns an empty string on cancel; folder then keeps its value.
  if (dir.isEmpty()) return false;
  folder = dir.toStdString();
  return true;
}

bool QtPrompts::colorDialog(uint32_t& colorref) {
  tracePrompt("color", "", std::to_string(colorref));
  // A COLORREF has red in its lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
  const QColor start(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
  const QColor c = QColorDialog::getColor(start, PromptParent());
  // getColor reports a cancel as an invalid colour.
  if (!c.isValid()) return false;
  colorref = static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
             (static_cast<uint32_t>(c.blue()) << 16);
  return true;
}

bool QtPrompts::colorDialogCustom(uint32_t& colorref, CustomColours& custom) {
  const auto toColour = [](uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
  // Qt keeps one set of custom colours for the whole process, so this owner's are loaded before
  // each dialog; otherwise those of the previous one would show.
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, toColour(custom[size_t(i)]));
  // Tracing happens inside colorDialog, so it is not repeated here.
  const bool ok = colorDialog(colorref);
  // The user may have defined custom colours, chosen or not.
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
    const QColor c = QColorDialog::customColor(i);
    custom[size_t(i)] = uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
  }
  return ok;
}

// The verb goes to the trace alone; the desktop chooses the program from the target.
bool QtPrompts::shellOpen(const std::string& verb, const std::string& target) {
  tracePrompt("shell", verb, target);
  const QString t = QString::fromStdString(target);
  // A target without "://" is taken as a local path, so that a drive letter such as "C:" is not
  // read as a URL scheme.
  const QUrl url = t.contains(QStringLiteral("://")) ? QUrl(t) : QUrl::fromLocalFile(t);
  if (QDesktopServices::openUrl(url)) return true;
  // The desktop has no program for it (Qt says so on standard error only).
  messageBox("Cannot open " + target + ".\nNo program was found to open it.", "Pelmont", MB_OK | MB_ICONWARNING);
  return false;
}

bool QtPrompts::choiceDialog(ChoiceRequest& req) {
  tracePrompt("choice", req.title, ChoiceNames(req));
  QDialog dialog(PromptParent());
  dialog.setWindowTitle(QString::fromStdString(req.title));
  auto* layout = new QVBoxLayout(&dialog);
  if (!req.label.empty()) layout->addWidget(new QLabel(QString::fromStdString(req.label), &dialog));
  auto* list = new QListWidget(&dialog);
  for (const auto& [name, text] : req.items) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), list);
    // The row shows the text but carries the name, which is what the caller gets back.
    item->setData(Qt::UserRole, QString::fromStdString(name));
    if (name == req.chosen) list->setCurrentItem(item);
  }
  // Covers an empty or unknown preselected name; an empty list is left without a current row.
  if (!list->currentItem() && list->count()) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  if (!req.acceptText.empty()) ok->setText(QString::fromStdString(req.acceptText));
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // Connected after the list is filled, so the button's first state is set separately below. An
  // empty list leaves it disabled.
  QObject::connect(list, &QListWidget::currentItemChanged, &dialog,
                   [ok](QListWidgetItem* current) { ok->setEnabled(current != nullptr); });
  ok->setEnabled(list->currentItem() != nullptr);
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return false;
  req.chosen = list->currentItem()->data(Qt::UserRole).toString().toStdString();
  return true;
}

// Blocks until run returns and reports the dialog as shown whatever happened in it. run must hold
// a callable, since calling an empty std::function throws.
bool QtPrompts::ownDialog(const std::string& title, const std::string& detail, const std::function<void()>& run) {
  tracePrompt("dialog", title, detail);
  run();
  return true;
}

}  // namespace pel
