#include "bridge.hpp"

#include <jsc/jsc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "../bridge_message.hpp"
#include "../permissions.hpp"
#include "../test_seams.hpp"
#include "bridge_script.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"

namespace morvenline::framework {

namespace {

// A reply travels as one JSON text, {"ok":true,"v":...} or {"e":"...","ok":false}, which the
// bridge script parses. The text is made where the reply is given (a worker thread for the
// application's commands), so that the main loop only hands it on.
//
// It goes back as the text of the script message's reply (the engine's error-message reply, which
// the relay tells from a refusal by its opening brace), not as a script value: a value has to be
// made in the engine's own script context for messages, which the engine drops some seconds after
// the last message. Holding that context until a late reply (a print question the cashier leaves
// open) made our release of it end the engine's script machine inside the reply, which once
// crashed the application (the machine's end met a string already freed). A text needs no
// context, so nothing here holds one.
std::string reply_text(const Outcome<nlohmann::json>& outcome) {
  constexpr auto replace = nlohmann::json::error_handler_t::replace;
  if (outcome.ok())
    return "{\"ok\":true,\"v\":" + outcome.value().dump(-1, ' ', false, replace) + "}";
  return "{\"e\":" + nlohmann::json(outcome.error()).dump(-1, ' ', false, replace) +
         ",\"ok\":false}";
}

// Hands the text to the waiting page. Main thread.
void finish(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
  webkit_script_message_reply_unref(reply);
}

// The one reply of a call. Whoever drops the last copy of the responder without replying makes
// the call reject, so that no page waits for ever.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  std::string name;
  std::atomic<bool> answered{false};

  ~PendingReply() {
    if (answered.exchange(true)) return;
    auto* pending = reply;
    auto text = "Command " + name + " ended without a reply";
    queue_on_main([pending, text = reply_text(failure<nlohmann::json, std::string>(text))] {
      finish(pending, text);
    });
  }
};

Responder make_responder(WebKitScriptMessageReply* reply, const std::string& name) {
  auto state = std::make_shared<PendingReply>();
  state->reply = webkit_script_message_reply_ref(reply);
  state->name = name;
  auto deliver = [state](Outcome<nlohmann::json> outcome) {
    if (state->answered.exchange(true)) return;
    std::string text = reply_text(outcome);
    if (on_main_thread()) {
      finish(state->reply, text);
    } else {
      auto* pending = state->reply;
      queue_on_main([pending, text = std::move(text)] { finish(pending, text); });
    }
  };
  return Responder{std::make_shared<std::function<void(Outcome<nlohmann::json>)>>(deliver)};
}

void refuse(WebKitScriptMessageReply* reply, const char* text) {
  webkit_script_message_reply_return_error_message(reply, text);
}

struct MessageSource {
  App* app;
  std::string window_label;
  std::string webview_label;
};

// A string element of the relay's [origin, text] message, or nothing.
std::optional<std::string> string_at(JSCValue* message, unsigned index) {
  JSCValue* element = jsc_value_object_get_property_at_index(message, index);
  std::optional<std::string> text;
  if (element != nullptr && jsc_value_is_string(element)) {
    char* chars = jsc_value_to_string(element);
    if (chars != nullptr) text = std::string(chars);
    g_free(chars);
  }
  if (element != nullptr) g_object_unref(element);
  return text;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& source = *static_cast<MessageSource*>(data);
  App& app = *source.app;
  constexpr const char* foreign = "Refused: the page is not one of the application's own";
  // Only the relay in the bridge's script world can post here, and it sends the origin of the
  // frame it runs in, which the frame's own scripts cannot change: [origin, text].
  if (!jsc_value_is_array(value)) {
    refuse(reply, foreign);
    return TRUE;
  }
  const auto origin = string_at(value, 0);
  const auto text = string_at(value, 1);
  if (!origin || !text) {
    refuse(reply, foreign);
    return TRUE;
  }
  auto read = read_bridge_message(*text);
  if (!read.ok()) {
    refuse(reply, foreign);
    return TRUE;
  }
  BridgeMessage& message = read.value();
  // A frame of another origin, whatever page it sits in, reaches no command: plugin commands answer
  // as the permission check does for a call outside the permitted origin.
  if (*origin != app.origin) {
    constexpr std::string_view prefix = "plugin:";
    if (std::string_view(message.command).substr(0, prefix.size()) == prefix) {
      refuse(reply, ("Command " + message.command + " not allowed by ACL").c_str());
    } else {
      refuse(reply, foreign);
    }
    return TRUE;
  }
  if (message.token != app.bridge_token) {
    refuse(reply, foreign);
    return TRUE;
  }
  auto responder = make_responder(reply, message.command);
  if (!message.args_error.empty()) {
    respond(responder, failure<nlohmann::json, std::string>(message.args_error));
    return TRUE;
  }
  route_call(app, std::move(message.command), std::move(message.args), source.window_label,
             source.webview_label, std::move(responder));
  return TRUE;
}

const Plugin* find_plugin(const App& app, const std::string& name) {
  for (const auto* list : {&app.core_plugins, &app.plugins}) {
    for (const auto& plugin : *list) {
      if (plugin.name == name) return &plugin;
    }
  }
  return nullptr;
}

std::string random_hex(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes / 4; ++i) {
    char chunk[9];
    std::snprintf(chunk, sizeof chunk, "%08x", g_random_int());
    out += chunk;
  }
  return out;
}

// Benchmark seam: a handler that answers null at once, the floor under the bridge's round trip.
void attach_bare_handler(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "morvenline_bare",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::morvenline_bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                     JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
                     webkit_script_message_reply_return_value(reply, value);
                     g_object_unref(value);
                     return TRUE;
                   }),
                   nullptr);
}

}  // namespace

void attach_bridge(App& app, WebKitUserContentManager* manager, const std::string& window_label,
                   const std::string& webview_label) {
  if (app.bridge_token.empty()) app.bridge_token = random_hex(16);
  const std::string script =
      bridge_script(app.origin, app.bridge_token, window_label, webview_label);
  // Script patterns name no port: the script itself compares the whole origin.
  std::string pattern = app.origin;
  if (auto colon = pattern.rfind(':'); colon != std::string::npos && colon > pattern.find("://")) {
    pattern.erase(colon);
  }
  pattern += "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  // The relay goes into every frame, so that the native side hears (and refuses) frames of other
  // origins too; the handler exists only in the relay's script world.
  const std::string relay = bridge_relay_script();
  WebKitUserScript* relay_script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world_name, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, relay_script);
  webkit_user_script_unref(relay_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, bridge_handler_name, bridge_world_name);
  if (test_seams().bare_handler) attach_bare_handler(manager);
  auto* source = new MessageSource{&app, window_label, webview_label};
  g_signal_connect_data(
      manager, (std::string("script-message-with-reply-received::") + bridge_handler_name).c_str(),
      G_CALLBACK(on_message), source,
      [](gpointer data, GClosure*) { delete static_cast<MessageSource*>(data); }, GConnectFlags(0));
}

void route_call(App& app, std::string name, nlohmann::json args, const std::string& window_label,
                const std::string& webview_label, Responder responder) {
  constexpr std::string_view prefix = "plugin:";
  if (std::string_view(name).substr(0, prefix.size()) != prefix) {
    Responder keep = responder;
    InvokeRequest request{name,         std::move(args), false, std::move(responder),
                          window_label, webview_label};
    const bool handled = app.command_handler && app.command_handler(std::move(request));
    if (!handled)
      respond(keep, failure<nlohmann::json, std::string>("Command " + name + " not found"));
    return;
  }
  auto permitted = check_permission(app.context.allow_list, name, window_label, true);
  if (!permitted.ok()) {
    respond(responder, failure<nlohmann::json, std::string>(permitted.error()));
    return;
  }
  const auto& call_target = permitted.value();
  const Plugin* plugin = find_plugin(app, call_target.plugin);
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
  PluginCall call{call_target.command,     std::move(args),        window_label, webview_label,
                  call_target.scope_allow, call_target.scope_deny, responder,    &app};
  try {
    (*command)(call);
  } catch (const std::exception& e) {
    respond(responder, failure<nlohmann::json, std::string>(e.what()));
  }
}

}  // namespace morvenline::framework
