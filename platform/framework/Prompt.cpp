/*
 * Keeps the program-wide choice of prompt service, answers prompts from a script while no other
 * service is installed, and writes the trace. A scripted prompt records itself first, then takes
 * the front answer of the queue, or a fixed default when the queue is empty; ownDialog leaves the
 * queue alone. Answers must therefore be pushed in the order the prompts will come. One mutex
 * guards the queue and the records, another the trace file, and neither is held while the other is
 * taken.
 */
#include "framework/Prompt.h"

#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace pel {

namespace {
ScriptedPrompts& defaultPrompts() {
  // Built on first use, so a prompt raised while other globals are still being constructed finds
  // it ready.
  static ScriptedPrompts s;
  return s;
}
std::atomic<IPromptService*> g_prompts{nullptr};
}  // namespace

IPromptService& prompts() {
  // Loaded once, so the null test and the dereference see the same pointer even if setPrompts runs
  // in between.
  IPromptService* p = g_prompts.load();
  return p ? *p : defaultPrompts();
}

void setPrompts(IPromptService* service) { g_prompts.store(service); }

// ---------------------------------------------------------------- ScriptedPrompts

void ScriptedPrompts::push(PromptAnswer answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(std::move(answer));
}

std::vector<PromptRecord> ScriptedPrompts::records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

void ScriptedPrompts::clear() {
  std::lock_guard lock(m_mutex);
  m_answers.clear();
  m_records.clear();
}

// Leaves out untouched when the queue is empty; callers read false as "use the default".
bool ScriptedPrompts::next(PromptAnswer& out) {
  std::lock_guard lock(m_mutex);
  if (m_answers.empty()) return false;
  out = std::move(m_answers.front());
  m_answers.pop_front();
  return true;
}

void ScriptedPrompts::record(PromptRecord r) {
  tracePrompt(r.kind, r.caption, r.text);
  std::lock_guard lock(m_mutex);
  m_records.push_back(std::move(r));
}

int ScriptedPrompts::messageBox(const std::string& text, const std::string& caption, unsigned type) {
  record({"message", caption, text});
  PromptAnswer a;
  if (next(a)) return a.button;
  // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 4
  // and gives IDYES.
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

bool ScriptedPrompts::fileDialog(FileDialogRequest& req) {
  record({req.open ? "open" : "save", req.title, req.path});
  PromptAnswer a;
  // An answer is used up here even when it cancels, and one without a path counts as a cancel.
  if (!next(a) || a.button == IDCANCEL || a.path.empty()) return false;
  req.path = a.path;
  if (a.filterIndex > 0) req.filterIndex = a.filterIndex;
  return true;
}

bool ScriptedPrompts::folderDialog(const std::string& title, std::string& folder) {
  record({"folder", title, folder});
  PromptAnswer a;
  if (!next(a) || a.button == IDCANCEL || a.path.empty()) return false;
  folder = a.path;
  return true;
}

bool ScriptedPrompts::colorDialog(uint32_t& colorref) {
  record({"color", "", std::to_string(colorref)});
  PromptAnswer a;
  if (!next(a) || a.button == IDCANCEL) return false;
  colorref = a.color;
  return true;
}

bool ScriptedPrompts::shellOpen(const std::string& verb, const std::string& target) {
  record({"shell", verb, target});
  PromptAnswer a;
  if (next(a)) return a.button != IDCANCEL;
  return true;
}

std::string ChoiceNames(const ChoiceRequest& req) {
  std::string names;
  for (const auto& item : req.items) names += (names.empty() ? "" : "; ") + item.first;
  return names;
}

bool ScriptedPrompts::choiceDialog(ChoiceRequest& req) {
  record({"choice", req.title, ChoiceNames(req)});
  PromptAnswer a;
  // The test for empty items also protects the front() call below.
  if (!next(a) || a.button == IDCANCEL || req.items.empty()) return false;
  // A plain OK takes the preselected item (else the first), as the dialog's button would.
  if (a.path.empty() && a.button == IDOK) {
    const bool offered = std::any_of(req.items.begin(), req.items.end(),
                                     [&](const auto& item) { return item.first == req.chosen; });
    if (!offered) req.chosen = req.items.front().first;
    return true;
  }
  // The answer may give an item's name or its shown text, but chosen receives the name. With no
  // match the request stays as it was.
  for (const auto& [name, text] : req.items)
    if (a.path == name || a.path == text) {
      req.chosen = name;
      return true;
    }
  return false;
}

bool ScriptedPrompts::ownDialog(const std::string& title, const std::string& detail, const std::function<void()>&) {
  record({"dialog", title, detail});
  return false;
}

// ---------------------------------------------------------------- trace

namespace {
std::mutex g_traceMutex;
std::string& tracePath() {
  // The environment is read once, on the first call; afterwards setTraceFile alone changes the
  // path. An empty path means no tracing.
  static std::string path = [] {
    const char* p = std::getenv("PELMONT_TRACE");
    return std::string(p ? p : "");
  }();
  return path;
}
}  // namespace

bool traceEnabled() {
  std::lock_guard lock(g_traceMutex);
  return !tracePath().empty();
}

void setTraceFile(const std::string& path) {
  std::lock_guard lock(g_traceMutex);
  tracePath() = path;
}

void tracePrompt(const std::string& kind, const std::string& caption, const std::string& text) {
  trace("prompt", kind + "\t" + caption + "\t" + text);
}

void trace(const std::string& kind, const std::string& text) {
  std::lock_guard lock(g_traceMutex);
  const std::string& path = tracePath();
  if (path.empty()) return;
  // Opened and closed for each line under the lock, so lines from several threads stay whole and
  // are handed to the system at once.
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << kind << '\t' << text << '\n';
}

}  // namespace pel
