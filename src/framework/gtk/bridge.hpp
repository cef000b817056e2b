#pragma once
// The native side of the command bridge: script messages in, one reply out per call.
#include <nlohmann/json.hpp>
#include <string>

#include "../invoke.hpp"
#include "app.hpp"

namespace morvenline::framework {

// Installs the bridge script and the message handler in a web view's content manager.
void attach_bridge(App& app, WebKitUserContentManager* manager, const std::string& window_label,
                   const std::string& webview_label);

// Routes one call: "plugin:" names through the permission check to a plugin, other names to the
// application's command handler; answers the not-found and not-allowed cases itself.
void route_call(App& app, std::string name, nlohmann::json args, const std::string& window_label,
                const std::string& webview_label, Responder responder);

}  // namespace morvenline::framework
