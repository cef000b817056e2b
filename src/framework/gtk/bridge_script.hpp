#pragma once
// The page side of the command bridge: the page script, injected into every frame of the local
// origin, and the relay between it and the native side.
#include <string>

namespace morvenline::framework {

// The script for one web view. It defines window.__MORVENLINE__ only when the frame's origin is
// `origin`; `token` rides along with every message so that the native side can tell the bridge's
// messages from those of other frames.
std::string bridge_script(const std::string& origin, const std::string& token,
                          const std::string& window_label, const std::string& webview_label);

// The relay, injected into every frame in the bridge's own script world: it takes the page
// script's calls (DOM events "morvenline:call" / "morvenline:reply" on the frame's document) and
// posts each as [frame origin, message text] to the handler, which only this world can see.
std::string bridge_relay_script();

// The name of the script message handler the bridge posts to, and of the script world it lives in.
inline constexpr const char* bridge_handler_name = "morvenline";
inline constexpr const char* bridge_world_name = "morvenline-bridge";

}  // namespace morvenline::framework
