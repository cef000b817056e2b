#pragma once
// The page side of the command bridge, injected into every frame of the local origin.
#include <string>

namespace morvenline::framework {

// The script for one web view. It defines window.__MORVENLINE__ only when the frame's origin is
// `origin`; `token` rides along with every message so that the native side can tell the bridge's
// messages from those of other frames.
std::string bridge_script(const std::string& origin, const std::string& token,
                          const std::string& window_label, const std::string& webview_label);

// The name of the script message handler the bridge posts to.
inline constexpr const char* bridge_handler_name = "morvenline";

}  // namespace morvenline::framework
