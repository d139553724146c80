/*
 * Keeps command rows in one process-wide map of registries and answers lookups by window kind and
 * command id. RegisterCommands checks a whole table against the stored rows before it adds one,
 * and the menu, prompt and tooltip texts are cut from the row that FindCommand returns. Functions
 * that reach the map through the public interface lock g_mutex themselves, so none may be called
 * with it held. Rows are not erased or changed here, so a returned pointer outlives the lock.
 */
#include "framework/CommandTable.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace pel {
namespace {
using Registry = std::map<UINT, CommandInfo>;

std::mutex g_mutex;
// Kind -> its registry; kSharedCommands holds the shared rows.
std::map<UINT, Registry>& registries() {
  // Built on the first call, so a table registered from another file's static initialiser finds it
  // ready.
  static std::map<UINT, Registry> r;
  return r;
}

// Two nulls are equal, but null and "" differ, so rows that differ only in that way conflict.
bool sameText(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }
bool sameRow(const CommandInfo& a, const CommandInfo& b) {
  return a.id == b.id && sameText(a.text, b.text) && sameText(a.shortcut, b.shortcut) && sameText(a.prompt, b.prompt);
}
std::string describe(UINT kind) {
  return kind == kSharedCommands ? std::string("the shared commands") : "window kind " + std::to_string(kind);
}

// Call with g_mutex held.
const CommandInfo* findLocked(UINT kind, UINT id) {
  const auto& all = registries();
  for (UINT k : {kind, kSharedCommands}) {
    auto r = all.find(k);
    if (r == all.end()) continue;
    auto it = r->second.find(id);
    if (it != r->second.end()) return &it->second;
  }
  return nullptr;
}

std::string promptPart(UINT kind, UINT id, bool tip) {
  const CommandInfo* c = FindCommand(kind, id);
  if (!c || !c->prompt) return {};
  std::string s = c->prompt;
  auto nl = s.find('\n');
  // Without a newline the whole string is the status prompt and the tooltip is empty.
  if (nl == std::string::npos) return tip ? std::string() : s;
  return tip ? s.substr(nl + 1) : s.substr(0, nl);
}
}  // namespace

void RegisterCommands(UINT kind, std::span<const CommandInfo> rows) {
  std::lock_guard lock(g_mutex);
  auto& all = registries();
  // Check every row first, so that a refused table leaves nothing behind.
  std::map<UINT, const CommandInfo*> incoming;
  for (const CommandInfo& r : rows) {
    // emplace keeps the first row of an id, so a repeat is compared with that one and passes when
    // identical.
    auto [it, added] = incoming.emplace(r.id, &r);
    if (!added && !sameRow(*it->second, r))
      throw CommandConflict("command " + std::to_string(r.id) + " has two different rows in one table for " +
                            describe(kind));
    if (auto own = all.find(kind); own != all.end()) {
      auto old = own->second.find(r.id);
      if (old != own->second.end() && !sameRow(old->second, r))
        throw CommandConflict("command " + std::to_string(r.id) + " already has another row in " + describe(kind));
    }
    for (const auto& [other, registry] : all) {
      // Only a kind and the shared registry can clash: id 5 may be in kinds 10 and 20, but not in
      // kind 10 and the shared registry, even with identical rows.
      if (other == kind || (kind != kSharedCommands && other != kSharedCommands)) continue;
      if (registry.count(r.id))
        throw CommandConflict("command " + std::to_string(r.id) + " of " + describe(kind) + " already has a row in " +
                              describe(other));
    }
  }
  Registry& own = all[kind];
  // Copies the pointers, not the characters, so the strings must outlive the registry. An id
  // already present keeps its row.
  for (const CommandInfo& r : rows) own.emplace(r.id, r);
}

const CommandInfo* FindCommand(UINT kind, UINT id) {
  std::lock_guard lock(g_mutex);
  return findLocked(kind, id);
}

std::vector<UINT> RegisteredCommandKinds() {
  std::lock_guard lock(g_mutex);
  std::vector<UINT> kinds;
  // Registering an empty table still creates a registry for its kind, hence the test.
  for (const auto& [kind, registry] : registries())
    if (!registry.empty()) kinds.push_back(kind);
  return kinds;
}

std::vector<UINT> RegisteredCommandIds(UINT kind) {
  std::lock_guard lock(g_mutex);
  std::vector<UINT> ids;
  if (auto r = registries().find(kind); r != registries().end())
    for (const auto& [id, row] : r->second) ids.push_back(id);
  return ids;
}

std::vector<UINT> RegisteredCommandIds() {
  std::lock_guard lock(g_mutex);
  std::set<UINT> ids;
  for (const auto& [kind, registry] : registries())
    for (const auto& [id, row] : registry) ids.insert(id);
  return {ids.begin(), ids.end()};
}

std::string CommandMenuText(UINT kind, UINT id) {
  const CommandInfo* c = FindCommand(kind, id);
  if (!c || !c->text) return std::to_string(id);
  std::string text = c->text;
  // The first accelerator key shows beside the text.
  if (c->shortcut && *c->shortcut && text.find('\t') == std::string::npos) {
    const std::string keys = c->shortcut;
    // "Ctrl+C;Ctrl+Ins" adds "Ctrl+C"; without a ';' find gives npos and substr takes the whole
    // string.
    text += '\t' + keys.substr(0, keys.find(';'));
  }
  return text;
}

std::string CommandStatusPrompt(UINT kind, UINT id) { return promptPart(kind, id, false); }
std::string CommandToolTip(UINT kind, UINT id) { return promptPart(kind, id, true); }

}  // namespace pel
