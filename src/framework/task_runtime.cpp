#include "task_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace morvenline::framework {
namespace {

// A fixed pool of detached workers sharing one queue. Made on the first task and never torn
// down: tasks still running when the process ends are abandoned.
struct TaskPool {
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<std::function<void()>> tasks;
};

void work(TaskPool& pool) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(pool.mutex);
      pool.queued.wait(lock, [&] { return !pool.tasks.empty(); });
      task = std::move(pool.tasks.front());
      pool.tasks.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A failing task ends alone; the worker goes on with the next one.
    }
  }
}

TaskPool& task_pool() {
  static TaskPool* pool = [] {
    auto* created = new TaskPool;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < workers; ++i) std::thread(work, std::ref(*created)).detach();
    return created;
  }();
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> task) {
  TaskPool& pool = task_pool();
  {
    std::lock_guard lock(pool.mutex);
    pool.tasks.push_back(std::move(task));
  }
  pool.queued.notify_one();
}

}  // namespace morvenline::framework
