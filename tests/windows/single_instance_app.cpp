// A plain Win32 window that keeps to one copy per session the way the program does
// (single_instance.hpp), started twice by single_instance_cases.py. A later copy prints "handed
// over" and ends with 0; the first copy prints one line each time a later copy asks it to present
// its window, saying what its window was and is.
#include <windows.h>

#include <cstdio>

#include "framework/core/single_instance.hpp"
#include "framework/webview2/bring_to_front.hpp"

namespace {

constexpr const char* identifier = "com.morvenline.single-instance-test";
constexpr const wchar_t* window_title = L"Single copy";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  if (morvenline::framework::hand_over_to_running_copy(identifier)) {
    std::puts("handed over");
    return 0;
  }
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = module;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = L"SingleCopyWindow";
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, window_title, WS_OVERLAPPEDWINDOW,
                                100, 100, 640, 480, nullptr, nullptr, module, nullptr);
  if (!window) {
    std::printf("the window failed: error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  ShowWindow(window, SW_SHOW);
  morvenline::framework::answer_later_copies([window] {
    const bool was_minimised = IsIconic(window);
    morvenline::framework::webview2::bring_to_front(window);
    std::printf("presented: was %s, now %s, %s\n", was_minimised ? "minimised" : "shown",
                IsIconic(window) ? "minimised" : "restored",
                GetForegroundWindow() == window ? "in front" : "not in front");
    std::fflush(stdout);
  });
  std::puts("first copy");
  std::fflush(stdout);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
