#pragma once
// Test trace: when the environment variable PELMONT_TRACE names a file, the
// program appends one line per event to it ("<kind>\t<text>"): start-up status
// texts, prompts with their texts, window titles, files written. Off otherwise.
#include <string>

namespace pel {

bool traceEnabled();
void trace(const std::string& kind, const std::string& text);
// "prompt\t<kind>\t<caption>\t<text>": every prompt service writes this line.
void tracePrompt(const std::string& kind, const std::string& caption, const std::string& text);
// Redirects the trace to another file (tests); empty turns it off.
void setTraceFile(const std::string& path);

}  // namespace pel
