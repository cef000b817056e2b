#pragma once
// The registry of windows and web views: creation from the configuration or a page's options,
// close requests and destruction, with their framework events.
#include <optional>
#include <string>

#include "../../base/outcome.hpp"
#include "app.hpp"

namespace morvenline::framework {

struct WindowOptions {
  std::string label;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool devtools = false;
};

struct WebviewOptions {
  std::string label;
  std::string url;
  double x = 0, y = 0;
  double width = 800, height = 600;
  bool devtools = false;
};

// A window with one web view of the same label filling it.
Outcome<Done> create_webview_window(App& app, const WindowOptions& window, const std::string& url);

// A window without content; page-created web views are placed in it.
Outcome<Done> create_bare_window(App& app, const WindowOptions& window);

// A web view at a position inside a window created without content.
Outcome<Done> create_child_webview(App& app, const std::string& window_label,
                                   const WebviewOptions& webview);

// The close box or a page's close request: listeners of close-requested decide; without one the
// window goes.
void request_close(App& app, const std::string& window_label);

void destroy_window(App& app, const std::string& window_label);

}  // namespace morvenline::framework
