/*
 * Tracks which backend handler is running on the UI thread and records each broken reentrancy
 * rule. HandlerScope saves the previous handler's name, web view and noted flag when built and
 * puts them back when destroyed, so nested scopes unwind like a stack, while depth counts the live
 * ones. Thread hooks on message retrieval call message_taken, which records a broken rule at most
 * once per scope. Records sit in a lock-guarded vector that is never freed, and their count is
 * printed when the process exits.
 */
#include "rules.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ui_queue.hpp"

namespace morvenline::chromium_engine {

namespace {

// The UI thread's state; only that thread reads or writes it.
const char* running_what = nullptr;
const void* running_view = nullptr;
bool loop_noted = false;
int depth = 0;

// Never destroyed, so print_count, which runs from atexit, can still lock it while statics are
// torn down; records() is never freed for the same reason.
std::mutex& records_lock = *new std::mutex;
std::vector<std::string>& records() {
  static auto* kept = new std::vector<std::string>;
  return *kept;
}

void print_count() {
  std::lock_guard<std::mutex> hold(records_lock);
  std::fprintf(stderr, "chromium engine: %zu engine rule(s) broken in this process\n",
               records().size());
  std::fflush(stderr);
}

void count_at_exit() {
  // The static initializer runs once, on the first call, so print_count is registered a single
  // time however often this is reached.
  static const bool registered = std::atexit(print_count) == 0;
  (void)registered;
}

// WH_GETMESSAGE fires whenever GetMessage or PeekMessage hands the thread a message; a negative
// code must be passed on untouched.
LRESULT CALLBACK on_get_message(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0) message_taken();
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// WH_MSGFILTER covers modal loops such as dialogs and menus, which the GetMessage hook alone does
// not see.
LRESULT CALLBACK on_message_filter(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0) message_taken();
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

HandlerScope::HandlerScope(const char* what, const void* web_view)
    : outer_what_(running_what), outer_web_view_(running_view), outer_noted_(loop_noted) {
  running_what = what;
  running_view = web_view;
  // Cleared for each scope so every handler call can record its own break; the destructor restores
  // the outer scope's flag.
  loop_noted = false;
  ++depth;
}

HandlerScope::~HandlerScope() {
  running_what = outer_what_;
  running_view = outer_web_view_;
  loop_noted = outer_noted_;
  // Only the outermost scope's end wakes the queue, so work held back during nested handlers runs
  // once the last one returns.
  if (--depth == 0) resume_ui_queue();
}

bool handler_running() {
  return depth > 0;
}

const void* running_handler_web_view() {
  return depth > 0 ? running_view : nullptr;
}

std::string running_handler() {
  return running_what == nullptr ? std::string() : std::string(running_what);
}

void message_taken() {
  // A handler that pumps fifty messages through a modal dialog records one line; messages taken
  // outside any handler or on another thread are ignored.
  if (depth == 0 || loop_noted || !on_ui_thread()) return;
  loop_noted = true;
  record_broken_rule("a message loop ran inside the " + running_handler() + " handler");
}

void record_broken_rule(const std::string& text) {
  // Registers the exit count even when watch_message_loops was never called.
  count_at_exit();
  std::lock_guard<std::mutex> hold(records_lock);
  records().push_back(text);
  std::fprintf(stderr, "engine rule broken: %s\n", text.c_str());
  std::fflush(stderr);
}

std::vector<std::string> broken_rules_recorded() {
  std::lock_guard<std::mutex> hold(records_lock);
  return records();
}

void watch_message_loops() {
  count_at_exit();
  // Both hooks are bound to the calling thread, once per process; hooked is true only if both were
  // set.
  static const bool hooked = [] {
    const DWORD thread = GetCurrentThreadId();
    return SetWindowsHookExW(WH_GETMESSAGE, on_get_message, nullptr, thread) != nullptr &&
           SetWindowsHookExW(WH_MSGFILTER, on_message_filter, nullptr, thread) != nullptr;
  }();
  if (!hooked) std::fprintf(stderr, "chromium engine: the message loop hooks could not be set\n");
}

}  // namespace morvenline::chromium_engine
