/*
 * Provides the framework's app services for the tests' own App. Data, local data and config
 * folders are all one per-user roaming folder under the app's identifier. Messages to the page are
 * only recorded in `sent`, events are dropped, and work posted to the main thread runs at once on
 * the caller. make_app registers, shows and focuses a real window, which plugins get back as the
 * "main" native window. pump_until and pump_for run this thread's message loop, which replies and
 * saves delivered through messages depend on. call builds a PluginCall from "main" and puts its
 * reply in a slot shared with the returned Call. CloseLater watches from a thread of its own and
 * closes a dialog left open.
 */
#include "test_app_windows.hpp"

#include <shlobj.h>

#include <chrono>

#include "framework/core/app_services.hpp"
#include "framework/plugins/common/text_windows.hpp"

namespace morvenline::framework {

const AppContext& app_context(const App& app) {
  return app.context;
}

// All three folders are the same path, so a plugin finds its files whichever folder it asks for.
std::filesystem::path app_data_dir(const App& app) {
  return app.data_dir;
}
std::filesystem::path app_local_data_dir(const App& app) {
  return app.data_dir;
}
std::filesystem::path app_config_dir(const App& app) {
  return app.data_dir;
}

void send_to_channel(App& app, const std::string& webview_label, std::uint64_t channel,
                     const nlohmann::json& payload, const std::string&) {
  app.sent.push_back({webview_label, channel, payload});
}

void emit_event(App&, const std::string&, const nlohmann::json&, const std::string&) {}

// Only the label "main" has a window; every other label gets nullptr.
void* native_window(App& app, const std::string& window_label) {
  return window_label == "main" ? app.window : nullptr;
}

// `fn` runs synchronously on the calling thread, so posted work has finished before this returns.
void post_to_main(App&, std::function<void()> fn) {
  fn();
}

}  // namespace morvenline::framework

namespace morvenline::testapp {

namespace {

std::filesystem::path roaming_folder() {
  wchar_t* path = nullptr;
  std::filesystem::path folder;
  // If the lookup fails, the folder stays empty. CoTaskMemFree accepts the null that is left in
  // that case.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::unique_ptr<App> make_app(const std::string& title) {
  auto app = std::make_unique<App>();
  app->context.config.product_name = "Morvenline";
  app->context.config.identifier = "com.morvenline.pc";
  app->data_dir = roaming_folder() / "com.morvenline.pc";
  WNDCLASSW type = {};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"MorvenlinePluginTestWindow";
  // A second registration of the same class name fails. The result is not checked, so later apps
  // reuse the class registered first.
  RegisterClassW(&type);
  app->window = CreateWindowExW(0, type.lpszClassName, framework::windows_text::wide(title).c_str(),
                                WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                type.hInstance, nullptr);
  ShowWindow(app->window, SW_SHOW);
  SetForegroundWindow(app->window);
  SetFocus(app->window);
  // Handles the new window's first messages before a case starts.
  pump_for(300);
  return app;
}

void close_app(App& app) {
  if (app.window) DestroyWindow(app.window);
  app.window = nullptr;
  pump_for(50);
}

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // `done` is checked before each round, so a condition that is already true returns true without
  // pumping. Between rounds the wait lasts at most 10 ms, or less if input arrives.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void pump_for(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The extra second only bounds the loop; the clock condition ends it after `ms`.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

Call call(App& app, framework::Plugin& plugin, const std::string& command,
          const nlohmann::json& args, std::vector<nlohmann::json> allow) {
  Call result;
  framework::PluginCall plugin_call;
  plugin_call.command = command;
  plugin_call.args = args;
  plugin_call.window_label = "main";
  plugin_call.webview_label = "main";
  plugin_call.scope_allow = std::move(allow);
  plugin_call.app = &app;
  // The lambda keeps its own copy of the shared slot, so a reply delivered later still lands where
  // the returned Call reads it.
  auto reply = result.reply;
  plugin_call.responder.deliver = std::make_shared<std::function<void(Outcome<nlohmann::json>)>>(
      [reply](Outcome<nlohmann::json> r) { *reply = std::move(r); });
  // `at` throws std::out_of_range for a command the plugin does not have.
  plugin.commands.at(command)(plugin_call);
  return result;
}

bool unix_shell_and_wait(const std::string& script) {
  // pump_until is used as the wait, so this thread keeps handling messages while the script runs.
  return testkit::unix_shell_and_wait(
      script, [](const std::function<bool()>& done, int ms) { return pump_until(done, ms); });
}

bool xdotool_and_wait(const std::string& arguments) {
  return unix_shell_and_wait("xdotool " + arguments);
}

CloseLater::CloseLater(std::string title, int ms, HWND except)
    : thread_([this, title = std::move(title), ms, except] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_ && std::chrono::steady_clock::now() < end) Sleep(20);
        if (stop_) return;
        if (auto shown = shown_window(title, except)) {
          if (PostMessageW(shown->window, WM_CLOSE, 0, 0)) closed_ = true;
        }
      }) {}

// `stop_` is set before `join`, so the thread ends early instead of running out the full `ms`.
CloseLater::~CloseLater() {
  stop_ = true;
  thread_.join();
}

}  // namespace morvenline::testapp
