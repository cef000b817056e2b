#pragma once
// The part of the running application that both backends share: the context it was built from, its
// plugins and command handler, the origin and token of the bridge, and the event listeners pages
// registered. Each backend's `App` extends it with its native handles (gtk/app.hpp,
// webview2/app.hpp). Lives on the main thread.
#include <cstdint>
#include <string>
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
};

// The shared part of the running application; each backend defines the first (its App extends
// AppCore).
AppCore& app_core(App& app);
const AppCore& app_core(const App& app);

}  // namespace morvenline::framework
