#pragma once
// Test-script actions of the design workspace:
//   wait            runs the event loop until the current design window's
//                   command has finished (at most 60 s)
//   printpdf        see DesignPrinting.h
// The hair library page and the result bar register their own actions
// (panels/hairlib/HairLibScriptActions.h, panels/result/ResultBarScriptActions.h).
// Undo and redo are the commands 57643 and 57644 ("cmd" lines); Save As of the
// current design picture is the built-in "saveas <path>".
namespace pel {
void RegisterWorkspaceScriptActions();
}
