/*
 * Answers a plugin call through its responder and reads common arguments. bad_args gives texts
 * such as "invalid args `x` for command `y`: reason".
 */
#include "command_args.hpp"

namespace morvenline::framework {

using nlohmann::json;

void reply(PluginCall& call, json value) {
  respond(call.responder, success<json>(std::move(value)));
}

void reject(PluginCall& call, std::string text) {
  respond(call.responder, failure<json, std::string>(std::move(text)));
}

std::string bad_args(const PluginCall& call, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + call.command + "`: " + reason;
}

const json& options_arg(const json& args) {
  // Static, so the reference returned for a missing or non-object "options" stays valid for every
  // caller.
  static const json empty = json::object();
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : empty;
}

std::string target_window(const PluginCall& call) {
  auto it = call.args.find("label");
  // Both target helpers read the same "label" key; a label that is not a string falls back to the
  // caller's own.
  if (it != call.args.end() && it->is_string()) return *it;
  return call.window_label;
}

std::string target_webview(const PluginCall& call) {
  auto it = call.args.find("label");
  if (it != call.args.end() && it->is_string()) return *it;
  return call.webview_label;
}

}  // namespace morvenline::framework
