#pragma once
// The arguments of the engine's events: navigation, page messages, new windows, script dialogs and
// process failures; and the deferral that lets the backend answer after its handler returned.
#include <functional>
#include <optional>
#include <string>

#include "com.hpp"

namespace morvenline::chromium_engine {

// Completes once: the first Complete runs `done` (on the calling thread).
class Deferral final : public Com<Deferral, ICoreWebView2Deferral, IID_ICoreWebView2Deferral> {
 public:
  // Keeps `owner` (the event's arguments) alive as long as itself.
  Deferral(std::function<void()> done, IUnknown* owner) : done_(std::move(done)), owner_(owner) {
    if (owner_ != nullptr) owner_->AddRef();
  }
  ~Deferral() {
    if (owner_ != nullptr) owner_->Release();
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    auto done = std::move(done_);
    done_ = nullptr;
    done();
    return S_OK;
  }

 private:
  std::function<void()> done_;
  IUnknown* owner_;
};

// An event the backend may defer: done runs once the handlers returned without a deferral, or when
// the deferral taken completes.
struct Deferrable {
  bool deferred = false;
  std::function<void()> done;
  HRESULT take(ICoreWebView2Deferral** deferral, IUnknown* owner) {
    if (deferral == nullptr) return E_POINTER;
    if (deferred) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    deferred = true;
    *deferral = new Deferral(
        [this] {
          if (done) done();
        },
        owner);
    return S_OK;
  }
  void handlers_returned() {
    if (!deferred && done) done();
  }
};

class NavigationStartingArgs final
    : public Com<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs,
                 IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, UINT64 id, bool user)
      : uri_(std::move(uri)), id_(id), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give(user_, value); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return give(false, value); }
  MORVENLINE_NOT_USED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  static HRESULT give(bool value, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
  }
  std::string uri_;
  UINT64 id_;
  bool user_;
  bool cancel_ = false;
};

class NavigationCompletedArgs final
    : public Com<NavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs,
                 IID_ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, UINT64 id) : success_(success), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    if (success == nullptr) return E_POINTER;
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    if (status == nullptr) return E_POINTER;
    *status = success_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                       : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  bool success_;
  UINT64 id_;
};

class ContentLoadingArgs final
    : public Com<ContentLoadingArgs, ICoreWebView2ContentLoadingEventArgs,
                 IID_ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs(UINT64 id, bool error_page) : id_(id), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    if (error_page == nullptr) return E_POINTER;
    *error_page = error_page_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  bool error_page_;
};

// A message of the top document: its URI, the message as JSON, and as a text when it is a string.
class WebMessageArgs final : public Com<WebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs,
                                        IID_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string json, std::optional<std::string> text)
      : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    return give_engine_text(utf16(source_), value);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    return give_engine_text(utf16(json_), value);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (value == nullptr) return E_POINTER;
    if (!text_) {
      *value = nullptr;
      return E_INVALIDARG;  // the message is not a string
    }
    return give_engine_text(utf16(*text_), value);
  }

 private:
  std::string source_;
  std::string json_;
  std::optional<std::string> text_;
};

class NewWindowArgs final : public Com<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs,
                                       IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  MORVENLINE_NOT_USED(put_NewWindow, ICoreWebView2*)
  MORVENLINE_NOT_USED(get_NewWindow, ICoreWebView2**)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return deferrable.take(deferral, this);
  }
  MORVENLINE_NOT_USED(get_WindowFeatures, ICoreWebView2WindowFeatures**)
  bool handled() const { return handled_; }
  Deferrable deferrable;

 private:
  std::string uri_;
  bool handled_ = false;
};

class ScriptDialogArgs final
    : public Com<ScriptDialogArgs, ICoreWebView2ScriptDialogOpeningEventArgs,
                 IID_ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  ScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::string message,
                   std::string default_text, std::string uri)
      : kind_(kind),
        message_(std::move(message)),
        default_text_(std::move(default_text)),
        uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
    return give_engine_text(utf16(message_), message);
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    accepted = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
    return give_engine_text(utf16(default_text_), text);
  }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
    return give_engine_text(utf16(result_text.value_or(default_text_)), text);
  }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
    if (text == nullptr) return E_INVALIDARG;
    result_text = utf8(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return deferrable.take(deferral, this);
  }
  bool accepted = false;
  std::optional<std::string> result_text;
  Deferrable deferrable;

 private:
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::string message_;
  std::string default_text_;
  std::string uri_;
};

class ProcessFailedArgs final : public Com<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs,
                                           IID_ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace morvenline::chromium_engine
