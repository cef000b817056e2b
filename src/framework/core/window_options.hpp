#pragma once
// What a window or a web view is created with, from the configuration or a page's options, and
// the label rules both share.
#include <optional>
#include <string>

#include "app_context.hpp"
#include "base/outcome.hpp"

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

// The options of a configured window.
WindowOptions options_of(const WindowSettings& settings);

// The URL a configured window opens: its own, or for window `main` the test executables' start
// path (only a path on the application's own origin is taken; the shipped executable never sets
// it).
std::string start_url(const WindowSettings& window);

// Whether `label` may name a new window (`for_window`) or web view, given whether a window and a
// web view of that label exist; the error says why not.
Outcome<Done> label_free(const std::string& label, bool for_window, bool window_exists,
                         bool webview_exists);

}  // namespace morvenline::framework
