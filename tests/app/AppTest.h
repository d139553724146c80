#pragma once
#include "PelmontApp.h"
#include "ScriptedPrompts.h"

extern pel::ScriptedPrompts* g_testPrompts;
// Runs the program's start-up once for the test binary (main window shown).
void StartTheApp();
