#pragma once
// The application's local origin on WebView2: the plain http scheme with a host name of ours under
// ".localhost" (which never leaves the machine), answered from the asset table by the web view
// itself: no request to it reaches the network.
#include "WebView2.h"
#include "app.hpp"
#include "core/page_origin.hpp"

namespace morvenline::framework::webview2 {

inline constexpr const char* local_origin = "http://morvenline.localhost";

// Answers every request of `view` to the local origin from the asset table.
HRESULT serve_local_origin(App& app, ICoreWebView2* view);

}  // namespace morvenline::framework::webview2
