#include "framework/CommandTable.h"

#include <map>
#include <mutex>

namespace pel {
namespace {
std::mutex g_mutex;
std::map<UINT, CommandInfo>& table() {
  static std::map<UINT, CommandInfo> t;
  return t;
}
std::string promptPart(UINT id, bool tip) {
  const CommandInfo* c = FindCommand(id);
  if (!c || !c->prompt) return {};
  std::string s = c->prompt;
  auto nl = s.find('\n');
  if (nl == std::string::npos) return tip ? std::string() : s;
  return tip ? s.substr(nl + 1) : s.substr(0, nl);
}
}  // namespace

void RegisterCommands(std::span<const CommandInfo> rows) {
  std::lock_guard lock(g_mutex);
  for (const auto& r : rows) table()[r.id] = r;
}

const CommandInfo* FindCommand(UINT id) {
  std::lock_guard lock(g_mutex);
  auto it = table().find(id);
  return it == table().end() ? nullptr : &it->second;
}

std::vector<UINT> RegisteredCommandIds() {
  std::lock_guard lock(g_mutex);
  std::vector<UINT> ids;
  ids.reserve(table().size());
  for (const auto& [id, row] : table()) ids.push_back(id);
  return ids;
}

std::string CommandStatusPrompt(UINT id) { return promptPart(id, false); }
std::string CommandToolTip(UINT id) { return promptPart(id, true); }

}  // namespace pel
