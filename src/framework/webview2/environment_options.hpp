#pragma once
// The options object the engine reads when it makes the environment: the runtime version the
// program was built against (the SDK's), no extra browser arguments, no language of its own, no
// single sign-on.
#include "WebView2.h"

namespace morvenline::framework::webview2 {

// A new options object with one reference, which the caller releases.
ICoreWebView2EnvironmentOptions* new_environment_options();

}  // namespace morvenline::framework::webview2
