#pragma once
// The native side of the command bridge past the engine: one reply per call, and the routing of a
// taken message to the framework's groups, the plugins or the application's command handler.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/bridge_message.hpp"
#include "core/invoke.hpp"
#include "core/plugin.hpp"

namespace morvenline::framework {

// The one reply of the call `name`: `finish` gets its reply text (bridge_reply.hpp) on the main
// thread, exactly once. Whoever drops the last copy of the responder without replying makes the
// call reject, so that no page waits for ever. `on_main_thread` tells whether the caller runs on
// the main thread (the text is then handed on at once).
// A call made from the web view `webview_label` (given on the main thread) is noted as pending
// there until it is answered (fail_pending_calls).
Responder bridge_responder(App& app, const std::string& name,
                           std::function<void(const std::string& text)> finish,
                           bool (*on_main_thread)(), const std::string& webview_label = {});

// Answers every call of the web view `webview_label` that is still waiting with the error `text`
// (its page is gone: its process ended); their commands' own replies, when they come, go nowhere.
// Main thread only.
void fail_pending_calls(App& app, const std::string& webview_label, const std::string& text);

// Carries a message admit_bridge_message took from the page `webview_label` of `window_label` (its
// document `document`: PluginCall::document) to its command.
void take_bridge_message(App& app, BridgeMessage message, const std::string& window_label,
                         const std::string& webview_label, Responder responder,
                         const std::string& document = {});

// Routes one call: "plugin:" names through the permission check to a plugin, other names to the
// application's command handler; answers the not-found and not-allowed cases itself.
void route_call(App& app, std::string name, nlohmann::json args, const std::string& window_label,
                const std::string& webview_label, Responder responder,
                const std::string& document = {});

}  // namespace morvenline::framework
