/*
 * Supplies GTK's answers for the core plugins' "window" and "webview" command groups. Each command
 * finds its target through native_window or webview_for and answers through reply or reject with
 * JSON. Sizes and positions are multiplied by the widget's or monitor's integer scale factor to
 * give physical pixels; cursor_position is the one exception. Clearing browsing data answers
 * later, from WebKit's callback, through a heap copy of the responder.
 */
#include "core_commands.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app.hpp"
#include "app/core_commands.hpp"
#include "core/app_services.hpp"
#include "core/command_args.hpp"
#include "windows.hpp"

namespace morvenline::framework {

namespace {

using nlohmann::json;

// On a missing window it rejects and returns nullptr, so the caller must end without replying, as
// window_query does.
GtkWindow* window_of(PluginCall& call, const std::string& label) {
  auto* window = static_cast<GtkWindow*>(native_window(*call.app, label));
  if (window == nullptr) reject(call, "window not found: " + label);
  return window;
}

// Window queries that read one property of a GtkWindow.
template <typename Fn>
PluginCommand window_query(Fn fn) {
  // fn is copied into the command. The target label comes from target_window(call).
  return [fn](PluginCall& call) {
    if (GtkWindow* window = window_of(call, target_window(call))) reply(call, fn(window));
  };
}

// The GdkWindow is null until the widget is realized, so an unshown window reports false for every
// state.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & state) != 0;
}

json size_json(int width, int height) {
  return json{{"width", width}, {"height", height}};
}
json position_json(int x, int y) {
  return json{{"x", x}, {"y", y}};
}

// Sizes and positions are physical pixels, as the page-side API expects.
int scale_of(GtkWindow* window) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

json monitor_json(GdkMonitor* monitor) {
  // A missing monitor, such as an unset primary one, becomes JSON null.
  if (monitor == nullptr) return nullptr;
  // Uses the monitor's own scale factor: a logical 1920x1080 area at scale 2 reports 3840x2160.
  // The work area is scaled the same way.
  const int s = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  // A monitor without a model name gets a null name.
  const char* model = gdk_monitor_get_model(monitor);
  return json{{"name", model == nullptr ? json(nullptr) : json(model)},
              {"size", size_json(area.width * s, area.height * s)},
              {"position", position_json(area.x * s, area.y * s)},
              {"workArea",
               {{"position", position_json(work.x * s, work.y * s)},
                {"size", size_json(work.width * s, work.height * s)}}},
              {"scaleFactor", s}};
}

// Monitor queries: the display of the calling (or named) window.
template <typename Fn>
PluginCommand monitor_query(Fn fn) {
  return [fn](PluginCall& call) {
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display the query rejects and never calls fn.
    if (display == nullptr) return reject(call, "no display");
    reply(call, fn(call, display));
  };
}

// GTK's answers to the window queries.
void add_window_queries(Plugin& plugin) {
  auto& c = plugin.commands;
  c["title"] = window_query([](GtkWindow* w) {
    const char* title = gtk_window_get_title(w);
    // An unset title is answered as an empty string.
    return json(title == nullptr ? "" : title);
  });
  c["is_maximized"] =
      window_query([](GtkWindow* w) { return json(gtk_window_is_maximized(w) != 0); });
  c["is_minimized"] =
      window_query([](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); });
  c["is_fullscreen"] =
      window_query([](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); });
  c["is_focused"] = window_query([](GtkWindow* w) { return json(gtk_window_is_active(w) != 0); });
  c["is_visible"] =
      window_query([](GtkWindow* w) { return json(gtk_widget_get_visible(GTK_WIDGET(w)) != 0); });
  c["is_resizable"] =
      window_query([](GtkWindow* w) { return json(gtk_window_get_resizable(w) != 0); });
  c["is_decorated"] =
      window_query([](GtkWindow* w) { return json(gtk_window_get_decorated(w) != 0); });
  c["is_enabled"] =
      window_query([](GtkWindow* w) { return json(gtk_widget_get_sensitive(GTK_WIDGET(w)) != 0); });
  c["is_always_on_top"] =
      window_query([](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_ABOVE)); });
  c["scale_factor"] = window_query([](GtkWindow* w) { return json(scale_of(w)); });
  // Reads the global GTK setting, so every window gets the same answer. The window only has to
  // exist.
  c["theme"] = window_query([](GtkWindow*) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  });
  c["inner_size"] = window_query([](GtkWindow* w) {
    const int s = scale_of(w);
    return size_json(gtk_widget_get_allocated_width(GTK_WIDGET(w)) * s,
                     gtk_widget_get_allocated_height(GTK_WIDGET(w)) * s);
  });
  c["outer_size"] = window_query([](GtkWindow* w) {
    const int s = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // An unrealized window reports 0x0.
    if (gdk == nullptr) return size_json(0, 0);
    GdkRectangle frame{};
    // The frame extents include the window manager's decorations, so this can exceed inner_size.
    gdk_window_get_frame_extents(gdk, &frame);
    return size_json(frame.width * s, frame.height * s);
  });
  c["inner_position"] = window_query([](GtkWindow* w) {
    const int s = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    // This is the client area's screen origin; it stays (0, 0) while the window is unrealized.
    if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * s, y * s);
  });
  c["outer_position"] = window_query([](GtkWindow* w) {
    const int s = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    GdkRectangle frame{};
    // The frame stays zeroed, giving (0, 0), when the window is unrealized.
    if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
    return position_json(frame.x * s, frame.y * s);
  });
  c["available_monitors"] = monitor_query([](PluginCall&, GdkDisplay* display) {
    json list = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return list;
  });
  c["primary_monitor"] = monitor_query([](PluginCall&, GdkDisplay* display) {
    return monitor_json(gdk_display_get_primary_monitor(display));
  });
  c["current_monitor"] = monitor_query([](PluginCall& call, GdkDisplay* display) {
    // Unlike window_query, a missing window is not rejected; the answer falls back to the primary
    // monitor.
    auto* window = static_cast<GtkWindow*>(native_window(*call.app, target_window(call)));
    GdkWindow* gdk = window == nullptr ? nullptr : gtk_widget_get_window(GTK_WIDGET(window));
    return monitor_json(gdk == nullptr ? gdk_display_get_primary_monitor(display)
                                       : gdk_display_get_monitor_at_window(display, gdk));
  });
  c["monitor_from_point"] = monitor_query([](PluginCall& call, GdkDisplay* display) {
    // Missing coordinates default to 0. The values are truncated to int and passed to GDK without
    // any scaling.
    const int x = static_cast<int>(call.args.value("x", 0.0));
    const int y = static_cast<int>(call.args.value("y", 0.0));
    return monitor_json(gdk_display_get_monitor_at_point(display, x, y));
  });
  c["cursor_position"] = monitor_query([](PluginCall&, GdkDisplay* display) {
    int x = 0, y = 0;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
    // Not multiplied by a scale factor, unlike the other positions. It stays (0, 0) when the seat
    // has no pointer.
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y);
  });
  c["internal_toggle_maximize"] = window_query([](GtkWindow* w) {
    // Flips the maximized state and answers null. The change itself happens as GTK applies it.
    if (gtk_window_is_maximized(w)) {
      gtk_window_unmaximize(w);
    } else {
      gtk_window_maximize(w);
    }
    return json(nullptr);
  });
}

// GTK's answers to the web view queries, and its devtools and browsing data.
void add_webview_commands(Plugin& plugin) {
  auto& c = plugin.commands;
  // Returns nullptr when webview_for finds no record, and the command then sends nothing itself.
  auto webview_of = [](PluginCall& call) -> WebKitWebView* {
    auto* record = webview_for(call, call.app->webviews);
    return record == nullptr ? nullptr : record->view;
  };
  c["webview_position"] = [webview_of](PluginCall& call) {
    if (WebKitWebView* view = webview_of(call)) {
      GtkAllocation a{};
      gtk_widget_get_allocation(GTK_WIDGET(view), &a);
      // The allocation is relative to the view's parent widget and is scaled by the view's own
      // factor.
      const int s = gtk_widget_get_scale_factor(GTK_WIDGET(view));
      reply(call, position_json(a.x * s, a.y * s));
    }
  };
  c["webview_size"] = [webview_of](PluginCall& call) {
    if (WebKitWebView* view = webview_of(call)) {
      const int s = gtk_widget_get_scale_factor(GTK_WIDGET(view));
      reply(call, size_json(gtk_widget_get_allocated_width(GTK_WIDGET(view)) * s,
                            gtk_widget_get_allocated_height(GTK_WIDGET(view)) * s));
    }
  };
  c["internal_toggle_devtools"] = [webview_of](PluginCall& call) {
    if (WebKitWebView* view = webview_of(call)) {
      WebKitSettings* settings = webkit_web_view_get_settings(view);
      // The inspector is only usable when developer extras are on in the view's settings.
      if (!webkit_settings_get_enable_developer_extras(settings)) {
        return reject(call, "the web inspector is not enabled for this web view");
      }
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      // The inspector has a web view only while it is open, so this call toggles it.
      if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
      reply(call, nullptr);
    }
  };
  c["clear_all_browsing_data"] = [](PluginCall& call) {
    // The call ends before WebKit finishes, so the responder is copied to the heap. The callback
    // takes it back into a unique_ptr, which frees it on both the success and the failure path.
    auto* responder = new Responder(call.responder);
    webkit_website_data_manager_clear(
        call.app->data_manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
          GError* error = nullptr;
          if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                       &error)) {
            respond(*responder, success<json>(nullptr));
          } else {
            // The message is copied into the failure before the error is freed.
            respond(*responder, failure<json, std::string>(error->message));
            g_error_free(error);
          }
        },
        responder);
  };
}

}  // namespace

std::vector<std::string> window_labels(const App& app) {
  return labels_of(app.windows);
}

std::vector<std::pair<std::string, std::string>> webview_labels(const App& app) {
  return webview_windows_of(app.webviews);
}

// The shared command groups come first; GTK's commands are then added to the groups named "window"
// and "webview".
std::vector<Plugin> make_core_plugins() {
  auto plugins = core_command_groups();
  add_window_queries(core_plugin(plugins, "window"));
  add_webview_commands(core_plugin(plugins, "webview"));
  return plugins;
}

}  // namespace morvenline::framework
