#pragma once
// The engine's rule for its handlers, kept by the stand-in: while one of the backend's event or
// completion handlers runs, the engine raises no other event (on any web view) and completes no
// other call; a message loop run inside a handler (a modal dialog, a GetMessage or PeekMessage
// pump) and a controller closed inside a handler (Close pumps) are not supported. The stand-in
// records each such violation (EngineRecord::violations) and holds back what it would have
// delivered until the outermost handler has returned.
#include <functional>
#include <string>

namespace morvenline::stand_in {

struct WebViewRecord;

// Marks a handler of the backend as running for as long as it lives; `web_view` is the web view
// whose handler it is (nullptr for the environment's).
class HandlerScope {
 public:
  HandlerScope(WebViewRecord* web_view, const char* what);
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// True while a handler of the backend runs.
bool inside_handler();

// True while a handler of `web_view` runs (at any depth).
bool inside_handler_of(const WebViewRecord* web_view);

// The name of the innermost running handler ("WebMessageReceived of web view 1"), or "".
std::string running_handler();

// Delivers `event` now, or, while a handler runs, once the outermost one has returned (from the
// message loop, in the order held). Gives true when it ran now.
bool deliver_or_hold(std::function<void()> event);

// Records one violation of the rule.
void record_violation(const std::string& text);

// Installs the hooks that see messages retrieved on the calling thread (once per thread).
void watch_message_loops();

}  // namespace morvenline::stand_in
