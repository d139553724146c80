#pragma once
// Test-script actions of the design workspace:
//   wait            runs the event loop until the current design window's
//                   command has finished (at most 60 s)
//   printpdf        see DesignPrinting.h
//   polygon x,y x,y ...   draws a free polygon with the select tool through
//                   the picture points (rows from the top)
//   pickcolor x,y   the hair colour command, then a click at the picture point
//   click x,y       a left click of the current tool at the picture point
//   textform <key=value;...>|cancel   the answer of the next text dialog (keys
//                   text, with "\n" for a line break; color and background as
//                   RRGGBB; opaque 0|1; opacity 0..100; radius 0..50; align
//                   0 left, 1 centred, 2 right; face; height); without one the
//                   dialog is cancelled
//   colorrange [l,u l,u l,u] ok|cancel   sets the open colour-range dialog's
//                   ranges, traces "colorrange\t<l,u>\t<l,u>\t<l,u>" and closes it
// The hair library page and the result bar register their own actions
// (panels/hairlib/HairLibScriptActions.h, panels/result/ResultBarScriptActions.h).
// Undo and redo are the commands 57643 and 57644 ("cmd" lines); Save As of the
// current design picture is the built-in "saveas <path>".
namespace pel {
void RegisterWorkspaceScriptActions();
void RegisterExtractScriptActions();
void RegisterSettingsScriptActions();
}
