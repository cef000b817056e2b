#pragma once
// The native side of the command bridge on GTK: script messages in, one reply out per call (the
// checks and the routing are the core's: bridge_reply.hpp, app/bridge_calls.hpp).
#include <string>

#include "app.hpp"

namespace morvenline::framework {

// Installs the bridge script and the message handler in a web view's content manager.
void attach_bridge(App& app, WebKitUserContentManager* manager, const std::string& window_label,
                   const std::string& webview_label);

}  // namespace morvenline::framework
