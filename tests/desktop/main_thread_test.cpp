// Work queued on the main loop from any thread: it runs on the main thread, once each, in the
// order it was queued (a reply before the event that a command queued after it), also when it is
// queued from inside queued work or in a burst from many threads at once.
#include "gtk/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace morvenline::framework {
namespace {

TEST(MainThread, QueuedWorkRunsOnTheMainThreadInQueueOrder) {
  mark_main_thread();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  constexpr int threads = 4, each = 500;
  std::vector<std::pair<int, int>> ran;  // (thread, sequence), touched on the main thread only
  int off_main = 0;
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        queue_on_main([&, t, i] {
          if (!on_main_thread()) ++off_main;
          ran.emplace_back(t, i);
          if (ran.size() == threads * each) g_main_loop_quit(loop);
        });
      }
    });
  }
  for (auto& sender : senders) sender.join();
  g_main_loop_run(loop);
  EXPECT_EQ(off_main, 0);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(threads * each));
  std::vector<int> next(threads, 0);
  for (const auto& [t, i] : ran) {
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }

  // Queued from queued work: after what was queued before it.
  std::vector<int> order;
  queue_on_main([&] {
    order.push_back(1);
    queue_on_main([&] {
      order.push_back(3);
      g_main_loop_quit(loop);
    });
  });
  queue_on_main([&] { order.push_back(2); });
  g_main_loop_run(loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  g_main_loop_unref(loop);
}

}  // namespace
}  // namespace morvenline::framework
