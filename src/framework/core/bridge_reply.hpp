#pragma once
// The native side's checks and texts of the command bridge, alike on every backend: which messages
// are taken, the text a reply travels as, and the bridge token.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app_core.hpp"
#include "base/outcome.hpp"
#include "bridge_message.hpp"

namespace morvenline::framework {

// The text a page gets when its message is refused as not one of the application's own.
inline constexpr const char* foreign_page_text =
    "Refused: the page is not one of the application's own";

// The text a page of the application gets for a message that is no command of the bridge (not the
// bridge script's: not a text, no call id, no command object).
inline constexpr const char* not_bridge_message_text =
    "Refused: the message is not a command of the application's bridge";

// Takes a message text a page posted. `from_app_origin` says whether the document that posted it
// is a page of the application's origin, as the engine reports it (never as the page says). Gives
// the message when it may reach a command; otherwise the refusal text to answer with: a frame of
// another origin, whatever page it sits in, reaches no command (plugin commands are answered as
// the permission check answers a call outside the permitted origin); a message without the
// bridge's token is refused as foreign.
Outcome<BridgeMessage> admit_bridge_message(const AppCore& app, bool from_app_origin,
                                            std::string_view text);

// A reply travels as one JSON text, {"ok":true,"v":...} or {"e":"...","ok":false}, which the
// bridge script parses; a refusal is a plain text (it never opens with a brace).
std::string reply_text(const Outcome<nlohmann::json>& outcome);

// A fresh token for the bridge script of local pages: 128 random bits in hex.
std::string new_bridge_token();

}  // namespace morvenline::framework
