// Emitting a framework event to the listeners it targets (app_services.hpp).
#include "core/app_core.hpp"
#include "core/app_services.hpp"
#include "core/event_listeners.hpp"

namespace morvenline::framework {

void emit_event(App& app, const std::string& event, const nlohmann::json& payload,
                const std::string& target_label) {
  for (const auto& l : receivers_of(app_core(app), event, target_label)) {
    send_to_channel(app, l.webview_label, l.channel, event_message(l, payload), l.document);
  }
}

}  // namespace morvenline::framework
