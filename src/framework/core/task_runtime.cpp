#include "task_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#endif

namespace morvenline::framework {
namespace {

// An elastic pool of detached workers sharing one queue. A task never waits behind busy workers:
// when no worker is idle, a new one starts, so commands that block for a long time (a bill to a
// printer that never answers) cannot hold back the others (a ping with its 2 s bound). Up to one
// worker per core stays once started; the others end after a while without work. Made on the
// first task and never torn down: tasks still running when the process ends are abandoned.
//
// New workers are started by a starter thread of the pool, not by the caller of spawn_task (the
// main loop), which only queues the task: a burst of calls costs the main loop no thread starts.
constexpr auto spare_worker_idle_time = std::chrono::seconds(30);

struct TaskPool {
  std::mutex mutex;
  std::condition_variable queued;
  std::condition_variable start_wanted;
  std::deque<std::function<void()>> tasks;
  std::size_t workers = 0;
  std::size_t idle = 0;      // workers waiting for a task
  std::size_t starting = 0;  // workers asked for and not yet waiting
  std::size_t to_start = 0;  // of those, the ones the starter has not started yet
  bool starter = false;
  const std::size_t kept_workers = std::max(1u, std::thread::hardware_concurrency());
};

// The pool's threads carry names of their own, so a count of threads by name (a debugger, /proc)
// tells them from the toolkit's and the engine's.
void name_this_thread(const char* name) {
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

void work(TaskPool& pool, bool asked_for) {
  name_this_thread("command-worker");
  std::unique_lock lock(pool.mutex);
  if (asked_for) --pool.starting;
  for (;;) {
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
    std::function<void()> task = std::move(pool.tasks.front());
    pool.tasks.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failing task ends alone; the worker goes on with the next one.
    }
    task = nullptr;
    lock.lock();
  }
}

void start_workers(TaskPool& pool) {
  name_this_thread("worker-starter");
  std::unique_lock lock(pool.mutex);
  for (;;) {
    pool.start_wanted.wait(lock, [&] { return pool.to_start > 0; });
    --pool.to_start;
    lock.unlock();
    bool started = true;
    try {
      std::thread(work, std::ref(pool), true).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the task waits for a worker that is already running.
      started = false;
    }
    lock.lock();
    if (started) {
      ++pool.workers;
    } else {
      --pool.starting;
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
  bool wake_starter = false;
  {
    std::lock_guard lock(pool.mutex);
    pool.tasks.push_back(std::move(task));
    // Every queued task has an idle worker of its own, or one on its way.
    if (pool.idle + pool.starting < pool.tasks.size()) {
      try {
        if (pool.workers == 0) {
          // The very first task: its worker and the starter begin here, once.
          std::thread(work, std::ref(pool), false).detach();
          ++pool.workers;
        } else {
          if (!pool.starter) std::thread(start_workers, std::ref(pool)).detach();
          pool.starter = true;
          ++pool.starting;
          ++pool.to_start;
          wake_starter = true;
        }
      } catch (const std::system_error&) {
        if (pool.workers == 0) {
          pool.tasks.pop_back();
          throw;
        }
      }
    }
  }
  pool.queued.notify_one();
  if (wake_starter) pool.start_wanted.notify_one();
}

}  // namespace morvenline::framework
