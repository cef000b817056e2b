/*
 * Carries work from any thread to the UI thread. post_to_ui appends to a lock-guarded deque, and
 * wake posts at most one work_message to a message-only window; queue_procedure then drains the
 * deque in order on the UI thread. start_ui_queue must be called on the UI thread: work posted
 * before it waits, and start_ui_queue wakes it. While a handler runs, draining stops and
 * resume_ui_queue posts again.
 */
#include "ui_queue.hpp"

#include <windows.h>

#include <deque>
#include <mutex>

#include "rules.hpp"

namespace morvenline::chromium_engine {

namespace {

constexpr UINT work_message = WM_APP + 0x2c1;

HWND queue_window = nullptr;
DWORD ui_thread = 0;
// Kept for the whole process (never destroyed): the I/O threads may post while it ends.
std::mutex& queue_lock = *new std::mutex;
std::deque<std::function<void()>>& queued = *new std::deque<std::function<void()>>;
// At most one work message is outstanding; run_queued clears this before draining, so a post made
// during draining posts a fresh message.
bool wake_posted = false;

void wake() {
  std::lock_guard<std::mutex> hold(queue_lock);
  // Before start_ui_queue creates the window nothing is posted, and the work stays queued.
  if (wake_posted || queued.empty() || queue_window == nullptr) return;
  // If PostMessageW fails, the flag stays false, so the next wake tries again.
  wake_posted = PostMessageW(queue_window, work_message, 0, 0) != FALSE;
}

void run_queued() {
  {
    std::lock_guard<std::mutex> hold(queue_lock);
    wake_posted = false;
  }
  // Our message taken while a handler runs: a message loop runs inside it. The work waits.
  if (handler_running()) {
    message_taken();
    return;
  }
  // One item is popped per lock, so work may call post_to_ui without deadlock, and items added
  // during the pass run in the same pass.
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      if (queued.empty()) return;
      work = std::move(queued.front());
      queued.pop_front();
    }
    work();
  }
}

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == work_message) {
    run_queued();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool start_ui_queue() {
  // A second call creates nothing; it only reports whether the caller is the thread that made the
  // window.
  if (queue_window != nullptr) return GetCurrentThreadId() == ui_thread;
  WNDCLASSW type{};
  type.lpfnWndProc = queue_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"MorvenlineChromiumEngineQueue";
  RegisterClassW(&type);
  // HWND_MESSAGE makes a message-only window: it is never shown and only receives messages sent or
  // posted to it.
  HWND window = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                type.hInstance, nullptr);
  if (window == nullptr) return false;
  ui_thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue_window = window;
  }
  watch_message_loops();
  // Runs work posted before the window existed.
  wake();
  return true;
}

bool on_ui_thread() {
  return ui_thread != 0 && GetCurrentThreadId() == ui_thread;
}

void post_to_ui(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(queue_lock);
    queued.push_back(std::move(work));
  }
  wake();
}

void resume_ui_queue() {
  wake();
}

}  // namespace morvenline::chromium_engine
