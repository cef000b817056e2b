#include "wine_display.hpp"

#include <cstdint>

#include "framework/plugins/common/text_windows.hpp"

namespace morvenline::testkit {

using framework::windows_text::utf8;
using framework::windows_text::wide;

// Wine starts a Unix program given by its path on the Z: drive, but gives no handle to wait on:
// a shell that is waited for leaves a file behind when it is done.
bool unix_shell(const std::string& script) {
  std::string quoted;
  for (char c : script) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  std::wstring line = L"Z:\\bin\\sh -c \"" + wide(quoted) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  return true;
}

bool unix_shell_and_wait(const std::string& script, const Waiter& wait) {
  static int count = 0;
  const std::string name =
      "morvenline-shell-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  const std::wstring marker = L"Z:\\tmp\\" + wide(name);
  if (!unix_shell(script + "; : > /tmp/" + name)) return false;
  const bool ended =
      wait([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
  DeleteFileW(marker.c_str());
  return ended;
}

bool xdotool(const std::string& arguments) {
  return unix_shell("exec xdotool " + arguments);
}

unsigned long long x_window_of(HWND window) {
  // Wine's X11 driver keeps the window's X window id as a property of it.
  return static_cast<unsigned long long>(
      reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window")));
}

std::optional<ShownWindow> shown_window(const std::string& title, HWND except) {
  const std::wstring wanted = wide(title);
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, nullptr, wanted.c_str()))) {
    if (window != except && IsWindowVisible(window)) break;
  }
  if (!window) return std::nullopt;
  ShownWindow shown;
  shown.window = window;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t text[256] = {0};
        GetWindowTextW(child, text, 256);
        if (text[0]) reinterpret_cast<std::vector<std::string>*>(data)->push_back(utf8(text));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shown.texts));
  shown.x_window = x_window_of(window);
  return shown;
}

}  // namespace morvenline::testkit
