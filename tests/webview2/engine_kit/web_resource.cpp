/*
 * Implements the header collections, their iterator, the request and the response that the test
 * engines' web resource events hand out. Every header lookup goes through named, which copies the
 * matching pairs in order, matching names without regard to letter case. GetHeader gives the first
 * match, Contains tells whether there is any, and GetHeaders gives an iterator over a copy of the
 * matches. parse_header_lines turns the header text passed to create_response into the list the
 * new Response holds.
 */
#include "engine_kit/web_resource.hpp"

#include <shlwapi.h>

#include <cctype>

namespace morvenline::engine_kit {

namespace {

// Compares lengths, then each byte through std::tolower, cast to unsigned char so bytes above 127
// are valid arguments; "Content-Type" matches "content-type".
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

// A missing header sets *value to nullptr and answers HRESULT_FROM_WIN32(ERROR_NOT_FOUND); with
// duplicates only the first in list order is given.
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
  return give_bool(!named(headers, utf8(name)).empty(), value);
}

// Takes the list by value, so the iterator holds its own copy and headers added later do not show
// in it.
HRESULT give_iterator(HeaderList headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (out == nullptr) return E_POINTER;
  *out = new HeaderIterator(std::move(headers));
  return S_OK;
}

HRESULT give_named(const HeaderList& headers, LPCWSTR name,
                   ICoreWebView2HttpHeadersCollectionIterator** out) {
  // out is checked inside give_iterator.
  if (name == nullptr) return E_POINTER;
  return give_iterator(named(headers, utf8(name)), out);
}

// Trims only spaces and tabs at both ends; a text of nothing but blanks becomes empty.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Splits on LF, drops one trailing CR, and splits each line at its first colon, trimming both
// sides. With drop, a line without a colon or with the colon first is skipped; with keep, ":x"
// gives an empty name and value "x", and a colon-free line becomes a name with an empty value.
// Example: "A: 1\r\nB\r\n" gives [("A","1")] with drop, [("A","1"),("B","")] with keep. Blank
// lines are skipped either way.
HeaderList parse_header_lines(const std::string& text, OddHeaderLines odd) {
  HeaderList headers;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon != std::string::npos && (colon > 0 || odd == OddHeaderLines::keep)) {
      headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    } else if (odd == OddHeaderLines::keep && !trimmed(line).empty()) {
      headers.emplace_back(trimmed(line), "");
    }
    // On the last line end equals text.size(), so at moves past the end and the loop stops; a
    // trailing LF adds no empty line.
    at = end + 1;
  }
  return headers;
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  // at_ equal to the size means the iterator has moved past the last header.
  if (at_ >= headers_.size()) return static_cast<HRESULT>(0x8000000BL);  // E_BOUNDS
  HRESULT hr = give_engine_text(utf16(headers_[at_].first), name);
  if (FAILED(hr)) return hr;
  return give_engine_text(utf16(headers_[at_].second), value);
}

HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has) {
  return give_bool(at_ < headers_.size(), has);
}

HRESULT HeaderIterator::MoveNext(BOOL* has) {
  if (has == nullptr) return E_POINTER;
  // at_ never goes past the size, so MoveNext after the last header keeps answering FALSE.
  if (at_ < headers_.size()) ++at_;
  return give_bool(at_ < headers_.size(), has);
}

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return give_header(headers, name, value);
}
HRESULT RequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) {
  return give_named(headers, name, out);
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* value) {
  return says_whether(headers, name, value);
}
// Appends instead of replacing, so setting a name already present keeps both, and GetHeader still
// gives the older one.
HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!settable) return E_NOTIMPL;
  if (name == nullptr || value == nullptr) return E_POINTER;
  headers.emplace_back(utf8(name), utf8(value));
  return S_OK;
}
HRESULT RequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  return give_iterator(headers, out);
}

// Appends as well, so the same name may appear more than once.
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
  return give_named(headers, name, out);
}
HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  return give_iterator(headers, out);
}

// adopt takes over the reference that creating the headers object gives, instead of adding
// another.
Request::Request(RequestParts parts)
    : uri_(std::move(parts.uri)),
      method_(std::move(parts.method)),
      body_(std::move(parts.body)),
      headers_(Ref<RequestHeaders>::adopt(
          new RequestHeaders(std::move(parts.headers), parts.headers_settable))) {}

// An empty body gives a null stream with S_OK rather than an empty stream; the body's size is
// narrowed to UINT.
HRESULT Request::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = body_.empty() ? nullptr
                           : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                               static_cast<UINT>(body_.size()));
  return S_OK;
}

// A null reason or header text reads as empty through utf8; odd decides, per engine, what happens
// to malformed header lines.
HRESULT create_response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                        OddHeaderLines odd, ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = new Response(content, status, utf8(reason), parse_header_lines(utf8(headers), odd));
  return S_OK;
}

}  // namespace morvenline::engine_kit
