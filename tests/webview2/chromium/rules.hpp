#pragma once
// The runtime's reentrancy rules, kept and watched: the backend's event and completion handlers run
// one at a time on the UI thread, and while one runs no other is called (the engine holds its work
// back). A message loop run inside a handler, or a controller closed inside its own web view's
// handler, breaks the rules: each is printed on stderr as one line "engine rule broken: ..." and
// kept for the tests; the count is printed when the process ends.
#include <string>
#include <vector>

namespace morvenline::chromium_engine {

// While it lives, a handler of the backend runs: `what` names it ("WebMessageReceived"), `web_view`
// is the web view it is about (nullptr for the environment's).
class HandlerScope {
 public:
  HandlerScope(const char* what, const void* web_view);
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  const char* outer_what_;
  const void* outer_web_view_;
  bool outer_noted_;
};

bool handler_running();
// The web view of the handler running now (nullptr when none runs or it is the environment's).
const void* running_handler_web_view();
std::string running_handler();

// A message of the UI thread was taken from its queue now: inside a handler that is a message loop
// run there (recorded once for each call of a handler).
void message_taken();

void record_broken_rule(const std::string& text);
// Every rule broken so far in this process, as printed (without the "engine rule broken: " head).
std::vector<std::string> broken_rules_recorded();

// Watches the UI thread's message retrieval (GetMessage/PeekMessage, and modal loops' filters).
void watch_message_loops();

}  // namespace morvenline::chromium_engine
