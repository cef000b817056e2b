#include "core_commands.hpp"

#include <cctype>
#include <optional>
#include <string>

#include "../app_services.hpp"
#include "app.hpp"
#include "events.hpp"
#include "main_thread.hpp"
#include "windows.hpp"

namespace morvenline::framework {

namespace {

using nlohmann::json;

constexpr const char* framework_version = "1.0.0";

void reply(PluginCall& call, json value) {
  respond(call.responder, success<json>(std::move(value)));
}

void reject(PluginCall& call, std::string text) {
  respond(call.responder, failure<json, std::string>(std::move(text)));
}

std::string bad_args(const PluginCall& call, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + call.command + "`: " + reason;
}

// Reads an optional member of a given JSON kind; a present member of another kind is an error.
template <typename T>
bool read_member(PluginCall& call, const json& object, const std::string& key,
                 std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  try {
    out = it->get<T>();
    return true;
  } catch (const json::exception&) {
    reject(call, bad_args(call, key, "invalid type: " + std::string(it->type_name())));
    return false;
  }
}

const json& options_of(const json& args) {
  static const json empty = json::object();
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : empty;
}

// The label a window command works on: its argument, else the calling window.
std::string target_window(const PluginCall& call) {
  auto it = call.args.find("label");
  if (it != call.args.end() && it->is_string()) return *it;
  return call.window_label;
}

bool read_window_options(PluginCall& call, const json& o, WindowOptions& out) {
  std::optional<std::string> label, title;
  std::optional<double> width, height, x, y;
  std::optional<bool> center, resizable, maximized, visible, focus, decorations;
  if (!read_member(call, o, "label", label) || !read_member(call, o, "title", title) ||
      !read_member(call, o, "width", width) || !read_member(call, o, "height", height) ||
      !read_member(call, o, "x", x) || !read_member(call, o, "y", y) ||
      !read_member(call, o, "center", center) || !read_member(call, o, "resizable", resizable) ||
      !read_member(call, o, "maximized", maximized) || !read_member(call, o, "visible", visible) ||
      !read_member(call, o, "focus", focus) || !read_member(call, o, "decorations", decorations)) {
    return false;
  }
  if (!label) {
    reject(call, bad_args(call, "label", "missing required key label"));
    return false;
  }
  out.label = *label;
  out.title = title.value_or("");
  out.width = width.value_or(800);
  out.height = height.value_or(600);
  out.x = x;
  out.y = y;
  out.center = center.value_or(false);
  out.resizable = resizable.value_or(true);
  out.maximized = maximized.value_or(false);
  out.visible = visible.value_or(true);
  out.focus = focus.value_or(true);
  out.decorations = decorations.value_or(true);
  return true;
}

// The call answers null once the creation has been tried; how it went reaches the listeners of
// the new label as a created or an error event (a label in use, a window that is not there).
void finish_creation(PluginCall& call, const std::string& label, const Outcome<Done>& created) {
  App& app = *call.app;
  reply(call, nullptr);
  if (created.ok()) {
    queue_on_main([&app, label] { emit_event(app, event_created, nullptr, label); });
  } else {
    auto text = created.error();
    queue_on_main([&app, label, text] { emit_event(app, event_error, text, label); });
  }
}

GtkWindow* window_of(PluginCall& call, const std::string& label) {
  auto* window = static_cast<GtkWindow*>(native_window(*call.app, label));
  if (window == nullptr) reject(call, "window not found: " + label);
  return window;
}

// Window queries that read one property of a GtkWindow.
template <typename Fn>
PluginCommand window_query(Fn fn) {
  return [fn](PluginCall& call) {
    if (GtkWindow* window = window_of(call, target_window(call))) reply(call, fn(window));
  };
}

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
  if (monitor == nullptr) return nullptr;
  const int s = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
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
    if (display == nullptr) return reject(call, "no display");
    reply(call, fn(call, display));
  };
}

Plugin window_plugin() {
  Plugin plugin{"window", {}, {}, {}};
  auto& c = plugin.commands;
  c["create"] = [](PluginCall& call) {
    WindowOptions options;
    if (!read_window_options(call, options_of(call.args), options)) return;
    finish_creation(call, options.label, create_bare_window(*call.app, options));
  };
  c["close"] = [](PluginCall& call) {
    const auto label = target_window(call);
    if (window_of(call, label) == nullptr) return;
    reply(call, nullptr);
    App& app = *call.app;
    queue_on_main([&app, label] { request_close(app, label); });
  };
  c["destroy"] = [](PluginCall& call) {
    const auto label = target_window(call);
    if (window_of(call, label) == nullptr) return;
    reply(call, nullptr);
    App& app = *call.app;
    queue_on_main([&app, label] { destroy_window(app, label); });
  };
  c["get_all_windows"] = [](PluginCall& call) {
    json labels = json::array();
    for (const auto& [label, record] : call.app->windows) labels.push_back(label);
    reply(call, labels);
  };
  c["title"] = window_query([](GtkWindow* w) {
    const char* title = gtk_window_get_title(w);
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
  for (const char* name : {"is_closable", "is_maximizable", "is_minimizable"}) {
    c[name] = window_query([](GtkWindow*) { return json(true); });
  }
  c["scale_factor"] = window_query([](GtkWindow* w) { return json(scale_of(w)); });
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
    if (gdk == nullptr) return size_json(0, 0);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return size_json(frame.width * s, frame.height * s);
  });
  c["inner_position"] = window_query([](GtkWindow* w) {
    const int s = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * s, y * s);
  });
  c["outer_position"] = window_query([](GtkWindow* w) {
    const int s = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    GdkRectangle frame{};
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
    auto* window = static_cast<GtkWindow*>(native_window(*call.app, target_window(call)));
    GdkWindow* gdk = window == nullptr ? nullptr : gtk_widget_get_window(GTK_WIDGET(window));
    return monitor_json(gdk == nullptr ? gdk_display_get_primary_monitor(display)
                                       : gdk_display_get_monitor_at_window(display, gdk));
  });
  c["monitor_from_point"] = monitor_query([](PluginCall& call, GdkDisplay* display) {
    const int x = static_cast<int>(call.args.value("x", 0.0));
    const int y = static_cast<int>(call.args.value("y", 0.0));
    return monitor_json(gdk_display_get_monitor_at_point(display, x, y));
  });
  c["cursor_position"] = monitor_query([](PluginCall&, GdkDisplay* display) {
    int x = 0, y = 0;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y);
  });
  c["internal_toggle_maximize"] = window_query([](GtkWindow* w) {
    if (gtk_window_is_maximized(w)) {
      gtk_window_unmaximize(w);
    } else {
      gtk_window_maximize(w);
    }
    return json(nullptr);
  });
  return plugin;
}

Plugin webview_plugin() {
  Plugin plugin{"webview", {}, {}, {}};
  auto& c = plugin.commands;
  c["create_webview"] = [](PluginCall& call) {
    std::optional<std::string> window_label, label, url;
    std::optional<double> x, y, width, height;
    const json& o = options_of(call.args);
    if (!read_member(call, call.args, "windowLabel", window_label) ||
        !read_member(call, o, "label", label) || !read_member(call, o, "url", url) ||
        !read_member(call, o, "x", x) || !read_member(call, o, "y", y) ||
        !read_member(call, o, "width", width) || !read_member(call, o, "height", height)) {
      return;
    }
    if (!label) return reject(call, bad_args(call, "label", "missing required key label"));
    WebviewOptions options{*label,        url.value_or("index.html"), x.value_or(0),
                           y.value_or(0), width.value_or(800),        height.value_or(600),
                           false};
    finish_creation(
        call, *label,
        create_child_webview(*call.app, window_label.value_or(call.window_label), options));
  };
  c["create_webview_window"] = [](PluginCall& call) {
    WindowOptions options;
    const json& o = options_of(call.args);
    std::optional<std::string> url;
    if (!read_window_options(call, o, options) || !read_member(call, o, "url", url)) return;
    finish_creation(call, options.label,
                    create_webview_window(*call.app, options, url.value_or("index.html")));
  };
  c["get_all_webviews"] = [](PluginCall& call) {
    json list = json::array();
    for (const auto& [label, record] : call.app->webviews) {
      list.push_back(json{{"label", label}, {"windowLabel", record.window_label}});
    }
    reply(call, list);
  };
  auto webview_of = [](PluginCall& call) -> WebKitWebView* {
    auto it = call.args.find("label");
    const std::string label =
        it != call.args.end() && it->is_string() ? it->get<std::string>() : call.webview_label;
    auto found = call.app->webviews.find(label);
    if (found == call.app->webviews.end()) {
      reject(call, "webview not found: " + label);
      return nullptr;
    }
    return found->second.view;
  };
  c["webview_position"] = [webview_of](PluginCall& call) {
    if (WebKitWebView* view = webview_of(call)) {
      GtkAllocation a{};
      gtk_widget_get_allocation(GTK_WIDGET(view), &a);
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
      if (!webkit_settings_get_enable_developer_extras(settings)) {
        return reject(call, "the web inspector is not enabled for this web view");
      }
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
      reply(call, nullptr);
    }
  };
  c["clear_all_browsing_data"] = [](PluginCall& call) {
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
            respond(*responder, failure<json, std::string>(error->message));
            g_error_free(error);
          }
        },
        responder);
  };
  return plugin;
}

Plugin event_plugin() {
  Plugin plugin{"event", {}, {}, {}};
  auto& c = plugin.commands;
  c["listen"] = [](PluginCall& call) {
    std::optional<std::string> event;
    std::optional<std::uint64_t> handler;
    if (!read_member(call, call.args, "event", event) ||
        !read_member(call, call.args, "handler", handler)) {
      return;
    }
    if (!event) return reject(call, bad_args(call, "event", "missing required key event"));
    if (!handler) return reject(call, bad_args(call, "handler", "missing required key handler"));
    auto target = parse_event_target(call.args.value("target", json(nullptr)));
    if (!target) return reject(call, bad_args(call, "target", "unknown target kind"));
    const auto id =
        add_listener(*call.app, Listener{0, *event, *target, call.webview_label, *handler});
    reply(call, id);
  };
  c["unlisten"] = [](PluginCall& call) {
    std::optional<std::string> event;
    std::optional<std::uint64_t> id;
    if (!read_member(call, call.args, "event", event) ||
        !read_member(call, call.args, "eventId", id)) {
      return;
    }
    if (!id) return reject(call, bad_args(call, "eventId", "missing required key eventId"));
    remove_listener(*call.app, event.value_or(""), *id);
    reply(call, nullptr);
  };
  c["emit"] = [](PluginCall& call) {
    std::optional<std::string> event;
    if (!read_member(call, call.args, "event", event)) return;
    if (!event) return reject(call, bad_args(call, "event", "missing required key event"));
    const json payload = call.args.value("payload", json(nullptr));
    reply(call, nullptr);
    emit_event(*call.app, *event, payload);
  };
  c["emit_to"] = [](PluginCall& call) {
    std::optional<std::string> event;
    if (!read_member(call, call.args, "event", event)) return;
    if (!event) return reject(call, bad_args(call, "event", "missing required key event"));
    auto target = parse_event_target(call.args.value("target", json(nullptr)));
    if (!target) return reject(call, bad_args(call, "target", "unknown target kind"));
    const json payload = call.args.value("payload", json(nullptr));
    reply(call, nullptr);
    emit_event(*call.app, *event, payload, target->kind == TargetKind::Any ? "" : target->label);
  };
  return plugin;
}

Plugin app_plugin() {
  Plugin plugin{"app", {}, {}, {}};
  auto& c = plugin.commands;
  c["name"] = [](PluginCall& call) { reply(call, app_context(*call.app).config.product_name); };
  c["version"] = [](PluginCall& call) { reply(call, app_context(*call.app).config.version); };
  c["identifier"] = [](PluginCall& call) { reply(call, app_context(*call.app).config.identifier); };
  c["bundle_type"] = [](PluginCall& call) {
    std::string type = app_context(*call.app).config.bundle_type;
    for (auto& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    reply(call, type);
  };
  c["framework_version"] = [](PluginCall& call) { reply(call, framework_version); };
  return plugin;
}

}  // namespace

std::vector<Plugin> make_core_plugins() {
  return {window_plugin(), webview_plugin(), event_plugin(), app_plugin()};
}

}  // namespace morvenline::framework
