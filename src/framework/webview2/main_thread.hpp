#pragma once
// Running work on the thread of the Win32 message loop: a message-only window with a queue of
// functions, woken with PostMessageW.
#include <functional>

#include "base/outcome.hpp"

namespace morvenline::framework::webview2 {

// Makes the message-only window on the calling thread, which from then on is the main thread.
Outcome<Done> start_main_queue();

// True on the thread that called start_main_queue.
bool on_main_thread();

// Queues `fn` for the main thread; callable from any thread. Always deferred. Work queued before
// the queue started runs once it has.
void queue_on_main(std::function<void()> fn);

}  // namespace morvenline::framework::webview2
