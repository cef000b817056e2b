#pragma once
// One-shot timers on the application's main loop (GLib's on Linux, the thread's message loop on
// Windows), for plugins that do work a little later. Main thread only.
#include <cstdint>
#include <functional>

namespace morvenline::framework {

// Runs `fn` once on the main loop after `delay_ms`. The id stays valid until it ran or was
// cancelled.
std::uint64_t start_timer(unsigned int delay_ms, std::function<void()> fn);

// A timer that has not run yet does not run; an id that ran already or is unknown is ignored.
void cancel_timer(std::uint64_t id);

}  // namespace morvenline::framework
