#pragma once
// Framework events: the listeners pages registered, and delivery to their callback channels.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app.hpp"

namespace morvenline::framework {

inline constexpr const char* event_created = "morvenline://created";
inline constexpr const char* event_error = "morvenline://error";
inline constexpr const char* event_close_requested = "morvenline://close-requested";
inline constexpr const char* event_destroyed = "morvenline://destroyed";

std::uint64_t add_listener(App& app, Listener listener);
void remove_listener(App& app, const std::string& event, std::uint64_t id);

// A page that goes (navigation, reload, closed web view) takes its listeners with it: their
// channels died with the document.
void drop_listeners_of(App& app, const std::string& webview_label);

// Whether a page listens for `event` targeted at `label` itself (listeners of "Any" not counted).
bool has_listener_for(const App& app, const std::string& event, const std::string& label);

// "Any", "Window", "Webview" (and "App", "WebviewWindow", "AnyLabel" as aliases); nullopt
// otherwise.
std::optional<EventTarget> parse_event_target(const nlohmann::json& target);

}  // namespace morvenline::framework
