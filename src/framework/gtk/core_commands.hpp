#pragma once
// The framework's own command groups: window, webview, event and app.
#include <vector>

#include "core/plugin.hpp"

namespace morvenline::framework {

std::vector<Plugin> make_core_plugins();

}  // namespace morvenline::framework
