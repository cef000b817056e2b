#pragma once
// The engine's web view (ICoreWebView2): one Chromium page target, attached in a session of its
// own. Its methods send DevTools commands; the page's events (page_events.cpp) reach the
// backend's handlers on the UI thread, one handler at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser.hpp"
#include "com.hpp"
#include "settings.hpp"

namespace morvenline::chromium_engine {

struct ResourceFilter {
  std::string uri;  // with the runtime's wildcards: '*' any run of characters, '?' one
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
};

class WebView final : public Com<WebView, ICoreWebView2, IID_ICoreWebView2> {
 public:
  explicit WebView(std::shared_ptr<Browser> browser);
  ~WebView();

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
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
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
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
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

  // The engine's side (UI thread only).
  std::shared_ptr<Browser> browser;
  std::string target_id;               // the page target, also its main frame's id
  std::string session_id;              // the engine's DevTools session attached to it
  std::string source = "about:blank";  // the top document's URI
  std::map<int, bool> contexts;        // execution context -> the top frame's default one
  bool closed = false;
  bool crashed = false;
  UINT64 navigation_id = 0;
  int inspector_opened = 0;
  std::vector<ResourceFilter> filters;
  Ref<Settings> settings;

  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed;

  // Sends a command of this web view's session.
  void send(const std::string& method, json params = json::object(), Reply reply = {});
  // Hands a JSON value (its text) to the message listeners of the top document current then.
  void deliver(const std::string& value);
  // Asks Chromium for the requests of the filters (or none).
  void update_interception();
  // The controller was closed: every handler dropped, the page target closed.
  void close();

 private:
  // False once the controller is closed or the browser is gone.
  bool usable() const;
};

// The script the engine runs first in every document: window.chrome.webview in the top document.
std::string engine_script();
// The names the script shares with the engine: the page's binding and the delivery function.
const std::string& binding_name();
const std::string& delivery_name();

// page_events.cpp: what Chromium tells reaches the backend.
void session_event(WebView& view, const std::string& method, const json& params);
std::string target_of(const WebView& view);
void new_window_opened(WebView& view, const json& target_info);
void renderer_gone(WebView& view);
void browser_gone(WebView& view);

// True when the runtime's wildcard pattern matches `uri`.
bool wildcard_match(const std::string& pattern, const std::string& uri);

}  // namespace morvenline::chromium_engine
