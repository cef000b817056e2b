// The HTTP plugin's exchanges on libcurl: one share handle holds the cookies and the DNS cache of
// every transfer; its jar is read from and written to the cookie file.
#include <curl/curl.h>

#include <array>
#include <mutex>

#include "http_exchange.hpp"

namespace morvenline::framework::http {

namespace fs = std::filesystem;

// Holds the share handle and one mutex for each kind of data libcurl can share. The share's lock
// callbacks get this object as their user data, so it must outlive every easy handle that uses the
// share.
struct HttpSession {
  CURLSH* share = nullptr;
  // Indexed by the curl_lock_data value that libcurl passes, so one slot exists for every value
  // below CURL_LOCK_DATA_LAST.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~HttpSession() {
    if (share) curl_share_cleanup(share);
  }
};

namespace {

// The access mode (shared or single) is ignored: every lock is exclusive.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HttpSession*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<HttpSession*>(user)->locks[data].unlock();
}

// What the body, header and progress callbacks of one transfer share. It points at locals of
// exchange, so it is valid only while curl_easy_perform runs.
struct Collect {
  Response* response;
  const Cancellation* cancellation;
};

// Returning the full byte count tells libcurl that everything was taken; any other count would
// abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Collect*>(user)->response->body.append(data, size * count);
  return size * count;
}

// libcurl passes one header line per call, line ending included. For "HTTP/1.1 404 Not Found",
// first is 8 and second is 12, so status_text is "Not Found". For "HTTP/2 200" there is no second
// space, so it is "". The blank line that ends the head has no colon and is skipped.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  Response& response = *static_cast<Collect*>(user)->response;
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a 1xx or a redirect) starts its own header list.
    response.headers.clear();
    std::size_t first = line.find(' ');
    std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    response.status_text = second == std::string::npos ? "" : line.substr(second + 1);
  } else if (std::size_t colon = line.find(':'); colon != std::string::npos) {
    // Leading spaces and tabs of the value are dropped, so "X:" and "X: " both give an empty
    // value.
    std::size_t start = line.find_first_not_of(" \t", colon + 1);
    response.headers.emplace_back(line.substr(0, colon),
                                  start == std::string::npos ? "" : line.substr(start));
  }
  return size * count;
}

// A non-zero return aborts the transfer; exchange then reports it as cancelled, because it checks
// the flag before the result code.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls it at least once a second, also while the server is silent.
  return static_cast<Collect*>(user)->cancellation->cancelled.load() ? 1 : 0;
}

}  // namespace

// Runs one transfer on a fresh easy handle and blocks until it ends. A redirect is not followed;
// its target is handed back in response.url.
Outcome<Response> exchange(HttpSession& session, const RequestPlan& plan, const std::string& url,
                           const std::string& method, const std::optional<std::string>& body,
                           Cancellation& cancellation) {
  CURL* curl = curl_easy_init();
  if (!curl) return failure<Response>(std::string("failed to start the request"));
  Response response;
  Collect collect{&response, &cancellation};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : plan.headers) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops libcurl from using signals, which a transfer on a worker thread needs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SHARE, session.share);
  // An empty file name switches the cookie engine on without reading a file, so the shared jar is
  // both used and updated.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  // An empty string offers every encoding libcurl supports and decodes the body.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collect);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collect);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &collect);
  if (plan.connect_timeout_ms > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, plan.connect_timeout_ms);
  }
  if (plan.receive_timeout_ms > 0) {
    // The server's silence: less than a byte a second, either way, for that long (whole seconds).
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up to whole seconds: 60000 ms gives 60, and 1500 ms gives 2.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (plan.receive_timeout_ms + 999) / 1000);
  }
  // NOBODY keeps libcurl from waiting for a body that a HEAD reply never has.
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    // POSTFIELDS turns the request into a POST, so a GET that carries a body names its method
    // again.
    if (method == "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  }
  CURLcode code = curl_easy_perform(curl);
  char* location = nullptr;
  // The status stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    response.url = location;  // the redirect target, read by the caller
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Cancellation is checked first, so a transfer aborted by on_progress reads "Request cancelled"
  // rather than libcurl's error text.
  if (cancellation.cancelled.load()) return failure<Response>(std::string("Request cancelled"));
  // libcurl also reports the low-speed limit of the receive time-out with this code.
  if (code == CURLE_OPERATION_TIMEDOUT) return failure<Response>(std::string(kTimedOut));
  if (code != CURLE_OK) return failure<Response>(std::string(curl_easy_strerror(code)));
  return success(std::move(response));
}

// curl_global_init runs once per process even when sessions are opened from several threads.
std::shared_ptr<HttpSession> open_session() {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto session = std::make_shared<HttpSession>();
  session->share = curl_share_init();
  curl_share_setopt(session->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(session->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(session->share, CURLSHOPT_USERDATA, session.get());
  curl_share_setopt(session->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(session->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return session;
}

// A throwaway handle on the share: COOKIEFILE names the file, and "RELOAD" reads it into the
// shared jar at once.
Outcome<Done> load_cookies(HttpSession& session, const fs::path& file) {
  CURL* curl = curl_easy_init();
  if (!curl) return failure<Done>(std::string("failed to load the cookie jar"));
  curl_easy_setopt(curl, CURLOPT_SHARE, session.share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, file.c_str());
  curl_easy_setopt(curl, CURLOPT_COOKIELIST, "RELOAD");
  curl_easy_cleanup(curl);
  return success(Done{});
}

Outcome<Done> save_cookies(HttpSession& session, const fs::path& file) {
  CURL* curl = curl_easy_init();
  if (!curl) return failure<Done>(std::string("failed to save the cookie jar"));
  curl_easy_setopt(curl, CURLOPT_SHARE, session.share);
  curl_easy_setopt(curl, CURLOPT_COOKIEJAR, file.c_str());
  CURLcode code = curl_easy_setopt(curl, CURLOPT_COOKIELIST, "FLUSH");
  curl_easy_cleanup(curl);  // a handle with a jar set writes it when it goes
  if (code != CURLE_OK) return failure<Done>(std::string(curl_easy_strerror(code)));
  return success(Done{});
}

}  // namespace morvenline::framework::http
