// The services the running application offers its plugins (app_services.hpp).
#include "core/app_services.hpp"

#include <glib.h>

#include "app.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"

namespace morvenline::framework {

AppCore& app_core(App& app) {
  return app;
}

namespace {
std::filesystem::path user_folder(const char* base, const App& app) {
  return std::filesystem::path(base) / app.context.config.identifier;
}
}  // namespace

std::filesystem::path app_data_dir(const App& app) {
  return user_folder(g_get_user_data_dir(), app);
}

// Resolves to the same folder as app_data_dir, since both start from g_get_user_data_dir().
std::filesystem::path app_local_data_dir(const App& app) {
  return user_folder(g_get_user_data_dir(), app);
}

std::filesystem::path app_config_dir(const App& app) {
  return user_folder(g_get_user_config_dir(), app);
}

// Does nothing when no web view has the label.
void send_to_channel(App& app, const std::string& webview_label, std::uint64_t channel,
                     const nlohmann::json& payload, const std::string&) {
  auto it = app.webviews.find(webview_label);
  if (it == app.webviews.end()) return;
  WebKitWebView* view = it->second.view;
  // A page that left the application's origin gets nothing the application sends.
  const char* uri = webkit_web_view_get_uri(view);
  // A null URI, as before any load, is treated like a foreign origin.
  if (uri == nullptr || !is_app_origin(app, uri)) return;
  // The script is run without a completion callback, so neither its result nor an error comes back
  // here.
  const std::string script = channel_script(channel, payload);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Hands the GtkWindow out as an untyped pointer, or nullptr for an unknown label. Callers cast it
// back, as window_of does.
void* native_window(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  return it == app.windows.end() ? nullptr : it->second.window;
}

// fn runs later on the main thread through queue_on_main. The caller does not wait for it.
void post_to_main(App&, std::function<void()> fn) {
  queue_on_main(std::move(fn));
}

}  // namespace morvenline::framework
