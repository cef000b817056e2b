#include <windows.h>

#include <map>

#include "main_loop_timer.hpp"

namespace morvenline::framework {

namespace {

// Thread timers (no window): the message loop dispatches their WM_TIMER to `run`.
std::map<UINT_PTR, std::function<void()>>& jobs() {
  static std::map<UINT_PTR, std::function<void()>> by_timer;
  return by_timer;
}

void CALLBACK run(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto found = jobs().find(timer);
  if (found == jobs().end()) return;
  std::function<void()> fn = std::move(found->second);
  jobs().erase(found);
  fn();
}

}  // namespace

std::uint64_t start_timer(unsigned int delay_ms, std::function<void()> fn) {
  const UINT_PTR timer = SetTimer(nullptr, 0, delay_ms, run);
  if (timer == 0) {
    // No timer left: the work runs at once rather than never.
    fn();
    return 0;
  }
  jobs()[timer] = std::move(fn);
  return timer;
}

void cancel_timer(std::uint64_t id) {
  auto found = jobs().find(static_cast<UINT_PTR>(id));
  if (found == jobs().end()) return;
  KillTimer(nullptr, found->first);
  jobs().erase(found);
}

}  // namespace morvenline::framework
