// The HTTP plugin's exchanges on WinHTTP: one session for every transfer, with WinHTTP's own
// redirects and cookies switched off: redirects are followed (inside the scope) by
// http_client.cpp, and the cookies live in a jar of ours (cookie_jar.hpp) kept in the cookie file.
#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cookie_jar.hpp"
#include "http_exchange.hpp"
#include "text_windows.hpp"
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

// Holds the WinHTTP session handle, which stays null when WinHttpOpen failed (every exchange then
// fails), and the cookie jar that exchanges read and write under `mutex`.
struct HttpSession {
  HINTERNET handle = nullptr;
  std::mutex mutex;  // guards the jar
  CookieJar jar;

  ~HttpSession() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

namespace {

// Closes a connection or request handle when it goes out of scope, on every return path of
// exchange.
struct Handle {
  HINTERNET handle = nullptr;
  ~Handle() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

// Wall-clock Unix seconds, the time given to the jar's expiry checks.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Outcome<Response> failed(const char* what) {
  // GetLastError is read first, before any other call can replace the failing WinHTTP call's
  // error.
  const DWORD error = GetLastError();
  return failure<Response>(std::string(what) + ": " + windows_text::error_text(error));
}

// The request target: the normalised path and the URL's query.
std::wstring target_of(const std::string& url, const UrlParts& parts) {
  const std::string without_fragment = url.substr(0, url.find('#'));
  const std::size_t query = without_fragment.find('?', without_fragment.find("://") + 3);
  return wide(parts.path + (query == std::string::npos ? "" : without_fragment.substr(query)));
}

std::wstring header_text(HINTERNET request, DWORD which) {
  DWORD size = 0;
  // The first call, without a buffer, only reports the size in bytes through
  // ERROR_INSUFFICIENT_BUFFER; any other outcome gives an empty text.
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  // The second call reports the bytes it wrote, so the text is cut to that many wide characters.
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
    // The first raw line is the status line, so "HTTP/1.1 200 OK" gives the status text "OK".
    if (first) {
      first = false;
      const std::size_t one = line.find(' ');
      const std::size_t two = one == std::string::npos ? one : line.find(' ', one + 1);
      response.status_text = two == std::string::npos ? "" : line.substr(two + 1);
      continue;
    }
    const std::size_t colon = line.find(':');
    // Lines without a colon, such as the blank ones closing the head, are skipped.
    if (colon == std::string::npos) continue;
    const std::size_t start = line.find_first_not_of(" \t", colon + 1);
    response.headers.emplace_back(line.substr(0, colon),
                                  start == std::string::npos ? "" : line.substr(start));
  }
}

bool same_name(const std::string& a, const char* b) {
  // Header names compare without regard to case, so "set-cookie" matches "Set-Cookie".
  return _stricmp(a.c_str(), b) == 0;
}

}  // namespace

std::shared_ptr<HttpSession> open_session() {
  auto session = std::make_shared<HttpSession>();
  // Uses the system's default proxy. If the open fails, `handle` stays null and exchange reports
  // the failure.
  session->handle = WinHttpOpen(L"Morvenline", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  return session;
}

Outcome<Response> exchange(HttpSession& session, const RequestPlan& plan, const std::string& url,
                           const std::string& method, const std::optional<std::string>& body,
                           const std::atomic<bool>& cancelled) {
  // This is the same parser the scope check uses, so the host, port and path used here are the
  // ones that were checked.
  auto parts = parse_url(url);
  if (!parts.ok()) return failure<Response>(parts.error());
  if (!session.handle) return failure<Response>(std::string("failed to start the request"));
  std::string host = parts.value().host;
  // WinHttpConnect takes an IPv6 address without its brackets, so "[::1]" becomes "::1".
  if (!host.empty() && host[0] == '[') host = host.substr(1, host.size() - 2);
  Handle connection{WinHttpConnect(session.handle, wide(host).c_str(),
                                   static_cast<INTERNET_PORT>(parts.value().port), 0)};
  if (!connection.handle) return failed("failed to connect");
  Handle request{WinHttpOpenRequest(connection.handle, wide(method).c_str(),
                                    target_of(url, parts.value()).c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    parts.value().scheme == "https" ? WINHTTP_FLAG_SECURE : 0)};
  if (!request.handle) return failed("failed to start the request");
  // WinHTTP must neither follow redirects nor keep cookies, since the redirect loop and the
  // session's jar handle both.
  DWORD off = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_DECOMPRESSION, &decompression,
                   sizeof decompression);  // older systems go without
  // Like libcurl: no limit on sending and receiving, the page's limit (or the system's) on
  // connecting.
  WinHttpSetTimeouts(
      request.handle, 0,
      plan.connect_timeout_ms > 0 ? static_cast<int>(plan.connect_timeout_ms) : 60000, 0, 0);

  // A Cookie header from the page takes the place of the jar's cookies for this request rather
  // than joining them.
  std::string headers;
  bool page_cookie = false;
  for (const auto& [name, value] : plan.headers) {
    headers += name + ": " + value + "\r\n";
    page_cookie = page_cookie || same_name(name, "Cookie");
  }
  if (!page_cookie) {
    std::lock_guard<std::mutex> lock(session.mutex);
    // Reads the jar's cookies for this URL at the current time, under the session lock.
    const std::string cookies = cookie_header(session.jar, parts.value(), now_seconds());
    if (!cookies.empty()) headers += "Cookie: " + cookies + "\r\n";
  }
  if (!headers.empty() &&
      !WinHttpAddRequestHeaders(request.handle, wide(headers).c_str(), static_cast<DWORD>(-1),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return failed("failed to set the request headers");
  }
  const DWORD length = body ? static_cast<DWORD>(body->size()) : 0;
  // An empty or missing body sends no data pointer, with 0 as both the data length and the total
  // length.
  void* data = body && !body->empty() ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length,
                          0) ||
      !WinHttpReceiveResponse(request.handle, nullptr)) {
    // When sending or receiving fails and the flag is set, the failure is reported as a cancel.
    if (cancelled.load()) return failure<Response>(std::string("Request cancelled"));
    return failed("failed to send the request");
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
      // Each Set-Cookie is stored against this request's URL, with the lock held across all of
      // them.
      if (same_name(name, "Set-Cookie"))
        store_cookie(session.jar, parts.value(), value, now_seconds());
    }
  }
  for (const auto& [name, value] : response.headers) {
    // Location is made absolute against the requested URL; when there are several Location
    // headers, the last one wins.
    if (same_name(name, "Location")) response.url = resolve_reference(url, value);
  }
  while (true) {
    // The flag is checked before each chunk, so a cancel ends the read at the next chunk.
    if (cancelled.load()) return failure<Response>(std::string("Request cancelled"));
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.handle, &available)) {
      return failed("failed to read the response");
    }
    // Zero bytes available marks the end of the body.
    if (available == 0) break;
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request.handle, chunk.data(), available, &read)) {
      return failed("failed to read the response");
    }
    // Only `read` bytes are kept, which may be fewer than `available`.
    response.body.append(chunk.data(), read);
  }
  return success(std::move(response));
}

Outcome<Done> load_cookies(HttpSession& session, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return failure<Done>("failed to open cookie file " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  std::lock_guard<std::mutex> lock(session.mutex);
  // The file's contents replace the jar as a whole.
  session.jar = read_cookie_file(text.str());
  return success(Done{});
}

Outcome<Done> save_cookies(HttpSession& session, const fs::path& file) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    // The text is built under the lock and written after the lock is released, so exchanges are
    // not held up by the file.
    text = cookie_file_text(session.jar, now_seconds());
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Write errors show in the stream state, which is checked after close flushes the stream.
  if (!out) return failure<Done>("failed to write cookie file " + file.string());
  return success(Done{});
}

}  // namespace morvenline::framework::http
