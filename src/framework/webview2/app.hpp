#pragma once
// The running application on Win32 + WebView2: the shared part (app_core.hpp), the engine and its
// environment, and the registries of windows and web views. Lives on the main thread; other
// threads reach it only through post_to_main.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "com_handler.hpp"
#include "core/app_core.hpp"
#include "engine_loader.hpp"

namespace morvenline::framework {

struct WindowRecord {
  HWND window = nullptr;
  // A window created without content holds page-created web views at positions; otherwise its
  // one web view fills it (configured windows and create_webview_window).
  bool bare = false;
  // Minimised: its web views are hidden until it is restored.
  bool minimised = false;
  std::vector<std::string> webviews;
};

struct WebviewRecord {
  std::string window_label;
  bool fills_window = true;
  // Where a page-created web view sits in its window, in logical pixels.
  double x = 0, y = 0, width = 0, height = 0;
  bool devtools = false;
  // The page it opened first (resolved), which it opens again when its engine is made anew and
  // its own address is not known.
  std::string start_url;
  // The environment it was made in (App::environments), and how many times the engine failed to
  // make it in a row.
  int environment = 0;
  int failed_creations = 0;
  // Both empty until the engine has made the web view (creation is asynchronous).
  webview2::ComRef<ICoreWebView2Controller> controller;
  webview2::ComRef<ICoreWebView2> view;
};

struct App : AppCore {
  webview2::Engine engine;
  webview2::ComRef<ICoreWebView2Environment> environment;
  // Environments made so far: a browser process that ended takes its environment with it, and the
  // application makes a new one.
  int environments = 0;
  // Set when the application cannot go on (the main window's web view cannot be made, the engine
  // cannot be started again): the event loop ends and run_application gives it as its error.
  std::string fatal_error;

  std::map<std::string, WindowRecord> windows;
  std::map<std::string, WebviewRecord> webviews;
};

}  // namespace morvenline::framework
