/*
 * Connects a page's bridge messages to command code and keeps each call to one reply.
 * bridge_responder makes a shared PendingReply, registers it weakly under its web view label and
 * returns a Responder whose callback sends the first outcome and drops later ones. route_call
 * sends names without the plugin prefix to the application's command handler, and prefixed names,
 * after a permission check, to the matching plugin command. fail_pending_calls answers the
 * still-open calls of one web view with an error.
 */
#include "bridge_calls.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "core/app_core.hpp"
#include "core/app_services.hpp"
#include "core/bridge_reply.hpp"
#include "core/permissions.hpp"

namespace morvenline::framework {

namespace {

// Shared by every copy of one call's Responder. Whichever path swaps answered to true first
// (deliver, fail_pending_calls or the destructor) sends the only reply.
struct PendingReply {
  App* app = nullptr;
  std::function<void(const std::string&)> finish;
  std::string name;
  std::atomic<bool> answered{false};

  // Runs when the last holder drops the state; if nothing answered, the call fails with a generic
  // message, which is posted so that finish runs on the main thread.
  ~PendingReply() {
    if (answered.exchange(true)) return;
    auto text = reply_text(
        failure<nlohmann::json, std::string>("Command " + name + " ended without a reply"));
    post_to_main(*app, [finish = std::move(finish), text] { finish(text); });
  }
};

const Plugin* find_plugin(const AppCore& app, const std::string& name) {
  // core_plugins are searched before plugins, so when both hold the same name the core plugin is
  // found.
  for (const auto* list : {&app.core_plugins, &app.plugins}) {
    for (const auto& plugin : *list) {
      if (plugin.name == name) return &plugin;
    }
  }
  return nullptr;
}

}  // namespace

Responder bridge_responder(App& app, const std::string& name,
                           std::function<void(const std::string& text)> finish,
                           bool (*on_main_thread)(), const std::string& webview_label) {
  auto state = std::make_shared<PendingReply>();
  state->app = &app;
  state->finish = std::move(finish);
  state->name = name;
  if (!webview_label.empty()) {
    auto& pending = app_core(app).pending_calls;
    // Expired entries are pruned on each registration, so finished calls do not pile up; the weak
    // pointers never keep a call alive.
    std::erase_if(pending, [](const auto& entry) { return entry.second.expired(); });
    pending.emplace_back(webview_label, std::weak_ptr<void>(state));
  }
  auto deliver = [state, on_main_thread](Outcome<nlohmann::json> outcome) {
    if (state->answered.exchange(true)) return;
    std::string text = reply_text(outcome);
    // finish is called directly only on the main thread; otherwise a copy of it and the text are
    // posted there.
    if (on_main_thread()) {
      state->finish(text);
    } else {
      post_to_main(*state->app, [finish = state->finish, text = std::move(text)] { finish(text); });
    }
  };
  return Responder{std::make_shared<std::function<void(Outcome<nlohmann::json>)>>(deliver)};
}

void fail_pending_calls(App& app, const std::string& webview_label, const std::string& text) {
  auto& pending = app_core(app).pending_calls;
  std::vector<std::shared_ptr<PendingReply>> waiting;
  // Removes every entry of this web view and any expired entry. The live states are collected
  // first and answered only after the list is no longer being edited.
  std::erase_if(pending, [&](const auto& entry) {
    if (entry.first != webview_label) return entry.second.expired();
    if (auto state = entry.second.lock())
      waiting.push_back(std::static_pointer_cast<PendingReply>(state));
    return true;
  });
  for (const auto& state : waiting) {
    // Setting answered also makes each state's destructor skip its own failure reply when waiting
    // is cleared.
    if (state->answered.exchange(true)) continue;
    state->finish(reply_text(failure<nlohmann::json, std::string>(text)));
  }
}

void take_bridge_message(App& app, BridgeMessage message, const std::string& window_label,
                         const std::string& webview_label, Responder responder,
                         const std::string& document) {
  if (!message.args_error.empty()) {
    respond(responder, failure<nlohmann::json, std::string>(message.args_error));
    return;
  }
  route_call(app, std::move(message.command), std::move(message.args), window_label, webview_label,
             std::move(responder), document);
}

void route_call(App& app, std::string name, nlohmann::json args, const std::string& window_label,
                const std::string& webview_label, Responder responder,
                const std::string& document) {
  AppCore& core = app_core(app);
  constexpr std::string_view prefix = "plugin:";
  if (std::string_view(name).substr(0, prefix.size()) != prefix) {
    // The request takes the responder by move, so a copy is kept for the not-found reply when
    // there is no handler or the handler returns false.
    Responder keep = responder;
    InvokeRequest request{name,         std::move(args), false, std::move(responder),
                          window_label, webview_label};
    const bool handled = core.command_handler && core.command_handler(std::move(request));
    if (!handled)
      respond(keep, failure<nlohmann::json, std::string>("Command " + name + " not found"));
    return;
  }
  auto permitted = check_permission(core.context.allow_list, name, window_label, true);
  if (!permitted.ok()) {
    respond(responder, failure<nlohmann::json, std::string>(permitted.error()));
    return;
  }
  const auto& call_target = permitted.value();
  const Plugin* plugin = find_plugin(core, call_target.plugin);
  const PluginCommand* command = nullptr;
  if (plugin != nullptr) {
    if (auto it = plugin->commands.find(call_target.command); it != plugin->commands.end()) {
      command = &it->second;
    }
  }
  if (command == nullptr) {
    respond(responder,
            failure<nlohmann::json, std::string>("Command " + call_target.command + " not found"));
    return;
  }
  PluginCall call{call_target.command,    std::move(args), window_label,
                  webview_label,          document,        call_target.scope_allow,
                  call_target.scope_deny, responder,       &app};
  // A thrown std::exception becomes a failure reply; for a responder made by bridge_responder, a
  // reply already sent wins.
  try {
    (*command)(call);
  } catch (const std::exception& e) {
    respond(responder, failure<nlohmann::json, std::string>(e.what()));
  }
}

}  // namespace morvenline::framework
