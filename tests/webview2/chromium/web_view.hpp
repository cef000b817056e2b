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
#include "engine_kit/web_view.hpp"
#include "settings.hpp"

namespace morvenline::chromium_engine {

struct ResourceFilter {
  std::string uri;  // with the runtime's wildcards: '*' any run of characters, '?' one
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
};

class WebView final : public engine_kit::WebViewEvents<WebView> {
 public:
  explicit WebView(std::shared_ptr<Browser> browser);
  ~WebView();

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;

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

  // Sends a command of this web view's session.
  void send(const std::string& method, json params = json::object(), Reply reply = {});
  // Hands a JSON value (its text) to the message listeners of the top document current then.
  void deliver(const std::string& value);
  // Asks Chromium for the requests of the filters (or none).
  void update_interception();
  // The controller was closed: every handler dropped, the page target closed.
  void close();
  // A handler is taken until the controller is closed.
  bool takes_handlers() const { return !closed; }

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
