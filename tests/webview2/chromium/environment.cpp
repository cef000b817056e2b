// The engine's environment and the loader's two entry points.
#include <shlwapi.h>

#include "browser.hpp"
#include "chromium_engine.hpp"
#include "controller.hpp"
#include "rules.hpp"
#include "ui_queue.hpp"
#include "web_resource.hpp"

namespace morvenline::chromium_engine {

namespace {

// Given both as the environment's BrowserVersionString and by browser_version, in place of a real
// Chromium version number.
constexpr const wchar_t* version_text = L"Chromium over the DevTools protocol";

// Every end of controller creation, success or failure, comes through here, so the completion
// handler runs inside a HandlerScope named for the event and tied to no web view.
void complete_controller(const Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>& done,
                         HRESULT result, Controller* controller) {
  HandlerScope scope("CreateCoreWebView2Controller completed", nullptr);
  done->Invoke(result, controller);
}

// Declared ahead because the reply callback in set_up_page calls it.
void find_window(Ref<Controller> controller,
                 Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done);

// The page target is attached: the engine's script and binding first, the events on, then the
// window's id; then the backend gets its controller.
void set_up_page(Ref<Controller> controller,
                 Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done) {
  WebView& view = controller->view();
  Browser& browser = *view.browser;
  // The view is registered under its session id before any command goes out, so the events
  // Chromium sends on that session can find it.
  browser.sessions[view.session_id] = &view;
  browser.web_views.push_back(&view);
  // The page agent keeps document scripts only once it is on.
  view.send("Page.enable");
  view.send("Runtime.enable");
  view.send("Inspector.enable");
  // The binding is the channel page scripts post messages through; on_binding_called reads its
  // calls.
  view.send("Runtime.addBinding", {{"name", binding_name()}});
  // The script is in force once its reply came (a navigation sent before it may reach a new
  // renderer without it): only then is the controller complete.
  view.send("Page.addScriptToEvaluateOnNewDocument", {{"source", engine_script()}},
            [controller, done](const json&, const std::string& error) {
              // If the script registration fails, the whole creation fails with E_FAIL and a null
              // controller.
              if (!error.empty()) return complete_controller(done, E_FAIL, nullptr);
              find_window(controller, done);
            });
}

void find_window(Ref<Controller> controller,
                 Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done) {
  WebView& view = controller->view();
  // Sent on the browser's own session (empty session id), because it asks about the browser's
  // window rather than the page.
  view.browser->cdp->call("", "Browser.getWindowForTarget", {{"targetId", view.target_id}},
                          [controller, done](const json& result, const std::string& error) {
                            if (!error.empty()) return complete_controller(done, E_FAIL, nullptr);
                            // A missing windowId leaves 0, and place then sends nothing for this
                            // controller.
                            controller->window_id = result.value("windowId", 0);
                            Browser& browser = *controller->view().browser;
                            // The page Chromium opened at its start goes once a window of the
                            // engine is there.
                            for (const auto& target : browser.startup_targets)
                              browser.cdp->call("", "Target.closeTarget", {{"targetId", target}});
                            // Cleared so that a later controller does not close the same targets
                            // again.
                            browser.startup_targets.clear();
                            // Placed before completing, so the window is already in its final
                            // state when the backend gets the controller; with the bounds still
                            // empty it is only restored.
                            controller->place();
                            // The lambda's reference to the controller ends with the lambda; a
                            // handler that keeps the controller takes its own reference.
                            complete_controller(done, S_OK, controller.get());
                          });
}

// A header line of the backend's that is no header is dropped, as the runtime does.
class Environment final
    : public engine_kit::EnvironmentResponses<Environment, engine_kit::OddHeaderLines::drop> {
 public:
  explicit Environment(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    // The parent must be a live window, since place converts the bounds through it.
    if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    if (!browser_->alive) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The controller and the handler are captured by reference in each reply lambda, so both live
    // until the chain of replies ends, whichever way it ends.
    Ref<Controller> controller = Ref<Controller>::adopt(new Controller(parent, browser_));
    Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
    // The chain is createTarget, attachToTarget, set_up_page, then find_window. Each step starts
    // in the reply of the one before, and any error ends the chain with E_FAIL. newWindow gives
    // the page a Chromium window of its own, which place then moves over the parent.
    browser_->cdp->call("", "Target.createTarget", {{"url", "about:blank"}, {"newWindow", true}},
                        [controller, done](const json& result, const std::string& error) {
                          if (!error.empty()) return complete_controller(done, E_FAIL, nullptr);
                          controller->view().target_id = result.value("targetId", "");
                          controller->view().browser->cdp->call(
                              "", "Target.attachToTarget",
                              {{"targetId", controller->view().target_id}, {"flatten", true}},
                              [controller, done](const json& attached, const std::string& failed) {
                                if (!failed.empty())
                                  return complete_controller(done, E_FAIL, nullptr);
                                // With flatten on, the page's commands and events travel on the
                                // browser's own connection, addressed by this session id.
                                controller->view().session_id = attached.value("sessionId", "");
                                set_up_page(controller, done);
                              });
                        });
    // S_OK only means that creation started; the outcome reaches the backend through the handler.
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return give_engine_text(version_text, version);
  }

 private:
  std::shared_ptr<Browser> browser_;
};

// Reads one string option through the given getter. A null options object, a failing getter or a
// null value each give an empty text. The string is freed with CoTaskMemFree once it is copied.
std::wstring option_text(
    ICoreWebView2EnvironmentOptions* options,
    HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  if (options == nullptr) return L"";
  LPWSTR value = nullptr;
  if (FAILED((options->*get)(&value)) || value == nullptr) return L"";
  std::wstring text(value);
  CoTaskMemFree(value);
  return text;
}

}  // namespace

HRESULT STDAPICALLTYPE
create_environment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  if (!start_ui_queue()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  std::wstring folder = user_data_folder == nullptr ? L"" : user_data_folder;
  // When no folder is given, one shared folder in the temp directory is used.
  if (folder.empty()) {
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    folder = std::wstring(temporary) + L"morvenline-chromium-engine";
  }
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  std::wstring arguments =
      option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
  const std::wstring language =
      option_text(options, &ICoreWebView2EnvironmentOptions::get_Language);
  // The language is appended as a --lang switch after any extra arguments. For example, arguments
  // "--a" and language "fr" give "--a --lang=fr", and with no arguments the result is "--lang=fr".
  if (!language.empty()) arguments += (arguments.empty() ? L"--lang=" : L" --lang=") + language;
  Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  return start_browser(folder, arguments, [done](HRESULT result, std::shared_ptr<Browser> browser) {
    HandlerScope scope("CreateCoreWebView2Environment completed", nullptr);
    if (FAILED(result) || !browser) {
      // A result that claims success but brings no browser is still reported as E_FAIL, so the
      // handler never sees S_OK together with a null environment.
      done->Invoke(FAILED(result) ? result : E_FAIL, nullptr);
      return;
    }
    auto* environment = new Environment(std::move(browser));
    done->Invoke(S_OK, environment);
    // The new Environment's first reference is let go once the handler returned; a handler that
    // keeps the environment took its own reference.
    environment->Release();
  });
}

HRESULT STDAPICALLTYPE browser_version(PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  const std::string program = browser_program();
  // The program's path becomes a path on drive Z: with backslashes; for example,
  // /opt/chrome/chrome turns into Z:\opt\chrome\chrome.
  const std::wstring windows = L"Z:" + utf16(program);
  std::wstring path = windows;
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  // Only the program's presence is checked; the version text is the fixed one and is not read from
  // the program.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return give_engine_text(version_text, version);
}

std::vector<std::string> broken_rules() {
  return chromium_engine::broken_rules_recorded();
}

WebViewRecord record_of(ICoreWebView2* view) {
  WebViewRecord record;
  // Only web views of this engine have a record; any other ICoreWebView2 gives an empty one.
  auto* ours = dynamic_cast<WebView*>(view);
  if (ours == nullptr) return record;
  record.settings_puts = ours->settings->puts();
  record.inspector_opened = ours->inspector_opened;
  return record;
}

StreamRead last_stream_read() {
  const StreamReading reading = last_stream_reading();
  return {reading.thread, reading.reads, reading.bytes};
}

}  // namespace morvenline::chromium_engine
