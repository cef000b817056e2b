#pragma once
// The GTK transport of the command bridge's page script (bridge_script.hpp of the core), and the
// relay between it and the native side.
#include <string>

namespace morvenline::framework {

// The page script's transport part on GTK: `post` hands a call to the relay through DOM events
// ("morvenline:call" / "morvenline:reply") on the frame's document.
std::string bridge_transport_script();

// The relay, injected into every frame in the bridge's own script world: it takes the page
// script's calls and posts each as [frame origin, message text] to the handler, which only this
// world can see.
std::string bridge_relay_script();

// The name of the script message handler the bridge posts to, and of the script world it lives in.
inline constexpr const char* bridge_handler_name = "morvenline";
inline constexpr const char* bridge_world_name = "morvenline-bridge";

}  // namespace morvenline::framework
