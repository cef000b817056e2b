/*
 * Runs the lifecycle steps that do not depend on the backend, against the AppCore that
 * app_core(app) returns. Set-up and window opening stop at the first failure and report it as an
 * Outcome. Exit hooks keep going past a failing hook.
 */
#include "app_lifecycle.hpp"

#include <cstdio>
#include <exception>

#include "core/app_core.hpp"
#include "core/app_services.hpp"
#include "core/event_listeners.hpp"
#include "window_services.hpp"

namespace morvenline::framework {

Outcome<Done> set_up_plugins(App& app, const Builder& builder) {
  // A std::exception thrown by a plugin or by the hook becomes a failure here instead of leaving
  // the function; the plugins after it and the hook are then not run.
  try {
    for (auto& plugin : app_core(app).plugins) {
      if (!plugin.setup) continue;
      auto set_up = plugin.setup(app);
      if (!set_up.ok()) {
        return failure<Done, std::string>("plugin " + plugin.name +
                                          " failed to set up: " + set_up.error());
      }
    }
    if (builder.setup_hook) {
      auto hooked = builder.setup_hook(app);
      if (!hooked.ok())
        return failure<Done, std::string>("the start-up hook failed: " + hooked.error());
    }
  } catch (const std::exception& e) {
    return failure<Done, std::string>(std::string("setting up failed: ") + e.what());
  }
  return success<Done>(Done{});
}

Outcome<Done> open_configured_windows(App& app) {
  const auto& windows = app_core(app).context.config.windows;
  for (const auto& window : windows) {
    auto created = create_webview_window(app, options_of(window), start_url(window));
    if (!created.ok()) {
      return failure<Done, std::string>("failed to create window " + window.label + ": " +
                                        created.error());
    }
  }
  // Checked after the loop, which does nothing when the list is empty.
  if (windows.empty()) return failure<Done, std::string>("no window is configured");
  return success<Done>(Done{});
}

bool page_decides_close(App& app, const std::string& window_label) {
  if (!has_listener_for(app_core(app), event_close_requested, window_label)) return false;
  emit_event(app, event_close_requested, nullptr, window_label);
  return true;
}

bool window_ended(App& app, const std::string& window_label, bool windows_left) {
  emit_event(app, event_destroyed, nullptr, window_label);
  AppCore& core = app_core(app);
  // The quitting flag makes this true at most once, even when several windows end with none left.
  if (windows_left || core.quitting) return false;
  core.quitting = true;
  return true;
}

void run_exit_hooks(App& app) {
  for (auto& plugin : app_core(app).plugins) {
    if (!plugin.on_exit) continue;
    // Caught per plugin so one throwing hook does not skip the rest; only std::exception is
    // caught.
    try {
      plugin.on_exit(app);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "plugin %s failed at exit: %s\n", plugin.name.c_str(), e.what());
    }
  }
}

}  // namespace morvenline::framework
