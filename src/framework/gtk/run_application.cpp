// Building the application and running its event loop (builder.hpp).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "../builder.hpp"
#include "../test_seams.hpp"
#include "app.hpp"
#include "automation.hpp"
#include "core_commands.hpp"
#include "engine_painting.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"
#include "web_context.hpp"
#include "windows.hpp"

namespace morvenline::framework {

namespace {

std::string page_origin(const AppContext& context) {
#ifdef MORVENLINE_DEV_SERVER
  std::string url =
      context.config.dev_url.empty() ? "http://localhost:5173" : context.config.dev_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
#else
  (void)context;
  return local_origin;
#endif
}

// Test seam: the desktop tests start window `main` on a page of their test build. Only a path on
// the application's own origin is taken; the shipped executable never sets it.
std::string start_url(const WindowSettings& window) {
  const std::string& path = test_seams().start_path;
  if (!path.empty() && path[0] == '/' && (path.size() == 1 || path[1] != '/') &&
      window.label == "main")
    return path;
  return window.url;
}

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

}  // namespace

Outcome<Done> run_application(Builder builder, AppContext context) {
  mark_main_thread();
  choose_engine_painting();
  if (!gtk_init_check(nullptr, nullptr)) {
    return failure<Done, std::string>("failed to initialise GTK: no display");
  }
  // Lives until the process ends: the event loop's callbacks refer to it.
  auto* app = new App();
  app->context = std::move(context);
  app->core_plugins = make_core_plugins();
  app->plugins = std::move(builder.plugins);
  app->command_handler = std::move(builder.command_handler);
  app->origin = page_origin(app->context);
  g_set_prgname(app->context.config.identifier.c_str());
  g_set_application_name(app->context.config.product_name.c_str());

  try {
    for (auto& plugin : app->plugins) {
      if (!plugin.setup) continue;
      auto set_up = plugin.setup(*app);
      if (!set_up.ok()) {
        return failure<Done, std::string>("plugin " + plugin.name +
                                          " failed to set up: " + set_up.error());
      }
    }
    if (builder.setup_hook) {
      auto hooked = builder.setup_hook(*app);
      if (!hooked.ok())
        return failure<Done, std::string>("the start-up hook failed: " + hooked.error());
    }
  } catch (const std::exception& e) {
    return failure<Done, std::string>(std::string("setting up failed: ") + e.what());
  }

  set_up_web_context(*app);
  app->automation = automation_requested();
  if (app->automation) enable_automation(*app);
  for (const auto& window : app->context.config.windows) {
    auto created = create_webview_window(*app, options_of(window), start_url(window));
    if (!created.ok()) {
      return failure<Done, std::string>("failed to create window " + window.label + ": " +
                                        created.error());
    }
  }
  if (app->windows.empty()) return failure<Done, std::string>("no window is configured");

  gtk_main();

  for (auto& plugin : app->plugins) {
    if (!plugin.on_exit) continue;
    try {
      plugin.on_exit(*app);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "plugin %s failed at exit: %s\n", plugin.name.c_str(), e.what());
    }
  }
  std::fflush(nullptr);
  std::exit(app->exit_code);
}

}  // namespace morvenline::framework
