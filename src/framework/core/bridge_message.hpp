#pragma once
// Reading the text a page's bridge script posts: `{ t, c, a }` (token, command name, arguments).
// Portable: no GTK include.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace morvenline::framework {

struct BridgeMessage {
  std::string token;                               // "t"; empty when absent or not a string
  std::string command;                             // "c"
  nlohmann::json args = nlohmann::json::object();  // "a"; an empty object when absent
  // Not empty when the arguments cannot be taken: they nest deeper than the JSON limit, or a text
  // in the message is not valid Unicode (a lone surrogate). The call is then rejected with this.
  std::string args_error;
};

// Gives the message, or an error when the text is no JSON object with a string "c" (a message the
// bridge script never sends; the bridge refuses it as a foreign one).
Outcome<BridgeMessage> read_bridge_message(std::string_view text);

// Replaces every `\uD800`..`\uDFFF` escape of a JSON text that is not half of a surrogate pair by
// `\uFFFD` (same length), so the text parses; gives how many were replaced.
std::size_t replace_lone_surrogates(std::string& json_text);

}  // namespace morvenline::framework
