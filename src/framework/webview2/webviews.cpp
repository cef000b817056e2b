#include "webviews.hpp"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/bridge_calls.hpp"
#include "bridge.hpp"
#include "core/app_services.hpp"
#include "core/event_listeners.hpp"
#include "environment.hpp"
#include "local_origin.hpp"
#include "script_dialogs.hpp"
#include "text.hpp"
#include "windows.hpp"

namespace morvenline::framework::webview2 {

namespace {

// Scripts, web messages and the engine's own context menus and browser keys (Ctrl+P prints,
// Alt+Left and Alt+Right go back and forward) on; the engine's zoom keys (Ctrl+plus, Ctrl+minus,
// Ctrl+wheel) off, so the counter's screen keeps its scale; the engine's script dialogs off (ours
// take them: script_dialogs.hpp); the web inspector as the window asks.
HRESULT apply_settings(ICoreWebView2* view, bool devtools) {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT result = view->get_Settings(settings.put());
  if (FAILED(result)) return result;
  for (HRESULT step : {settings->put_IsScriptEnabled(TRUE), settings->put_IsWebMessageEnabled(TRUE),
                       settings->put_AreDefaultContextMenusEnabled(TRUE),
                       settings->put_IsZoomControlEnabled(FALSE),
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

// The application cannot go on: the event loop ends, and run_application gives `text` as its
// error (the start-up reports it and ends with 101).
void fail_fatally(App& app, const std::string& text) {
  if (!app.fatal_error.empty()) return;
  app.fatal_error = text;
  PostQuitMessage(101);
}

// A web view of a configured window (the main window): the application is nothing without it.
bool is_configured(const App& app, const std::string& label) {
  for (const auto& window : app.context.config.windows) {
    if (window.label == label) return true;
  }
  return false;
}

// The engine's text for a failure of the web view's processes, for the calls its page made.
std::string gone_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  return kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
             ? "the web view's browser process ended before the call was answered"
             : "the page's process ended before the call was answered";
}

void on_process_failed(App& app, const std::string& label, int environment,
                       COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// Tells the application when a process of the web view's engine fails (from the main loop, after
// the engine's handler has returned).
HRESULT watch_processes(App& app, ICoreWebView2* view, const std::string& label, int environment) {
  EventRegistrationToken token{};
  return with_handler(
      new ProcessFailed(
          [&app, label, environment](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            post_to_main(app, [&app, label, environment, kind] {
              on_process_failed(app, label, environment, kind);
            });
            return S_OK;
          }),
      [&](ProcessFailed* handler) { return view->add_ProcessFailed(handler, &token); });
}

// Lets go of a controller from the main loop: Close runs a message loop of its own, which is not
// allowed inside the engine's handlers.
void close_later(App& app, ICoreWebView2Controller* controller) {
  auto keep = std::make_shared<ComRef<ICoreWebView2Controller>>(
      ComRef<ICoreWebView2Controller>::share(controller));
  post_to_main(app, [keep] {
    (*keep)->Close();
    keep->reset();
  });
}

// The engine made the controller (or could not).
void on_controller(App& app, const std::string& label, const std::string& url, HRESULT made,
                   ICoreWebView2Controller* controller) {
  auto it = app.webviews.find(label);
  if (it == app.webviews.end() || it->second.controller) {
    // Its window went while the engine was making it (or a controller from before a restart).
    if (controller != nullptr) close_later(app, controller);
    return;
  }
  if (FAILED(made) || controller == nullptr) {
    const std::string text =
        failed_step("create the web view controller", FAILED(made) ? made : E_POINTER);
    // The main window's web view is tried once more, from the main loop; a second failure ends
    // the application. A page's window reports its error to the page.
    if (is_configured(app, label)) {
      if (++it->second.failed_creations < 2) {
        std::fprintf(stderr, "web view %s: %s; trying once more\n", label.c_str(), text.c_str());
        post_to_main(app, [&app, label, url] {
          if (!app.webviews.contains(label)) return;
          auto again = start_webview(app, label, url);
          if (!again.ok()) fail_fatally(app, "window " + label + ": " + again.error());
        });
        return;
      }
      return fail_fatally(app, "window " + label + ": " + text);
    }
    return report(app, label, text);
  }
  WebviewRecord& record = it->second;
  record.failed_creations = 0;
  record.environment = app.environments;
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
  if (result = watch_processes(app, view, label, record.environment); FAILED(result))
    return report(app, label, failed_step("watch the web view's processes", result));
  if (result = attach_script_dialogs(app, view, label, window_label); FAILED(result))
    return report(app, label, failed_step("take the page's dialogs", result));
  place_webviews(app, window_label);
  auto window = app.windows.find(window_label);
  controller->put_IsVisible(window != app.windows.end() && window->second.minimised ? FALSE : TRUE);
  const std::string page = resolve_page_url(app, url);
  if (record.start_url.empty()) record.start_url = page;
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

void close_webview(App& app, WebviewRecord& record) {
  if (record.controller) {
    if (inside_engine_handler()) {
      close_later(app, record.controller.get());
    } else {
      record.controller->Close();
    }
  }
  record.view.reset();
  record.controller.reset();
}

namespace {

// The address the web view shows now, or its first page when the engine cannot tell.
std::string page_of(App& app, WebviewRecord& record) {
  LPWSTR source = nullptr;
  if (record.view && SUCCEEDED(record.view->get_Source(&source))) {
    const std::string address = take_engine_text(source);
    if (is_app_origin(app.origin, address)) return address;
  }
  return record.start_url.empty() ? resolve_page_url(app, "index.html") : record.start_url;
}

// The browser process ended, and every web view of its environment with it: each is closed, a new
// environment is made, and each web view is made again in its window on the page it showed. When
// the engine cannot be started again the application ends.
void restart_engine(App& app) {
  std::vector<std::pair<std::string, std::string>> pages;
  for (auto& [label, record] : app.webviews) {
    pages.emplace_back(label, page_of(app, record));
    fail_pending_calls(app, label,
                       gone_text(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
    drop_listeners_of(app, label);
    close_webview(app, record);
  }
  std::fprintf(stderr, "the web view engine's browser process ended: starting it again\n");
  recreate_environment(app, [&app, pages](const std::string& error) {
    if (!error.empty())
      return fail_fatally(app, "the web view engine could not be started again: " + error);
    for (const auto& [label, page] : pages) {
      auto record = app.webviews.find(label);
      if (record == app.webviews.end() || record->second.controller) continue;
      auto started = start_webview(app, label, page);
      if (!started.ok()) {
        if (is_configured(app, label))
          return fail_fatally(app, "window " + label + ": " + started.error());
        report(app, label, started.error());
      }
    }
  });
}

void on_process_failed(App& app, const std::string& label, int environment,
                       COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto it = app.webviews.find(label);
  // A web view made again since (a restart of the engine already took care of it).
  if (it == app.webviews.end() || it->second.environment != environment || !it->second.view) return;
  WebviewRecord& record = it->second;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      restart_engine(app);
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: {
      // The page is gone (or stuck): its calls are answered, and it is loaded again.
      std::fprintf(
          stderr, "web view %s: its page's process %s: loading the page again\n", label.c_str(),
          kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ? "ended" : "hangs");
      fail_pending_calls(app, label, gone_text(kind));
      drop_listeners_of(app, label);
      if (FAILED(record.view->Reload())) {
        const std::wstring address = widen(record.start_url);
        const HRESULT opened = record.view->Navigate(address.c_str());
        if (FAILED(opened)) report(app, label, failed_step("open " + record.start_url, opened));
      }
      return;
    }
    default:
      // The engine starts its other processes (GPU, utilities, a frame's renderer) again itself.
      return;
  }
}

}  // namespace

}  // namespace morvenline::framework::webview2
