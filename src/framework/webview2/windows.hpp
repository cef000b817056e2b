#pragma once
// The registry of windows and web views on Win32: creation from the configuration or a page's
// options, close requests and destruction, with their framework events (the functions of
// app/window_services.hpp); the web views follow their window's size.
#include <windows.h>

#include <string>

#include "app.hpp"
#include "app/window_services.hpp"

namespace morvenline::framework::webview2 {

// The resource id of the program's icon group.
inline constexpr int icon_resource_id = 32512;

// Sets the bounds of the web views of a window from its client area.
void place_webviews(App& app, const std::string& window_label);

// Gives the keyboard focus to the first web view of a window, when the window has it.
void focus_webview(App& app, const std::string& window_label);

// Physical pixels per logical pixel of a window (of the screen for nullptr).
double scale_of(HWND window);

// Makes the process aware of each monitor's scale (per-monitor v2) where the system offers it,
// before the first window: windows and web views are then sized in each monitor's pixels, and a
// window that moves to a monitor of another scale gets WM_DPICHANGED.
void use_per_monitor_dpi();

}  // namespace morvenline::framework::webview2
