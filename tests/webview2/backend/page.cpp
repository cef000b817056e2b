#include "page.hpp"

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

namespace morvenline::webview2_test {

namespace {

// Gives the hex run of the first script holding `var token = "<hex>";`; an empty result means no
// script had one, which in_window turns into an exception.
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
  // The comma keeps channels apart: channel 1 looks for "deliver(1,", which "deliver(12,{…})" does
  // not contain.
  const std::string call = "deliver(" + std::to_string(channel) + ",";
  const auto at = script.find(call);
  // The payload runs up to the last ')' of the whole script, so "x.deliver(3,{\"a\":1})" gives
  // {"a":1}; a ')' before the payload's start gives nothing.
  const auto end = script.rfind(')');
  if (at == std::string::npos || end == std::string::npos || end < at + call.size())
    return std::nullopt;
  // Parsed with exceptions off, so a payload that is not JSON yields nothing rather than throwing.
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

Page Page::in_window(Driver& driver, HWND window, const std::string& key) {
  stand_in::WebViewRecord* record = nullptr;
  driver.wait_for("the web view's first document", [&] {
    record = stand_in::web_view_in(window);
    return record != nullptr && record->documents > 0;
  });
  // The backend writes the record on the main thread, so the token and document number are read
  // there too.
  const std::string token = driver.on_main([&] { return token_in(record->document_scripts); });
  if (token.empty()) throw std::runtime_error("no bridge token in the page's document scripts");
  // This number decides which executed scripts and posted messages count as this page's
  // deliveries.
  const int document = driver.on_main([&] { return record->document; });
  return Page(driver, record, token, key, document);
}

Page Page::next_document(const std::string& uri, const std::string& key,
                         const std::function<void()>& then) {
  // The commit and `then` run in one main-thread task, so nothing can come between them; the new
  // Page shares the record and token but has the new document number, the new key and its own call
  // counter from 1.
  const int document = driver_->on_main([&] {
    stand_in::commit_document(*record_, uri);
    if (then) then();
    return record_->document;
  });
  return Page(*driver_, record_, token_, key, document);
}

std::string Page::send(const std::string& command, const nlohmann::json& args) {
  // The message is encoded twice: the {a,c,t} object is dumped, prefixed with the call id, and the
  // whole text is dumped again as a JSON string. Example: key "page", first call gives the string
  // "page.1 {\"a\":…,\"c\":\"…\",\"t\":\"…\"}".
  const std::string call_id = key_ + "." + std::to_string(next_call_++);
  const nlohmann::json message = {{"t", token_}, {"c", command}, {"a", args}};
  const std::string text = nlohmann::json(call_id + " " + message.dump()).dump();
  // The task gets copies of the pointer and text, because send returns at once and its locals are
  // gone when the main loop runs it.
  stand_in::WebViewRecord* record = record_;
  framework::post_to_main(driver_->app(), [record, text] {
    stand_in::post_from_page(*record, std::string(app_origin) + "/", text);
  });
  return call_id;
}

std::string Page::post_now(const std::string& command, const nlohmann::json& args) {
  const std::string call_id = key_ + "." + std::to_string(next_call_++);
  const nlohmann::json message = {{"t", token_}, {"c", command}, {"a", args}};
  // Runs directly with no hop, so it only works when the caller is already on the main thread.
  stand_in::post_from_page(*record_, std::string(app_origin) + "/",
                           nlohmann::json(call_id + " " + message.dump()).dump());
  return call_id;
}

std::optional<std::string> Page::reply_for(const std::string& call_id) {
  return driver_->on_main([&] { return reply_to(call_id); });
}

std::optional<std::string> Page::wait_reply(const std::string& call_id, int ms) {
  // Polls every 20 ms; the reply is checked before the deadline, so ms = 0 still checks once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (auto reply = reply_for(call_id)) return reply;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> Page::reply_to(const std::string& call_id) {
  const std::string prefix = call_id + " ";
  // The prefix ends in a space, so the reply to "page.1" never matches "page.10 …"; messages
  // posted as JSON objects are skipped.
  for (const auto& message : record_->posted) {
    if (!message.as_json && message.text.compare(0, prefix.size(), prefix) == 0)
      return message.text.substr(prefix.size());
  }
  return std::nullopt;
}

CallReply Page::call(const std::string& command, const nlohmann::json& args,
                     const std::string& source, std::optional<std::string> token) {
  // A missing token means the page's own; an empty string leaves the "t" field out altogether; any
  // other string is sent in its place.
  const std::string call_id = key_ + "." + std::to_string(next_call_++);
  nlohmann::json message = {{"c", command}, {"a", args}};
  if (!token) token = token_;
  if (!token->empty()) message["t"] = *token;
  const std::string text = call_id + " " + message.dump();
  // The source is passed through, so a call can be made to look as if it came from another origin
  // or frame.
  driver_->on_main(
      [&] { return stand_in::post_from_page(*record_, source, nlohmann::json(text).dump()); });
  CallReply reply;
  // Any reply text ends the wait, refusals included; posted is set only once the wait returns.
  driver_->wait_for("the reply to " + command, [&] { return reply_to(call_id).has_value(); });
  reply.posted = true;
  reply.text = driver_->on_main([&] { return *reply_to(call_id); });
  // Only a JSON object with "ok" fills ok, value and error; a plain refusal or non-JSON text
  // leaves ok empty, with just the text set.
  auto parsed = nlohmann::json::parse(reply.text, nullptr, false);
  if (parsed.is_object() && parsed.contains("ok")) {
    reply.ok = parsed["ok"].get<bool>();
    if (*reply.ok) {
      // With no "v" the value stays null; with no "e" the error is an empty string.
      reply.value = parsed.value("v", nlohmann::json());
    } else {
      reply.error = parsed.value("e", std::string());
    }
  }
  return reply;
}

std::optional<std::string> Page::post_raw(const std::string& source, const std::string& json) {
  // Counting posted messages before and after in one main-thread task means only a reply posted
  // during post_from_page itself is returned; a later reply gives nothing.
  return driver_->on_main([&]() -> std::optional<std::string> {
    const std::size_t before = record_->posted.size();
    stand_in::post_from_page(*record_, source, json);
    if (record_->posted.size() == before) return std::nullopt;
    return record_->posted.back().text;
  });
}

// What reached this document's callback `channel`, in order: delivery scripts run in it, and the
// event messages posted to it that its transport takes (its own key), as the page would see them.
// Main thread.
std::size_t Page::count_deliveries(std::uint64_t channel, std::vector<nlohmann::json>* found) {
  std::vector<std::pair<std::size_t, nlohmann::json>> seen;  // (order, payload)
  // A script counts only when it ran in this document; a script past the end of executed_in has no
  // document noted and counts for every document.
  for (std::size_t i = 0; i < record_->executed_scripts.size(); ++i) {
    if (i < record_->executed_in.size() && record_->executed_in[i] != document_) continue;
    if (auto payload = delivery_in(record_->executed_scripts[i], channel))
      seen.emplace_back(i, *payload);
  }
  // Example: key "page", channel 11 gives the prefix "page:11 ", which "page:110 …" does not
  // match; this key is what ties a posted event to this document's transport.
  const std::string prefix = key_ + ":" + std::to_string(channel) + " ";
  for (const auto& message : record_->posted) {
    if (message.as_json || message.document != document_) continue;
    if (message.text.compare(0, prefix.size(), prefix) != 0) continue;
    auto payload = nlohmann::json::parse(message.text.substr(prefix.size()), nullptr, false);
    if (!payload.is_discarded()) seen.emplace_back(seen.size(), payload);
  }
  // The result lists delivery scripts first, then posted events; a null `found` just counts them.
  if (found != nullptr) {
    for (auto& entry : seen) found->push_back(std::move(entry.second));
  }
  return seen.size();
}

std::vector<nlohmann::json> Page::deliveries(std::uint64_t channel) {
  return driver_->on_main([&] {
    std::vector<nlohmann::json> found;
    count_deliveries(channel, &found);
    return found;
  });
}

std::vector<nlohmann::json> Page::wait_deliveries(std::uint64_t channel, std::size_t count) {
  // Each poll only counts; the payloads are collected once at the end and may be more than
  // `count`.
  driver_->wait_for("event deliveries on channel " + std::to_string(channel),
                    [&] { return count_deliveries(channel, nullptr) >= count; });
  return deliveries(channel);
}

}  // namespace morvenline::webview2_test
