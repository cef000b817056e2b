#include "web_view.hpp"

#include "event_args.hpp"
#include "later.hpp"

namespace morvenline::stand_in {

// Counting each refused call lets a test check calls_after_close, to see whether the backend
// called the view after the controller's Close.
bool WebView::usable() {
  if (!record_.closed) return true;
  ++record_.calls_after_close;
  return false;
}

// Each method below begins with this check. It returns from the calling method, so a closed view
// records nothing further.
#define MORVENLINE_CHECK_OPEN() \
  if (!usable()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  MORVENLINE_CHECK_OPEN();
  if (settings == nullptr) return E_POINTER;
  // The settings object is made on first request and then kept, so every caller gets the same
  // object. Each change lands in record_.settings, keyed by the property name; for example,
  // put_AreDevToolsEnabled(FALSE) stores settings["AreDevToolsEnabled"] = false.
  if (!settings_) {
    // What the backend puts goes into the record, for the test to read.
    settings_ = Ref<Settings>::adopt(new Settings());
    settings_->changed = [record = &record_](const std::string& name, bool on) {
      record->settings[name] = on;
    };
  }
  // The caller gets a reference of its own and releases it with Release, as the test does.
  settings_->AddRef();
  *settings = settings_.get();
  return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  MORVENLINE_CHECK_OPEN();
  // Before any navigation has started, the source is empty and is reported as about:blank. The
  // test frees the returned text with CoTaskMemFree.
  return give_engine_text(utf16(record_.source.empty() ? "about:blank" : record_.source), uri);
}

// The engine starts the navigation at once and reports it from the message loop: starting (which a
// handler may cancel), then completed.
HRESULT WebView::Navigate(LPCWSTR uri) {
  MORVENLINE_CHECK_OPEN();
  if (uri == nullptr) return E_INVALIDARG;
  const std::string target = utf8(uri);
  if (target.find(':') == std::string::npos) return E_INVALIDARG;
  // The address is recorded at the call, even if the navigation is later cancelled or the view is
  // closed before the loop runs.
  record_.navigations.push_back(target);
  // Ids start at 1, and all three events of one navigation carry the same id.
  const std::uint64_t id = next_navigation_++;
  // The reference keeps the view alive until the queued work has run, even if every other
  // reference is released first.
  Ref<WebView> self(this);
  later([self, target, id] {
    WebViewRecord& record = self->record_;
    // If the controller was closed before the loop got here, no event fires.
    if (record.closed) return;
    Ref<NavigationStartingArgs> starting =
        Ref<NavigationStartingArgs>::adopt(new NavigationStartingArgs(target, id));
    fire(self->navigation_starting, static_cast<ICoreWebView2*>(self.get()), starting.get(),
         &record, "NavigationStarting");
    // For a cancelled start, the source and the document counter stay as they were, and the
    // completion reports failure with navigation_cancelled.
    const bool go = !starting->cancelled();
    if (go) {
      record.source = target;
      // document moves on before ContentLoading, so scripts and messages sent from its handlers
      // are marked with the new document. documents is raised only after the NavigationCompleted
      // handlers have run.
      ++record.document;
      Ref<ContentLoadingArgs> loading = Ref<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id));
      fire(self->content_loading, static_cast<ICoreWebView2*>(self.get()), loading.get(), &record,
           "ContentLoading");
    }
    Ref<NavigationCompletedArgs> completed = Ref<NavigationCompletedArgs>::adopt(
        new NavigationCompletedArgs(go, id, navigation_cancelled));
    fire(self->navigation_completed, static_cast<ICoreWebView2*>(self.get()), completed.get(),
         &record, "NavigationCompleted");
    if (go) ++record.documents;
  });
  return S_OK;
}

// The engine loads the document again: a navigation to the same address.
HRESULT WebView::Reload() {
  MORVENLINE_CHECK_OPEN();
  ++record_.reloads;
  // Reload is counted, then navigates to the current source, or to about:blank when there is none
  // yet.
  const std::wstring again = utf16(record_.source.empty() ? "about:blank" : record_.source);
  return Navigate(again.c_str());
}

HRESULT WebView::OpenDevToolsWindow() {
  MORVENLINE_CHECK_OPEN();
  ++record_.inspector_opened;
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  MORVENLINE_CHECK_OPEN();
  if (script == nullptr) return E_INVALIDARG;
  record_.document_scripts.push_back(utf8(script));
  if (handler != nullptr) {
    // The id passed to the completion is the script's 1-based position in document_scripts, so the
    // second script added gets "2".
    const std::wstring id = std::to_wstring(record_.document_scripts.size());
    // The reference holds the handler until complete() runs it, which may be after this call has
    // returned.
    Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> keep(handler);
    complete([keep, id] { keep->Invoke(S_OK, id.c_str()); }, &record_,
             "AddScriptToExecuteOnDocumentCreated completion");
  }
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  MORVENLINE_CHECK_OPEN();
  if (script == nullptr) return E_INVALIDARG;
  record_.executed_scripts.push_back(utf8(script));
  // executed_in records, at the same index, which document the script was sent to.
  record_.executed_in.push_back(record_.document);
  if (handler != nullptr) {
    Ref<ICoreWebView2ExecuteScriptCompletedHandler> keep(handler);
    // The completion always reports S_OK with the JSON text null as the result.
    complete([keep] { keep->Invoke(S_OK, L"null"); }, &record_, "ExecuteScript completion");
  }
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  MORVENLINE_CHECK_OPEN();
  if (json == nullptr) return E_INVALIDARG;
  // as_json is true here and false in PostWebMessageAsString. Both note the document the message
  // was sent to.
  record_.posted.push_back(PostedMessage{true, utf8(json), record_.document});
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  MORVENLINE_CHECK_OPEN();
  if (text == nullptr) return E_INVALIDARG;
  record_.posted.push_back(PostedMessage{false, utf8(text), record_.document});
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  MORVENLINE_CHECK_OPEN();
  if (uri == nullptr) return E_INVALIDARG;
  record_.filters.push_back(ResourceFilter{utf8(uri), context});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  MORVENLINE_CHECK_OPEN();
  if (uri == nullptr) return E_INVALIDARG;
  const std::string text = utf8(uri);
  // Only the first entry that matches both the address and the context is removed. A filter added
  // twice therefore needs two removals, and when nothing matches the call answers E_INVALIDARG.
  for (auto it = record_.filters.begin(); it != record_.filters.end(); ++it) {
    if (it->uri == text && it->context == context) {
      record_.filters.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

}  // namespace morvenline::stand_in
