#pragma once
// What the running application offers its plugins. Main thread only unless said otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app_context.hpp"

namespace morvenline::framework {

struct App;

const AppContext& app_context(const App& app);

// Per-user folders named after the identifier (e.g. ~/.local/share/com.morvenline.pc).
std::filesystem::path app_data_dir(const App& app);
std::filesystem::path app_local_data_dir(const App& app);
std::filesystem::path app_config_dir(const App& app);

// Calls the page callback `channel` of the web view `webview_label` with `payload`: of the
// document `document` (PluginCall::document) only, where the backend tells documents apart by it
// (WebView2); another document of the web view gets nothing.
void send_to_channel(App& app, const std::string& webview_label, std::uint64_t channel,
                     const nlohmann::json& payload, const std::string& document = std::string());

// Emits a framework event ("morvenline://created", ...) to the listeners it targets.
void emit_event(App& app, const std::string& event, const nlohmann::json& payload,
                const std::string& target_label = "");

// The native top-level window of a label (a GtkWindow* on GTK), or nullptr.
void* native_window(App& app, const std::string& window_label);

// Runs `fn` on the main thread; callable from any thread.
void post_to_main(App& app, std::function<void()> fn);

}  // namespace morvenline::framework
