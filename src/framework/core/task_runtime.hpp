#pragma once
// The multi-threaded task runtime the native commands run on. Created on the first task.
#include <functional>

namespace morvenline::framework {

// Starts `task` on a worker thread; nothing waits for it. A task starts at once, however many
// others are still running (a new worker is started when none is idle).
void spawn_task(std::function<void()> task);

}  // namespace morvenline::framework
