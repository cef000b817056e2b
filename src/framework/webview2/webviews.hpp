#pragma once
// Making a web view in a window: the engine's controller for it (asynchronous), its settings, the
// local origin, the bridge, and its first page.
#include <string>

#include "../../base/outcome.hpp"
#include "app.hpp"

namespace morvenline::framework::webview2 {

// Starts making the web view `label`, already in the registry, in its window; it opens `url` once
// the engine has made it. The error names the step that failed at once; a later failure goes to
// standard error and to the listeners of the label as an error event.
Outcome<Done> start_webview(App& app, const std::string& label, const std::string& url);

// Lets the engine go of a web view's controller (its window is going).
void close_webview(WebviewRecord& record);

}  // namespace morvenline::framework::webview2
