#include "web_resource.hpp"

#include <cctype>

namespace morvenline::stand_in {

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127; only ASCII letters fold.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The first match wins, so a later header with the same name is reachable only through the
// iterator.
const std::string* find_header(const HeaderList& headers, const std::string& name) {
  for (const auto& header : headers) {
    if (same_name(header.first, name)) return &header.second;
  }
  return nullptr;
}

// A missing header gives a null value and ERROR_NOT_FOUND as an HRESULT.
HRESULT give_header(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  const std::string* found = find_header(headers, utf8(name));
  if (found == nullptr) {
    *value = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  return give_engine_text(utf16(*found), value);
}

HRESULT says_whether(const HeaderList& headers, LPCWSTR name, BOOL* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  *value = find_header(headers, utf8(name)) != nullptr ? TRUE : FALSE;
  return S_OK;
}

HRESULT give_iterator(const HeaderList& headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (out == nullptr) return E_POINTER;
  *out = new HeaderIterator(headers);
  return S_OK;
}

// Only spaces and tabs are trimmed; an all-blank text gives "".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// "Content-Type: text/html\r\nX: a:b\r\nbogus\r\n" gives (Content-Type, text/html), then (X, a:b)
// split at the first colon, then (bogus, ""). Blank lines are skipped, and a last line without
// '\n' is still read because end falls back to the text's size.
HeaderList parse_header_lines(const std::string& text) {
  HeaderList headers;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto colon = line.find(':'); colon != std::string::npos) {
      headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    } else if (!trimmed(line).empty()) {
      headers.emplace_back(trimmed(line), "");  // a line the engine would not take as a header
    }
    at = end + 1;
  }
  return headers;
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  // Past the last header the call fails with E_BOUNDS, written out as its numeric value.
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

// Moving stops at the end: once past the last header, further calls leave at_ as it is and keep
// reporting FALSE.
HRESULT HeaderIterator::MoveNext(BOOL* has) {
  if (has == nullptr) return E_POINTER;
  if (at_ < headers_.size()) ++at_;
  *has = at_ < headers_.size() ? TRUE : FALSE;
  return S_OK;
}

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return give_header(headers, name, value);
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* value) {
  return says_whether(headers, name, value);
}
// SetHeader appends, so setting a name already present leaves the earlier value as the one
// GetHeader finds.
HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  headers.emplace_back(utf8(name), utf8(value));
  return S_OK;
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
HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  return give_iterator(headers, out);
}

Request::Request(std::string uri, std::string method)
    : uri_(std::move(uri)),
      method_(std::move(method)),
      headers_(Ref<RequestHeaders>::adopt(new RequestHeaders())) {
  headers_->headers.emplace_back("Accept", "*/*");
}

HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  if (headers == nullptr) return E_POINTER;
  headers_->AddRef();
  *headers = headers_.get();
  return S_OK;
}

Response::Response(IStream* content, int status, std::string reason,
                   const std::string& header_lines)
    : content_(content),
      status_(status),
      reason_(std::move(reason)),
      headers_(Ref<ResponseHeaders>::adopt(new ResponseHeaders())) {
  headers_->headers = parse_header_lines(header_lines);
}

// With no content set, this gives S_OK and a null stream.
HRESULT Response::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = content_.get();
  if (*content != nullptr) (*content)->AddRef();
  return S_OK;
}
HRESULT Response::put_Content(IStream* content) {
  content_ = Ref<IStream>(content);
  return S_OK;
}
HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  if (headers == nullptr) return E_POINTER;
  headers_->AddRef();
  *headers = headers_.get();
  return S_OK;
}
HRESULT Response::get_StatusCode(int* status) {
  if (status == nullptr) return E_POINTER;
  *status = status_;
  return S_OK;
}
HRESULT Response::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* reason) {
  return give_engine_text(utf16(reason_), reason);
}
HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  reason_ = utf8(reason);
  return S_OK;
}

ResourceRequestedArgs::ResourceRequestedArgs(std::string uri, std::string method,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
    : request_(Ref<Request>::adopt(new Request(std::move(uri), std::move(method)))),
      context_(context) {}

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
  auto* ours = dynamic_cast<Response*>(response);
  if (response != nullptr && ours == nullptr) return E_INVALIDARG;
  response_ = Ref<Response>(ours);
  return S_OK;
}

// Each call sets deferred_ and makes a new Deferral on the same completed_, so a deferral from any
// call can mark the request complete.
HRESULT ResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (deferral == nullptr) return E_POINTER;
  deferred_ = true;
  *deferral = new Deferral(completed_);
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (context == nullptr) return E_POINTER;
  *context = context_;
  return S_OK;
}

}  // namespace morvenline::stand_in
