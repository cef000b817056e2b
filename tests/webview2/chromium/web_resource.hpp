#pragma once
// A request the page made that matched a filter of the web view (Fetch.requestPaused), the
// response the backend makes with the environment, and their headers. The response's stream is
// read on a thread of its own, in chunks, as the runtime reads it; its bytes then fulfil the
// request.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdp.hpp"
#include "com.hpp"
#include "event_args.hpp"

namespace morvenline::chromium_engine {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "Name: value" lines separated by CR LF, as CreateWebResourceResponse takes them.
HeaderList parse_header_lines(const std::string& text);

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

class RequestHeaders final : public Com<RequestHeaders, ICoreWebView2HttpRequestHeaders,
                                        IID_ICoreWebView2HttpRequestHeaders> {
 public:
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  MORVENLINE_NOT_USED(SetHeader, LPCWSTR, LPCWSTR)
  MORVENLINE_NOT_USED(RemoveHeader, LPCWSTR)
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HeaderList headers;
};

class ResponseHeaders final : public Com<ResponseHeaders, ICoreWebView2HttpResponseHeaders,
                                         IID_ICoreWebView2HttpResponseHeaders> {
 public:
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HeaderList headers;
};

class Request final
    : public Com<Request, ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest> {
 public:
  // From the paused request's `request` object.
  explicit Request(const json& request);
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
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;
  const std::string& uri() const { return uri_; }

 private:
  std::string uri_;
  std::string method_;
  std::string body_;
  Ref<RequestHeaders> headers_;
};

class Response final
    : public Com<Response, ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::string reason, const std::string& header_lines);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  Ref<IStream> content;
  int status;
  std::string reason;
  Ref<ResponseHeaders> headers;
};

class ResourceRequestedArgs final
    : public Com<ResourceRequestedArgs, ICoreWebView2WebResourceRequestedEventArgs,
                 IID_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(const json& request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return deferrable.take(deferral, this);
  }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  Response* response() const { return response_.get(); }
  Deferrable deferrable;

 private:
  Ref<Request> request_;
  Ref<Response> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

// The request's context as the runtime names it, from the protocol's resource type.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& resource_type);

// Answers the paused request `request_id` of `session`: with `response` (its stream read on a
// thread of its own, then Fetch.fulfillRequest), or, without one, lets it go on to the network.
void answer_request(const std::shared_ptr<Cdp>& cdp, const std::string& session,
                    const std::string& request_id, Response* response);

// The bytes read from the stream on the reading thread and the id of that thread, for the tests:
// the last response read in this process.
struct StreamReading {
  DWORD thread = 0;
  int reads = 0;
  std::size_t bytes = 0;
};
StreamReading last_stream_reading();

}  // namespace morvenline::chromium_engine
