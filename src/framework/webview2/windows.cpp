/*
 * Keeps the Win32 side of the registry of windows and web views. It registers one window class,
 * creates windows sized in logical pixels, and records each window and its web views in
 * app.windows and app.webviews. Each window carries a heap WindowData holding the App pointer and
 * its label. That data is passed through CreateWindowExW, stored in GWLP_USERDATA at WM_NCCREATE
 * and freed at WM_NCDESTROY, and the window procedure finds the registry entry by that label.
 * Size, move, focus and DPI messages place or show the web views through their controllers, and
 * WM_DESTROY removes the window and its web views from the registry.
 */
#include "windows.hpp"

#include "app/app_lifecycle.hpp"
#include "core/app_services.hpp"
#include "core/event_listeners.hpp"
#include "text.hpp"
#include "webviews.hpp"

namespace morvenline::framework {
namespace webview2 {

namespace {

constexpr const wchar_t* window_class_name = L"MorvenlineWindow";

// Owned by its window: made in new_window and deleted at WM_NCDESTROY. The label is the window's
// key in app.windows.
struct WindowData {
  App* app;
  std::string label;
};

// Returns nullptr for messages that arrive before WM_NCCREATE stores the data or after
// WM_NCDESTROY clears it. The label is copied out, so the caller keeps it while the handlers erase
// registry entries.
App* app_of(HWND window, std::string* label) {
  auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (data == nullptr) return nullptr;
  if (label != nullptr) *label = data->label;
  return data->app;
}

// The window and its web views are gone from the registry; the last window ends the loop.
void forget_window(App& app, const std::string& label) {
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return;
  // Each web view's listeners are dropped and its controller released while its record still
  // exists, since close_webview takes the record itself; only then is the record erased.
  for (const auto& webview : it->second.webviews) {
    drop_listeners_of(app, webview);
    if (auto view = app.webviews.find(webview); view != app.webviews.end()) {
      close_webview(app, view->second);
      app.webviews.erase(view);
    }
  }
  app.windows.erase(it);
  // The last argument tells window_ended whether other windows remain; the quit message carries
  // app.exit_code.
  if (window_ended(app, label, !app.windows.empty())) PostQuitMessage(app.exit_code);
}

// A minimised window's web views are hidden (the engine then lowers their work), and shown again
// when it is restored.
void show_webviews(App& app, const std::string& label, bool shown) {
  auto it = app.windows.find(label);
  // The stored flag filters repeats. WM_SIZE comes for every resize, but put_IsVisible only runs
  // when the minimised state flips, for example from restored to minimised.
  if (it == app.windows.end() || it->second.minimised == !shown) return;
  it->second.minimised = !shown;
  for (const auto& webview : it->second.webviews) {
    auto view = app.webviews.find(webview);
    if (view != app.webviews.end() && view->second.controller)
      view->second.controller->put_IsVisible(shown ? TRUE : FALSE);
  }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  std::string label;
  App* app = app_of(window, &label);
  if (app == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_SIZE:
      // A minimised window has an empty client area, so bounds are set only when it is not
      // minimised.
      show_webviews(*app, label, wparam != SIZE_MINIMIZED);
      if (wparam != SIZE_MINIMIZED) place_webviews(*app, label);
      return 0;
    case WM_MOVE:
      // Each controller with a live engine is told of the move, and the message still goes on to
      // DefWindowProcW.
      if (auto it = app->windows.find(label); it != app->windows.end()) {
        for (const auto& webview : it->second.webviews) {
          auto view = app->webviews.find(webview);
          if (view != app->webviews.end() && view->second.controller)
            view->second.controller->NotifyParentWindowPositionChanged();
        }
      }
      break;
    case WM_SETFOCUS:
      focus_webview(*app, label);
      return 0;
    case 0x02E0: {  // WM_DPICHANGED: the window moved to a monitor of another scale
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The window first takes the rectangle the system suggests for the new scale, so that
      // place_webviews reads the new client area.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // The web views' bounds are physical pixels of the new scale.
      place_webviews(*app, label);
      return 0;
    }
    case WM_CLOSE:
      // Returning 0 without DefWindowProcW keeps the system from destroying the window itself.
      // When page_decides_close returns true, the window stays open here.
      if (!page_decides_close(*app, label)) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      forget_window(*app, label);
      return 0;
    case WM_NCDESTROY:
      // This is the window's last message. Its data is freed and the slot cleared, so app_of gives
      // nullptr for anything after.
      delete reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Outcome<Done> register_window_class() {
  // Registration happens once per process. A class that already exists counts as success.
  static bool registered = false;
  if (registered) return success<Done>(Done{});
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(icon_resource_id));
  // Without an icon group of that id in the executable, the stock application icon is used.
  if (icon == nullptr) icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The system colour index plus one, as Win32 takes it for a class background brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = window_class_name;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return failure<Done, std::string>(
        failed_step("register the window class", HRESULT_FROM_WIN32(GetLastError())));
  }
  registered = true;
  return success<Done>(Done{});
}

DWORD style_of(const WindowOptions& options) {
  // Without decorations the window is a popup that keeps its system menu and minimise box. A
  // window that may not be resized loses its sizing frame and maximise box.
  DWORD style =
      options.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  if (!options.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style;
}

Outcome<Done> new_window(App& app, const WindowOptions& options, bool bare) {
  if (auto registered = register_window_class(); !registered.ok()) return registered;
  const DWORD style = style_of(options);
  // The scale is the screen's, because the window does not exist yet; it is checked again once it
  // does.
  const double scale = scale_of(nullptr);
  // The size asked for is the content's, in logical pixels.
  RECT frame{0, 0, static_cast<LONG>(options.width * scale),
             static_cast<LONG>(options.height * scale)};
  // Grows the content rectangle by the frame of this style. For example, 800 × 600 logical at
  // scale 1.5 is a 1200 × 900 client area plus borders and caption.
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  // A position needs both x and y, and it is also read as logical pixels. Otherwise center puts
  // the window in the middle of the work area: a 1920-wide area and a width of 1216 give x = 352.
  if (options.x && options.y) {
    x = static_cast<int>(*options.x * scale);
    y = static_cast<int>(*options.y * scale);
  } else if (options.center) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    x = work.left + ((work.right - work.left) - width) / 2;
    y = work.top + ((work.bottom - work.top) - height) / 2;
  }
  // The record exists before CreateWindowExW because the window procedure already handles messages
  // during creation. Its handle stays nullptr until creation returns, which place_webviews checks
  // for.
  app.windows[options.label] = WindowRecord{nullptr, bare, {}};
  auto* data = new WindowData{&app, options.label};
  const std::wstring title = widen(options.title);
  HWND window = CreateWindowExW(0, window_class_name, title.c_str(), style, x, y, width, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), data);
  // On failure the record and the data are removed again, and the error names the step.
  if (window == nullptr) {
    const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
    app.windows.erase(options.label);
    delete data;
    return failure<Done, std::string>(failed_step("create the window", error));
  }
  app.windows[options.label].window = window;
  // With per-monitor awareness the window's own scale may differ from the screen's the size was
  // reckoned in (it opened on another monitor): the content keeps its logical size.
  if (const double actual = scale_of(window); actual != scale) {
    RECT resized{0, 0, static_cast<LONG>(options.width * actual),
                 static_cast<LONG>(options.height * actual)};
    AdjustWindowRectEx(&resized, style, FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, resized.right - resized.left, resized.bottom - resized.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (options.visible) {
    int show = options.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    // Maximised wins over the focus choice.
    if (options.maximized) show = SW_SHOWMAXIMIZED;
    ShowWindow(window, show);
    UpdateWindow(window);
  }
  return success<Done>(Done{});
}

// Decides whether the label may be used, given whether it already names a window and whether it
// already names a web view. The rules are the framework's.
Outcome<Done> label_free(const App& app, const std::string& label, bool window) {
  return framework::label_free(label, window, app.windows.contains(label),
                               app.webviews.contains(label));
}

// Adds the web view record to the registry and starts it; a web view that cannot be started
// leaves the registry again.
Outcome<Done> add_webview(App& app, const std::string& window_label, WebviewRecord record,
                          const std::string& label, const std::string& url) {
  // The record and the window's list get the label before start_webview runs, because
  // start_webview expects to find it in the registry.
  record.window_label = window_label;
  app.webviews.emplace(label, std::move(record));
  app.windows[window_label].webviews.push_back(label);
  auto started = start_webview(app, label, url);
  // A failed start removes both again, so the window lists only web views that started.
  if (!started.ok()) {
    app.webviews.erase(label);
    std::erase(app.windows[window_label].webviews, label);
  }
  return started;
}

}  // namespace

// The function is looked up at run time, so the program still loads where user32.dll lacks it.
void use_per_monitor_dpi() {
  // Windows 10 1703 and later; older systems keep the awareness of the manifest.
  using SetAwareness = BOOL(WINAPI*)(HANDLE);
  const auto set_awareness = reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set_awareness == nullptr) return;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  set_awareness(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

double scale_of(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  // Looked up once per process. Without it, for nullptr, or when it returns 0, the screen's DPI is
  // used instead.
  static const auto dpi_for_window = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = 0;
  if (window != nullptr && dpi_for_window != nullptr) dpi = dpi_for_window(window);
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  // 96 DPI is scale 1.0, so 144 DPI gives 1.5; a DPI of 0 falls back to 1.0.
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

void place_webviews(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  // Skipped while the window is still being created and has no handle.
  if (it == app.windows.end() || it->second.window == nullptr) return;
  RECT client{};
  GetClientRect(it->second.window, &client);
  const double scale = scale_of(it->second.window);
  for (const auto& label : it->second.webviews) {
    auto view = app.webviews.find(label);
    if (view == app.webviews.end() || !view->second.controller) continue;
    const WebviewRecord& record = view->second;
    RECT bounds = client;
    // A bare window's only web view at its origin is its content: it fills the window as well.
    const bool only_at_origin = it->second.webviews.size() == 1 && record.x == 0 && record.y == 0;
    // Other web views get their logical rectangle times the scale, measured from the client area's
    // top left. For example, x 10, y 20 and 300 × 200 at scale 1.25 give left 12, top 25, right
    // 387 and bottom 275.
    if (!record.fills_window && !only_at_origin) {
      bounds.left = static_cast<LONG>(record.x * scale);
      bounds.top = static_cast<LONG>(record.y * scale);
      bounds.right = bounds.left + static_cast<LONG>(record.width * scale);
      bounds.bottom = bounds.top + static_cast<LONG>(record.height * scale);
    }
    record.controller->put_Bounds(bounds);
  }
}

void focus_webview(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  if (it == app.windows.end() || it->second.webviews.empty()) return;
  // Focus moves only while this window is the foreground one.
  if (GetForegroundWindow() != it->second.window) return;
  // Only the first web view in the window's list gets the focus.
  auto view = app.webviews.find(it->second.webviews.front());
  if (view != app.webviews.end() && view->second.controller)
    view->second.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace webview2

Outcome<Done> create_webview_window(App& app, const WindowOptions& options,
                                    const std::string& url) {
  // The window and its web view share the label. The window is not bare, so create_child_webview
  // refuses it.
  if (auto free = webview2::label_free(app, options.label, true); !free.ok()) return free;
  if (auto made = webview2::new_window(app, options, false); !made.ok()) return made;
  WebviewRecord record;
  record.devtools = options.devtools;
  auto started = webview2::add_webview(app, options.label, std::move(record), options.label, url);
  if (!started.ok()) {
    // Its window goes with it, quietly: nobody has heard of it yet.
    HWND window = app.windows[options.label].window;
    app.windows.erase(options.label);
    DestroyWindow(window);
  }
  return started;
}

// A bare window starts with no web view; create_child_webview adds them later.
Outcome<Done> create_bare_window(App& app, const WindowOptions& options) {
  if (auto free = webview2::label_free(app, options.label, true); !free.ok()) return free;
  return webview2::new_window(app, options, true);
}

Outcome<Done> create_child_webview(App& app, const std::string& window_label,
                                   const WebviewOptions& options) {
  auto window = app.windows.find(window_label);
  if (window == app.windows.end()) {
    return failure<Done, std::string>("window not found: " + window_label);
  }
  // Only bare windows take child web views; a window made by create_webview_window already shows
  // its own.
  if (!window->second.bare) {
    return failure<Done, std::string>("window `" + window_label + "` already shows a web view");
  }
  if (auto free = webview2::label_free(app, options.label, false); !free.ok()) return free;
  WebviewRecord record;
  // Child web views keep their own logical rectangle, though place_webviews still lets a lone one
  // at 0, 0 fill the window.
  record.fills_window = false;
  record.x = options.x;
  record.y = options.y;
  record.width = options.width;
  record.height = options.height;
  record.devtools = options.devtools;
  return webview2::add_webview(app, window_label, std::move(record), options.label, options.url);
}

void request_close(App& app, const std::string& window_label) {
  // Destroying a window closes its web views' controllers, which the engine's handlers must not.
  if (webview2::inside_engine_handler()) {
    // The label is captured by copy, since the caller's string may be gone when the main loop runs
    // the call. app is captured by reference, so it must outlive the posted call.
    return post_to_main(app, [&app, window_label] { request_close(app, window_label); });
  }
  auto it = app.windows.find(window_label);
  if (it == app.windows.end()) return;
  // A page that decides the close keeps its window. Otherwise the window is destroyed, and
  // WM_DESTROY then clears its registry entries.
  if (page_decides_close(app, window_label)) return;
  DestroyWindow(it->second.window);
}

void destroy_window(App& app, const std::string& window_label) {
  // Unlike request_close, this does not ask the page.
  if (webview2::inside_engine_handler()) {
    return post_to_main(app, [&app, window_label] { destroy_window(app, window_label); });
  }
  auto it = app.windows.find(window_label);
  if (it == app.windows.end()) return;
  DestroyWindow(it->second.window);
}

std::vector<std::string> window_labels(const App& app) {
  return labels_of(app.windows);
}

std::vector<std::pair<std::string, std::string>> webview_labels(const App& app) {
  return webview_windows_of(app.webviews);
}

}  // namespace morvenline::framework
