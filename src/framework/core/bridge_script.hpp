#pragma once
// The page side of the command bridge: one script per web view, injected into the documents of the
// local origin. It defines the page-side API `window.__MORVENLINE__` (invoke, callback channels,
// the page's labels) over a transport part that each backend gives: a function `post(text)` that
// hands a message text to the native side and resolves with the reply's text or rejects with a
// refusal's text.
#include <string>

namespace morvenline::framework {

// The script for one web view. It defines window.__MORVENLINE__ only when the document's origin is
// `origin`; `token` rides along with every message so that the native side can tell the bridge's
// messages from those of other frames. `transport` is the backend's script part that defines
// `post` (it may end the script early with `return`, e.g. in a frame it does not serve).
std::string bridge_script(const std::string& origin, const std::string& token,
                          const std::string& window_label, const std::string& webview_label,
                          const std::string& transport);

}  // namespace morvenline::framework
