#pragma once
// A web resource request, the response the backend makes with the environment, their headers, and
// the event's arguments, as both test engines hand them to the backend. Each engine makes the
// request from what its page asked and reads the response the backend put.
#include <string>
#include <utility>
#include <vector>

#include "engine_kit/com.hpp"

namespace morvenline::engine_kit {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What becomes of a line that is no "Name: value" header (no colon, or nothing before it).
enum class OddHeaderLines {
  drop,  // as the runtime does
  keep,  // kept as a header (the whole line its name), for a check to see it
};

// "Name: value" lines separated by CR LF, as CreateWebResourceResponse takes them.
HeaderList parse_header_lines(const std::string& text, OddHeaderLines odd);

class HeaderIterator final : public Com<HeaderIterator, ICoreWebView2HttpHeadersCollectionIterator,
                                        IID_ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override;

 private:
  HeaderList headers_;
  std::size_t at_ = 0;
};

// A request's headers. SetHeader adds one only where the engine sends what the backend sets
// (`settable`); elsewhere it answers E_NOTIMPL.
class RequestHeaders final : public Com<RequestHeaders, ICoreWebView2HttpRequestHeaders,
                                        IID_ICoreWebView2HttpRequestHeaders> {
 public:
  RequestHeaders(HeaderList list, bool can_set) : headers(std::move(list)), settable(can_set) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  MORVENLINE_NOT_USED(RemoveHeader, LPCWSTR)
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HeaderList headers;
  const bool settable;
};

class ResponseHeaders final : public Com<ResponseHeaders, ICoreWebView2HttpResponseHeaders,
                                         IID_ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(HeaderList list) : headers(std::move(list)) {}
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HeaderList headers;
};

// What a page asked for: its URI, method, headers and body (none for a request without one).
struct RequestParts {
  std::string uri;
  std::string method = "GET";
  HeaderList headers;
  std::string body;
  bool headers_settable = false;
};

class Request final
    : public Com<Request, ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(RequestParts parts);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  MORVENLINE_NOT_USED(put_Uri, LPCWSTR)
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return give_engine_text(utf16(method_), method);
  }
  MORVENLINE_NOT_USED(put_Method, LPCWSTR)
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  MORVENLINE_NOT_USED(put_Content, IStream*)
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    return give_ref(headers_, headers);
  }
  const std::string& uri() const { return uri_; }

 private:
  std::string uri_;
  std::string method_;
  std::string body_;
  Ref<RequestHeaders> headers_;
};

// A response CreateWebResourceResponse made; the engine reads what the backend left in it.
class Response final
    : public Com<Response, ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content_stream, int status_code, std::string reason_phrase,
           HeaderList header_list)
      : content(content_stream),
        status(status_code),
        reason(std::move(reason_phrase)),
        headers(Ref<ResponseHeaders>::adopt(new ResponseHeaders(std::move(header_list)))) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override { return give_ref(content, out); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* stream) override {
    content = Ref<IStream>(stream);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override {
    return give_ref(headers, out);
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override { return give_value(status, out); }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override {
    status = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override {
    return give_engine_text(utf16(reason), out);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override {
    reason = utf8(value);
    return S_OK;
  }

  Ref<IStream> content;
  int status;
  std::string reason;
  Ref<ResponseHeaders> headers;
};

// The environment's CreateWebResourceResponse, for an engine whose header lines become `odd`.
HRESULT create_response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                        OddHeaderLines odd, ICoreWebView2WebResourceResponse** response);

// A request of the page that matched a filter of the web view. GetDeferral is the engine's
// `Deferrals` (see event_args.hpp).
template <typename Deferrals>
class ResourceRequestedArgs final
    : public Com<ResourceRequestedArgs<Deferrals>, ICoreWebView2WebResourceRequestedEventArgs,
                 IID_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(RequestParts request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(Ref<Request>::adopt(new Request(std::move(request)))), context_(context) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return give_ref(request_, request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    return give_ref(response_, response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only a response the engine's environment made is taken.
    auto* ours = dynamic_cast<Response*>(response);
    if (response != nullptr && ours == nullptr) return E_INVALIDARG;
    response_ = Ref<Response>(ours);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return deferrable.take(deferral, this);
  }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    return give_value(context_, context);
  }

  // The response the backend put, or nullptr.
  Response* response() const { return response_.get(); }
  Deferrals deferrable;

 private:
  Ref<Request> request_;
  Ref<Response> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

}  // namespace morvenline::engine_kit
