#pragma once
// A page of a web view, played through the stand-in engine: what the backend's bridge script would
// post (`<call id> <message>` as a string, with the token the backend put into the document's
// script; the call id is "<document key>.<number>") and what comes back (the reply posted to the
// page; the events that reach the document: a "<key>:<channel> <payload>" message its transport
// takes, or a delivery script run in it).
#include <windows.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "driver.hpp"
#include "stand_in/stand_in_engine.hpp"

namespace morvenline::webview2_test {

// The application's origin on Windows: plain http on a fixed .localhost host name.
inline constexpr const char* app_origin = "http://morvenline.localhost";

// What came back for one call.
struct CallReply {
  bool posted = false;  // anything came back
  std::string text;     // the text after "<call id> "
  // The reply's parts when the text is a reply ({"ok":...}); a refusal is a plain text.
  std::optional<bool> ok;
  nlohmann::json value;
  std::string error;
};

class Page {
 public:
  // The page of the web view the backend created last in `window` (waits for it to have shown its
  // first document); `key` is its transport's document key.
  static Page in_window(Driver& driver, HWND window, const std::string& key = "page");

  // The document the engine commits next in this page's web view, at `uri` (stand_in's
  // commit_document), with its own key; its ContentLoading reaches the backend later. `then` runs
  // on the main thread right after the commit, before anything else can.
  Page next_document(const std::string& uri, const std::string& key,
                     const std::function<void()>& then = {});

  stand_in::WebViewRecord* record() const { return record_; }
  // The token as the backend wrote it into the bridge script of the page.
  const std::string& token() const { return token_; }

  // Posts a call from the document at `source` and waits for its reply (up to the step time
  // limit); `token` empty: the page's own.
  CallReply call(const std::string& command, const nlohmann::json& args,
                 const std::string& source = std::string(app_origin) + "/",
                 std::optional<std::string> token = std::nullopt);
  // Posts a call from the page's own origin without waiting for anything (not even for the main
  // thread to take it); gives its call id.
  std::string send(const std::string& command, const nlohmann::json& args);
  // Posts a call from the page's own origin at once: on the main thread only. Gives its call id.
  std::string post_now(const std::string& command, const nlohmann::json& args);
  // The reply text posted so far for the call id (in any document of the web view).
  std::optional<std::string> reply_for(const std::string& call_id);
  // Waits up to `ms` for the reply to `call_id`.
  std::optional<std::string> wait_reply(const std::string& call_id, int ms);

  // Posts a message text as it is (a JSON text) and gives what came back at once, if anything.
  std::optional<std::string> post_raw(const std::string& source, const std::string& json);

  // The payloads delivered to the page callback `channel` so far (the scripts the backend ran).
  std::vector<nlohmann::json> deliveries(std::uint64_t channel);
  // Waits until `channel` had at least `count` deliveries and gives them.
  std::vector<nlohmann::json> wait_deliveries(std::uint64_t channel, std::size_t count);

 private:
  Page(Driver& driver, stand_in::WebViewRecord* record, std::string token, std::string key,
       int document)
      : driver_(&driver),
        record_(record),
        token_(std::move(token)),
        key_(std::move(key)),
        document_(document) {}
  std::optional<std::string> reply_to(const std::string& call_id);
  std::size_t count_deliveries(std::uint64_t channel, std::vector<nlohmann::json>* found);

  Driver* driver_;
  stand_in::WebViewRecord* record_;
  std::string token_;
  std::string key_;
  int document_;
  int next_call_ = 1;
};

// The window of that label, found through the framework.
HWND window_of(Driver& driver, const std::string& label);

}  // namespace morvenline::webview2_test
