// Wall time for a 30-item restaurant bill to reach a loopback printer whole: from the command's
// start until the listener has every byte and has seen the connection close. The bill is written
// in immediate mode, some hundred small writes on one connection.
//   BM_BillToLoopbackPrinter      the test kit's listener (Linux acknowledges at once on loopback)
//   BM_BillToDelayedAckPrinter    a listener that asks its kernel to delay acknowledgements
//                                 (TCP_QUICKACK off after every read), the way small printer TCP
//                                 stacks do; on Linux loopback a read still acknowledges promptly,
//                                 so small writes held back for an acknowledgement (Nagle) would
//                                 show here only as far as the kernel lets the delay happen.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "commands.hpp"
#include "support/loopback_listener.hpp"
#include "support/sample_records.hpp"

namespace {

using namespace morvenline;

void BM_BillToLoopbackPrinter(benchmark::State& state) {
  testkit::LoopbackListener printer;
  nlohmann::json bill = testkit::sample_bill("127.0.0.1", printer.port(), 30);
  CommandArgs args{nlohmann::json{{"billData", bill}}};
  std::size_t sent = 0;
  // The progress line goes to standard output; keep it off the benchmark's report.
  std::streambuf* console = std::cout.rdbuf(nullptr);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CommandReply reply = print_restaurant_bill(args);
    if (!reply.ok()) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
    if (!printer.wait_for_closed(++sent)) {
      state.SkipWithError("the printer did not receive the whole bill");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::cout.rdbuf(console);
  auto connections = printer.connections();
  if (!connections.empty())
    state.counters["bytes"] = static_cast<double>(connections[0].bytes.size());
}
BENCHMARK(BM_BillToLoopbackPrinter)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Accepts one connection at a time on 127.0.0.1 and reads it to the end, turning quick
// acknowledgement off again after every read so the kernel delays its ACKs.
class DelayedAckPrinter {
 public:
  DelayedAckPrinter() {
    fd_ = testkit::bind_loopback(port_);
    ::listen(fd_, 16);
    worker_ = std::thread([this] { run(); });
  }
  ~DelayedAckPrinter() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    worker_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  // Waits until `count` connections were read to their end.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ >= count; });
  }

 private:
  void run() {
    char buffer[4096];
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      int off = 0;
      ::setsockopt(c, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
      while (::recv(c, buffer, sizeof buffer, 0) > 0)
        ::setsockopt(c, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
      ::close(c);
      std::lock_guard lock(mutex_);
      ++finished_;
      done_.notify_all();
    }
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t finished_ = 0;
  std::thread worker_;
};

void BM_BillToDelayedAckPrinter(benchmark::State& state) {
  DelayedAckPrinter printer;
  CommandArgs args{
      nlohmann::json{{"billData", testkit::sample_bill("127.0.0.1", printer.port(), 30)}}};
  std::size_t sent = 0;
  std::streambuf* console = std::cout.rdbuf(nullptr);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CommandReply reply = print_restaurant_bill(args);
    if (!reply.ok()) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
    printer.wait_for(++sent);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::cout.rdbuf(console);
}
BENCHMARK(BM_BillToDelayedAckPrinter)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
