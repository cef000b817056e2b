/*
 * Turns the JSON arguments of the shortcut plugin's register, unregister and is_registered
 * commands into parsed shortcuts, and builds the event object a key sends to the page. Each reader
 * stops at the first problem and returns its refusal text, so a request with one bad shortcut
 * yields no request at all. read_register also takes a callback that tells which shortcuts are
 * registered already, so those are refused here before anything is grabbed.
 */
#include "shortcut_requests.hpp"

namespace morvenline::framework::shortcut {

namespace {

using nlohmann::json;

// Accepts either one string or an array of strings, so {"shortcuts": "F6"} and {"shortcuts":
// ["F6"]} give the same list; an empty array gives an empty list, not an error.
Outcome<std::vector<std::string>> shortcut_list(const json& args, const std::string& command) {
  auto invalid = [&](const std::string& reason) {
    return failure<std::vector<std::string>>("invalid args `shortcuts` for command `" + command +
                                             "`: " + reason);
  };
  if (!args.is_object() || !args.contains("shortcuts")) {
    return invalid("command " + command + " missing required key shortcuts");
  }
  const json& list = args.at("shortcuts");
  if (list.is_string()) return success(std::vector<std::string>{list.get<std::string>()});
  if (!list.is_array()) return invalid("expected a list of shortcut texts");
  std::vector<std::string> texts;
  for (const json& item : list) {
    if (!item.is_string()) return invalid("expected a list of shortcut texts");
    texts.push_back(item.get<std::string>());
  }
  return success(std::move(texts));
}

}  // namespace

Outcome<RegisterRequest> read_register(const json& args,
                                       const std::function<bool(const Shortcut&)>& registered) {
  auto texts = shortcut_list(args, "register");
  if (!texts.ok()) return failure<RegisterRequest>(texts.error());
  const json* handler = args.contains("handler") ? &args.at("handler") : nullptr;
  // The handler is checked as a signed integer above zero before it is read as unsigned, so a
  // negative number never turns into a large channel.
  if (!handler || !handler->is_number_integer() || handler->get<std::int64_t>() <= 0) {
    return failure<RegisterRequest>(
        std::string("invalid args `handler` for command `register`: expected a callback channel"));
  }
  RegisterRequest request;
  request.channel = handler->get<std::uint64_t>();
  for (const std::string& text : texts.value()) {
    auto parsed = parse_shortcut(text);
    if (!parsed.ok()) return failure<RegisterRequest>(parsed.error());
    // Compares parsed forms, not texts, so ["Ctrl+A", "control+a"] is refused as the same shortcut
    // given twice.
    bool twice = false;
    for (const auto& other : request.shortcuts) twice = twice || other.shortcut == parsed.value();
    if (twice || registered(parsed.value())) {
      return failure<RegisterRequest>("shortcut " + text + " is already registered");
    }
    request.shortcuts.push_back({parsed.value(), text});
  }
  return success(std::move(request));
}

Outcome<std::vector<Shortcut>> read_unregister(const json& args) {
  auto texts = shortcut_list(args, "unregister");
  if (!texts.ok()) return failure<std::vector<Shortcut>>(texts.error());
  std::vector<Shortcut> parsed;
  for (const std::string& text : texts.value()) {
    auto one = parse_shortcut(text);
    if (!one.ok()) return failure<std::vector<Shortcut>>(one.error());
    parsed.push_back(one.value());
  }
  return success(std::move(parsed));
}

Outcome<Shortcut> read_is_registered(const json& args) {
  if (!args.is_object() || !args.contains("shortcut") || !args.at("shortcut").is_string()) {
    return failure<Shortcut>(std::string(
        "invalid args `shortcut` for command `is_registered`: expected a shortcut text"));
  }
  return parse_shortcut(args.at("shortcut").get<std::string>());
}

// "shortcut" echoes the page's own spelling, while "id" is the same for every spelling of the
// shortcut.
json shortcut_event(const WantedShortcut& key, bool pressed) {
  return {{"shortcut", key.text},
          {"id", shortcut_id(key.shortcut)},
          {"state", pressed ? "Pressed" : "Released"}};
}

}  // namespace morvenline::framework::shortcut
