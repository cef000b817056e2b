#include "main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace morvenline::framework {

namespace {
std::atomic<std::thread::id> main_thread_id{};
}

void mark_main_thread() {
  main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id.load();
}

namespace {

// Work queued from any thread, run in the order it was queued. One source at a time drains the
// whole queue, so that a burst of replies (many commands finishing together) costs one wake-up
// and one dispatch of the main loop, not one of each a reply.
struct MainQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> queued;
  bool scheduled = false;  // a source is attached and has not started draining yet
};

MainQueue& main_queue() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

gboolean run_queued(gpointer) {
  MainQueue& queue = main_queue();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(queue.mutex);
    batch.swap(queue.queued);
    queue.scheduled = false;
  }
  for (auto& fn : batch) {
    fn();
    fn = nullptr;  // what it holds goes as soon as it has run
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void queue_on_main(std::function<void()> fn) {
  MainQueue& queue = main_queue();
  bool attach = false;
  {
    std::lock_guard lock(queue.mutex);
    queue.queued.push_back(std::move(fn));
    attach = !std::exchange(queue.scheduled, true);
  }
  if (!attach) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace morvenline::framework
