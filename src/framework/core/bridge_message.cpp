/*
 * Reads the JSON text a page posts into a BridgeMessage. Lone surrogate escapes are first
 * rewritten to U+FFFD so that the parser takes the text, and whether any were found is kept. A
 * message whose arguments nest too deep, or held a lone surrogate, still succeeds, but with empty
 * arguments and an args_error that names the command, so the call is refused as that command's and
 * not as a foreign message.
 */
#include "bridge_message.hpp"

#include "base/hex_digit.hpp"
#include "json_limits.hpp"

namespace morvenline::framework {

namespace {

// The code unit of a `\uXXXX` escape at `at` (the backslash), or -1.
long escape_at(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(long unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(long unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::size_t replace_lone_surrogates(std::string& text) {
  std::size_t replaced = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const long unit = escape_at(text, i);
    if (unit < 0) {
      // Together with the loop's ++i this skips the escaped character, so an escaped quote such as
      // \" does not end the string.
      ++i;  // a two-character escape (or a bad one, which the parser reports)
      continue;
    }
    if (is_high(unit) && is_low(escape_at(text, i + 6))) {
      i += 11;  // a whole pair
      continue;
    }
    if (is_high(unit) || is_low(unit)) {
      text.replace(i + 2, 4, "FFFD");
      ++replaced;
    }
    i += 5;
  }
  return replaced;
}

Outcome<BridgeMessage> read_bridge_message(std::string_view text) {
  std::string clean(text);
  const bool lone_surrogates = replace_lone_surrogates(clean) > 0;
  auto parsed = parse_json_pruned(clean);
  if (!parsed.ok()) return failure<BridgeMessage, std::string>(parsed.error());
  nlohmann::json& value = parsed.value().value;
  if (!value.is_object()) {
    return failure<BridgeMessage, std::string>("a bridge message is a JSON object");
  }
  auto name = value.find("c");
  if (name == value.end() || !name->is_string()) {
    return failure<BridgeMessage, std::string>("a bridge message names its command");
  }
  BridgeMessage message;
  message.command = name->get<std::string>();
  if (auto token = value.find("t"); token != value.end() && token->is_string()) {
    message.token = token->get<std::string>();
  }
  if (auto args = value.find("a"); args != value.end()) message.args = std::move(*args);
  const std::string invalid = "invalid args for command `" + message.command + "`: ";
  if (parsed.value().too_deep) {
    message.args_error = invalid + json_too_deep_text();
    message.args = nlohmann::json::object();
  } else if (lone_surrogates) {
    message.args_error = invalid + "a text is not valid Unicode (a lone surrogate)";
    message.args = nlohmann::json::object();
  }
  return success(std::move(message));
}

}  // namespace morvenline::framework
