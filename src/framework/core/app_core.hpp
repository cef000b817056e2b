#pragma once
// The part of the running application that both backends share: the context it was built from, its
// plugins and command handler, the origin and token of the bridge, and the event listeners pages
// registered. Each backend's `App` extends it with its native handles (gtk/app.hpp,
// webview2/app.hpp). Lives on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_context.hpp"
#include "invoke.hpp"
#include "plugin.hpp"

namespace morvenline::framework {

enum class TargetKind { Any, Window, Webview };

struct EventTarget {
  TargetKind kind = TargetKind::Any;
  std::string label;
};

struct Listener {
  std::uint64_t id = 0;
  std::string event;
  EventTarget target;
  std::string webview_label;  // the page that listens
  std::uint64_t channel = 0;  // its callback channel
  std::string document;       // the listening document's key (PluginCall::document)
};

struct AppCore {
  AppContext context;
  std::vector<Plugin> core_plugins;  // window, webview, event, app
  std::vector<Plugin> plugins;       // in registration order
  CommandHandler command_handler;

  // The origin of the application's pages (the backend's local origin, or the development
  // server's origin in development builds).
  std::string origin;
  // Known only to the bridge script of local pages: messages without it are refused.
  std::string bridge_token;

  std::vector<Listener> listeners;
  std::uint64_t next_listener_id = 1;

  int exit_code = 0;
  bool quitting = false;

  // The bridge calls not answered yet, by the web view they came from (app/bridge_calls.hpp).
  // Main thread only.
  std::vector<std::pair<std::string, std::weak_ptr<void>>> pending_calls;
};

// The shared part of the running application; each backend defines the first (its App extends
// AppCore).
AppCore& app_core(App& app);
const AppCore& app_core(const App& app);

}  // namespace morvenline::framework
