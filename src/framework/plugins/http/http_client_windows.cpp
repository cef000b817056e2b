// The HTTP plugin's exchanges on WinHTTP, asynchronous: the transfer's thread starts each step
// and waits for WinHTTP to complete it or for the transfer's cancel, whichever comes first, so a
// cancel ends the transfer at once (its request handle closed, which aborts what WinHTTP still
// does for it). One session for every transfer, with WinHTTP's own redirects and cookies
// switched off: redirects are followed (inside the scope) by http_client.cpp, and the cookies
// live in a jar of ours (cookie_jar.hpp) kept in the cookie file. The proxy is the one the user's
// Internet settings give (user_proxy), not the machine-wide WinHTTP proxy.
#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "cookie_jar.hpp"
#include "http_exchange.hpp"
#include "plugins/common/text_windows.hpp"
#include "url_resolve.hpp"
#include "url_scope.hpp"

#ifndef WINHTTP_OPTION_DECOMPRESSION
#define WINHTTP_OPTION_DECOMPRESSION 118
#define WINHTTP_DECOMPRESSION_FLAG_ALL 0x00000003
#endif

namespace morvenline::framework::http {

namespace fs = std::filesystem;
using windows_text::utf8;
using windows_text::wide;

// The proxy server(s) and bypass list of a request; no server: a direct connection.
using ProxyChoice = std::pair<std::wstring, std::wstring>;

struct HttpSession {
  // Asynchronous WinHTTP sessions, one for each proxy the user's settings gave so far (the
  // proxy is a setting of the session: Wine takes none for a single request).
  std::mutex sessions_mutex;
  std::map<ProxyChoice, HINTERNET> sessions;
  HINTERNET resolver = nullptr;  // synchronous, for the automatic proxy of a URL
  std::mutex mutex;              // guards the jar
  CookieJar jar;

  ~HttpSession() {
    for (const auto& [proxy, handle] : sessions) {
      if (handle) WinHttpCloseHandle(handle);
    }
    if (resolver) WinHttpCloseHandle(resolver);
  }
};

namespace {

struct Handle {
  HINTERNET handle = nullptr;
  ~Handle() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Outcome<Response> failed(const char* what, DWORD error) {
  // Wine reports the socket's own time-out.
  if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT) {
    return failure<Response>(std::string(kTimedOut));
  }
  return failure<Response>(std::string(what) + ": " + windows_text::error_text(error));
}

Outcome<Response> failed(const char* what) {
  return failed(what, GetLastError());
}

Outcome<Response> cancelled() {
  return failure<Response>(std::string("Request cancelled"));
}

// What one request handle shares with WinHTTP's callback, which runs on WinHTTP's threads: the
// end of the step under way, and the buffers WinHTTP reads from and writes to while it runs. The
// handle's last callback (its closing) frees it: after a cancel WinHTTP may still be finishing a
// step for the handle the transfer closed and left.
struct RequestState {
  HANDLE step_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD error = 0;  // the step's WinHTTP error, or 0
  DWORD count = 0;  // bytes available, or read
  std::string body;
  std::vector<char> buffer;

  ~RequestState() {
    if (step_done) CloseHandle(step_done);
  }
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, void* info,
                                DWORD length) {
  auto* state = reinterpret_cast<RequestState*>(context);
  if (!state) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      state->error = 0;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      state->error = 0;
      state->count = *static_cast<DWORD*>(info);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      state->error = 0;
      state->count = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      state->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      delete state;
      return;
    default:
      return;
  }
  SetEvent(state->step_done);
}

// The transfer's cancel as an event its waits include, for the exchange's lifetime.
struct CancelEvent {
  Cancellation& cancellation;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool armed = event && set_wake(cancellation, [e = event] { SetEvent(e); });

  explicit CancelEvent(Cancellation& c) : cancellation(c) {}
  CancelEvent(const CancelEvent&) = delete;
  CancelEvent& operator=(const CancelEvent&) = delete;
  ~CancelEvent() {
    clear_wake(cancellation);
    if (event) CloseHandle(event);
  }
};

// Waits for the step a call started: true when it completed (state.error tells how), false on the
// cancel. A call that failed at once started nothing: `started` false, its error in state.error.
bool step_ends(bool started, RequestState& state, const CancelEvent& cancel) {
  if (!started) {
    state.error = GetLastError();
    return !cancel.cancellation.cancelled;
  }
  HANDLE events[] = {state.step_done, cancel.event};
  return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
}

std::wstring taken(wchar_t*& text) {
  std::wstring out = text ? std::wstring(text) : std::wstring();
  if (text) GlobalFree(text);
  text = nullptr;
  return out;
}

// The user's proxy for `url`, read for each request (a change of the settings counts at once): the
// automatic configuration (detection, or the configuration script's address) when the user turned
// it on and it gives an answer, else the user's fixed proxy server and its bypass list, else none.
ProxyChoice user_proxy(HttpSession& session, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return {};
  const std::wstring script = taken(user.lpszAutoConfigUrl);
  const ProxyChoice fixed{taken(user.lpszProxy), taken(user.lpszProxyBypass)};
  if ((user.fAutoDetect || !script.empty()) && session.resolver) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (user.fAutoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script.empty()) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = script.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session.resolver, url.c_str(), &options, &info)) {
      ProxyChoice chosen{taken(info.lpszProxy), taken(info.lpszProxyBypass)};
      if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) chosen = {};
      return chosen;
    }
  }
  return fixed;
}

// The session of a proxy choice, opened the first time.
HINTERNET session_for(HttpSession& session, const ProxyChoice& proxy) {
  std::lock_guard<std::mutex> lock(session.sessions_mutex);
  HINTERNET& handle = session.sessions[proxy];
  if (!handle) {
    const bool named = !proxy.first.empty();
    handle = WinHttpOpen(
        L"Morvenline", named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
        named ? proxy.first.c_str() : WINHTTP_NO_PROXY_NAME,
        named && !proxy.second.empty() ? proxy.second.c_str() : WINHTTP_NO_PROXY_BYPASS,
        WINHTTP_FLAG_ASYNC);
  }
  return handle;
}

// The request target: the normalised path and the URL's query.
std::wstring target_of(const std::string& url, const UrlParts& parts) {
  const std::string without_fragment = url.substr(0, url.find('#'));
  const std::size_t query = without_fragment.find('?', without_fragment.find("://") + 3);
  return wide(parts.path + (query == std::string::npos ? "" : without_fragment.substr(query)));
}

std::wstring header_text(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

// The response's status text and header lines, as the server sent them.
void read_head(HINTERNET request, Response& response) {
  std::istringstream lines(utf8(header_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF)));
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      const std::size_t one = line.find(' ');
      const std::size_t two = one == std::string::npos ? one : line.find(' ', one + 1);
      response.status_text = two == std::string::npos ? "" : line.substr(two + 1);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t start = line.find_first_not_of(" \t", colon + 1);
    response.headers.emplace_back(line.substr(0, colon),
                                  start == std::string::npos ? "" : line.substr(start));
  }
}

bool same_name(const std::string& a, const char* b) {
  return _stricmp(a.c_str(), b) == 0;
}

}  // namespace

std::shared_ptr<HttpSession> open_session() {
  auto session = std::make_shared<HttpSession>();
  session->resolver = WinHttpOpen(L"Morvenline", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  return session;
}

Outcome<Response> exchange(HttpSession& session, const RequestPlan& plan, const std::string& url,
                           const std::string& method, const std::optional<std::string>& body,
                           Cancellation& cancellation) {
  auto parts = parse_url(url);
  if (!parts.ok()) return failure<Response>(parts.error());
  CancelEvent cancel(cancellation);
  if (!cancel.armed) {
    if (cancellation.cancelled) return cancelled();
    return failed("failed to start the request");
  }
  std::string host = parts.value().host;
  if (!host.empty() && host[0] == '[') host = host.substr(1, host.size() - 2);
  HINTERNET through = session_for(session, user_proxy(session, wide(url)));
  if (!through) return failed("failed to start the request");
  Handle connection{WinHttpConnect(through, wide(host).c_str(),
                                   static_cast<INTERNET_PORT>(parts.value().port), 0)};
  if (!connection.handle) return failed("failed to connect");
  Handle request{WinHttpOpenRequest(connection.handle, wide(method).c_str(),
                                    target_of(url, parts.value()).c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    parts.value().scheme == "https" ? WINHTTP_FLAG_SECURE : 0)};
  if (!request.handle) return failed("failed to start the request");
  // From here on the handle's callback owns the state: it frees it when the handle closes.
  auto* state = new RequestState;
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state);
  if (!state->step_done ||
      !WinHttpSetOption(request.handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      WinHttpSetStatusCallback(
          request.handle, on_request_status,
          WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
          0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    const DWORD error = GetLastError();
    delete state;
    return failed("failed to start the request", error);
  }
  DWORD off = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_DECOMPRESSION, &decompression,
                   sizeof decompression);  // older systems go without
  // The client's time-outs (http_client.hpp), as libcurl keeps them on Linux: name resolution
  // and connecting within the connect time-out; sending the request and each wait for the
  // server within the receive time-out.
  const int connect_ms = static_cast<int>(plan.connect_timeout_ms);
  const int receive_ms = static_cast<int>(plan.receive_timeout_ms);
  WinHttpSetTimeouts(request.handle, connect_ms, connect_ms, receive_ms, receive_ms);
  // The server's silence before the response head counts as well.
  DWORD head_ms = static_cast<DWORD>(receive_ms);
  WinHttpSetOption(request.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms,
                   sizeof head_ms);

  std::string headers;
  bool page_cookie = false;
  for (const auto& [name, value] : plan.headers) {
    headers += name + ": " + value + "\r\n";
    page_cookie = page_cookie || same_name(name, "Cookie");
  }
  if (!page_cookie) {
    std::lock_guard<std::mutex> lock(session.mutex);
    const std::string cookies = cookie_header(session.jar, parts.value(), now_seconds());
    if (!cookies.empty()) headers += "Cookie: " + cookies + "\r\n";
  }
  if (!headers.empty() &&
      !WinHttpAddRequestHeaders(request.handle, wide(headers).c_str(), static_cast<DWORD>(-1),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return failed("failed to set the request headers");
  }
  if (body) state->body = *body;
  const DWORD length = static_cast<DWORD>(state->body.size());
  void* data = state->body.empty() ? WINHTTP_NO_REQUEST_DATA : state->body.data();
  if (!step_ends(WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length,
                                    length, context),
                 *state, cancel)) {
    return cancelled();
  }
  if (state->error == 0 &&
      !step_ends(WinHttpReceiveResponse(request.handle, nullptr), *state, cancel)) {
    return cancelled();
  }
  if (state->error != 0) {
    if (cancellation.cancelled) return cancelled();
    return failed("failed to send the request", state->error);
  }

  Response response;
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  response.status = static_cast<long>(status);
  read_head(request.handle, response);
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    for (const auto& [name, value] : response.headers) {
      if (same_name(name, "Set-Cookie"))
        store_cookie(session.jar, parts.value(), value, now_seconds());
    }
  }
  for (const auto& [name, value] : response.headers) {
    if (same_name(name, "Location")) response.url = resolve_reference(url, value);
  }
  constexpr DWORD kChunk = 64 * 1024;
  while (true) {
    if (!step_ends(WinHttpQueryDataAvailable(request.handle, nullptr), *state, cancel)) {
      return cancelled();
    }
    if (state->error != 0) return failed("failed to read the response", state->error);
    if (state->count == 0) break;
    state->buffer.resize(std::min(state->count, kChunk));
    if (!step_ends(WinHttpReadData(request.handle, state->buffer.data(),
                                   static_cast<DWORD>(state->buffer.size()), nullptr),
                   *state, cancel)) {
      return cancelled();
    }
    if (state->error != 0) return failed("failed to read the response", state->error);
    if (state->count == 0) break;
    response.body.append(state->buffer.data(), state->count);
  }
  return success(std::move(response));
}

Outcome<Done> load_cookies(HttpSession& session, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return failure<Done>("failed to open cookie file " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  std::lock_guard<std::mutex> lock(session.mutex);
  session.jar = read_cookie_file(text.str());
  return success(Done{});
}

Outcome<Done> save_cookies(HttpSession& session, const fs::path& file) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    text = cookie_file_text(session.jar, now_seconds());
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return failure<Done>("failed to write cookie file " + file.string());
  return success(Done{});
}

}  // namespace morvenline::framework::http
