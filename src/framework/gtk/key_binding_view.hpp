#pragma once
// The engine's key-binding text view of a web view, released with the web view's window.
#include <webkit2/webkit2.h>

#include <vector>

namespace morvenline::framework {

// The toolkit text views among the internal children of `view`: the engine's key-binding view.
std::vector<GtkWidget*> key_binding_views(WebKitWebView* view);

// Destroys the toolkit text view the engine keeps inside `view` to translate key presses into
// editing commands. Call it only while the web view's window is being destroyed: from then on the
// web view translates no key press.
void release_key_binding_view(WebKitWebView* view);

}  // namespace morvenline::framework
