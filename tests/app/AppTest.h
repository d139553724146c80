#pragma once
#include "app/PelmontApp.h"
#include "framework/ScriptedPrompts.h"

extern pel::ScriptedPrompts* g_testPrompts;
// Runs the program's start-up once for the test binary (main window shown).
void StartTheApp();
