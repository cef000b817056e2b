#include "page.hpp"

#include <regex>
#include <stdexcept>

namespace morvenline::webview2_test {

namespace {

std::string token_in(const std::vector<std::string>& scripts) {
  static const std::regex token(R"re(var token = "([0-9a-f]+)";)re");
  for (const auto& script : scripts) {
    std::smatch found;
    if (std::regex_search(script, found, token)) return found[1];
  }
  return {};
}

// The payload of one "…deliver(<channel>,<payload>)" script, or nothing.
std::optional<nlohmann::json> delivery_in(const std::string& script, std::uint64_t channel) {
  const std::string call = "deliver(" + std::to_string(channel) + ",";
  const auto at = script.find(call);
  const auto end = script.rfind(')');
  if (at == std::string::npos || end == std::string::npos || end < at + call.size())
    return std::nullopt;
  auto payload = nlohmann::json::parse(script.substr(at + call.size(), end - at - call.size()),
                                       nullptr, false);
  if (payload.is_discarded()) return std::nullopt;
  return payload;
}

}  // namespace

HWND window_of(Driver& driver, const std::string& label) {
  return driver.on_main(
      [&] { return static_cast<HWND>(framework::native_window(driver.app(), label)); });
}

Page Page::in_window(Driver& driver, HWND window) {
  stand_in::WebViewRecord* record = nullptr;
  driver.wait_for("the web view's first document", [&] {
    record = stand_in::web_view_in(window);
    return record != nullptr && record->documents > 0;
  });
  const std::string token = driver.on_main([&] { return token_in(record->document_scripts); });
  if (token.empty()) throw std::runtime_error("no bridge token in the page's document scripts");
  return Page(driver, record, token);
}

std::optional<std::string> Page::reply_to(const std::string& call_id) {
  const std::string prefix = call_id + " ";
  for (const auto& message : record_->posted) {
    if (!message.as_json && message.text.compare(0, prefix.size(), prefix) == 0)
      return message.text.substr(prefix.size());
  }
  return std::nullopt;
}

CallReply Page::call(const std::string& command, const nlohmann::json& args,
                     const std::string& source, std::optional<std::string> token) {
  const std::string call_id = "page." + std::to_string(next_call_++);
  nlohmann::json message = {{"c", command}, {"a", args}};
  if (!token) token = token_;
  if (!token->empty()) message["t"] = *token;
  const std::string text = call_id + " " + message.dump();
  driver_->on_main(
      [&] { return stand_in::post_from_page(*record_, source, nlohmann::json(text).dump()); });
  CallReply reply;
  driver_->wait_for("the reply to " + command, [&] { return reply_to(call_id).has_value(); });
  reply.posted = true;
  reply.text = driver_->on_main([&] { return *reply_to(call_id); });
  auto parsed = nlohmann::json::parse(reply.text, nullptr, false);
  if (parsed.is_object() && parsed.contains("ok")) {
    reply.ok = parsed["ok"].get<bool>();
    if (*reply.ok) {
      reply.value = parsed.value("v", nlohmann::json());
    } else {
      reply.error = parsed.value("e", std::string());
    }
  }
  return reply;
}

std::optional<std::string> Page::post_raw(const std::string& source, const std::string& json) {
  return driver_->on_main([&]() -> std::optional<std::string> {
    const std::size_t before = record_->posted.size();
    stand_in::post_from_page(*record_, source, json);
    if (record_->posted.size() == before) return std::nullopt;
    return record_->posted.back().text;
  });
}

std::vector<nlohmann::json> Page::deliveries(std::uint64_t channel) {
  return driver_->on_main([&] {
    std::vector<nlohmann::json> found;
    for (const auto& script : record_->executed_scripts) {
      if (auto payload = delivery_in(script, channel)) found.push_back(*payload);
    }
    return found;
  });
}

std::vector<nlohmann::json> Page::wait_deliveries(std::uint64_t channel, std::size_t count) {
  driver_->wait_for("event deliveries on channel " + std::to_string(channel), [&] {
    std::size_t seen = 0;
    for (const auto& script : record_->executed_scripts)
      seen += delivery_in(script, channel) ? 1 : 0;
    return seen >= count;
  });
  return deliveries(channel);
}

}  // namespace morvenline::webview2_test
