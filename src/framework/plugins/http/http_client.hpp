#pragma once
// The HTTP plugin's transfers (libcurl on Linux, WinHTTP on Windows): a request is checked against
// the URL scope, started on a worker thread at once, and read afterwards by its resource id (the
// response head, then the body). Cookies live in one jar shared by all transfers and kept in a
// file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/outcome.hpp"

namespace morvenline::framework::http {

struct HttpClient;

// Gets one reply; may be called on a worker thread.
using Reply = std::function<void(Outcome<nlohmann::json>)>;

// The transfers' time-outs, the same on both platforms: connecting (the page's connectTimeout when
// it gives one, else `connect_ms`), and the server's silence: a request whose server sends nothing
// (no response, no byte of the body) for `receive_ms`, or takes none of the request for as long,
// fails with "Timeout was reached".
struct HttpTimeouts {
  long connect_ms = 30000;
  long receive_ms = 60000;
};

std::shared_ptr<HttpClient> make_http_client(HttpTimeouts timeouts = {});

// Creates `folder` and the cookie file ".cookies" in it when missing, and loads the jar from it.
Outcome<Done> open_cookie_jar(HttpClient& client, const std::filesystem::path& folder);

// Writes the jar back to its file (when one was opened).
Outcome<Done> save_cookie_jar(HttpClient& client);

// Runs "fetch", "fetch_send", "fetch_read_body" or "fetch_cancel"; `allow` and `deny` are the
// scope values granted with the command. Call from one thread (the main loop).
void run_http_command(const std::shared_ptr<HttpClient>& client, const std::string& command,
                      const nlohmann::json& args, const std::vector<nlohmann::json>& allow,
                      const std::vector<nlohmann::json>& deny, Reply reply);

}  // namespace morvenline::framework::http
