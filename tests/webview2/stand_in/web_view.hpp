#pragma once
// The stand-in's web view (ICoreWebView2) and its settings. The methods the backend calls record
// into the web view's WebViewRecord; the others answer E_NOTIMPL.
#include "com_object.hpp"
#include "stand_in_engine.hpp"

namespace morvenline::stand_in {

class Settings final : public ComObject<ICoreWebView2Settings> {
 public:
  explicit Settings(WebViewRecord& record) : record_(record) {}

#define MORVENLINE_SETTING(name)                               \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
    return get(#name, value);                                  \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
    return put(#name, value);                                  \
  }
  MORVENLINE_SETTING(IsScriptEnabled)
  MORVENLINE_SETTING(IsWebMessageEnabled)
  MORVENLINE_SETTING(AreDefaultScriptDialogsEnabled)
  MORVENLINE_SETTING(IsStatusBarEnabled)
  MORVENLINE_SETTING(AreDevToolsEnabled)
  MORVENLINE_SETTING(AreDefaultContextMenusEnabled)
  MORVENLINE_SETTING(AreHostObjectsAllowed)
  MORVENLINE_SETTING(IsZoomControlEnabled)
  MORVENLINE_SETTING(IsBuiltInErrorPageEnabled)
#undef MORVENLINE_SETTING

 private:
  HRESULT get(const char* name, BOOL* value);
  HRESULT put(const char* name, BOOL value);
  WebViewRecord& record_;
};

class WebView final : public ComObject<ICoreWebView2> {
 public:
  explicit WebView(WebViewRecord& record) : record_(record) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  MORVENLINE_NOT_USED(NavigateToString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                   EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override;
  MORVENLINE_NOT_USED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_SourceChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_HistoryChanged, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override;
  MORVENLINE_NOT_USED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_FrameNavigationStarting, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_FrameNavigationCompleted, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override;
  MORVENLINE_NOT_USED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_PermissionRequested, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                              EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override;
  MORVENLINE_NOT_USED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override;
  MORVENLINE_NOT_USED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                      ICoreWebView2CapturePreviewCompletedHandler*)
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                   EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override;
  MORVENLINE_NOT_USED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  MORVENLINE_NOT_USED(get_BrowserProcessId, UINT32*)
  MORVENLINE_NOT_USED(get_CanGoBack, BOOL*)
  MORVENLINE_NOT_USED(get_CanGoForward, BOOL*)
  MORVENLINE_NOT_USED(GoBack)
  MORVENLINE_NOT_USED(GoForward)
  MORVENLINE_NOT_USED(GetDevToolsProtocolEventReceiver, LPCWSTR,
                      ICoreWebView2DevToolsProtocolEventReceiver**)
  MORVENLINE_NOT_USED(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                   EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override;
  MORVENLINE_NOT_USED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_DocumentTitleChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(get_DocumentTitle, LPWSTR*)
  MORVENLINE_NOT_USED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  MORVENLINE_NOT_USED(RemoveHostObjectFromScript, LPCWSTR)
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  MORVENLINE_NOT_USED(add_ContainsFullScreenElementChanged,
                      ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(get_ContainsFullScreenElement, BOOL*)
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  MORVENLINE_NOT_USED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_WindowCloseRequested, EventRegistrationToken)

  // The engine's side.
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed;

  WebViewRecord& record() { return record_; }
  // Drops every handler: the controller was closed.
  void close();

 private:
  // False (and counted) once the controller is closed: the engine then refuses every call.
  bool usable();
  WebViewRecord& record_;
  Ref<Settings> settings_;
  std::uint64_t next_navigation_ = 1;
};

}  // namespace morvenline::stand_in
