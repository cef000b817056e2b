#pragma once
// The running application on GTK 3 + WebKitGTK 4.1: the shared part (app_core.hpp), the one web
// context, and the registries of windows and web views. Lives on the main thread; other threads
// reach it only through post_to_main.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../app_core.hpp"

namespace morvenline::framework {

struct WindowRecord {
  GtkWindow* window = nullptr;
  // The child that holds page-created web views at a position (a GtkLayout), or nullptr when the
  // window's one web view fills it (configured windows and create_webview_window).
  GtkWidget* layout = nullptr;
  std::vector<std::string> webviews;
};

struct WebviewRecord {
  WebKitWebView* view = nullptr;
  std::string window_label;
};

// The origin is "morvenline://localhost", or the development server's origin in development builds.
struct App : AppCore {
  WebKitWebContext* web_context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;

  std::map<std::string, WindowRecord> windows;
  std::map<std::string, WebviewRecord> webviews;

  // Test seam: WebKitWebDriver drives the web views (see automation.hpp).
  bool automation = false;
};

}  // namespace morvenline::framework
