/*
 * Lets any thread hand work to the main thread. Functions go into a deque under a mutex, and a
 * message-only window drains it whenever it receives wake_message. start_main_queue creates that
 * window and records the calling thread as the main one. Work queued earlier is kept and then
 * flushed by a wake posted at that point.
 */
#include "main_thread.hpp"

#include <windows.h>

#include <deque>
#include <mutex>
#include <thread>

#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

// In the WM_APP range, which the system leaves to the application's own messages.
constexpr UINT wake_message = WM_APP + 1;

std::mutex queue_lock;
std::deque<std::function<void()>> queued;  // guarded by queue_lock
HWND queue_window = nullptr;               // guarded by queue_lock
// A default id matches no thread, so on_main_thread is false before the queue starts.
std::thread::id main_thread_id;

// Functions are taken one at a time and run outside the lock, so a function may queue more work
// without deadlocking. Anything it adds is run in this same pass.
void run_queued() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      if (queued.empty()) return;
      fn = std::move(queued.front());
      queued.pop_front();
    }
    fn();
  }
}

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == wake_message) {
    run_queued();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Outcome<Done> start_main_queue() {
  constexpr const wchar_t* class_name = L"MorvenlineMainQueue";
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = queue_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  // A class already registered is accepted, so a second start still works.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return failure<Done, std::string>(
        failed_step("register the main queue's window class", HRESULT_FROM_WIN32(GetLastError())));
  }
  // The HWND_MESSAGE parent makes the window message-only: it is never shown but still receives
  // posted messages.
  HWND window = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    return failure<Done, std::string>(
        failed_step("create the main queue's window", HRESULT_FROM_WIN32(GetLastError())));
  }
  main_thread_id = std::this_thread::get_id();
  bool waiting = false;
  {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue_window = window;
    // Work queued before this point got no wake, because there was no window yet.
    waiting = !queued.empty();
  }
  if (waiting) PostMessageW(window, wake_message, 0, 0);
  return success<Done>(Done{});
}

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id;
}

void queue_on_main(std::function<void()> fn) {
  HWND window = nullptr;
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(queue_lock);
    first = queued.empty();
    queued.push_back(std::move(fn));
    window = queue_window;
  }
  // One wake-up serves everything queued until it runs.
  if (first && window != nullptr) PostMessageW(window, wake_message, 0, 0);
}

}  // namespace morvenline::framework::webview2
