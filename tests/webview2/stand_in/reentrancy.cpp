#include "reentrancy.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "later.hpp"
#include "stand_in_engine.hpp"

namespace morvenline::stand_in {

namespace {

// One open HandlerScope; web_view is nullptr for the environment's own completions, which
// inside_handler_of never matches.
struct Running {
  const WebViewRecord* web_view;
  const char* what;
};

// Main-thread only, like the engine's objects.
std::vector<Running>& running() {
  static std::vector<Running> stack;
  return stack;
}

std::vector<std::function<void()>>& held() {
  static std::vector<std::function<void()>> events;
  return events;
}

// A violation is kept once per text; the count says how often it happened.
constexpr std::size_t kept_violations = 20;

// WH_GETMESSAGE sees each message that GetMessage or PeekMessage removes on this thread, so any
// pump run inside a handler is reported.
LRESULT CALLBACK on_get_message(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && inside_handler())
    record_violation("a message was retrieved (a message loop ran) inside the " +
                     running_handler() + " handler");
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// WH_MSGFILTER sees the loops of dialogs, menus and message boxes; a negative code must be passed
// on untouched.
LRESULT CALLBACK on_message_filter(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0 && inside_handler())
    record_violation("a modal loop (dialog, menu or message box) ran inside the " +
                     running_handler() + " handler");
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

HandlerScope::HandlerScope(WebViewRecord* web_view, const char* what) {
  running().push_back(Running{web_view, what});
}

HandlerScope::~HandlerScope() {
  running().pop_back();
  // Only the outermost scope flushes, so nested handlers keep holding events until the whole chain
  // has returned.
  if (!running().empty() || held().empty()) return;
  // What was held back goes out from the message loop, in order, now that no handler runs.
  auto events = std::move(held());
  held().clear();
  // The events are posted rather than run here, so none of them runs inside this destructor or
  // inside the caller that is still unwinding.
  for (auto& event : events) later(std::move(event));
}

bool inside_handler() {
  return !running().empty();
}

bool inside_handler_of(const WebViewRecord* web_view) {
  return web_view != nullptr &&
         std::any_of(running().begin(), running().end(),
                     [&](const Running& r) { return r.web_view == web_view; });
}

std::string running_handler() {
  if (running().empty()) return {};
  const Running& top = running().back();
  std::string name = top.what;
  if (top.web_view != nullptr) name += " of web view " + std::to_string(top.web_view->number);
  return name;
}

bool deliver_or_hold(std::function<void()> event) {
  if (inside_handler()) {
    held().push_back(std::move(event));
    return false;
  }
  event();
  return true;
}

// Repeating one text 30 times gives violation_count 30 and a single entry; once 20 distinct texts
// are kept, new ones are only counted.
void record_violation(const std::string& text) {
  EngineRecord& record = engine_record();
  ++record.violation_count;
  if (record.violations.size() < kept_violations &&
      std::find(record.violations.begin(), record.violations.end(), text) ==
          record.violations.end()) {
    record.violations.push_back(text);
  }
}

void watch_message_loops() {
  // thread_local, so each thread installs its two hooks once; the hook handles are not kept, and
  // the hooks stay installed.
  thread_local bool watching = false;
  if (watching) return;
  watching = true;
  const DWORD thread = GetCurrentThreadId();
  SetWindowsHookExW(WH_GETMESSAGE, on_get_message, nullptr, thread);
  SetWindowsHookExW(WH_MSGFILTER, on_message_filter, nullptr, thread);
}

}  // namespace morvenline::stand_in
