#pragma once
// Reading a framework command's arguments and answering it: the texts every backend's commands
// give for a missing or mistyped argument.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "plugin.hpp"

namespace morvenline::framework {

void reply(PluginCall& call, nlohmann::json value);
void reject(PluginCall& call, std::string text);

std::string bad_args(const PluginCall& call, const std::string& key, const std::string& reason);

// Reads an optional member of a given JSON kind; a present member of another kind rejects the call
// and gives false.
template <typename T>
bool read_member(PluginCall& call, const nlohmann::json& object, const std::string& key,
                 std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  try {
    out = it->template get<T>();
    return true;
  } catch (const nlohmann::json::exception&) {
    reject(call, bad_args(call, key, "invalid type: " + std::string(it->type_name())));
    return false;
  }
}

// The "options" object of the arguments, or an empty object.
const nlohmann::json& options_arg(const nlohmann::json& args);

// The label a window command works on: its argument, else the calling window.
std::string target_window(const PluginCall& call);

// The label a web view command works on: its argument, else the calling web view.
std::string target_webview(const PluginCall& call);

}  // namespace morvenline::framework
