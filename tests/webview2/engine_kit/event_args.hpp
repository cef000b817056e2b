#pragma once
// The arguments of the web view's events as both test engines raise them: navigation, page
// messages, new windows, script dialogs and process failures. Where the engines differ (what a
// deferral does, where a dialog's answer goes) the class takes the engine's part as a parameter.
#include <optional>
#include <string>
#include <utility>

#include "engine_kit/com.hpp"

namespace morvenline::engine_kit {

class NavigationStartingArgs final
    : public Com<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs,
                 IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, UINT64 id, bool user = false)
      : uri_(std::move(uri)), id_(id), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return give_bool(user_, value);
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    return give_bool(false, value);
  }
  MORVENLINE_NOT_USED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give_bool(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give_value(id_, id); }
  bool cancelled() const { return cancel_; }

 private:
  std::string uri_;
  UINT64 id_;
  bool user_;
  bool cancel_ = false;
};

// A navigation that ended: a failed one reports `failure` as its error.
class NavigationCompletedArgs final
    : public Com<NavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs,
                 IID_ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, UINT64 id, COREWEBVIEW2_WEB_ERROR_STATUS failure)
      : success_(success), id_(id), failure_(failure) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    return give_bool(success_, success);
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    return give_value(success_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : failure_, status);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give_value(id_, id); }

 private:
  bool success_;
  UINT64 id_;
  COREWEBVIEW2_WEB_ERROR_STATUS failure_;
};

class ContentLoadingArgs final
    : public Com<ContentLoadingArgs, ICoreWebView2ContentLoadingEventArgs,
                 IID_ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(UINT64 id, bool error_page = false)
      : id_(id), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    return give_bool(error_page_, error_page);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give_value(id_, id); }

 private:
  UINT64 id_;
  bool error_page_;
};

// A process of the engine that failed.
class ProcessFailedArgs final : public Com<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs,
                                           IID_ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return give_value(kind_, kind);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// A message the top document posted: its URI, the message as JSON, and as a plain text when the
// message is a JSON string.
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
      return E_INVALIDARG;  // the engine's answer for a message that is not a string
    }
    return give_engine_text(utf16(*text_), value);
  }

 private:
  std::string source_;
  std::string json_;
  std::optional<std::string> text_;
};

// The engine's part of a deferrable event: `take(deferral, owner)` answers GetDeferral (`owner`,
// the event's arguments, may be kept alive by the deferral).
//
// An engine that gives no deferral for the event.
struct NoDeferral {
  HRESULT take(ICoreWebView2Deferral**, IUnknown*) { return E_NOTIMPL; }
};

// A page's window.open() or a link into a new window.
template <typename Deferrals>
class NewWindowArgs final
    : public Com<NewWindowArgs<Deferrals>, ICoreWebView2NewWindowRequestedEventArgs,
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
    return give_bool(handled_, handled);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return give_bool(true, value);
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return deferrable.take(deferral, this);
  }
  MORVENLINE_NOT_USED(get_WindowFeatures, ICoreWebView2WindowFeatures**)
  bool handled() const { return handled_; }
  Deferrals deferrable;

 private:
  std::string uri_;
  bool handled_ = false;
};

// A page's alert, confirm, prompt or leave-page question. What the backend answers goes to the
// engine's `Answer`: `accept()`, `result_text()` (the text put, as an optional string the args
// read and write) and `take(deferral, owner)` for GetDeferral.
template <typename Answer>
class ScriptDialogArgs final
    : public Com<ScriptDialogArgs<Answer>, ICoreWebView2ScriptDialogOpeningEventArgs,
                 IID_ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  ScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::string message,
                   std::string default_text, std::string uri, Answer given = Answer())
      : answer(std::move(given)),
        kind_(kind),
        message_(std::move(message)),
        default_text_(std::move(default_text)),
        uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    return give_value(kind_, kind);
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
    return give_engine_text(utf16(message_), message);
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    answer.accept();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
    return give_engine_text(utf16(default_text_), text);
  }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
    return give_engine_text(utf16(answer.result_text().value_or(default_text_)), text);
  }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
    if (text == nullptr) return E_INVALIDARG;
    answer.result_text() = utf8(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return answer.take(deferral, this);
  }
  Answer answer;

 private:
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::string message_;
  std::string default_text_;
  std::string uri_;
};

}  // namespace morvenline::engine_kit
