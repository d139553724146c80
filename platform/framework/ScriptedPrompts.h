#pragma once
// A prompt service for tests and for the program's script mode: it answers
// from a queue of prepared answers and records every prompt it was shown.
#include "framework/Prompt.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pel {

struct PromptRecord {
  std::string kind;     // "message", "open", "save", "folder", "color", "shell", "choice", "dialog"
  std::string caption;  // caption or dialog title (shell: the verb)
  std::string text;     // message text, start file name, shell target, the choices' names
                        // ("; " between them), or what an own dialog is about
};

struct PromptAnswer {
  int button = IDOK;           // message boxes; IDCANCEL also cancels a dialog
  std::string path;            // file and folder dialogs; the name (or shown text) of a choice
  int filterIndex = 0;         // file dialogs; 0 keeps the request's index
  uint32_t color = 0;          // colour dialog
};

class ScriptedPrompts : public IPromptService {
public:
  void push(PromptAnswer answer);
  std::vector<PromptRecord> records() const;
  void clear();

  int messageBox(const std::string& text, const std::string& caption, unsigned type) override;
  bool fileDialog(FileDialogRequest& req) override;
  bool folderDialog(const std::string& title, std::string& folder) override;
  bool colorDialog(uint32_t& colorref) override;
  bool shellOpen(const std::string& verb, const std::string& target) override;
  // Picks the item the queued answer names (OK: the preselected one);
  // cancelled without an answer.
  bool choiceDialog(ChoiceRequest& req) override;
  // Shows nothing: a script's own dialogs count as cancelled.
  bool ownDialog(const std::string& title, const std::string& detail, const std::function<void()>& run) override;

private:
  // The next answer, or the default when none is queued: OK for an OK box,
  // the first button otherwise (IDYES / IDOK), Cancel for dialogs.
  bool next(PromptAnswer& out);
  void record(PromptRecord r);

  mutable std::mutex m_mutex;
  std::deque<PromptAnswer> m_answers;
  std::vector<PromptRecord> m_records;
};

}  // namespace pel
