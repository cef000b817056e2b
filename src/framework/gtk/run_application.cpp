// Building the application and running its event loop (builder.hpp).
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "app/app_lifecycle.hpp"
#include "automation.hpp"
#include "core/builder.hpp"
#include "core/single_instance.hpp"
#include "core/test_seams.hpp"
#include "core_commands.hpp"
#include "engine_painting.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"
#include "web_context.hpp"
#include "windows.hpp"

namespace morvenline::framework {

namespace {

// A later start of the program: window `main` to the front, restored when minimised. The X server's
// time stands for the request, so the window manager does not take it for an old one.
void bring_to_front(GtkWindow* window) {
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) {
    // The time comes back as a property change on the window.
    gdk_window_set_events(gdk, GdkEventMask(gdk_window_get_events(gdk) | GDK_PROPERTY_CHANGE_MASK));
    time = gdk_x11_get_server_time(gdk);
  }
#endif
  gtk_window_deiconify(window);
  gtk_window_present_with_time(window, time);
}

}  // namespace

Outcome<Done> run_application(Builder builder, AppContext context) {
  mark_main_thread();
  if (hand_over_to_running_copy(context.config.identifier)) {
    std::fflush(nullptr);
    std::exit(0);
  }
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
#ifdef MORVENLINE_DEV_SERVER
  app->origin = dev_server_origin(app->context);
#else
  app->origin = local_origin;
#endif
  g_set_prgname(app->context.config.identifier.c_str());
  g_set_application_name(app->context.config.product_name.c_str());

  if (auto set_up = set_up_plugins(*app, builder); !set_up.ok()) return set_up;

  set_up_web_context(*app);
  app->automation = automation_requested();
  if (app->automation) enable_automation(*app);
  if (auto opened = open_configured_windows(*app); !opened.ok()) return opened;
  answer_later_copies([app] {
    if (auto main = app->windows.find("main"); main != app->windows.end())
      bring_to_front(main->second.window);
  });

  gtk_main();

  run_exit_hooks(*app);
  std::fflush(nullptr);
  std::exit(app->exit_code);
}

}  // namespace morvenline::framework
