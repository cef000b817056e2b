/*
 * Assembles the AppContext the framework starts from. It gathers the app configuration with its
 * single main window, the package details, the embedded asset table, the default window icon, the
 * IPC allow list and the names of the plugin manifests. A test seam can make the build fail before
 * any part is made.
 */
#include "app_context.hpp"

#include <cstdlib>
#include <string_view>

#include "allow_list.hpp"
#include "framework/core/embedded_assets.hpp"
#include "framework/core/test_seams.hpp"
#include "window_icon.hpp"

namespace morvenline::host {
namespace {

framework::AppConfig app_config() {
  framework::AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  // The configuration lists just one window, the main one.
  config.windows = {main_window_settings()};
  config.frontend_dist = "web/build";  // relative to the repository root
  config.dev_url = "http://localhost:5173";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.bundle_type = "MSI";
  return config;
}

framework::PackageInfo package_info() {
  framework::PackageInfo package;
  package.name = "morvenline";
  package.version = kVersion;
  package.major = 1;
  package.minor = 0;
  package.patch = 1;
  package.authors = "Morvenline";
  package.description = "Point-of-sale desktop client for restaurants, with receipt printing";
  return package;
}

framework::Image default_window_icon() {
  framework::Image icon;
  // A square icon with kWindowIconSize on each side, whose pixels are copied from kWindowIconRgba.
  icon.width = kWindowIconSize;
  icon.height = kWindowIconSize;
  icon.rgba.assign(kWindowIconRgba.begin(), kWindowIconRgba.end());
  return icon;
}

}  // namespace

framework::WindowSettings main_window_settings() {
  framework::WindowSettings window;
  window.label = "main";
  window.url = "index.html";
  window.title = kProductName;
  // 800 × 600 is the content size in logical pixels. With center and maximized both set, the
  // window opens maximised and is created at the centered 800 × 600 place it goes back to when
  // restored.
  window.width = 800;
  window.height = 600;
  window.center = true;
  window.maximized = true;
  window.devtools = true;
  return window;
}

Outcome<framework::AppContext> build_app_context() {
  // Test seam for the start-up tests, not a user option (never set in the shipped executable).
  if (framework::test_seams().fail_app_context)
    return failure<framework::AppContext, std::string>(
        "the application context failed on request of a test");

  framework::AppContext context;
  context.config = app_config();
  context.package = package_info();
  context.assets = framework::embedded_asset_table();
  context.default_window_icon = default_window_icon();
  context.allow_list = build_allow_list();
  // The allow list's app, event, image, menu, path, resources, tray, webview and window commands
  // appear here under "core:". dialog, fs, global-shortcut, http and store keep their own names,
  // while "core" and "log" have no entries in the allow list.
  context.plugin_manifests = {"core",
                              "core:app",
                              "core:event",
                              "core:image",
                              "core:menu",
                              "core:path",
                              "core:resources",
                              "core:tray",
                              "core:webview",
                              "core:window",
                              "dialog",
                              "fs",
                              "global-shortcut",
                              "http",
                              "log",
                              "store"};
  return success(std::move(context));
}

}  // namespace morvenline::host
