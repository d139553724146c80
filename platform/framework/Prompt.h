#pragma once
// The prompt service: every message box, file or folder dialog, colour dialog
// and shell open of the program goes through one object of this interface.
// The real service (QtPrompts) shows Qt dialogs; ScriptedPrompts answers from a
// queue and records each prompt so that tests can assert the system's texts.
//
// Text is UTF-8 throughout. This header has no Qt dependency so that the
// libraries without windows (the stores among them) can report through it.
#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pel {

// Message-box type bits and results, with the values the program has always used.
enum : unsigned {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct FileDialogRequest {
  bool open = true;            // open or save
  std::string title;           // dialog caption
  std::string filter;          // "desc\0*.a;*.b\0...\0\0" as a list of NUL-separated pairs
  int filterIndex = 1;         // 1-based, in and out
  std::string path;            // start name in, chosen path out
  std::string defaultExt;      // without the dot
};

// A pick from a list (the scanner's Select Source).
struct ChoiceRequest {
  std::string title;       // dialog caption
  std::string label;       // the text above the list
  std::string acceptText;  // the accepting button's text
  std::vector<std::pair<std::string, std::string>> items;  // (name, the text the list shows)
  std::string chosen;      // the name preselected in (else the first), the pick out
};
// The items' names with "; " between them, as the trace shows a choice.
std::string ChoiceNames(const ChoiceRequest& req);

class IPromptService {
public:
  virtual ~IPromptService() = default;
  // Returns IDOK, IDCANCEL, IDYES or IDNO.
  virtual int messageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
  // True when the user chose a file; req.path and req.filterIndex then hold the choice.
  virtual bool fileDialog(FileDialogRequest& req) = 0;
  // True when the user chose a folder (written to folder).
  virtual bool folderDialog(const std::string& title, std::string& folder) = 0;
  // True when the user chose a colour; colour is a COLORREF (0x00BBGGRR), in and out.
  virtual bool colorDialog(uint32_t& colorref) = 0;
  // The same with the dialog's 16 custom colours (COLORREFs), in and out, so
  // that the dialogs of one owner share them. Default: without them.
  using CustomColours = std::array<uint32_t, 16>;
  virtual bool colorDialogCustom(uint32_t& colorref, CustomColours& custom) {
    (void)custom;
    return colorDialog(colorref);
  }
  // Opens a document, folder or address in the desktop's handler. True on success.
  virtual bool shellOpen(const std::string& verb, const std::string& target) = 0;
  // True when the user picked an item; req.chosen then holds its name.
  // Default: cancelled.
  virtual bool choiceDialog(ChoiceRequest& req) {
    (void)req;
    return false;
  }
  // A modal dialog of the program's own that a person works until they close
  // it (the scanner's Capture dialog): run shows it and returns when it is
  // closed; detail says what it is about (for the trace). True when it was
  // shown. Default: shown.
  virtual bool ownDialog(const std::string& title, const std::string& detail, const std::function<void()>& run) {
    (void)title;
    (void)detail;
    run();
    return true;
  }
};

// The service in use. Never null: until one is installed, a scripted service
// that answers every prompt with its default (OK, Cancel, no file) is used.
IPromptService& prompts();
// Installs a service (not owned); null restores the default.
void setPrompts(IPromptService* service);

// AfxMessageBox-style shorthand.
inline int MessageBox(const std::string& text, unsigned type = MB_OK, const std::string& caption = "Pelmont") {
  return prompts().messageBox(text, caption, type);
}

}  // namespace pel
