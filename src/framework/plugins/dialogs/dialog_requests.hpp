#pragma once
// The "dialog" plugin's commands as every platform reads them: message, ask and confirm with their
// kind, title and button labels; open and save with their options.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.hpp"

namespace morvenline::framework::dialog {

enum class Question { kMessage, kAsk, kConfirm };
enum class Kind { kInfo, kWarning, kError };

struct MessageRequest {
  std::string message;
  std::optional<std::string> title;  // none: the calling window's title or the product name
  Kind kind = Kind::kInfo;
  std::string ok_label;      // "OK", "Yes", or the page's okLabel
  std::string cancel_label;  // "Cancel", "No", or the page's cancelLabel; empty for a message
  // Enter answers Cancel (No): the page's defaultButton "cancel", for a question whose OK goes on
  // with something risky or destructive. Escape answers Cancel either way.
  bool cancel_is_default = false;
};

// {message, title?, kind?, okLabel?, cancelLabel?, defaultButton?}; the command name goes into the
// refusal text.
Outcome<MessageRequest> read_message(const nlohmann::json& args, const std::string& command,
                                     Question question);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct ChooserRequest {
  bool saving = false;
  bool directory = false;  // open only
  bool multiple = false;   // open only
  std::string title;       // the page's title, else "Open" or "Save"
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

// {options: {title?, filters?, defaultPath?, directory?, multiple?}}; what is not understood is
// left at its default.
ChooserRequest read_chooser(const nlohmann::json& args, bool saving);

// The reply of an answered message dialog: null for a message, else whether OK / Yes was chosen.
nlohmann::json answer(Question question, bool ok_chosen);

}  // namespace morvenline::framework::dialog
