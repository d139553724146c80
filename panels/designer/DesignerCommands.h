#pragma once
// The page-layout designer's command rows, its menu popups and its test
// script actions.
#include "framework/CommandTable.h"

#include <vector>

namespace designer {

// Registers the rows of the designer's commands (texts, keys, prompts) under
// the designer's kind (IDR_REPORTTYPE) and the row of the design window's
// command that opens the print template in the designer under the design
// window's kind (IDR_PROCESSTYPE).
void RegisterDesignerCommands();
// The designer's popups (File, Edit, Add, Align, View) of menu 187; the
// program adds its Window and Help popups.
std::vector<MenuItemDef> DesignerMenuPopups();

// Script actions (for tests):
//   reportmove <name> <dx> <dy>  moves the current designer's objects of that
//                                 name by (dx, dy) template pixels, as one edit
//   reportdump                    traces "report\t<title>\t<modified 0|1>" and
//                                 "reportline\t<line>" per object of the current designer
//   reportpdf [<file>]            every later designer print and preview writes
//                                 that PDF file; without a file, the normal output
//   customerwindow                runs the customer-management command (33068)
//   customergrid                  traces "customergrid\t<rows>\t<columns>\t<width of column 0>"
//                                 of the current customer-management window
void RegisterDesignerScriptActions();

}  // namespace designer
