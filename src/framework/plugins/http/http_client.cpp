/*
 * Runs the HTTP plugin's fetch commands, each transfer on a detached thread of its own. fetch
 * turns the page's clientConfig into a RequestPlan, checks its URL against the allow and deny
 * scope, stores a Transfer under a new resource id and answers with that id at once; fetch_send
 * then yields status and headers, fetch_read_body the body, and fetch_cancel stops the transfer.
 * The worker thread and the command handler share each Transfer under its mutex: replies that come
 * before the result are queued and answered when the worker or a cancel finishes it. Cookies
 * persist through the session in a file set up by open_cookie_jar.
 */
#include "http_client.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "http_exchange.hpp"
#include "url_scope.hpp"

namespace morvenline::framework::http {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The mutex guards finished, result and both waiting lists; result is only written together with
// setting finished, so once finished is true it stays fixed and late readers can copy it.
struct Transfer {
  std::mutex mutex;
  bool finished = false;
  std::optional<Outcome<Response>> result;
  std::vector<Reply> waiting_head;
  std::vector<Reply> waiting_body;
  Cancellation cancellation;
};

}  // namespace

struct HttpClient {
  std::shared_ptr<HttpSession> session;
  HttpTimeouts timeouts;
  fs::path cookie_file;
  // Transfers still addressable by rid; fetch_cancel and fetch_read_body remove their entry, while
  // the worker keeps the Transfer alive through its own shared pointer.
  std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers;
  // Ids start at 1 and only grow, so none is handed out twice by one client.
  std::uint64_t next_rid = 1;
};

namespace {

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Every rejection names the clientConfig key; absent or null optional fields leave the plan's
// defaults.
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
    // The method is uppercased and must be letters only, so "post" becomes "POST" and "GET2" is
    // rejected.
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
      // Names may hold no colon or line break and values no line break, so neither can end a
      // header line and begin another.
      if (n.empty() || n.find_first_of(":\r\n") != std::string::npos ||
          v.find_first_of("\r\n") != std::string::npos) {
        return false;
      }
      plan.headers.emplace_back(n, v);
      return true;
    };
    bool ok = true;
    if (headers.is_array()) {
      for (const json& pair : headers) {
        // Headers come as [name, value] pairs, which keep order and duplicates, or as an object;
        // ok short-circuits, so after one bad entry add is not called again.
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
    if (data.is_string()) {
      body = data.get<std::string>();
    } else if (data.is_array()) {
      // A byte array must hold integers 0 to 255, each appended as one char; a string body is
      // taken as is.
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
  // Absent or null leaves the default and succeeds; negative or non-integer values fail. A
  // connectTimeout of 0 is later replaced by the client's default.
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

Outcome<Response> perform(HttpSession& session, const RequestPlan& plan,
                          Cancellation& cancellation) {
  std::string url = plan.url;
  std::string method = plan.method;
  std::optional<std::string> body = plan.body;
  // Each hop is one exchange; the loop stops at a non-redirect, a redirect without target, or once
  // hop reaches max_redirects, returning that response as is. With max_redirects 2, three
  // redirects in a row return the third redirect response.
  for (long hop = 0;; ++hop) {
    auto response = exchange(session, plan, url, method, body, cancellation);
    if (!response.ok()) return response;
    const long status = response.value().status;
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const std::string target = response.value().url;
    if (!redirect || target.empty() || hop >= plan.max_redirects) {
      // The returned response carries the URL it was fetched from, replacing the target the
      // exchange reported.
      response.value().url = url;
      return response;
    }
    // Every hop stays inside the scope the page was granted.
    auto allowed = check_url_scope(target, plan.allow, plan.deny);
    if (!allowed.ok()) return failure<Response>(allowed.error());
    // 303 always switches to GET, and 301 or 302 only after a POST, dropping the body; HEAD stays
    // HEAD, and 307 and 308 keep method and body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = method == "HEAD" ? "HEAD" : "GET";
      body.reset();
    }
    url = target;
  }
}

json head_of(const Response& response, std::uint64_t rid) {
  json headers = json::array();
  // Headers go out as [name, value] pairs so repeated names survive.
  for (const auto& [name, value] : response.headers) headers.push_back(json::array({name, value}));
  return {{"status", response.status},
          {"statusText", response.status_text},
          {"headers", headers},
          {"url", response.url},
          {"rid", rid}};
}

json body_of(const Response& response) {
  json bytes = json::array();
  // The body reaches the page as an array of numbers 0 to 255.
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
  // The thread holds shared pointers to client and transfer, so both outlive the map entry; the
  // replies are called only after the lock is released, from lists swapped out under it.
  std::thread([client, transfer, plan = std::move(plan)] {
    Outcome<Response> result = perform(*client->session, plan, transfer->cancellation);
    std::vector<Reply> heads, bodies;
    {
      std::lock_guard<std::mutex> lock(transfer->mutex);
      if (transfer->finished) return;  // cancelled, and answered then
      transfer->result = result;
      transfer->finished = true;
      heads.swap(transfer->waiting_head);
      bodies.swap(transfer->waiting_body);
    }
    for (Reply& reply : heads) {
      // The worker passes rid 0; the wrapper queued by run_http_command writes the transfer's real
      // id over it.
      reply(result.ok() ? success(head_of(result.value(), 0)) : failure<json>(result.error()));
    }
    for (Reply& reply : bodies) {
      reply(result.ok() ? success(body_of(result.value())) : failure<json>(result.error()));
    }
  }).detach();
}

// A cancelled transfer answers whoever waits for it at once; its exchange ends as soon as it sees
// the cancel.
void finish_cancelled(Transfer& transfer) {
  std::vector<Reply> waiting;
  {
    std::lock_guard<std::mutex> lock(transfer.mutex);
    // If the worker finished first, its result stands; otherwise the worker will later find
    // finished set and discard its own result.
    if (transfer.finished) return;
    transfer.finished = true;
    transfer.result = failure<Response>(std::string("Request cancelled"));
    waiting.swap(transfer.waiting_head);
    for (Reply& reply : transfer.waiting_body) waiting.push_back(std::move(reply));
    transfer.waiting_body.clear();
  }
  for (Reply& reply : waiting) reply(failure<json>(std::string("Request cancelled")));
}

}  // namespace

// Flag and wake share one lock with set_wake: an exchange either registers its wake before the
// cancel and is woken, or is refused afterwards, so no cancel is missed.
void cancel(Cancellation& cancellation) {
  std::lock_guard<std::mutex> lock(cancellation.mutex);
  cancellation.cancelled = true;
  if (cancellation.wake) cancellation.wake();
}

// Returns false when the cancel already happened, telling the caller not to start waiting.
bool set_wake(Cancellation& cancellation, std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(cancellation.mutex);
  if (cancellation.cancelled) return false;
  cancellation.wake = std::move(wake);
  return true;
}

void clear_wake(Cancellation& cancellation) {
  std::lock_guard<std::mutex> lock(cancellation.mutex);
  cancellation.wake = nullptr;
}

std::shared_ptr<HttpClient> make_http_client(HttpTimeouts timeouts) {
  auto client = std::make_shared<HttpClient>();
  client->session = open_session();
  client->timeouts = timeouts;
  return client;
}

// A missing cookie file is created empty in append mode, so nothing already there is lost, and
// limited to its owner; an existing file keeps its permissions. The path is recorded before
// loading, so save_cookie_jar writes to it even if loading fails.
Outcome<Done> open_cookie_jar(HttpClient& client, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failure<Done>("failed to create folder " + folder.string() + ": " + ec.message());
  const fs::path file = folder / ".cookies";
  if (!fs::exists(file, ec)) {
    std::FILE* created = std::fopen(file.string().c_str(), "ab");
    if (!created) {
      return failure<Done>("failed to open cookie file " + file.string() + ": " +
                           std::generic_category().message(errno));
    }
    std::fclose(created);
    // The cookies are the user's own.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
  }
  client.cookie_file = file;
  return load_cookies(*client.session, file);
}

Outcome<Done> save_cookie_jar(HttpClient& client) {
  // With no jar opened there is nothing to save, which counts as success.
  if (client.cookie_file.empty()) return success(Done{});
  return save_cookies(*client.session, client.cookie_file);
}

void run_http_command(const std::shared_ptr<HttpClient>& client, const std::string& command,
                      const json& args, const std::vector<json>& allow,
                      const std::vector<json>& deny, Reply reply) {
  if (command == "fetch") {
    auto plan = decode_fetch(args);
    if (!plan.ok()) return reply(failure<json>(plan.error()));
    // Only the first URL is checked here; allow and deny go into the plan so perform checks every
    // redirect hop.
    auto allowed = check_url_scope(plan.value().url, allow, deny);
    if (!allowed.ok()) return reply(failure<json>(allowed.error()));
    plan.value().allow = allow;
    plan.value().deny = deny;
    if (plan.value().connect_timeout_ms == 0)
      plan.value().connect_timeout_ms = client->timeouts.connect_ms;
    plan.value().receive_timeout_ms = client->timeouts.receive_ms;
    auto transfer = std::make_shared<Transfer>();
    const std::uint64_t rid = client->next_rid++;
    // The entry is stored before the thread starts, so the rid is valid by the time the page
    // receives it.
    client->transfers[rid] = transfer;
    start(client, transfer, std::move(plan.value()));
    return reply(success(json(rid)));
  }
  // Every other command addresses an existing transfer; a missing or negative rid is rejected
  // before the command name is checked.
  auto rid = rid_arg(args, command);
  if (!rid.ok()) return reply(failure<json>(rid.error()));
  auto found = client->transfers.find(rid.value());
  if (found == client->transfers.end()) {
    return reply(failure<json>("resource id " + std::to_string(rid.value()) + " is invalid"));
  }
  std::shared_ptr<Transfer> transfer = found->second;
  const std::uint64_t id = rid.value();

  // The cancel signals the exchange first, then removes the rid so later commands find it invalid,
  // then answers queued waiters with the cancel error.
  if (command == "fetch_cancel") {
    cancel(transfer->cancellation);
    client->transfers.erase(found);
    finish_cancelled(*transfer);
    return reply(success(json(nullptr)));
  }
  const bool head = command == "fetch_send";
  if (!head && command != "fetch_read_body") {
    return reply(failure<json>("Command " + command + " not found"));
  }
  if (!head) client->transfers.erase(found);  // the body is read once
  std::unique_lock<std::mutex> lock(transfer->mutex);
  // Until finished, the reply is queued, a head reply wrapped to put the transfer's id into its
  // result; checking and queuing under one lock means the worker cannot finish in between and miss
  // it.
  if (!transfer->finished) {
    Reply deliver = head ? Reply([reply, id](Outcome<json> r) {
      if (r.ok()) r.value()["rid"] = id;
      reply(std::move(r));
    })
                         : reply;
    (head ? transfer->waiting_head : transfer->waiting_body).push_back(std::move(deliver));
    return;
  }
  // The result is copied under the lock and the reply sent after unlocking, as the worker does.
  Outcome<Response> result = *transfer->result;
  lock.unlock();
  if (!result.ok()) return reply(failure<json>(result.error()));
  reply(success(head ? head_of(result.value(), id) : body_of(result.value())));
}

}  // namespace morvenline::framework::http
