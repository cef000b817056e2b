#include "later.hpp"

#include <windows.h>

#include <memory>

#include "reentrancy.hpp"
#include "stand_in_engine.hpp"

namespace morvenline::stand_in {

namespace {

constexpr UINT work_message = WM_APP + 0x5a1;

LRESULT CALLBACK run_work(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == work_message) {
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    // Nothing of the engine's runs while a handler of the backend runs (a message loop inside it
    // got here): it waits until that handler has returned.
    deliver_or_hold(std::move(*work));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A message-only window of the thread that first asks for it.
HWND work_window() {
  static HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = run_work;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MorvenlineStandInEngine";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  }();
  return window;
}

}  // namespace

void later(std::function<void()> work) {
  auto* posted = new std::function<void()>(std::move(work));
  if (!PostMessageW(work_window(), work_message, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
  }
}

void complete(std::function<void()> completion, WebViewRecord* web_view, const char* what) {
  auto run = [completion = std::move(completion), web_view, what] {
    HandlerScope running(web_view, what);
    completion();
  };
  if (engine_behaviour().complete_later) {
    later(std::move(run));
  } else {
    run();
  }
}

bool pump_until(const std::function<bool()>& done, unsigned milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {  // the loop's end is not ours to take: put it back
        PostQuitMessage(static_cast<int>(message.wParam));
        return done();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  return true;
}

}  // namespace morvenline::stand_in
