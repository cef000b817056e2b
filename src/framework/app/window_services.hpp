#pragma once
// What each backend does with its windows and web views (gtk/windows.cpp, webview2/windows.cpp);
// the framework's command groups and start-up call these. Main thread only.
#include <string>
#include <utility>
#include <vector>

#include "base/outcome.hpp"
#include "core/command_args.hpp"
#include "core/window_options.hpp"

namespace morvenline::framework {

struct App;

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

// The labels of the open windows; of each web view, its label and its window's label.
std::vector<std::string> window_labels(const App& app);
std::vector<std::pair<std::string, std::string>> webview_labels(const App& app);

// The two above from a backend's registries (maps by label; web view records have a
// `window_label`).
template <typename Windows>
std::vector<std::string> labels_of(const Windows& windows) {
  std::vector<std::string> labels;
  for (const auto& entry : windows) labels.push_back(entry.first);
  return labels;
}
template <typename Webviews>
std::vector<std::pair<std::string, std::string>> webview_windows_of(const Webviews& webviews) {
  std::vector<std::pair<std::string, std::string>> labels;
  for (const auto& entry : webviews) labels.emplace_back(entry.first, entry.second.window_label);
  return labels;
}

// The record of the web view a command names (its "label", else the calling web view); rejects the
// call and gives nullptr when there is none.
template <typename Webviews>
auto* webview_for(PluginCall& call, Webviews& webviews) {
  const std::string label = target_webview(call);
  auto found = webviews.find(label);
  if (found == webviews.end()) {
    reject(call, "webview not found: " + label);
    return static_cast<decltype(&found->second)>(nullptr);
  }
  return &found->second;
}

}  // namespace morvenline::framework
