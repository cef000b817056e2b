/*
 * Creates GTK top-level windows and the WebKit views inside them, and keeps app.windows and
 * app.webviews in step with what exists on screen. A window made with a web view holds that view
 * directly; a bare window holds a GtkLayout into which child web views are put at given positions,
 * and one of them may fill the window. Signal handlers share a heap WindowSignalData per window or
 * per view, freed by the destroy notify of one of its connections. Destroying a window drops its
 * views' records and listeners, and can end the GTK main loop.
 */
#include "windows.hpp"

#include <cstdio>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "app/app_lifecycle.hpp"
#include "bridge.hpp"
#include "core/app_services.hpp"
#include "core/event_listeners.hpp"
#include "key_binding_view.hpp"
#include "local_origin.hpp"
#include "page_commands.hpp"
#include "script_dialogs.hpp"

namespace morvenline::framework {

namespace {

// The label is a window's label for window signals and a web view's label for view signals; the
// handlers dereference app, so the App must outlive the widgets this data is connected to.
struct WindowSignalData {
  App* app;
  std::string label;
  // For a web view: when its web process last ended abnormally (monotonic µs), newest last.
  std::vector<gint64> process_ends{};
};

// A page whose web process crashed or was ended for its memory is loaded again, so that the
// window does not stay blank; a page that keeps taking its process down is left after a few tries.
constexpr std::size_t reloads_allowed = 3;
// With 3 reloads in 60 s: ends at 0 s, 10 s and 20 s are reloaded, one at 30 s is not, and one at
// 61 s is, because the 0 s end (61 s old) no longer counts.
constexpr gint64 reload_window_us = 60 * G_USEC_PER_SEC;

// The flag tells the shared check whether a window or a child web view is being made; both maps
// are passed because a window made with a web view takes its label for both.
Outcome<Done> label_free(const App& app, const std::string& label, bool window) {
  return framework::label_free(label, window, app.windows.contains(label),
                               app.webviews.contains(label));
}

// Skipped unless the icon is a tightly packed RGBA buffer: a 32×32 icon must have exactly 32·32·4
// = 4096 bytes, and the row stride passed is width·4.
void set_window_icon(const App& app, GtkWindow* window) {
  const Image& icon = app.context.default_window_icon;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != icon.width * icon.height * 4u)
    return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  // The window keeps its own reference to the pixbuf, so both local references can be dropped.
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

// TRUE stops GTK from destroying the window, so the window stays open whenever page_decides_close
// returns true; FALSE lets the default handler destroy it, which leads to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& info = *static_cast<WindowSignalData*>(data);
  return page_decides_close(*info.app, info.label) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& info = *static_cast<WindowSignalData*>(data);
  App& app = *info.app;
  auto it = app.windows.find(info.label);
  // The record can already be gone; then there is nothing to clean up.
  if (it == app.windows.end()) return;
  // Runs before the toolkit destroys the window's children, while each web view still has the
  // engine's key-binding view to hand.
  for (const auto& webview : it->second.webviews) {
    drop_listeners_of(app, webview);
    if (auto view = app.webviews.find(webview); view != app.webviews.end())
      release_key_binding_view(view->second.view);
    // Erased only after release_key_binding_view, which needs the view pointer held in this
    // record.
    app.webviews.erase(webview);
  }
  app.windows.erase(it);
  // window_ended is told whether other windows remain; the main loop ends only when it returns
  // true.
  if (window_ended(app, info.label, !app.windows.empty())) gtk_main_quit();
}

// Whether something on the display maximises a window that asks for it: on X11 only a window
// manager that handles the maximised state does (under a bare X server the request goes nowhere).
bool display_maximises(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  // Both the vertical and the horizontal maximised hint must be supported for the request to take
  // effect.
  if (GDK_IS_X11_SCREEN(screen)) {
    return gdk_x11_screen_supports_net_wm_hint(
               screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           gdk_x11_screen_supports_net_wm_hint(
               screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"));
  }
#endif
  (void)window;
  // On other displays, or in builds without X11, the maximise request is taken to be honoured.
  return true;
}

// A maximised window where nothing maximises it: placed over the work area of the monitor it
// opens on, which is what maximising would give.
void fill_work_area(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // Falls back to the first monitor when none is primary, and gives up when there is no monitor or
  // its work area is empty.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return;
  // Cleared so that a centring asked for by the options cannot override the move below.
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  // The window is not shown yet, so the default size is what it opens with.
  gtk_window_set_default_size(window, area.width, area.height);
  gtk_window_move(window, area.x, area.y);
}

// Maximising comes after size, centring and position, so the work-area fallback can replace them.
// The window is registered under the options' label; the caller must have checked that the label
// is free.
GtkWindow* new_window(App& app, const WindowOptions& options) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(options.width),
                              static_cast<int>(options.height));
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_decorated(window, options.decorations);
  if (!options.focus) gtk_window_set_focus_on_map(window, FALSE);
  if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // A position is used only when both coordinates are given; one alone is ignored.
  if (options.x && options.y) {
    gtk_window_move(window, static_cast<int>(*options.x), static_cast<int>(*options.y));
  }
  if (options.maximized) {
    gtk_window_maximize(window);
    if (!display_maximises(window)) fill_work_area(window);
  }
  set_window_icon(app, window);

  // Shared by the delete and destroy handlers and freed when the destroy connection goes, which
  // happens as the window is finalized.
  auto* info = new WindowSignalData{&app, options.label};
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), info);
  g_signal_connect_data(
      widget, "destroy", G_CALLBACK(on_destroy), info,
      [](gpointer data, GClosure*) { delete static_cast<WindowSignalData*>(data); },
      GConnectFlags(0));
  // Registered with no layout and no web views; create_bare_window fills in the layout afterwards.
  app.windows[options.label] = WindowRecord{window, nullptr, {}};
  return window;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document: the listeners of the previous one lost their callbacks.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto& info = *static_cast<WindowSignalData*>(data);
    // Here the label is the web view's, so only this view's listeners are dropped.
    drop_listeners_of(*info.app, info.label);
  }
}

// The page's window.close(), or the automation session closing its browsing context.
void on_view_close(WebKitWebView*, gpointer data) {
  auto& info = *static_cast<WindowSignalData*>(data);
  auto it = info.app->webviews.find(info.label);
  // Closing a view destroys the whole window that holds it, together with any other views in it.
  if (it != info.app->webviews.end()) destroy_window(*info.app, it->second.window_label);
}

// Runs once from the idle queue; the weak reference yields null if the view was destroyed in the
// meantime, so a gone view is never touched, and the reference is freed in either case.
gboolean reload_view(gpointer data) {
  auto* weak = static_cast<GWeakRef*>(data);
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak))) {
    webkit_web_view_reload(view);
    g_object_unref(view);
  }
  g_weak_ref_clear(weak);
  delete weak;
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& info = *static_cast<WindowSignalData*>(data);
  // Listeners go for any end of the process, including a normal one; only a crash or the memory
  // limit lead on to a reload.
  drop_listeners_of(*info.app, info.label);
  if (reason != WEBKIT_WEB_PROCESS_CRASHED && reason != WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
    return;
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit";
  const gint64 now = g_get_monotonic_time();
  auto& ends = info.process_ends;
  // Only the ends within the last minute count toward the limit.
  std::erase_if(ends, [now](gint64 end) { return now - end > reload_window_us; });
  if (ends.size() >= reloads_allowed) {
    std::fprintf(stderr, "web view %s: the page's process %s again; not reloading it\n",
                 info.label.c_str(), why);
    return;
  }
  // A refused reload is not recorded, so old entries can still expire and allow a later reload.
  ends.push_back(now);
  std::fprintf(stderr, "web view %s: the page's process %s; reloading the page\n",
               info.label.c_str(), why);
  // Loaded again once the engine has finished with the ended process.
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, view);
  g_idle_add(reload_view, weak);
}

// The view is registered under webview_label and appended to its window's list, which on_destroy
// walks to clean up.
WebKitWebView* new_webview(App& app, const std::string& window_label,
                           const std::string& webview_label, bool devtools) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  attach_bridge(app, manager, window_label, webview_label);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context, "user-content-manager", manager,
      "settings", settings, "is-controlled-by-automation", app.automation ? TRUE : FALSE, nullptr));
  // The view took its own references when given these as construct properties.
  g_object_unref(settings);
  g_object_unref(manager);

  auto* info = new WindowSignalData{&app, webview_label};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), info);
  attach_page_commands(view);
  attach_script_dialogs(app, view);
  // The close handler is connected only when automation is on, so window.close() has no effect
  // otherwise.
  if (app.automation) g_signal_connect(view, "close", G_CALLBACK(on_view_close), info);
  // The info shared by the load-changed, close and termination handlers is freed with this last
  // connection.
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), info,
      [](gpointer data, GClosure*) { delete static_cast<WindowSignalData*>(data); },
      GConnectFlags(0));
  app.webviews[webview_label] = WebviewRecord{view, window_label};
  // operator[] would make an empty window record if the label were unknown; both callers pass an
  // existing window.
  app.windows[window_label].webviews.push_back(webview_label);
  return view;
}

// The layout has placed its web views at the sizes they asked for; the one that fills the window
// gets the whole of it instead.
void on_layout_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  // Connected after the layout's own handler, so this allocation replaces the one the layout gave:
  // in an 800×600 window the filling view gets 800×600 at 0,0 whatever it requested.
  auto& info = *static_cast<WindowSignalData*>(data);
  auto window = info.app->windows.find(info.label);
  if (window == info.app->windows.end() || window->second.filling.empty()) return;
  auto view = info.app->webviews.find(window->second.filling);
  if (view == info.app->webviews.end()) return;
  GtkAllocation whole{0, 0, allocation->width, allocation->height};
  gtk_widget_size_allocate(GTK_WIDGET(view->second.view), &whole);
}

}  // namespace

// The window and its only web view share one label. The layout stays null, so create_child_webview
// refuses further views in this window.
Outcome<Done> create_webview_window(App& app, const WindowOptions& options,
                                    const std::string& url) {
  if (auto free = label_free(app, options.label, true); !free.ok()) return free;
  GtkWindow* window = new_window(app, options);
  WebKitWebView* view = new_webview(app, options.label, options.label, options.devtools);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, resolve_page_url(app, url).c_str());
  if (options.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
  } else {
    // When the window stays hidden, the view alone is marked shown, so a later show of the window
    // brings it up with its page.
    gtk_widget_show(GTK_WIDGET(view));
  }
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return success<Done>(Done{});
}

// The layout's signal data is a second WindowSignalData under the window's label, freed when the
// size-allocate connection goes.
Outcome<Done> create_bare_window(App& app, const WindowOptions& options) {
  if (auto free = label_free(app, options.label, true); !free.ok()) return free;
  GtkWindow* window = new_window(app, options);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  g_signal_connect_data(
      layout, "size-allocate", G_CALLBACK(on_layout_allocated),
      new WindowSignalData{&app, options.label},
      [](gpointer data, GClosure*) { delete static_cast<WindowSignalData*>(data); },
      G_CONNECT_AFTER);
  gtk_container_add(GTK_CONTAINER(window), layout);
  app.windows[options.label].layout = layout;
  if (options.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
  } else {
    gtk_widget_show(layout);
  }
  return success<Done>(Done{});
}

// Fails for an unknown window, for a window made with its own web view, and for a label already in
// use, in that order.
Outcome<Done> create_child_webview(App& app, const std::string& window_label,
                                   const WebviewOptions& options) {
  auto window = app.windows.find(window_label);
  if (window == app.windows.end()) {
    return failure<Done, std::string>("window not found: " + window_label);
  }
  if (window->second.layout == nullptr) {
    return failure<Done, std::string>("window `" + window_label + "` already shows a web view");
  }
  if (auto free = label_free(app, options.label, false); !free.ok()) return free;
  WindowRecord& record = window->second;
  GtkWidget* layout = record.layout;
  // The window's only web view, at its top left corner, fills it (a page asks for the screen's
  // size, or for the window's at the time). Beside another one it takes the size it asked for.
  const bool fills = record.webviews.empty() && options.x == 0 && options.y == 0;
  // A view that filled the window gets back the size it asked for, since it no longer fills.
  if (auto filling = app.webviews.find(record.filling); filling != app.webviews.end()) {
    gtk_widget_set_size_request(GTK_WIDGET(filling->second.view), filling->second.width,
                                filling->second.height);
  }
  record.filling.clear();
  WebKitWebView* view = new_webview(app, window_label, options.label, options.devtools);
  // at() cannot throw here, since new_webview has just inserted this label.
  WebviewRecord& added = app.webviews.at(options.label);
  added.width = static_cast<int>(options.width);
  added.height = static_cast<int>(options.height);
  if (fills) {
    record.filling = options.label;
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(view), added.width, added.height);
  }
  gtk_layout_put(GTK_LAYOUT(layout), GTK_WIDGET(view), static_cast<int>(options.x),
                 static_cast<int>(options.y));
  webkit_web_view_load_uri(view, resolve_page_url(app, options.url).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return success<Done>(Done{});
}

// Follows the same path as the close button: page_decides_close returning true leaves the window
// open.
void request_close(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  if (it == app.windows.end()) return;
  if (page_decides_close(app, window_label)) return;
  gtk_widget_destroy(GTK_WIDGET(it->second.window));
}

void destroy_window(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  if (it == app.windows.end()) return;
  // Destroying the widget runs on_destroy, which removes the records; nothing else is needed here.
  gtk_widget_destroy(GTK_WIDGET(it->second.window));
}

}  // namespace morvenline::framework
