#pragma once
// Framework events: the listeners pages registered, and which of them an event reaches.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app_core.hpp"

namespace morvenline::framework {

inline constexpr const char* event_created = "morvenline://created";
inline constexpr const char* event_error = "morvenline://error";
inline constexpr const char* event_close_requested = "morvenline://close-requested";
inline constexpr const char* event_destroyed = "morvenline://destroyed";

std::uint64_t add_listener(AppCore& app, Listener listener);
void remove_listener(AppCore& app, const std::string& event, std::uint64_t id);

// A page that goes (navigation, reload, closed web view) takes its listeners with it: their
// channels died with the document.
void drop_listeners_of(AppCore& app, const std::string& webview_label);

// Whether a page listens for `event` targeted at `label` itself (listeners of "Any" not counted).
bool has_listener_for(const AppCore& app, const std::string& event, const std::string& label);

// "Any", "Window", "Webview" (and "App", "WebviewWindow", "AnyLabel" as aliases); nullopt
// otherwise.
std::optional<EventTarget> parse_event_target(const nlohmann::json& target);

// The listeners an event reaches (every one of the event when `target_label` is empty), copied: a
// page's callback may register or drop listeners while they are delivered.
std::vector<Listener> receivers_of(const AppCore& app, const std::string& event,
                                   const std::string& target_label);

// What a listener's callback channel gets for an event.
nlohmann::json event_message(const Listener& listener, const nlohmann::json& payload);

}  // namespace morvenline::framework
