#pragma once
// The running application on GTK 3 + WebKitGTK 4.1: the context it was built from, its plugins and
// command handler, the one web context, and the registries of windows, web views and event
// listeners. Lives on the main thread; other threads reach it only through post_to_main.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../app_context.hpp"
#include "../invoke.hpp"
#include "../plugin.hpp"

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

enum class TargetKind { Any, Window, Webview };

struct EventTarget {
  TargetKind kind = TargetKind::Any;
  std::string label;
};

struct Listener {
  std::uint64_t id = 0;
  std::string event;
  EventTarget target;
  std::string webview_label;  // the page that listens
  std::uint64_t channel = 0;  // its callback channel
};

struct App {
  AppContext context;
  std::vector<Plugin> core_plugins;  // window, webview, event, app
  std::vector<Plugin> plugins;       // in registration order
  CommandHandler command_handler;

  // "morvenline://localhost", or the development server's origin in development builds.
  std::string origin;
  // Known only to the bridge script of local pages: messages without it are refused.
  std::string bridge_token;

  WebKitWebContext* web_context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;

  std::map<std::string, WindowRecord> windows;
  std::map<std::string, WebviewRecord> webviews;
  std::vector<Listener> listeners;
  std::uint64_t next_listener_id = 1;

  // Test seam: WebKitWebDriver drives the web views (see automation.hpp).
  bool automation = false;

  int exit_code = 0;
  bool quitting = false;
};

}  // namespace morvenline::framework
