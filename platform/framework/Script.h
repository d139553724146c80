#pragma once
// The test script (PELMONT_SCRIPT=<file>): after start-up the program runs the
// file's actions, one per line, one per turn of the event loop, then quits.
// Empty lines and lines starting with '#' are skipped. A line is
// "<action> <argument>"; the argument is the rest of the line, trimmed.
//
// Built-in actions (the framework's):
//   cmd <id>        runs a command as a menu would (traces "cmd\t<id>\trefused" when disabled)
//   open <path>     opens a file as the command line would (CWinApp::OpenDocumentFile)
//   saveas <path>   saves the current window's document as path (CDocument::DoSave)
//   answer <a>      queues the answer to the next prompt: ok, cancel, yes, no, or a path
//   dump            traces the windows ("window\t<title>[\tcurrent]", in opening order),
//                   every registered command ("command\t<id>\tenabled|disabled\tchecked|unchecked")
//                   and every command item of the menu bar as it shows now, in menu order
//                   ("menu\t<popup>[/<popup>...]\t<id>\t<text>"; the text, which may hold a
//                   tab before its keys, is the rest of the line)
//   key <keys>      presses and releases each key (QKeySequence's names: "Down",
//                   "PgDown", "Ctrl+Z"; several separated by blanks), as a keyboard
//                   does, in the window with the focus: its shortcuts, then its
//                   focus widget, get them
//   screenshot <p>  writes a picture of the main window (its toolbars brought up to
//                   date first) to p; the file's extension names the type (".png")
//   quit            ends the script and the program
// Other parts of the program add their own actions with AddScriptAction.
// A wrong line is traced ("script\tline <n>: <error>") and the program then
// ends with exit code 3 after the rest of the script ran.
#include <QString>

class QWidget;

#include <functional>

namespace pel {

class ScriptedPrompts;

// Runs one line's action; false with error set when the argument is wrong.
using ScriptAction = std::function<bool(const QString& argument, QString& error)>;

// Adds or replaces an action.
void AddScriptAction(const QString& name, ScriptAction action);
// Writes window, drawn as it is now, to path in the type its extension names (the
// "screenshot" action); false with error set when it cannot.
bool SaveScreenshot(QWidget& window, const QString& path, QString& error);
// Runs one action now (tests); false when it failed or is unknown.
bool RunScriptAction(const QString& line, QString& error);
// Starts the script at path on the event loop; prompts answers the "answer" lines.
void StartScript(const QString& path, ScriptedPrompts& prompts);

}  // namespace pel
