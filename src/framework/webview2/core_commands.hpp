#pragma once
// The framework's own command groups on Win32: the core's (app/core_commands.hpp) with the window
// and web view queries answered from the windows and the engine.
#include <vector>

#include "core/plugin.hpp"

namespace morvenline::framework::webview2 {

std::vector<Plugin> make_core_plugins();

}  // namespace morvenline::framework::webview2
