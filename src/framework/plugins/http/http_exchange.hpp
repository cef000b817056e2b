#pragma once
// What the HTTP plugin's transfers need from the platform: one request/response exchange (no
// redirect followed) and the cookie jar behind it. libcurl does it on Linux, WinHTTP on Windows;
// the rest (arguments, scope, redirects, resource ids) is http_client.cpp's, the same on both.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/outcome.hpp"

namespace morvenline::framework::http {

constexpr long kDefaultMaxRedirects = 20;

// What a transfer that ran out of time fails with, on both platforms (libcurl's own text).
constexpr const char* kTimedOut = "Timeout was reached";

struct Response {
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;  // after an exchange: the absolute redirect target, when there is one
  std::string body;
};

struct RequestPlan {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long connect_timeout_ms = 0;  // 0: the client's (HttpTimeouts)
  long receive_timeout_ms = 0;  // set from the client's HttpTimeouts
  long max_redirects = kDefaultMaxRedirects;
  std::vector<nlohmann::json> allow, deny;
};

// A transfer's cancel. The main loop cancels; the exchange sees `cancelled` and may register a
// wake-up for the time it waits (WinHTTP sets an event its wait includes; libcurl polls).
struct Cancellation {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;  // guards `wake`, and runs it
  std::function<void()> wake;
};

// Sets `cancelled` and runs the wake-up registered then.
void cancel(Cancellation& cancellation);
// Registers `wake` until clear_wake; false (nothing registered) when cancelled already.
bool set_wake(Cancellation& cancellation, std::function<void()> wake);
// Once it returns, the wake-up is not running and will not run.
void clear_wake(Cancellation& cancellation);

// The platform's connections and cookies, shared by every transfer of a client. Its functions may
// be called from several worker threads at once.
struct HttpSession;

std::shared_ptr<HttpSession> open_session();

// Loads the jar from the cookie file (which exists), and writes it back.
Outcome<Done> load_cookies(HttpSession& session, const std::filesystem::path& file);
Outcome<Done> save_cookies(HttpSession& session, const std::filesystem::path& file);

// One exchange with `url` (the plan gives the headers and the time-outs); "Request cancelled" as
// soon as `cancellation` is cancelled, kTimedOut when a time-out passed.
Outcome<Response> exchange(HttpSession& session, const RequestPlan& plan, const std::string& url,
                           const std::string& method, const std::optional<std::string>& body,
                           Cancellation& cancellation);

}  // namespace morvenline::framework::http
