#include "bridge.hpp"

#include <jsc/jsc.h>

#include <optional>

#include "app/bridge_calls.hpp"
#include "bridge_script.hpp"
#include "core/bridge_reply.hpp"
#include "core/bridge_script.hpp"
#include "core/test_seams.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"

namespace morvenline::framework {

namespace {

// A reply goes back as the text of the script message's reply (the engine's error-message reply,
// which the relay tells from a refusal by its opening brace), not as a script value: a value has to
// be made in the engine's own script context for messages, which the engine drops some seconds
// after the last message. Holding that context until a late reply (a print question the cashier
// leaves open) made our release of it end the engine's script machine inside the reply, which once
// crashed the application (the machine's end met a string already freed). A text needs no context,
// so nothing here holds one. The text is made where the reply is given (a worker thread for the
// application's commands), so that the main loop only hands it on.
Responder make_responder(App& app, WebKitScriptMessageReply* reply, const std::string& name) {
  WebKitScriptMessageReply* held = webkit_script_message_reply_ref(reply);
  return bridge_responder(
      app, name,
      [held](const std::string& text) {
        webkit_script_message_reply_return_error_message(held, text.c_str());
        webkit_script_message_reply_unref(held);
      },
      on_main_thread);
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
  // Only the relay in the bridge's script world can post here, and it sends the origin of the
  // frame it runs in, which the frame's own scripts cannot change: [origin, text].
  const auto origin = jsc_value_is_array(value) ? string_at(value, 0) : std::nullopt;
  const auto text = jsc_value_is_array(value) ? string_at(value, 1) : std::nullopt;
  if (!origin || !text) {
    refuse(reply, foreign_page_text);
    return TRUE;
  }
  auto admitted = admit_bridge_message(app, *origin == app.origin, *text);
  if (!admitted.ok()) {
    refuse(reply, admitted.error().c_str());
    return TRUE;
  }
  Responder responder = make_responder(app, reply, admitted.value().command);
  take_bridge_message(app, std::move(admitted.value()), source.window_label, source.webview_label,
                      std::move(responder));
  return TRUE;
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
  if (app.bridge_token.empty()) app.bridge_token = new_bridge_token();
  const std::string script = bridge_script(app.origin, app.bridge_token, window_label,
                                           webview_label, bridge_transport_script());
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

}  // namespace morvenline::framework
