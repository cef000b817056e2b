#include "web_resource.hpp"

#include <shlwapi.h>

#include <cctype>
#include <mutex>
#include <thread>

namespace morvenline::chromium_engine {

namespace {

constexpr ULONG chunk_size = 64 * 1024;

std::mutex& reading_lock = *new std::mutex;
StreamReading last_reading;

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

HeaderList named(const HeaderList& headers, const std::string& name) {
  HeaderList found;
  for (const auto& header : headers)
    if (same_name(header.first, name)) found.push_back(header);
  return found;
}

HRESULT give_header(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  const HeaderList found = named(headers, utf8(name));
  if (found.empty()) {
    *value = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  return give_engine_text(utf16(found.front().second), value);
}

HRESULT says_whether(const HeaderList& headers, LPCWSTR name, BOOL* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  *value = named(headers, utf8(name)).empty() ? FALSE : TRUE;
  return S_OK;
}

HRESULT give_iterator(HeaderList headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (out == nullptr) return E_POINTER;
  *out = new HeaderIterator(std::move(headers));
  return S_OK;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned n =
        (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? alphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

HeaderList parse_header_lines(const std::string& text) {
  HeaderList headers;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line without a colon is no header: the runtime drops it.
    if (auto colon = line.find(':'); colon != std::string::npos && colon > 0)
      headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    at = end + 1;
  }
  return headers;
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  if (at_ >= headers_.size()) return static_cast<HRESULT>(0x8000000BL);  // E_BOUNDS
  HRESULT hr = give_engine_text(utf16(headers_[at_].first), name);
  if (FAILED(hr)) return hr;
  return give_engine_text(utf16(headers_[at_].second), value);
}

HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has) {
  if (has == nullptr) return E_POINTER;
  *has = at_ < headers_.size() ? TRUE : FALSE;
  return S_OK;
}

HRESULT HeaderIterator::MoveNext(BOOL* has) {
  if (has == nullptr) return E_POINTER;
  if (at_ < headers_.size()) ++at_;
  *has = at_ < headers_.size() ? TRUE : FALSE;
  return S_OK;
}

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return give_header(headers, name, value);
}
HRESULT RequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (name == nullptr) return E_POINTER;
  return give_iterator(named(headers, utf8(name)), out);
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* value) {
  return says_whether(headers, name, value);
}
HRESULT RequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  return give_iterator(headers, out);
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  headers.emplace_back(utf8(name), utf8(value));
  return S_OK;
}
HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* value) {
  return says_whether(headers, name, value);
}
HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return give_header(headers, name, value);
}
HRESULT ResponseHeaders::GetHeaders(LPCWSTR name,
                                    ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (name == nullptr) return E_POINTER;
  return give_iterator(named(headers, utf8(name)), out);
}
HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  return give_iterator(headers, out);
}

Request::Request(const json& request)
    : uri_(request.value("url", "") + request.value("urlFragment", "")),
      method_(request.value("method", "GET")),
      body_(request.value("postData", "")),
      headers_(Ref<RequestHeaders>::adopt(new RequestHeaders())) {
  const json headers = request.value("headers", json::object());
  for (const auto& [name, value] : headers.items())
    headers_->headers.emplace_back(name,
                                   value.is_string() ? value.get<std::string>() : value.dump());
}

HRESULT Request::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = body_.empty() ? nullptr
                           : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                               static_cast<UINT>(body_.size()));
  return S_OK;
}

HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  if (headers == nullptr) return E_POINTER;
  headers_->AddRef();
  *headers = headers_.get();
  return S_OK;
}

Response::Response(IStream* content_stream, int status_code, std::string reason_phrase,
                   const std::string& header_lines)
    : content(content_stream),
      status(status_code),
      reason(std::move(reason_phrase)),
      headers(Ref<ResponseHeaders>::adopt(new ResponseHeaders())) {
  headers->headers = parse_header_lines(header_lines);
}

HRESULT Response::get_Content(IStream** out) {
  if (out == nullptr) return E_POINTER;
  *out = content.get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}
HRESULT Response::put_Content(IStream* stream) {
  content = Ref<IStream>(stream);
  return S_OK;
}
HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** out) {
  if (out == nullptr) return E_POINTER;
  headers->AddRef();
  *out = headers.get();
  return S_OK;
}
HRESULT Response::get_StatusCode(int* out) {
  if (out == nullptr) return E_POINTER;
  *out = status;
  return S_OK;
}
HRESULT Response::put_StatusCode(int value) {
  status = value;
  return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* out) {
  return give_engine_text(utf16(reason), out);
}
HRESULT Response::put_ReasonPhrase(LPCWSTR value) {
  reason = utf8(value);
  return S_OK;
}

ResourceRequestedArgs::ResourceRequestedArgs(const json& request,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
    : request_(Ref<Request>::adopt(new Request(request))), context_(context) {}

HRESULT ResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  if (request == nullptr) return E_POINTER;
  request_->AddRef();
  *request = request_.get();
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = response_.get();
  if (*response != nullptr) (*response)->AddRef();
  return S_OK;
}

HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  // Only a response the engine's environment made is taken.
  auto* ours = dynamic_cast<Response*>(response);
  if (response != nullptr && ours == nullptr) return E_INVALIDARG;
  response_ = Ref<Response>(ours);
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (context == nullptr) return E_POINTER;
  *context = context_;
  return S_OK;
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& type) {
  static const std::pair<const char*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> contexts[] = {
      {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
      {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
      {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
      {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
      {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
      {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
      {"SignedExchange", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
      {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
      {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
  };
  for (const auto& [name, context] : contexts)
    if (type == name) return context;
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

void answer_request(const std::shared_ptr<Cdp>& cdp, const std::string& session,
                    const std::string& request_id, Response* response) {
  if (response == nullptr) {
    cdp->call(session, "Fetch.continueRequest", {{"requestId", request_id}});
    return;
  }
  json headers = json::array();
  for (const auto& [name, value] : response->headers->headers)
    headers.push_back({{"name", name}, {"value", value}});
  json params = {{"requestId", request_id},
                 {"responseCode", response->status},
                 {"responseHeaders", std::move(headers)}};
  if (!response->reason.empty()) params["responsePhrase"] = response->reason;
  // The stream goes to a thread of its own, which reads it to its end in chunks.
  std::thread([cdp, session, params = std::move(params), stream = response->content]() mutable {
    std::string body;
    StreamReading reading{GetCurrentThreadId(), 0, 0};
    if (stream) {
      std::vector<char> chunk(chunk_size);
      for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(chunk.data(), chunk_size, &read);
        ++reading.reads;
        if (FAILED(result)) break;
        body.append(chunk.data(), read);
        if (result == S_FALSE || read == 0) break;
      }
    }
    reading.bytes = body.size();
    stream = Ref<IStream>();
    {
      std::lock_guard<std::mutex> hold(reading_lock);
      last_reading = reading;
    }
    params["body"] = base64(body);
    cdp->call(session, "Fetch.fulfillRequest", std::move(params));
  }).detach();
}

StreamReading last_stream_reading() {
  std::lock_guard<std::mutex> hold(reading_lock);
  return last_reading;
}

}  // namespace morvenline::chromium_engine
