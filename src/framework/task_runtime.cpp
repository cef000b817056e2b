#include "task_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvenline::framework {
namespace {

// An elastic pool of detached workers sharing one queue. A task never waits behind busy workers:
// when no worker is idle, a new one starts, so commands that block for a long time (a bill to a
// printer that never answers) cannot hold back the others (a ping with its 2 s bound). Up to one
// worker per core stays once started; the others end after a while without work. Made on the
// first task and never torn down: tasks still running when the process ends are abandoned.
constexpr auto spare_worker_idle_time = std::chrono::seconds(30);

struct TaskPool {
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<std::function<void()>> tasks;
  std::size_t workers = 0;
  std::size_t idle = 0;  // workers waiting for a task
  const std::size_t kept_workers = std::max(1u, std::thread::hardware_concurrency());
};

void work(TaskPool& pool) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(pool.mutex);
      ++pool.idle;
      const bool got =
          pool.queued.wait_for(lock, spare_worker_idle_time, [&] { return !pool.tasks.empty(); });
      --pool.idle;
      if (!got) {
        if (pool.workers > pool.kept_workers) {
          --pool.workers;
          return;
        }
        continue;
      }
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
  static TaskPool* pool = new TaskPool;
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> task) {
  TaskPool& pool = task_pool();
  {
    std::lock_guard lock(pool.mutex);
    pool.tasks.push_back(std::move(task));
    // Every queued task has an idle worker of its own, or gets a new one.
    if (pool.idle < pool.tasks.size()) {
      try {
        std::thread(work, std::ref(pool)).detach();
        ++pool.workers;
      } catch (const std::system_error&) {
        // No thread to be had: the task waits for a worker that is already running, if any.
        if (pool.workers == 0) {
          pool.tasks.pop_back();
          throw;
        }
      }
    }
  }
  pool.queued.notify_one();
}

}  // namespace morvenline::framework
