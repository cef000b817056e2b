#pragma once
// Running work on the GLib main loop of the process.
#include <functional>

namespace morvenline::framework {

// Records the calling thread as the one that runs the main loop.
void mark_main_thread();

// True on the thread that runs the default main context.
bool on_main_thread();

// Queues `fn` on the default main context; callable from any thread. Always deferred.
void queue_on_main(std::function<void()> fn);

}  // namespace morvenline::framework
