/*
 * Runs the HTTP plugin's commands on libcurl. A fetch is decoded, checked against the granted
 * scope and handed to a detached thread under a new resource id. That thread performs one exchange
 * per hop, follows redirects only while each target stays in scope, and parks the result in a
 * Transfer. fetch_send later answers with the head, fetch_read_body answers with the body and
 * drops the id, and fetch_cancel raises the transfer's flag. Every easy handle joins one libcurl
 * share, so all transfers have common cookies and DNS cache; make_http_client comes first, then
 * open_cookie_jar loads the jar, and save_cookie_jar writes it back.
 */
#include "http_client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "url_scope.hpp"

namespace morvenline::framework::http {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr long kDefaultMaxRedirects = 20;

struct Response {
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;
  std::string body;
};

struct RequestPlan {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long connect_timeout_ms = 0;
  long max_redirects = kDefaultMaxRedirects;
  std::vector<json> allow, deny;
};

// A fetch's state, shared between its worker thread and later commands. `mutex` guards finished,
// result and both waiting lists, while the worker reads `cancelled` without it. Replies queued
// before the transfer ends are answered by the worker.
struct Transfer {
  std::mutex mutex;
  bool finished = false;
  std::optional<Outcome<Response>> result;
  std::vector<Reply> waiting_head;
  std::vector<Reply> waiting_body;
  std::atomic<bool> cancelled{false};
};

}  // namespace

// `locks` holds one mutex per kind of shared data, indexed by the kind libcurl passes to
// lock_share. `next_rid` starts at 1, so 0 is never handed out as a resource id.
struct HttpClient {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  fs::path cookie_file;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers;
  std::uint64_t next_rid = 1;

  ~HttpClient() {
    if (share) curl_share_cleanup(share);
  }
};

namespace {

// libcurl calls these around each use of the share's cookie or DNS data, from whichever thread
// runs the transfer.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HttpClient*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<HttpClient*>(user)->locks[data].unlock();
}

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Reads clientConfig into a plan. The method is upper-cased and may hold letters only; absent or
// null keys keep the plan's defaults; timeouts and redirect counts must be non-negative integers.
Outcome<RequestPlan> decode_fetch(const json& args) {
  auto invalid = [](const std::string& reason) {
    return failure<RequestPlan>(invalid_args("clientConfig", "fetch", reason));
  };
  if (!args.is_object() || !args.contains("clientConfig") || !args.at("clientConfig").is_object()) {
    return invalid("command fetch missing required key clientConfig");
  }
  const json& config = args.at("clientConfig");
  RequestPlan plan;
  if (!config.contains("url") || !config.at("url").is_string())
    return invalid("url: expected a text");
  plan.url = config.at("url").get<std::string>();
  if (config.contains("method") && !config.at("method").is_null()) {
    if (!config.at("method").is_string()) return invalid("method: expected a text");
    plan.method = config.at("method").get<std::string>();
    for (char& c : plan.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char c : plan.method) {
      if (!std::isalpha(static_cast<unsigned char>(c))) return invalid("method: not a method name");
    }
  }
  if (config.contains("headers") && !config.at("headers").is_null()) {
    const json& headers = config.at("headers");
    auto add = [&](const json& name, const json& value) {
      if (!name.is_string() || !value.is_string()) return false;
      const std::string n = name.get<std::string>(), v = value.get<std::string>();
      // Names without ':', CR or LF and values without CR or LF keep each pair to a single header
      // line.
      if (n.empty() || n.find_first_of(":\r\n") != std::string::npos ||
          v.find_first_of("\r\n") != std::string::npos) {
        return false;
      }
      plan.headers.emplace_back(n, v);
      return true;
    };
    bool ok = true;
    // Headers arrive either as [[name, value], ...] or as an object. Once `ok` is false, the &&
    // stops adding further entries.
    if (headers.is_array()) {
      for (const json& pair : headers) {
        ok = ok && pair.is_array() && pair.size() == 2 && add(pair[0], pair[1]);
      }
    } else if (headers.is_object()) {
      for (auto it = headers.begin(); it != headers.end(); ++it)
        ok = ok && add(it.key(), it.value());
    } else {
      ok = false;
    }
    if (!ok) return invalid("headers: expected [name, value] pairs of texts");
  }
  if (config.contains("data") && !config.at("data").is_null()) {
    const json& data = config.at("data");
    std::string body;
    // A text body is sent as its bytes, while an array must hold one integer from 0 to 255 per
    // byte.
    if (data.is_string()) {
      body = data.get<std::string>();
    } else if (data.is_array()) {
      for (const json& byte : data) {
        if (!byte.is_number_integer() || byte.get<int>() < 0 || byte.get<int>() > 255) {
          return invalid("data: expected bytes");
        }
        body.push_back(static_cast<char>(byte.get<int>()));
      }
    } else {
      return invalid("data: expected bytes");
    }
    plan.body = std::move(body);
  }
  auto number = [&](const char* key, long& into) {
    if (!config.contains(key) || config.at(key).is_null()) return true;
    if (!config.at(key).is_number_integer() || config.at(key).get<long>() < 0) return false;
    into = config.at(key).get<long>();
    return true;
  };
  if (!number("connectTimeout", plan.connect_timeout_ms))
    return invalid("connectTimeout: expected milliseconds");
  if (!number("maxRedirections", plan.max_redirects))
    return invalid("maxRedirections: expected a count");
  return success(std::move(plan));
}

struct Collect {
  Response* response;
  const std::atomic<bool>* cancelled;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  // Returning the full count tells libcurl every byte was taken; any other count makes it abort
  // the transfer.
  static_cast<Collect*>(user)->response->body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  Response& response = *static_cast<Collect*>(user)->response;
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // libcurl passes every header line here, status lines included. "HTTP/1.1 404 Not Found" gives
  // the status text "Not Found", while "HTTP/2 200" has no second space, so its text is empty.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a 1xx or a redirect) starts its own header list.
    response.headers.clear();
    std::size_t first = line.find(' ');
    std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    response.status_text = second == std::string::npos ? "" : line.substr(second + 1);
  } else if (std::size_t colon = line.find(':'); colon != std::string::npos) {
    std::size_t start = line.find_first_not_of(" \t", colon + 1);
    response.headers.emplace_back(line.substr(0, colon),
                                  start == std::string::npos ? "" : line.substr(start));
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer, which is how a cancel stops an exchange
  // that is already running.
  return static_cast<Collect*>(user)->cancelled->load() ? 1 : 0;
}

// One request/response exchange, no redirect followed.
Outcome<Response> exchange(HttpClient& client, const RequestPlan& plan, const std::string& url,
                           const std::string& method, const std::optional<std::string>& body,
                           const std::atomic<bool>& cancelled) {
  CURL* curl = curl_easy_init();
  if (!curl) return failure<Response>(std::string("failed to start the request"));
  Response response;
  Collect collect{&response, &cancelled};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : plan.headers) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are left to perform, which checks each target against the scope before following it.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // No signals are used, because exchanges run on several worker threads at once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SHARE, client.share);
  // An empty cookie file turns on the cookie engine without reading any file, since the jar itself
  // lives in the share.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  // An empty encoding list asks for every encoding libcurl supports and has the body decoded.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collect);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collect);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &collect);
  // Without a positive connectTimeout, libcurl's own connect limit applies.
  if (plan.connect_timeout_ms > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, plan.connect_timeout_ms);
  }
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // Setting POSTFIELDS turns the request into a POST, so a GET that carries a body sets its verb
  // back explicitly.
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    if (method == "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  }
  CURLcode code = curl_easy_perform(curl);
  char* location = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // The redirect URL belongs to the handle, so it is copied before curl_easy_cleanup frees it.
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    response.url = location;  // the redirect target, read by the caller
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // The flag is checked before the curl code, so a transfer aborted by on_progress reports
  // "Request cancelled" rather than libcurl's abort text.
  if (cancelled.load()) return failure<Response>(std::string("Request cancelled"));
  if (code != CURLE_OK) return failure<Response>(std::string(curl_easy_strerror(code)));
  return success(std::move(response));
}

Outcome<Response> perform(HttpClient& client, const RequestPlan& plan,
                          const std::atomic<bool>& cancelled) {
  std::string url = plan.url;
  std::string method = plan.method;
  std::optional<std::string> body = plan.body;
  // `hop` counts redirects already followed. With maxRedirections 2, hops 0 and 1 may follow, and
  // the third response is returned whatever its status; with 0 the first response is returned.
  for (long hop = 0;; ++hop) {
    auto response = exchange(client, plan, url, method, body, cancelled);
    if (!response.ok()) return response;
    const long status = response.value().status;
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const std::string target = response.value().url;
    if (!redirect || target.empty() || hop >= plan.max_redirects) {
      // The returned url is the one that produced this response, in place of the Location target.
      response.value().url = url;
      return response;
    }
    // Every hop stays inside the scope the page was granted.
    auto allowed = check_url_scope(target, plan.allow, plan.deny);
    if (!allowed.ok()) return failure<Response>(allowed.error());
    // A 303 turns any method but HEAD into GET, and a 301 or 302 does the same for POST; the body
    // is dropped in both cases. A 307 or 308 resends method and body unchanged.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = method == "HEAD" ? "HEAD" : "GET";
      body.reset();
    }
    url = target;
  }
}

// Builds the head the page receives: status, status text, [name, value] header pairs, final URL
// and resource id.
json head_of(const Response& response, std::uint64_t rid) {
  json headers = json::array();
  for (const auto& [name, value] : response.headers) headers.push_back(json::array({name, value}));
  return {{"status", response.status},
          {"statusText", response.status_text},
          {"headers", headers},
          {"url", response.url},
          {"rid", rid}};
}

json body_of(const Response& response) {
  json bytes = json::array();
  for (unsigned char c : response.body) bytes.push_back(c);
  return bytes;
}

Outcome<std::uint64_t> rid_arg(const json& args, const std::string& command) {
  if (!args.is_object() || !args.contains("rid") || !args.at("rid").is_number_integer() ||
      args.at("rid").get<std::int64_t>() < 0) {
    return failure<std::uint64_t>(invalid_args("rid", command, "expected a resource id"));
  }
  return success(args.at("rid").get<std::uint64_t>());
}

void start(const std::shared_ptr<HttpClient>& client, const std::shared_ptr<Transfer>& transfer,
           RequestPlan plan) {
  // The thread holds shared pointers to both client and transfer, so both outlive a fetch_cancel
  // that erases the map entry.
  std::thread([client, transfer, plan = std::move(plan)] {
    Outcome<Response> result = perform(*client, plan, transfer->cancelled);
    std::vector<Reply> heads, bodies;
    {
      std::lock_guard<std::mutex> lock(transfer->mutex);
      transfer->result = result;
      transfer->finished = true;
      // Waiters are swapped out under the lock and answered after it is released, so no reply runs
      // while the mutex is held.
      heads.swap(transfer->waiting_head);
      bodies.swap(transfer->waiting_body);
    }
    for (Reply& reply : heads) {
      // Heads queued while waiting are built with rid 0; the wrapper added in run_http_command
      // writes the real id into successful ones.
      reply(result.ok() ? success(head_of(result.value(), 0)) : failure<json>(result.error()));
    }
    for (Reply& reply : bodies) {
      reply(result.ok() ? success(body_of(result.value())) : failure<json>(result.error()));
    }
  }).detach();
}

}  // namespace

std::shared_ptr<HttpClient> make_http_client() {
  static std::once_flag curl_ready;
  // curl_global_init runs once per process, before the first share or easy handle is made.
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto client = std::make_shared<HttpClient>();
  client->share = curl_share_init();
  curl_share_setopt(client->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(client->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  // The share's user data is the client, which owns the share and cleans it up in its destructor,
  // so lock_share finds its locks for as long as the share lives.
  curl_share_setopt(client->share, CURLSHOPT_USERDATA, client.get());
  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return client;
}

Outcome<Done> open_cookie_jar(HttpClient& client, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failure<Done>("failed to create folder " + folder.string() + ": " + ec.message());
  const fs::path file = folder / ".cookies";
  // O_CREAT without O_TRUNC creates an empty file with mode 0600 when none exists and leaves an
  // existing one untouched, so the reload below always has a file to read.
  int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return failure<Done>("failed to open cookie file " + file.string() + ": " +
                         std::generic_category().message(errno));
  }
  ::close(fd);
  client.cookie_file = file;
  CURL* curl = curl_easy_init();
  if (!curl) return failure<Done>(std::string("failed to load the cookie jar"));
  curl_easy_setopt(curl, CURLOPT_SHARE, client.share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, file.c_str());
  // RELOAD reads the file into the shared jar through this short-lived handle.
  curl_easy_setopt(curl, CURLOPT_COOKIELIST, "RELOAD");
  curl_easy_cleanup(curl);
  return success(Done{});
}

Outcome<Done> save_cookie_jar(HttpClient& client) {
  // There is nothing to write when open_cookie_jar never set a file.
  if (client.cookie_file.empty()) return success(Done{});
  CURL* curl = curl_easy_init();
  if (!curl) return failure<Done>(std::string("failed to save the cookie jar"));
  curl_easy_setopt(curl, CURLOPT_SHARE, client.share);
  curl_easy_setopt(curl, CURLOPT_COOKIEJAR, client.cookie_file.c_str());
  CURLcode code = curl_easy_setopt(curl, CURLOPT_COOKIELIST, "FLUSH");
  curl_easy_cleanup(curl);  // a handle with a jar set writes it when it goes
  if (code != CURLE_OK) return failure<Done>(std::string(curl_easy_strerror(code)));
  return success(Done{});
}

void run_http_command(const std::shared_ptr<HttpClient>& client, const std::string& command,
                      const json& args, const std::vector<json>& allow,
                      const std::vector<json>& deny, Reply reply) {
  // The starting URL is checked here. allow and deny travel with the plan so perform can check
  // each redirect target as well. The rid is answered at once, before the transfer ends.
  if (command == "fetch") {
    auto plan = decode_fetch(args);
    if (!plan.ok()) return reply(failure<json>(plan.error()));
    auto allowed = check_url_scope(plan.value().url, allow, deny);
    if (!allowed.ok()) return reply(failure<json>(allowed.error()));
    plan.value().allow = allow;
    plan.value().deny = deny;
    auto transfer = std::make_shared<Transfer>();
    const std::uint64_t rid = client->next_rid++;
    client->transfers[rid] = transfer;
    start(client, transfer, std::move(plan.value()));
    return reply(success(json(rid)));
  }
  auto rid = rid_arg(args, command);
  if (!rid.ok()) return reply(failure<json>(rid.error()));
  auto found = client->transfers.find(rid.value());
  if (found == client->transfers.end()) {
    return reply(failure<json>("resource id " + std::to_string(rid.value()) + " is invalid"));
  }
  std::shared_ptr<Transfer> transfer = found->second;
  const std::uint64_t id = rid.value();

  // Cancelling drops the id at once; the worker still runs to its end and answers any replies
  // already queued.
  if (command == "fetch_cancel") {
    transfer->cancelled = true;
    client->transfers.erase(found);
    return reply(success(json(nullptr)));
  }
  const bool head = command == "fetch_send";
  // An unknown command is recognised only after the rid lookup, so an unknown command with a bad
  // rid reports the rid error instead.
  if (!head && command != "fetch_read_body") {
    return reply(failure<json>("Command " + command + " not found"));
  }
  // fetch_send keeps the id for the later body read, whereas fetch_read_body removes it, so a
  // second read fails as an invalid id.
  if (!head) client->transfers.erase(found);  // the body is read once
  std::unique_lock<std::mutex> lock(transfer->mutex);
  if (!transfer->finished) {
    Reply deliver = head ? Reply([reply, id](Outcome<json> r) {
      if (r.ok()) r.value()["rid"] = id;
      reply(std::move(r));
    })
                         : reply;
    (head ? transfer->waiting_head : transfer->waiting_body).push_back(std::move(deliver));
    return;
  }
  // The result is copied under the lock and answered after the lock is released.
  Outcome<Response> result = *transfer->result;
  lock.unlock();
  if (!result.ok()) return reply(failure<json>(result.error()));
  reply(success(head ? head_of(result.value(), id) : body_of(result.value())));
}

}  // namespace morvenline::framework::http
