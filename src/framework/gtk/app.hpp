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

#include "core/app_core.hpp"

namespace morvenline::framework {

struct WindowRecord {
  GtkWindow* window = nullptr;
  // The child that holds page-created web views at a position (a GtkLayout), or nullptr when the
  // window's one web view fills it (configured windows and create_webview_window).
  GtkWidget* layout = nullptr;
  std::vector<std::string> webviews;
  // The page-created web view that fills the layout: one placed at (0, 0) while it is the
  // window's only one. It follows the window's size, whatever size it asked for. Empty when none.
  std::string filling;
};

struct WebviewRecord {
  WebKitWebView* view = nullptr;
  std::string window_label;
  // The size a page-created web view asked for (it keeps it beside other web views).
  int width = -1;
  int height = -1;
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
