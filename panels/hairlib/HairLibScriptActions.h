#pragma once
// Test-script actions of the hair library page:
//   tryon <index>   tries the hair library list's hairstyle at <index> on
//                   (as a double-click on it does)
//   hairfilter <field> <item>   picks an item of the hair library's filter
//                   form (gender, length, type, face, side) and shows the
//                   matching hairstyles
//   hairlist        traces the hairstyles the list shows, once loaded
namespace pel {
void RegisterHairLibScriptActions();
}
