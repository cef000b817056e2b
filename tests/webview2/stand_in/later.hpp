#pragma once
// Work the stand-in engine does later, from the message loop of the thread that runs it, as the
// engine completes its asynchronous calls and raises its events.
#include <functional>

namespace morvenline::stand_in {

struct WebViewRecord;

// Runs `work` from the calling thread's message loop, after the messages already queued.
void later(std::function<void()> work);

// Completes an asynchronous call of the engine: later, or at once when the engine's behaviour says
// so (stand_in_engine.hpp); the completion runs as a handler of `web_view` named `what`.
void complete(std::function<void()> completion, WebViewRecord* web_view, const char* what);

// Runs the calling thread's message loop until `done` gives true or `milliseconds` have passed;
// gives `done()`.
bool pump_until(const std::function<bool()>& done, unsigned milliseconds);

}  // namespace morvenline::stand_in
