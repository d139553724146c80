/*
 * Searches a target's table of id ranges from the newest entry to the oldest, passing over entries
 * that lack the kind of handler asked for.
 */
#include "framework/CmdTarget.h"

bool CCmdTarget::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
  for (auto it = m_cmdMap.rbegin(); it != m_cmdMap.rend(); ++it) {
    if (id < it->first || id > it->last) continue;
    switch (code) {
      case CmdCode::Update:
        if (!it->update || !ui) continue;
        it->update(ui);
        return true;
      case CmdCode::HasHandler:
        if (!it->run) continue;
        return true;
      case CmdCode::Execute:
        // Moves on to older entries, so an update-only entry does not hide an earlier run handler.
        if (!it->run) continue;
        it->run(id);
        return true;
    }
  }
  return false;
}

void CCmdTarget::OnCommand(UINT id, std::function<void()> run, UpdateHandler update) {
  RunHandler r;
  // An empty run stays an empty handler; wrapped, it would make HasHandler answer true and Execute
  // throw.
  if (run) r = [run = std::move(run)](UINT) { run(); };
  m_cmdMap.push_back({id, id, std::move(r), std::move(update)});
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, RunHandler run, UpdateHandler update) {
  m_cmdMap.push_back({first, last, std::move(run), std::move(update)});
}

void CCmdTarget::OnUpdateCommand(UINT id, UpdateHandler update) {
  m_cmdMap.push_back({id, id, {}, std::move(update)});
}
