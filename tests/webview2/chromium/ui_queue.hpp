#pragma once
// The engine's work for the UI thread: every CDP event and reply is handed to the thread that made
// the first environment through a message-only window of the engine (PostMessage), and run there in
// order. While a backend handler runs, the queue holds its work back (rules.hpp).
#include <functional>

namespace morvenline::chromium_engine {

// Makes the message-only window on the calling thread, which is the UI thread from then on.
bool start_ui_queue();
bool on_ui_thread();
// Queues `work` for the UI thread; callable from any thread; never runs it inside the call.
void post_to_ui(std::function<void()> work);
// A handler has returned: work held back meanwhile runs (from the message loop).
void resume_ui_queue();

}  // namespace morvenline::chromium_engine
