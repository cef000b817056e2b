/*
 * Builds a configured window's options, chooses the URL it starts on, and decides whether a new
 * window or web view label is free.
 */
#include "window_options.hpp"

#include "test_seams.hpp"

namespace morvenline::framework {

// x and y are left unset here.
WindowOptions options_of(const WindowSettings& settings) {
  WindowOptions options;
  options.label = settings.label;
  options.title = settings.title;
  options.width = settings.width;
  options.height = settings.height;
  options.center = settings.center;
  options.maximized = settings.maximized;
  options.devtools = settings.devtools;
  options.resizable = settings.resizable;
  options.visible = settings.visible;
  options.focus = settings.focus;
  options.decorations = settings.decorations;
  return options;
}

std::string start_url(const WindowSettings& window) {
  const std::string& path = test_seams().start_path;
  // Only a path with a single leading "/" is taken. "/" and "/page" qualify, while a
  // protocol-relative "//host/page" or a relative "page" falls back to window.url.
  if (!path.empty() && path[0] == '/' && (path.size() == 1 || path[1] != '/') &&
      window.label == "main")
    return path;
  return window.url;
}

Outcome<Done> label_free(const std::string& label, bool for_window, bool window_exists,
                         bool webview_exists) {
  // The checks run in order: an empty label is reported first. An existing window counts only when
  // a window is being made, and an existing web view counts in both cases.
  if (label.empty()) return failure<Done, std::string>("a label must not be empty");
  if (for_window && window_exists) {
    return failure<Done, std::string>("a window with label `" + label + "` already exists");
  }
  if (webview_exists) {
    return failure<Done, std::string>("a webview with label `" + label + "` already exists");
  }
  return success<Done>(Done{});
}

}  // namespace morvenline::framework
