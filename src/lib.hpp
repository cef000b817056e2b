#pragma once
// The native side's start-up.

namespace morvenline {

// Configures the framework, builds the application context on a thread of its own and hands both
// to the framework, whose event loop then owns the process. Does not return: the process ends with
// the loop's exit code, or with 101 when start-up fails.
void run();

}  // namespace morvenline
