// The services the running application offers its plugins (app_services.hpp), on Win32.
#include "core/app_services.hpp"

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

// An event travels as a web message "<document key>:<channel> <payload JSON>", which the page
// transport of that document alone takes (bridge.cpp): a script run in the web view would reach
// whichever document it shows when the script runs, a new one during a navigation.
void send_to_channel(App& app, const std::string& webview_label, std::uint64_t channel,
                     const nlohmann::json& payload, const std::string& document) {
  if (document.empty()) return;  // no document to address
  auto it = app.webviews.find(webview_label);
  if (it == app.webviews.end() || !it->second.view) return;
  ICoreWebView2* view = it->second.view.get();
  // A page that left the application's origin gets nothing the application sends.
  LPWSTR source = nullptr;
  if (FAILED(view->get_Source(&source))) return;
  if (!is_app_origin(app.origin, webview2::take_engine_text(source))) return;
  const std::wstring message =
      webview2::widen(document + ":" + std::to_string(channel) + " " +
                      payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  view->PostWebMessageAsString(message.c_str());
}

void* native_window(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  return it == app.windows.end() ? nullptr : it->second.window;
}

void post_to_main(App&, std::function<void()> fn) {
  webview2::queue_on_main(std::move(fn));
}

}  // namespace morvenline::framework
