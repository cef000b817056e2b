// The task runtime and the one-shot responder.
#include "framework/core/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/core/invoke.hpp"

namespace morvenline::framework {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, TasksRunInParallelOnWorkerThreads) {
  // hardware_concurrency() may return 0 when the count is unknown, so the max makes it at least 1,
  // and the skip then covers both single-core hosts and hosts that report nothing.
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  if (workers < 2) GTEST_SKIP() << "one hardware thread";
  // Two tasks that each wait for the other: they finish only when both run at once.
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::promise<std::thread::id> first, second;
  // Each task counts itself in under the mutex and then waits up to 10 seconds for the other one.
  // With only one worker, the first task would time out and report "ran alone" through its
  // promise, so the test fails instead of hanging.
  auto task = [&](std::promise<std::thread::id>& done) {
    std::unique_lock lock(mutex);
    ++started;
    // The notify comes before this task's own wait, so a task that is already waiting sees the
    // second arrival.
    changed.notify_all();
    if (changed.wait_for(lock, 10s, [&] { return started == 2; }))
      done.set_value(std::this_thread::get_id());
    else
      done.set_exception(std::make_exception_ptr(std::runtime_error("ran alone")));
  };
  spawn_task([&] { task(first); });
  spawn_task([&] { task(second); });
  // Taking the futures after spawning is fine, because a value set earlier stays in the promise's
  // shared state until get().
  auto a = first.get_future(), b = second.get_future();
  ASSERT_EQ(a.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(20s), std::future_status::ready);
  const auto id_a = a.get(), id_b = b.get();
  // Two different ids prove that two workers ran at once. An id other than the test thread's shows
  // that spawn_task did not run the task inline.
  EXPECT_NE(id_a, id_b);
  EXPECT_NE(id_a, std::this_thread::get_id());
}

TEST(TaskRuntime, AThrowingTaskDoesNotStopTheWorkers) {
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  // One throwing task per core: if an exception ended its worker, every worker could be gone
  // before the eight tasks below get a turn.
  for (unsigned i = 0; i < workers; ++i) spawn_task([] { throw std::runtime_error("fault"); });
  std::vector<std::future<int>> results;
  std::vector<std::shared_ptr<std::promise<int>>> promises;
  for (int i = 0; i < 8; ++i) {
    // The promise is shared and captured by value, so it outlives this loop iteration while the
    // task still needs it.
    auto promise = std::make_shared<std::promise<int>>();
    results.push_back(promise->get_future());
    spawn_task([promise, i] { promise->set_value(i); });
  }
  for (int i = 0; i < 8; ++i) {
    // The 10-second bound turns a lost task into a failure instead of a hang.
    ASSERT_EQ(results[i].wait_for(10s), std::future_status::ready);
    EXPECT_EQ(results[i].get(), i);
  }
}

TEST(TaskRuntime, TasksStartWhileEveryWorkerIsHeld) {
  // Twice as many tasks as cores (and more) stay blocked, as bills to a printer that never answers
  // do; a task started after them still runs, and so does the next batch.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<unsigned> held = 0;
  // This is more than twice the core count. On 4 cores, 11 tasks must all block at once while the
  // quick tasks still run.
  const unsigned blocking = 2 * cores + 3;
  for (unsigned i = 0; i < blocking; ++i)
    spawn_task([&] {
      // The count rises before the task waits, so held == blocking means every blocking task is
      // running at the same time.
      ++held;
      {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
      }
      --held;  // the last touch of this test's locals
    });
  std::vector<std::future<void>> quick;
  for (int i = 0; i < 4; ++i) {
    auto done = std::make_shared<std::promise<void>>();
    quick.push_back(done->get_future());
    spawn_task([done] { done->set_value(); });
  }
  // The quick tasks must finish while every blocking task is still held, because release is only
  // set further down.
  for (auto& f : quick) EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls every 10 ms, for up to 10 seconds, until all blocking tasks have started.
  while (held < blocking && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(held, blocking) << "every blocking task runs at once";
  {
    // Setting the flag under the mutex means a task that is between checking the predicate and
    // waiting cannot miss the notify.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  // Waiting for held to return to 0, with 10 seconds beyond the first deadline, keeps the tasks
  // from touching mutex, release and held after this test's locals are gone.
  while (held > 0 && std::chrono::steady_clock::now() < deadline + 10s)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(held, 0u);
}

TEST(Responder, DeliversTheFirstReplyOnlyEvenAcrossCopiesAndThreads) {
  std::atomic<int> calls = 0;
  // Starts as a success holding null JSON, which differs from the 1 the first reply must leave.
  Outcome<nlohmann::json> seen = success(nlohmann::json());
  Responder responder;
  responder.deliver = std::make_shared<std::function<void(Outcome<nlohmann::json>)>>(
      [&](Outcome<nlohmann::json> reply) {
        ++calls;
        seen = std::move(reply);
      });
  // The copy's "late" reply must be dropped because the original already answered, so the
  // answered-once state has to be shared by copies rather than kept per object.
  Responder copy = responder;
  respond(responder, success(nlohmann::json(1)));
  respond(copy, failure<nlohmann::json, std::string>("late"));
  respond(responder, success(nlohmann::json(3)));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(seen.value(), 1);

  std::atomic<int> racing_calls = 0;
  Responder raced;
  raced.deliver = std::make_shared<std::function<void(Outcome<nlohmann::json>)>>(
      [&](Outcome<nlohmann::json>) { ++racing_calls; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([raced]() mutable { respond(raced, success(nlohmann::json(true))); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(racing_calls, 1);

  Responder empty;  // no channel at all: nothing to do, nothing breaks
  respond(empty, success(nlohmann::json()));
}

}  // namespace
}  // namespace morvenline::framework
