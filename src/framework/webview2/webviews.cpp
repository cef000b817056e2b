#include "webviews.hpp"

#include <cstdio>

#include "../app_services.hpp"
#include "../event_listeners.hpp"
#include "bridge.hpp"
#include "local_origin.hpp"
#include "script_dialogs.hpp"
#include "text.hpp"
#include "windows.hpp"

namespace morvenline::framework::webview2 {

namespace {

// Scripts, web messages and the engine's own context menus and browser keys (Ctrl+P prints,
// Alt+Left and Alt+Right go back and forward) on; the engine's script dialogs off (ours take them:
// script_dialogs.hpp); the web inspector as the window asks.
HRESULT apply_settings(ICoreWebView2* view, bool devtools) {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT result = view->get_Settings(settings.put());
  if (FAILED(result)) return result;
  for (HRESULT step : {settings->put_IsScriptEnabled(TRUE), settings->put_IsWebMessageEnabled(TRUE),
                       settings->put_AreDefaultContextMenusEnabled(TRUE),
                       settings->put_AreDefaultScriptDialogsEnabled(FALSE),
                       settings->put_AreDevToolsEnabled(devtools ? TRUE : FALSE)}) {
    if (FAILED(step)) return step;
  }
  return S_OK;
}

// A new document of the view: the listeners of the previous one lost their callbacks.
HRESULT watch_documents(App& app, ICoreWebView2* view, const std::string& label) {
  EventRegistrationToken token{};
  return with_handler(
      new ContentLoading([&app, label](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        drop_listeners_of(app, label);
        return S_OK;
      }),
      [&](ContentLoading* handler) { return view->add_ContentLoading(handler, &token); });
}

// A page's window.open() or a link into a new window opens nothing: windows come from the
// framework's commands only (the engine's own window would have no bridge and no local origin).
HRESULT refuse_new_windows(ICoreWebView2* view) {
  EventRegistrationToken token{};
  return with_handler(
      new NewWindowRequested([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args == nullptr ? E_POINTER : args->put_Handled(TRUE);
      }),
      [&](NewWindowRequested* handler) { return view->add_NewWindowRequested(handler, &token); });
}

void report(App& app, const std::string& label, const std::string& text) {
  std::fprintf(stderr, "web view %s: %s\n", label.c_str(), text.c_str());
  emit_event(app, event_error, text, label);
}

// The engine made the controller (or could not).
void on_controller(App& app, const std::string& label, const std::string& url, HRESULT made,
                   ICoreWebView2Controller* controller) {
  auto it = app.webviews.find(label);
  if (it == app.webviews.end()) {
    // Its window went while the engine was making it.
    if (controller != nullptr) controller->Close();
    return;
  }
  if (FAILED(made) || controller == nullptr) {
    return report(app, label,
                  failed_step("create the web view controller", FAILED(made) ? made : E_POINTER));
  }
  WebviewRecord& record = it->second;
  record.controller = ComRef<ICoreWebView2Controller>::share(controller);
  HRESULT result = controller->get_CoreWebView2(record.view.put());
  if (FAILED(result) || !record.view) {
    return report(app, label,
                  failed_step("reach the web view", FAILED(result) ? result : E_POINTER));
  }
  ICoreWebView2* view = record.view.get();
  const std::string window_label = record.window_label;
  if (result = apply_settings(view, record.devtools); FAILED(result))
    return report(app, label, failed_step("apply the web view's settings", result));
  if (result = serve_local_origin(app, view); FAILED(result))
    return report(app, label, failed_step("serve the local origin", result));
  if (result = watch_documents(app, view, label); FAILED(result))
    return report(app, label, failed_step("watch the web view's documents", result));
  if (result = refuse_new_windows(view); FAILED(result))
    return report(app, label, failed_step("keep the page from opening windows", result));
  if (result = attach_script_dialogs(app, view, label, window_label); FAILED(result))
    return report(app, label, failed_step("take the page's dialogs", result));
  place_webviews(app, window_label);
  controller->put_IsVisible(TRUE);
  const std::string page = resolve_page_url(app, url);
  result = attach_bridge(app, view, label, [&app, label, page](const std::string& error) {
    if (!error.empty()) return report(app, label, error);
    auto found = app.webviews.find(label);
    if (found == app.webviews.end() || !found->second.view) return;
    const std::wstring address = widen(page);
    const HRESULT opened = found->second.view->Navigate(address.c_str());
    if (FAILED(opened)) report(app, label, failed_step("open " + page, opened));
  });
  if (FAILED(result)) return report(app, label, failed_step("attach the bridge", result));
  focus_webview(app, window_label);
}

}  // namespace

Outcome<Done> start_webview(App& app, const std::string& label, const std::string& url) {
  auto it = app.webviews.find(label);
  if (it == app.webviews.end()) return failure<Done, std::string>("webview not found: " + label);
  auto window = app.windows.find(it->second.window_label);
  if (window == app.windows.end()) {
    return failure<Done, std::string>("window not found: " + it->second.window_label);
  }
  if (!app.environment) return failure<Done, std::string>("the web view environment is not ready");
  HWND parent = window->second.window;
  const HRESULT result =
      with_handler(new ControllerCompleted(
                       [&app, label, url](HRESULT made, ICoreWebView2Controller* controller) {
                         on_controller(app, label, url, made, controller);
                         return S_OK;
                       }),
                   [&](ControllerCompleted* handler) {
                     return app.environment->CreateCoreWebView2Controller(parent, handler);
                   });
  if (FAILED(result)) {
    return failure<Done, std::string>(failed_step("create the web view controller", result));
  }
  return success<Done>(Done{});
}

void close_webview(WebviewRecord& record) {
  if (record.controller) record.controller->Close();
  record.view.reset();
  record.controller.reset();
}

}  // namespace morvenline::framework::webview2
