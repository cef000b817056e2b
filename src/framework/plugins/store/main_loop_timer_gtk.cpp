/*
 * Implements the main-loop timers with GLib timeout sources, keeping a map from the program's own
 * ids, which start at 1, to GLib source ids so cancel_timer can find them.
 */
#include <glib.h>

#include <map>

#include "main_loop_timer.hpp"

namespace morvenline::framework {

namespace {

std::map<std::uint64_t, guint>& sources() {
  static std::map<std::uint64_t, guint> by_id;
  return by_id;
}

struct Job {
  std::uint64_t id;
  std::function<void()> fn;
};

gboolean run(gpointer data) {
  auto* job = static_cast<Job*>(data);
  // The entry goes before fn runs, so cancelling this id from within fn or later is ignored;
  // returning G_SOURCE_REMOVE, like g_source_remove in cancel_timer, makes the destroy notify
  // delete the Job.
  sources().erase(job->id);
  job->fn();
  return G_SOURCE_REMOVE;
}

}  // namespace

std::uint64_t start_timer(unsigned int delay_ms, std::function<void()> fn) {
  static std::uint64_t next_id = 1;
  const std::uint64_t id = next_id++;
  sources()[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run, new Job{id, std::move(fn)},
                                     [](gpointer data) { delete static_cast<Job*>(data); });
  return id;
}

void cancel_timer(std::uint64_t id) {
  auto found = sources().find(id);
  if (found == sources().end()) return;
  g_source_remove(found->second);
  sources().erase(found);
}

}  // namespace morvenline::framework
