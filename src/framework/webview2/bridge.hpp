#pragma once
// The native side of the command bridge on WebView2: the page script injected into every document,
// web messages in, one reply out per call (the checks and the routing are the core's:
// bridge_reply.hpp, app/bridge_calls.hpp).
#include <functional>
#include <string>

#include "WebView2.h"
#include "app.hpp"

namespace morvenline::framework::webview2 {

// Adds the bridge script to every document `view` creates from now on, and its message handler;
// `added` runs once the script is in place (the first page is loaded only then), with the error
// text when it could not be added.
HRESULT attach_bridge(App& app, ICoreWebView2* view, const std::string& webview_label,
                      std::function<void(const std::string& error)> added);

// The page script's transport part on WebView2 (exposed for the tests of the script).
std::string bridge_transport_script();

}  // namespace morvenline::framework::webview2
