/*
 * Reads a text file of actions and runs them against the live main window, so the program can be
 * driven without a person. StartScript loads the lines into a ScriptRun, whose step() hands one
 * line at a time to RunScriptAction. That splits off the action's name and calls the function
 * stored for it in the table behind actions(), which addBuiltIns fills and AddScriptAction
 * extends. Results go out through trace(). An action returning false marks the run as failed but
 * does not stop it, and finish() turns that mark into the exit code.
 */
#include "framework/Script.h"

#include "framework/ChildFrame.h"
#include "framework/CommandTable.h"
#include "framework/Document.h"
#include "framework/MDIFrameWnd.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"
#include "framework/WinApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The window system's key entry of Qt's GUI library (the one its test library
// types with): the key goes through shortcut override, the shortcuts and the
// focus widget of window, as a key of the keyboard does.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text, bool autorepeat, ushort count);
QT_END_NAMESPACE

namespace pel {
namespace {

// Not owned. StartScript sets it, and until then the "answer" action reports an error.
ScriptedPrompts* g_scriptPrompts = nullptr;

// The table is built on first use, so AddScriptAction also works from the initialiser of a static
// object in another source file.
std::map<QString, ScriptAction>& actions() {
  static std::map<QString, ScriptAction> table;
  return table;
}

// Null comes with error set in both cases, no application object and no main window, so callers
// can simply return false.
CMDIFrameWnd* mainFrame(QString& error) {
  CWinApp* app = AfxGetApp();
  if (!app || !app->m_pMainWnd) error = QStringLiteral("no main window");
  return app ? app->m_pMainWnd : nullptr;
}

// One "menu" line per command item of menu and its popups, in order.
void dumpMenu(CMDIFrameWnd& frame, QMenu& menu, const QString& path) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    if (QMenu* popup = action->menu()) {
      // Popups are walked depth first and their titles joined: an item in popup "Recent" of menu
      // "File" is traced under "File/Recent".
      dumpMenu(frame, *popup, path + QLatin1Char('/') + action->text());
      continue;
    }
    const QVariant id = action->property("pelCommandId");
    if (!id.isValid()) continue;
    // The text as the menu shows it when it opens.
    CCmdUI ui(id.toUInt());
    frame.UpdateCmdUI(ui);
    const QString text = ui.HasText() ? ui.GetText() : action->text();
    trace("menu", (path + QLatin1Char('\t') + QString::number(id.toUInt()) + QLatin1Char('\t') + text).toStdString());
  }
}

// Traces windows, then commands, then menus. Without a main window it writes nothing, and the
// action still counts as successful.
void dump() {
  CMDIFrameWnd* frame = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  if (!frame) return;
  CMDIChildWnd* current = frame->MDIGetActive();
  for (CMDIChildWnd* child : frame->GetChildFrames()) {
    std::string line = child->windowTitle().toStdString();
    if (child == current) line += "\tcurrent";
    trace("window", line);
  }
  for (UINT id : RegisteredCommandIds()) {
    // A fresh CCmdUI for each id, so the state set for one command cannot show up in the next
    // one's line.
    CCmdUI ui(id);
    frame->UpdateCmdUI(ui);
    trace("command", std::to_string(id) + (ui.IsEnabled() ? "\tenabled" : "\tdisabled") +
                         (ui.GetCheck() ? "\tchecked" : "\tunchecked"));
  }
  for (QAction* top : frame->menuBar()->actions())
    if (QMenu* menu = top->menu()) dumpMenu(*frame, *menu, top->text());
}

// The keys named by keys (QKeySequence's portable names, "Down", "PgDown",
// "Ctrl+Z"; several separated by blanks), pressed and released in
// turn, modifiers first, in the window with the focus; false with error set
// for a name that is no key or when no window can take keys.
bool sendKeys(const QString& keys, QString& error) {
  // All names are parsed before the first key goes out, so a wrong name anywhere in the line means
  // that nothing is typed. error must be empty on entry, because the checks below take any text in
  // it as a failure.
  std::vector<QKeyCombination> combos;
  for (const QString& name : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (sequence.isEmpty()) error = QStringLiteral("not a key: ") + name;
    // One name can hold several combinations, since QKeySequence separates the steps of a
    // multi-key shortcut by commas. Each step becomes its own key press.
    for (int i = 0; i < sequence.count() && error.isEmpty(); ++i) {
      if (sequence[i].key() == Qt::Key_unknown) error = QStringLiteral("not a key: ") + name;
      combos.push_back(sequence[i]);
    }
    if (!error.isEmpty()) return false;
  }
  if (combos.empty()) {
    error = QStringLiteral("key needs a key");
    return false;
  }
  // With no focus widget the active window takes the keys, and failing that the main window.
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (!target && AfxGetApp()) target = AfxGetApp()->m_pMainWnd;
  // Key events enter at a QWindow, which belongs to the top-level widget, hence the climb through
  // window(). The handle is null while that widget has no native window yet.
  QWindow* window = target ? target->window()->windowHandle() : nullptr;
  if (!window) {
    error = QStringLiteral("no window takes keys");
    return false;
  }
  static const std::pair<Qt::KeyboardModifier, Qt::Key> modifierKeys[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                                                          {Qt::ControlModifier, Qt::Key_Control},
                                                                          {Qt::AltModifier, Qt::Key_Alt},
                                                                          {Qt::MetaModifier, Qt::Key_Meta}};
  for (const QKeyCombination combo : combos) {
    const Qt::KeyboardModifiers modifiers = combo.keyboardModifiers();
    const int key = combo.key();
    // A key that writes a character carries it, unless a command modifier is held.
    QString text;
    // Qt's codes in this range equal the ASCII codes, with letters in upper case. "A" therefore
    // types "a", "Shift+A" types "A", and "Ctrl+A" or "Down" carry no text.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      text = QChar(key);
      if (!(modifiers & Qt::ShiftModifier)) text = text.toLower();
    }
    // held is what is down before a press and what stays down after a release. For "Ctrl+Shift+Z",
    // Shift goes down with nothing held and Control with Shift held. Z comes with both, then
    // Control is released with Shift still held, and Shift last with nothing held.
    Qt::KeyboardModifiers held;
    for (const auto& [modifier, modifierKey] : modifierKeys)
      if (modifiers & modifier) {
        qt_handleKeyEvent(window, QEvent::KeyPress, modifierKey, held, QString(), false, 1);
        held |= modifier;
      }
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text, false, 1);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text, false, 1);
    // Released in the reverse order of pressing, so held shrinks the way it grew.
    for (auto it = std::rbegin(modifierKeys); it != std::rend(modifierKeys); ++it)
      if (modifiers & it->first) {
        held &= ~it->first;
        qt_handleKeyEvent(window, QEvent::KeyRelease, it->second, held, QString(), false, 1);
      }
  }
  return true;
}

void addBuiltIns() {
  // "cmd" in the table marks it as filled. Later calls return here and leave alone any built-in
  // that AddScriptAction has replaced since.
  if (actions().count(QStringLiteral("cmd"))) return;
  AddScriptAction(QStringLiteral("cmd"), [](const QString& arg, QString& error) {
    bool ok = false;
    const UINT id = arg.toUInt(&ok);
    if (!ok) {
      error = QStringLiteral("not a command id: ") + arg;
      return false;
    }
    CMDIFrameWnd* frame = mainFrame(error);
    if (!frame) return false;
    // A refused command is a result for the trace to show, not a mistake in the script, so the
    // action still succeeds. "open" and "saveas" treat their failures the same way.
    if (!frame->ExecuteCommand(id)) trace("cmd", std::to_string(id) + "\trefused");
    return true;
  });
  AddScriptAction(QStringLiteral("open"), [](const QString& arg, QString& error) {
    if (!AfxGetApp() || !AfxGetApp()->OpenDocumentFile(arg)) trace("open", arg.toStdString() + "\tfailed");
    return true;
  });
  AddScriptAction(QStringLiteral("saveas"), [](const QString& arg, QString& error) {
    CMDIFrameWnd* frame = mainFrame(error);
    if (!frame) return false;
    CDocument* doc = frame->GetActiveDocument();
    if (!doc || arg.isEmpty()) {
      error = doc ? QStringLiteral("saveas needs a path") : QStringLiteral("no current window");
      return false;
    }
    if (!doc->DoSave(arg)) trace("saveas", arg.toStdString() + "\tfailed");
    return true;
  });
  AddScriptAction(QStringLiteral("answer"), [](const QString& arg, QString& error) {
    if (!g_scriptPrompts) {
      error = QStringLiteral("no scripted prompts");
      return false;
    }
    static const std::map<QString, int> buttons = {
        {QStringLiteral("ok"), IDOK}, {QStringLiteral("cancel"), IDCANCEL},
        {QStringLiteral("yes"), IDYES}, {QStringLiteral("no"), IDNO}};
    PromptAnswer answer;
    // Button names match in any case: "Yes" queues IDYES. Any other text becomes the path, with
    // button left at its default IDOK, so the dialog counts as accepted.
    if (auto it = buttons.find(arg.toLower()); it != buttons.end())
      answer.button = it->second;
    else
      answer.path = arg.toStdString();
    g_scriptPrompts->push(answer);
    return true;
  });
  AddScriptAction(QStringLiteral("key"), sendKeys);
  AddScriptAction(QStringLiteral("dump"), [](const QString&, QString&) {
    dump();
    return true;
  });
  AddScriptAction(QStringLiteral("screenshot"), [](const QString& arg, QString& error) {
    CMDIFrameWnd* frame = mainFrame(error);
    if (!frame) return false;
    // The toolbar buttons as the idle timer would next show them.
    frame->UpdateCommandActions();
    return SaveScreenshot(*frame, arg, error);
  });
}

// Runs the lines one per event-loop turn and ends the program after the last.
struct ScriptRun {
  // Created with new in StartScript and deleted by finish(). At most one step is pending at a
  // time.
  QStringList lines;
  int next = 0;
  bool failed = false;

  void step() {
    while (next < lines.size()) {
      // Counted from 1 and taken before next moves on. Skipped lines count too, so the number
      // matches the one an editor shows.
      const int number = next + 1;
      const QString line = lines[next++].trimmed();
      // Blank lines and remarks are passed over within the same turn of the event loop.
      if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
      if (line == QLatin1String("quit")) break;
      QString error;
      if (!RunScriptAction(line, error)) {
        failed = true;
        trace("script", "line " + std::to_string(number) + ": " + error.toStdString());
      }
      // Queued only after the action has returned, so an action that runs events itself, as a
      // dialog or a wait does, cannot have the next line start inside it.
      QTimer::singleShot(0, qApp, [this] { step(); });
      return;
    }
    finish();
  }

  void finish() {
    CWinApp* app = AfxGetApp();
    // Stored as well as passed to exit(), because AfxWinMain falls back to m_nExitCode when the
    // event loop returns 0.
    if (app && failed) app->m_nExitCode = 3;
    if (app && app->m_pMainWnd) app->m_pMainWnd->close();
    QCoreApplication::exit(app ? app->m_nExitCode : (failed ? 3 : 0));
    // Reached only from a step that queued no successor, so no timer still refers to this object.
    // step() must not touch its members after calling finish().
    delete this;
  }
};

}  // namespace

void AddScriptAction(const QString& name, ScriptAction action) { actions()[name] = std::move(action); }

bool SaveScreenshot(QWidget& window, const QString& path, QString& error) {
  if (path.isEmpty()) {
    error = QStringLiteral("screenshot needs a path");
    return false;
  }
  // Lay out and paint what is still pending, so the picture shows the window as it stands.
  QCoreApplication::sendPostedEvents();
  const QPixmap picture = window.grab();
  // QPixmap::save picks the format from the extension, so an unknown extension ends in the same
  // error as a path that cannot be written.
  if (picture.isNull() || !picture.save(path)) {
    error = QStringLiteral("cannot write ") + path;
    return false;
  }
  trace("file", path.toStdString());
  return true;
}

bool RunScriptAction(const QString& line, QString& error) {
  addBuiltIns();
  const QString trimmed = line.trimmed();
  // Only the first blank separates: "open  my file.txt" gives the name "open" and the argument "my
  // file.txt". Without a blank the argument is empty, and the action decides whether that is an
  // error.
  const int space = trimmed.indexOf(QLatin1Char(' '));
  const QString name = space < 0 ? trimmed : trimmed.left(space);
  const QString arg = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
  // find() rather than [], which would add an empty function under the unknown name.
  auto it = actions().find(name);
  if (it == actions().end()) {
    error = QStringLiteral("unknown action: ") + name;
    return false;
  }
  return it->second(arg, error);
}

void StartScript(const QString& path, ScriptedPrompts& prompts) {
  g_scriptPrompts = &prompts;
  addBuiltIns();
  auto* run = new ScriptRun;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    trace("script", "cannot read " + path.toStdString());
    // The run still starts, with no lines. Its first step goes straight to finish(), and the
    // program ends with exit code 3.
    run->failed = true;
  } else {
    QTextStream in(&file);
    while (!in.atEnd()) run->lines << in.readLine();
  }
  // Deferred because AfxWinMain calls this before exec(), and an exit() made before the loop runs
  // would have no effect.
  QTimer::singleShot(0, qApp, [run] { run->step(); });
}

}  // namespace pel
