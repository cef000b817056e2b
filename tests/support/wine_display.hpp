#pragma once
// Windows tests under Wine on an X display: Unix programs started beside the Wine program (xdotool
// presses keys on the display), and the top-level windows shown there.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvenline::testkit {

// Starts a Unix shell script (sh -c) beside the Wine program, and does not wait for it. False when
// it could not be started.
bool unix_shell(const std::string& script);

// The same, waited for through `wait` (which asks `done` until it gives true or the milliseconds
// passed, and gives done's last answer): up to 10 s. False when it could not be started or did not
// end.
using Waiter = std::function<bool(const std::function<bool()>& done, int milliseconds)>;
bool unix_shell_and_wait(const std::string& script, const Waiter& wait);

// Starts `xdotool` with the arguments on the X display Wine runs on ("sleep 0.5 key Escape"), and
// does not wait for it. False when it could not be started.
bool xdotool(const std::string& arguments);

// A top-level window on the display other than `except`, with its child windows' texts and the
// X window Wine shows it in (0 when unknown).
struct ShownWindow {
  HWND window = nullptr;
  std::vector<std::string> texts;
  unsigned long long x_window = 0;
};
std::optional<ShownWindow> shown_window(const std::string& title, HWND except);

// The X window Wine shows `window` in, 0 when unknown.
unsigned long long x_window_of(HWND window);

}  // namespace morvenline::testkit
