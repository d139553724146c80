#pragma once
// Test-script action of the result bar:
//   resultbar <command>   presses the result bar's button of that command
//                         (852 open, 853 save, 854 print, 855 preview, 872 clear)
namespace pel {
void RegisterResultBarScriptActions();
}
