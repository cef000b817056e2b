#pragma once
// A plugin: a name plus a table of commands, with set-up and exit hooks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/outcome.hpp"
#include "invoke.hpp"

namespace morvenline::framework {

struct App;  // the running application; opaque to plugins, reached through app_services.hpp

struct PluginCall {
  std::string command;  // the part after "|"
  nlohmann::json args;
  std::string window_label;
  std::string webview_label;
  // The calling document's key (the one the page's bridge transport gives its calls), so that what
  // the native side sends the page later reaches that document only; empty where the backend
  // tells documents apart itself (GTK).
  std::string document;
  std::vector<nlohmann::json> scope_allow;
  std::vector<nlohmann::json> scope_deny;
  Responder responder;
  App* app = nullptr;
};

// Called on the main thread. Replies through call.responder, now or later.
using PluginCommand = std::function<void(PluginCall&)>;

struct Plugin {
  std::string name;  // "store", "dialog", "global-shortcut", "http", ...
  std::map<std::string, PluginCommand> commands;
  std::function<Outcome<Done>(App&)> setup;  // may be empty
  std::function<void(App&)> on_exit;         // may be empty; runs before the process ends
};

}  // namespace morvenline::framework
