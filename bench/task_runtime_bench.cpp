// What the task runtime adds to a command: a task handed to a worker thread whose end is handed
// back, the two thread hops of every application command, timed beside the floor of the same
// work called on the calling thread, in the same iterations. The gap between tasks lets the
// worker go to sleep as it does between a cashier's calls, so each hop includes the wake-up.
// `x_floor` is the ratio of the medians; `hops_mean_us` shows the long tail a loaded machine
// gives every wake-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "framework/core/task_runtime.hpp"

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_TaskRoundTrip(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  std::vector<double> hops, floor;
  for (auto _ : state) {
    std::promise<void> done;
    auto finished = done.get_future();
    const auto start = clock::now();
    morvenline::framework::spawn_task([&done] { done.set_value(); });
    finished.wait();
    const auto back = clock::now();
    std::promise<void> inline_done;
    auto inline_finished = inline_done.get_future();
    const auto floor_start = clock::now();
    [&inline_done] { inline_done.set_value(); }();
    inline_finished.wait();
    const auto floor_end = clock::now();
    hops.push_back(std::chrono::duration<double, std::micro>(back - start).count());
    floor.push_back(std::chrono::duration<double, std::micro>(floor_end - floor_start).count());
    state.SetIterationTime(std::chrono::duration<double>(back - start).count());
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  state.counters["hops_us"] = median(hops);
  state.counters["hops_mean_us"] = std::accumulate(hops.begin(), hops.end(), 0.0) / hops.size();
  state.counters["floor_us"] = median(floor);
  state.counters["x_floor"] = median(hops) / std::max(median(floor), 1e-3);
}
BENCHMARK(BM_TaskRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
