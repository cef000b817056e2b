/*
 * Keeps the pages' event listeners in the application core's list and works out which of them an
 * event reaches. add_listener gives each listener the next id; remove_listener and
 * drop_listeners_of erase by id or by web view; receivers_of copies the matching ones out for
 * delivery, and event_message builds what each gets. parse_event_target turns a page's JSON target
 * into an EventTarget, with null, "Any" and "App" all giving the default target.
 */
#include "event_listeners.hpp"

#include <algorithm>

namespace morvenline::framework {

std::uint64_t add_listener(AppCore& app, Listener listener) {
  // The counter only grows, so an id is not given again after its listener is removed. The id is
  // read back from the stored copy because the argument was moved into the list.
  listener.id = app.next_listener_id++;
  app.listeners.push_back(std::move(listener));
  return app.listeners.back().id;
}

void remove_listener(AppCore& app, const std::string& event, std::uint64_t id) {
  std::erase_if(app.listeners, [&](const Listener& l) {
    // An empty event name removes the listener with this id, whatever its event.
    return l.id == id && (event.empty() || l.event == event);
  });
}

void drop_listeners_of(AppCore& app, const std::string& webview_label) {
  std::erase_if(app.listeners, [&](const Listener& l) { return l.webview_label == webview_label; });
}

bool has_listener_for(const AppCore& app, const std::string& event, const std::string& label) {
  return std::any_of(app.listeners.begin(), app.listeners.end(), [&](const Listener& l) {
    return l.event == event && l.target.kind != TargetKind::Any && l.target.label == label;
  });
}

std::optional<EventTarget> parse_event_target(const nlohmann::json& target) {
  if (target.is_null()) return EventTarget{};
  // A bare string is read as a window label.
  if (target.is_string()) return EventTarget{TargetKind::Window, target.get<std::string>()};
  if (!target.is_object()) return std::nullopt;
  // An object without "kind" counts as "Any". A label that is missing or is not a string stays
  // empty.
  const auto kind = target.value("kind", std::string("Any"));
  std::string label;
  if (auto it = target.find("label"); it != target.end() && it->is_string()) label = *it;
  if (kind == "Any" || kind == "App") return EventTarget{};
  if (kind == "Window" || kind == "WebviewWindow" || kind == "AnyLabel") {
    return EventTarget{TargetKind::Window, label};
  }
  if (kind == "Webview") return EventTarget{TargetKind::Webview, label};
  return std::nullopt;
}

std::vector<Listener> receivers_of(const AppCore& app, const std::string& event,
                                   const std::string& target_label) {
  std::vector<Listener> receivers;
  for (const auto& l : app.listeners) {
    if (l.event != event) continue;
    // Example: with target_label "main", a listener targeted at the window "side" is skipped,
    // while one targeted at Any is kept. An empty target_label keeps every listener of the event.
    if (!target_label.empty() && l.target.kind != TargetKind::Any &&
        l.target.label != target_label) {
      continue;
    }
    receivers.push_back(l);
  }
  return receivers;
}

nlohmann::json event_message(const Listener& listener, const nlohmann::json& payload) {
  return nlohmann::json{{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
}

}  // namespace morvenline::framework
