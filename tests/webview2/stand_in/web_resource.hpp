#pragma once
// The stand-in's web resource request and response, their headers, and the event's arguments.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"

namespace morvenline::stand_in {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "Name: value" lines separated by CR LF, as CreateWebResourceResponse takes them.
HeaderList parse_header_lines(const std::string& text);

class HeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override;

 private:
  HeaderList headers_;
  std::size_t at_ = 0;
};

class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  MORVENLINE_NOT_USED(GetHeaders, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**)
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  MORVENLINE_NOT_USED(RemoveHeader, LPCWSTR)
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HeaderList headers;
};

class ResponseHeaders final : public ComObject<ICoreWebView2HttpResponseHeaders> {
 public:
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  MORVENLINE_NOT_USED(GetHeaders, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**)
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HeaderList headers;
};

class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  Request(std::string uri, std::string method);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  MORVENLINE_NOT_USED(put_Uri, LPCWSTR)
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return give_engine_text(utf16(method_), method);
  }
  MORVENLINE_NOT_USED(put_Method, LPCWSTR)
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (content == nullptr) return E_POINTER;
    *content = nullptr;  // a GET carries no body
    return S_OK;
  }
  MORVENLINE_NOT_USED(put_Content, IStream*)
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::string uri_;
  std::string method_;
  Ref<RequestHeaders> headers_;
};

class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::string reason, const std::string& header_lines);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  IStream* content() const { return content_.get(); }
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const HeaderList& headers() const { return headers_->headers; }

 private:
  Ref<IStream> content_;
  int status_;
  std::string reason_;
  Ref<ResponseHeaders> headers_;
};

class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::shared_ptr<bool> completed) : completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    *completed_ = true;
    return S_OK;
  }

 private:
  std::shared_ptr<bool> completed_;
};

class ResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(std::string uri, std::string method,
                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  // The response the backend put, or nullptr. Only a Response of the stand-in's own environment is
  // taken (the engine takes no other).
  Response* response() const { return response_.get(); }
  bool deferred() const { return deferred_; }
  bool completed() const { return *completed_; }

 private:
  Ref<Request> request_;
  Ref<Response> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  bool deferred_ = false;
  std::shared_ptr<bool> completed_ = std::make_shared<bool>(false);
};

}  // namespace morvenline::stand_in
