#pragma once
// The stand-in's web view (ICoreWebView2) and its settings. The methods the backend calls record
// into the web view's WebViewRecord; the others answer E_NOTIMPL.
#include "com_object.hpp"
#include "engine_kit/settings.hpp"
#include "engine_kit/web_view.hpp"
#include "stand_in_engine.hpp"

namespace morvenline::stand_in {

using engine_kit::Settings;

class WebView final : public engine_kit::WebViewEvents<WebView> {
 public:
  explicit WebView(WebViewRecord& record) : record_(record) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override;
  MORVENLINE_NOT_USED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  MORVENLINE_NOT_USED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;

  // The engine's side.
  WebViewRecord& record() { return record_; }
  // Drops every handler: the controller was closed.
  void close() { drop_handlers(); }
  // A handler is taken while the controller is open (a call after Close is counted).
  bool takes_handlers() { return usable(); }

 private:
  // False (and counted) once the controller is closed: the engine then refuses every call.
  bool usable();
  WebViewRecord& record_;
  Ref<Settings> settings_;
  std::uint64_t next_navigation_ = 1;
};

}  // namespace morvenline::stand_in
