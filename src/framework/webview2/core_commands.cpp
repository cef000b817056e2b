/*
 * Answers the page's window and web view queries on Win32 from the native window handles and the
 * WebView2 controller. Most window commands go through window_query, which resolves the call's
 * target window by label and replies with JSON built by the size, position and monitor helpers.
 * The monitor commands pick a monitor by point or by window instead, and reply null when there is
 * none. make_core_plugins starts from the core command groups and installs these handlers into the
 * "window" and "webview" groups.
 */
#include "core_commands.hpp"

#include <string>
#include <utility>

#include "app.hpp"
#include "app/core_commands.hpp"
#include "core/app_services.hpp"
#include "core/command_args.hpp"
#include "text.hpp"
#include "windows.hpp"

namespace morvenline::framework::webview2 {

namespace {

using nlohmann::json;

// Rejects the call, naming the label, when no native window has that label, and then returns null.
// A caller must check the result and not reply a second time.
HWND window_of(PluginCall& call, const std::string& label) {
  auto* window = static_cast<HWND>(native_window(*call.app, label));
  if (window == nullptr) reject(call, "window not found: " + label);
  return window;
}

// Window queries that read one property of a window.
template <typename Fn>
PluginCommand window_query(Fn fn) {
  // When the lookup fails the call has already been rejected, so fn only ever runs with a real
  // window handle.
  return [fn](PluginCall& call) {
    if (HWND window = window_of(call, target_window(call))) reply(call, fn(window));
  };
}

bool has_style(HWND window, LONG_PTR style) {
  // True only when every bit of `style` is set. WS_CAPTION is WS_BORDER together with WS_DLGFRAME,
  // so a window with a border but no dialog frame does not count as decorated.
  return (GetWindowLongPtrW(window, GWL_STYLE) & style) == style;
}

json size_json(LONG width, LONG height) {
  return json{{"width", width}, {"height", height}};
}
json position_json(LONG x, LONG y) {
  return json{{"x", x}, {"y", y}};
}

// Sizes and positions are physical pixels, as the page-side API expects.
json monitor_json(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  // A null monitor, or one whose information cannot be read, gives JSON null rather than an object
  // of zeros.
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return nullptr;
  const RECT& area = info.rcMonitor;
  const RECT& work = info.rcWork;
  // Sizes are the rectangle's differences and positions are its top-left corner. For example, a
  // monitor left of the primary one with rcMonitor {-1920, 0, 0, 1080} gives size 1920x1080 at
  // position (-1920, 0).
  return json{{"name", narrow(info.szDevice)},
              {"size", size_json(area.right - area.left, area.bottom - area.top)},
              {"position", position_json(area.left, area.top)},
              {"workArea",
               {{"position", position_json(work.left, work.top)},
                {"size", size_json(work.right - work.left, work.bottom - work.top)}}},
              {"scaleFactor", scale_of(nullptr)}};
}

void add_window_queries(Plugin& plugin) {
  auto& c = plugin.commands;
  c["title"] = window_query([](HWND w) {
    // The extra character leaves room for the terminating null that GetWindowTextW writes. The
    // string is then cut to the count copied, which excludes the null: "Main" gives a 5-character
    // buffer cut back to 4.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    title.resize(
        static_cast<std::size_t>(GetWindowTextW(w, title.data(), static_cast<int>(title.size()))));
    return json(narrow(title));
  });
  c["is_maximized"] = window_query([](HWND w) { return json(IsZoomed(w) != 0); });
  c["is_minimized"] = window_query([](HWND w) { return json(IsIconic(w) != 0); });
  c["is_fullscreen"] = window_query([](HWND) { return json(false); });
  c["is_focused"] = window_query([](HWND w) { return json(GetForegroundWindow() == w); });
  c["is_visible"] = window_query([](HWND w) { return json(IsWindowVisible(w) != 0); });
  c["is_resizable"] = window_query([](HWND w) { return json(has_style(w, WS_THICKFRAME)); });
  c["is_decorated"] = window_query([](HWND w) { return json(has_style(w, WS_CAPTION)); });
  c["is_enabled"] = window_query([](HWND w) { return json(IsWindowEnabled(w) != 0); });
  c["is_always_on_top"] = window_query(
      [](HWND w) { return json((GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0); });
  c["scale_factor"] = window_query([](HWND w) { return json(scale_of(w)); });
  c["theme"] = window_query([](HWND) { return json("light"); });
  c["inner_size"] = window_query([](HWND w) {
    RECT r{};
    // A client rectangle always starts at (0, 0), so this is the area inside the borders and title
    // bar.
    GetClientRect(w, &r);
    return size_json(r.right - r.left, r.bottom - r.top);
  });
  c["outer_size"] = window_query([](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return size_json(r.right - r.left, r.bottom - r.top);
  });
  c["inner_position"] = window_query([](HWND w) {
    POINT p{0, 0};
    // Maps the client area's origin (0, 0) to screen coordinates, giving the top-left corner of
    // the inner area.
    ClientToScreen(w, &p);
    return position_json(p.x, p.y);
  });
  c["outer_position"] = window_query([](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return position_json(r.left, r.top);
  });
  c["available_monitors"] = [](PluginCall& call) {
    json list = json::array();
    // With no device context and no clipping rectangle, every display monitor is enumerated. The
    // list travels to the callback through LPARAM, and returning TRUE keeps the enumeration going.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
          reinterpret_cast<json*>(data)->push_back(monitor_json(monitor));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    reply(call, list);
  };
  c["primary_monitor"] = [](PluginCall& call) {
    // The point (0, 0) always lies on the primary monitor, and MONITOR_DEFAULTTOPRIMARY covers any
    // miss.
    reply(call, monitor_json(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
  };
  c["current_monitor"] = [](PluginCall& call) {
    // Unlike window_query, an unknown label is not rejected here: the call falls back to the
    // primary monitor.
    auto* window = static_cast<HWND>(native_window(*call.app, target_window(call)));
    reply(call,
          monitor_json(window == nullptr ? MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)
                                         : MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)));
  };
  c["monitor_from_point"] = [](PluginCall& call) {
    // The coordinates come as numbers defaulting to 0 and are truncated toward zero, so 10.7
    // becomes 10 and -0.5 becomes 0. A point on no monitor replies null.
    const POINT point{static_cast<LONG>(call.args.value("x", 0.0)),
                      static_cast<LONG>(call.args.value("y", 0.0))};
    reply(call, monitor_json(MonitorFromPoint(point, MONITOR_DEFAULTTONULL)));
  };
  c["cursor_position"] = [](PluginCall& call) {
    POINT p{0, 0};
    GetCursorPos(&p);
    reply(call, position_json(p.x, p.y));
  };
  c["internal_toggle_maximize"] = window_query([](HWND w) {
    // A maximized window is restored and any other is maximized, and the call replies null.
    ShowWindow(w, IsZoomed(w) ? SW_RESTORE : SW_MAXIMIZE);
    return json(nullptr);
  });
}

void add_webview_commands(Plugin& plugin) {
  auto& c = plugin.commands;
  // Nothing is replied in these handlers when no record is found.
  auto webview_of = [](PluginCall& call) { return webview_for(call, call.app->webviews); };
  // Before the controller exists, the bounds stay all zeros, so position and size report 0.
  auto bounds_of = [](WebviewRecord& record) {
    RECT bounds{};
    if (record.controller) record.controller->get_Bounds(&bounds);
    return bounds;
  };
  c["webview_position"] = [webview_of, bounds_of](PluginCall& call) {
    if (WebviewRecord* record = webview_of(call)) {
      const RECT bounds = bounds_of(*record);
      reply(call, position_json(bounds.left, bounds.top));
    }
  };
  c["webview_size"] = [webview_of, bounds_of](PluginCall& call) {
    if (WebviewRecord* record = webview_of(call)) {
      const RECT bounds = bounds_of(*record);
      reply(call, size_json(bounds.right - bounds.left, bounds.bottom - bounds.top));
    }
  };
  // The checks run in order (inspector enabled, view created, window opened), and each failure
  // rejects with its own text.
  c["internal_toggle_devtools"] = [webview_of](PluginCall& call) {
    if (WebviewRecord* record = webview_of(call)) {
      if (!record->devtools) {
        return reject(call, "the web inspector is not enabled for this web view");
      }
      if (!record->view) return reject(call, "the web view is not ready yet");
      const HRESULT opened = record->view->OpenDevToolsWindow();
      if (FAILED(opened)) return reject(call, failed_step("open the web inspector", opened));
      reply(call, nullptr);
    }
  };
  c["clear_all_browsing_data"] = [](PluginCall& call) {
    reject(call, "clearing the browsing data is not supported by this engine");
  };
}

}  // namespace

// Assigning by name replaces any command of the same name that the core groups already hold.
std::vector<Plugin> make_core_plugins() {
  auto plugins = core_command_groups();
  add_window_queries(core_plugin(plugins, "window"));
  add_webview_commands(core_plugin(plugins, "webview"));
  return plugins;
}

}  // namespace morvenline::framework::webview2
