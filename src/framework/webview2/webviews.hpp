#pragma once
// Making a web view in a window: the engine's controller for it (asynchronous), its settings, the
// local origin, the bridge, and its first page.
#include <string>

#include "app.hpp"
#include "base/outcome.hpp"

namespace morvenline::framework::webview2 {

// Starts making the web view `label`, already in the registry, in its window; it opens `url` once
// the engine has made it. The error names the step that failed at once; a later failure goes to
// standard error and to the listeners of the label as an error event, except for the main
// window's web view: it is tried once more, and a second failure ends the application
// (App::fatal_error). A page's process that fails is loaded again; the engine's browser process
// that ends is started again with every web view on its page.
Outcome<Done> start_webview(App& app, const std::string& label, const std::string& url);

// Lets the engine go of a web view's controller (its window is going); from the main loop when
// this runs inside one of the engine's handlers.
void close_webview(App& app, WebviewRecord& record);

}  // namespace morvenline::framework::webview2
