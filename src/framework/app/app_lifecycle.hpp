#pragma once
// The steps of the application's life that are alike on every backend: setting up the plugins and
// the start-up hook, a window's close request and its end, and the exit hooks.
#include <string>

#include "base/outcome.hpp"
#include "core/builder.hpp"

namespace morvenline::framework {

// Every plugin's set-up in registration order, then the builder's start-up hook; the error names
// the step that failed.
Outcome<Done> set_up_plugins(App& app, const Builder& builder);

// The configured windows, each with its web view on its page; the error names the window that could
// not be made, or says that none is configured.
Outcome<Done> open_configured_windows(App& app);

// A window's close box or a page's close request: true when a page listens for close-requested
// on the window and has been told (the page decides); false when the window goes.
bool page_decides_close(App& app, const std::string& window_label);

// After the window `window_label` left the registry: tells the listeners it was destroyed, and
// gives true once when it was the last window (the event loop then ends).
bool window_ended(App& app, const std::string& window_label, bool windows_left);

// Every plugin's exit hook (the store writes its file); a failing hook is reported on standard
// error and the others still run.
void run_exit_hooks(App& app);

}  // namespace morvenline::framework
