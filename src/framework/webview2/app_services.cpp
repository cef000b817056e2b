// The services the running application offers its plugins (app_services.hpp), on Win32.
#include "../app_services.hpp"

#include <shlobj.h>

#include "app.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"
#include "text.hpp"

namespace morvenline::framework {

namespace {

// The per-user known folder `id` (e.g. %LOCALAPPDATA%), with the identifier's folder in it.
std::filesystem::path user_folder(REFKNOWNFOLDERID id, const App& app) {
  PWSTR base = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &base))) folder = base;
  CoTaskMemFree(base);
  return folder / webview2::widen(app.context.config.identifier);
}

}  // namespace

AppCore& app_core(App& app) {
  return app;
}

std::filesystem::path app_data_dir(const App& app) {
  return user_folder(FOLDERID_RoamingAppData, app);
}

std::filesystem::path app_local_data_dir(const App& app) {
  return user_folder(FOLDERID_LocalAppData, app);
}

std::filesystem::path app_config_dir(const App& app) {
  return user_folder(FOLDERID_RoamingAppData, app);
}

void send_to_channel(App& app, const std::string& webview_label, std::uint64_t channel,
                     const nlohmann::json& payload) {
  auto it = app.webviews.find(webview_label);
  if (it == app.webviews.end() || !it->second.view) return;
  ICoreWebView2* view = it->second.view.get();
  // A page that left the application's origin gets nothing the application sends.
  LPWSTR source = nullptr;
  if (FAILED(view->get_Source(&source))) return;
  if (!is_app_origin(app.origin, webview2::take_engine_text(source))) return;
  const std::wstring script = webview2::widen(channel_script(channel, payload));
  webview2::with_handler(new webview2::ScriptExecuted([](HRESULT, LPCWSTR) { return S_OK; }),
                         [&](webview2::ScriptExecuted* handler) {
                           return view->ExecuteScript(script.c_str(), handler);
                         });
}

void* native_window(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  return it == app.windows.end() ? nullptr : it->second.window;
}

void post_to_main(App&, std::function<void()> fn) {
  webview2::queue_on_main(std::move(fn));
}

}  // namespace morvenline::framework
