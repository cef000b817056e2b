#pragma once
// The framework's own command groups, window, webview, event and app, as far as they are alike on
// every backend: reading and checking the arguments, the listener bookkeeping, the app's identity.
// The backend does the native work (app/window_services.hpp) and adds its own queries (sizes,
// states, monitors) to the window and webview groups.
#include <string>
#include <vector>

#include "core/plugin.hpp"

namespace morvenline::framework {

// The four groups, with the commands that are alike on every backend.
std::vector<Plugin> core_command_groups();

// The core group of that name in `plugins` (the backend adds its commands there).
Plugin& core_plugin(std::vector<Plugin>& plugins, const std::string& name);

}  // namespace morvenline::framework
