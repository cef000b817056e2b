#pragma once
// The arguments of the stand-in's navigation, page-message and script-dialog events.
#include <memory>
#include <optional>
#include <string>

#include "com_object.hpp"
#include "stand_in_engine.hpp"

namespace morvenline::stand_in {

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, std::uint64_t id) : uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return no(value); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return no(value); }
  MORVENLINE_NOT_USED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    if (cancel == nullptr) return E_POINTER;
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  static HRESULT no(BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  std::string uri_;
  std::uint64_t id_;
  BOOL cancel_ = FALSE;
};

class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, std::uint64_t id) : success_(success), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    if (success == nullptr) return E_POINTER;
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    if (status == nullptr) return E_POINTER;
    *status = success_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                       : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  bool success_;
  std::uint64_t id_;
};

class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(std::uint64_t id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    if (error_page == nullptr) return E_POINTER;
    *error_page = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  std::uint64_t id_;
};

// A process of the engine that failed.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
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

// A page's window.open() or a link into a new window.
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return give_engine_text(utf16(uri_), uri);
  }
  MORVENLINE_NOT_USED(put_NewWindow, ICoreWebView2*)
  MORVENLINE_NOT_USED(get_NewWindow, ICoreWebView2**)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  MORVENLINE_NOT_USED(GetDeferral, ICoreWebView2Deferral**)
  MORVENLINE_NOT_USED(get_WindowFeatures, ICoreWebView2WindowFeatures**)
  bool handled() const { return handled_ != FALSE; }

 private:
  std::string uri_;
  BOOL handled_ = FALSE;
};

// A message the page posted: its document's URI and the message as JSON (and as a plain text when
// the message is a JSON string).
class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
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

// The deferral of a script dialog: each Complete is counted into the dialog's answer.
class DialogDeferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit DialogDeferral(std::shared_ptr<ScriptDialogAnswer> answer)
      : answer_(std::move(answer)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    ++answer_->completions;
    return S_OK;
  }

 private:
  std::shared_ptr<ScriptDialogAnswer> answer_;
};

// A page's alert, confirm, prompt or leave-page question; what the backend answers lands in
// `answer`.
class ScriptDialogArgs final : public ComObject<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  ScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::string message,
                   std::string default_text, std::string uri,
                   std::shared_ptr<ScriptDialogAnswer> answer)
      : kind_(kind),
        message_(std::move(message)),
        default_text_(std::move(default_text)),
        uri_(std::move(uri)),
        answer_(std::move(answer)) {}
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
    answer_->accepted = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
    return give_engine_text(utf16(default_text_), text);
  }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
    return give_engine_text(utf16(answer_->result_text.value_or(default_text_)), text);
  }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
    if (text == nullptr) return E_INVALIDARG;
    answer_->result_text = utf8(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (deferral == nullptr) return E_POINTER;
    answer_->deferred = true;
    *deferral = new DialogDeferral(answer_);
    return S_OK;
  }

 private:
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::string message_;
  std::string default_text_;
  std::string uri_;
  std::shared_ptr<ScriptDialogAnswer> answer_;
};

}  // namespace morvenline::stand_in
