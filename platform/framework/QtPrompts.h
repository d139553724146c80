#pragma once
// The prompt service of the running program: Qt dialogs. Every prompt is also
// traced (kind "prompt") when the trace is on.
#include "framework/Prompt.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace pel {

class QtPrompts : public IPromptService {
public:
  int messageBox(const std::string& text, const std::string& caption, unsigned type) override;
  bool fileDialog(FileDialogRequest& req) override;
  bool folderDialog(const std::string& title, std::string& folder) override;
  bool colorDialog(uint32_t& colorref) override;
  bool colorDialogCustom(uint32_t& colorref, CustomColours& custom) override;
  bool shellOpen(const std::string& verb, const std::string& target) override;
  // A list of the items' texts with the label above it, the accepting button
  // and Cancel; a double click accepts too.
  bool choiceDialog(ChoiceRequest& req) override;
  bool ownDialog(const std::string& title, const std::string& detail, const std::function<void()>& run) override;
};

// "desc\0*.a;*.b\0desc2\0*.c\0\0" -> {"desc (*.a *.b)", "desc2 (*.c)"}.
QStringList QtFileFilters(const std::string& filter);

// The window dialogs are centred on: the application's main window, or null.
QWidget* PromptParent();

}  // namespace pel
