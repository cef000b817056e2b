/*
 * Admits or refuses a page's bridge message, turns a command's outcome into the reply text, and
 * makes the bridge token. A message passes only when it reads as a bridge message, comes from the
 * application's origin and carries the app's non-empty token.
 */
#include "bridge_reply.hpp"

#include <cstdio>
#include <random>

namespace morvenline::framework {

Outcome<BridgeMessage> admit_bridge_message(const AppCore& app, bool from_app_origin,
                                            std::string_view text) {
  auto read = read_bridge_message(text);
  // Unreadable text gets the foreign-page refusal, not the parse error.
  if (!read.ok()) return failure<BridgeMessage, std::string>(foreign_page_text);
  BridgeMessage& message = read.value();
  if (!from_app_origin) {
    constexpr std::string_view prefix = "plugin:";
    if (std::string_view(message.command).substr(0, prefix.size()) == prefix) {
      return failure<BridgeMessage, std::string>("Command " + message.command +
                                                 " not allowed by ACL");
    }
    return failure<BridgeMessage, std::string>(foreign_page_text);
  }
  // An empty app token refuses every message.
  if (app.bridge_token.empty() || message.token != app.bridge_token) {
    return failure<BridgeMessage, std::string>(foreign_page_text);
  }
  return read;
}

std::string reply_text(const Outcome<nlohmann::json>& outcome) {
  // Invalid UTF-8 inside a string becomes U+FFFD instead of throwing.
  constexpr auto replace = nlohmann::json::error_handler_t::replace;
  if (outcome.ok())
    return "{\"ok\":true,\"v\":" + outcome.value().dump(-1, ' ', false, replace) + "}";
  return "{\"e\":" + nlohmann::json(outcome.error()).dump(-1, ' ', false, replace) +
         ",\"ok\":false}";
}

std::string new_bridge_token() {
  std::random_device random;
  std::string out;
  // Four chunks of eight zero-padded hex digits give 32 characters; `chunk` holds eight digits and
  // the terminator.
  for (int i = 0; i < 4; ++i) {
    char chunk[9];
    std::snprintf(chunk, sizeof chunk, "%08x", static_cast<unsigned>(random()));
    out += chunk;
  }
  return out;
}

}  // namespace morvenline::framework
