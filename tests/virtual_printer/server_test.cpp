/*
 * Tests the virtual printer server through real loopback connections: each closed connection
 * becomes a job reported to a callback, with its bytes saved as .bin, a transcript as .txt and the
 * paper as .png in the output folder. The Jobs collector lets the test thread wait for those
 * reports, while the FaultMode options make the server refuse connections, stop reading, or reset
 * after a fixed number of bytes. Job numbers start at 1 and continue after the highest job file
 * already in the folder, which survives restarts. Every test that starts a server stops it with
 * stop_virtual_printer; a second stop must do no harm.
 */
#include "server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "loopback_client.hpp"
#include "paper_renderer.hpp"
#include "sample_jobs.hpp"

namespace morvenline::vprinter {
namespace {

using namespace std::chrono_literals;
using testing::Client;
using testing::TempDir;

// Collects the jobs the server reports, for the test thread to wait on.
struct Jobs {
  // Guards `done`, which the server's callback fills from another thread.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<JobReport> done;

  JobCallback callback() {
    // The callback captures `this`, so the Jobs object must outlive the server that calls it.
    return [this](const JobReport& job) {
      std::lock_guard lock(mutex);
      done.push_back(job);
      changed.notify_all();
    };
  }
  // Gives false when fewer than `count` jobs arrived before the limit; the predicate also covers
  // jobs reported before the wait began.
  bool wait_for(std::size_t count, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return done.size();
  }
};

// close_after is only given with FaultMode::close_after; the default of 0 is passed for every
// other mode.
ServerOptions options_for(const TempDir& dir, FaultMode fault = FaultMode::none,
                          std::size_t close_after = 0) {
  ServerOptions o;
  o.out_dir = dir.path.string();
  o.fault = fault;
  o.close_after = close_after;
  return o;
}

// Returns the started printer; a failed start is recorded through EXPECT_TRUE with the server's
// error text.
VirtualPrinter start(const ServerOptions& options, Jobs& jobs) {
  auto started = start_virtual_printer(options, jobs.callback());
  EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
  return std::move(started.value());
}

TEST(VirtualPrinterServer, RecordsDecodesAndDrawsConcurrentJobs) {
  TempDir dir;
  Jobs jobs;
  VirtualPrinter printer = start(options_for(dir), jobs);
  ASSERT_NE(printer.port, 0);
  EXPECT_EQ(listening_line(printer, FaultMode::none),
            "listening on 127.0.0.1:" + std::to_string(printer.port));

  // Three connections open at once; each sends its job in two halves, interleaved with the
  // others, so the server must keep them apart.
  const std::vector<Bytes> sent = {sample_bill(), sample_report(), sample_image_bill()};
  // Clients are kept on the heap because Client cannot be copied or moved.
  std::vector<std::unique_ptr<Client>> clients;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    clients.push_back(std::make_unique<Client>());
    testing::connect_loopback(*clients.back(), printer.port);
    ASSERT_GE(clients.back()->fd, 0) << std::strerror(clients.back()->error);
  }
  for (int half = 0; half < 2; ++half) {
    for (std::size_t i = 0; i < sent.size(); ++i) {
      // Each job is split at half its size, rounded down; the first pass sends the first halves on
      // all three connections, the second pass sends the rest.
      const std::size_t mid = sent[i].size() / 2;
      const Bytes part(sent[i].begin() + (half == 0 ? 0 : mid),
                       half == 0 ? sent[i].begin() + mid : sent[i].end());
      ASSERT_EQ(testing::send_all(*clients[i], part), 0);
    }
  }
  EXPECT_EQ(jobs.count(), 0u);  // nothing is finished while the writers are connected
  // Destroying the clients closes their sockets, which is what ends each job on the server.
  clients.clear();              // the writers close: the jobs end
  ASSERT_TRUE(jobs.wait_for(3));

  // Connections are numbered in the order they were accepted.
  for (const JobReport& job : jobs.done) {
    // Job names are decimal numbers from 1, and the clients connected in the order of `sent`, so
    // job n holds sent[n - 1].
    const std::size_t i = std::stoul(job.name) - 1;
    ASSERT_LT(i, sent.size());
    SCOPED_TRACE(job.name);
    EXPECT_TRUE(job.error.empty()) << job.error;
    EXPECT_EQ(job.bytes, sent[i].size());
    EXPECT_EQ(job.unknown, 0u);
    EXPECT_EQ(job.bin_path, (dir.path / (job.name + ".bin")).string());
    EXPECT_EQ(testing::read_file(job.bin_path), std::string(sent[i].begin(), sent[i].end()));
    auto png = read_png(job.png_path);
    ASSERT_TRUE(png.ok()) << png.error();
    // Every paper image is as wide as the print head plus a margin on each side.
    EXPECT_EQ(png.value().width, kHeadWidthDots + 2 * kPaperMargin);
    EXPECT_GT(png.value().height, 200);
  }
  const std::string bill = testing::read_file(dir.path / "1.txt");
  EXPECT_NE(bill.find("text centre bold 2x2 \"Morvenline Cafe\"\n"), std::string::npos) << bill;
  EXPECT_NE(bill.find("qr centre model=00,31 module=255 level=M \"upi://pay?"), std::string::npos);
  const std::string report = testing::read_file(dir.path / "2.txt");
  EXPECT_NE(report.find("text right bold 2x1 \"NET TOTAL  Rs6078.25\"\n"), std::string::npos);
  EXPECT_NE(testing::read_file(dir.path / "3.txt").find("raster centre 544x240 dots\n"),
            std::string::npos);
  EXPECT_EQ(job_line(jobs.done[0]).rfind("job " + jobs.done[0].name + ": ", 0), 0u);
  stop_virtual_printer(printer);
}

TEST(VirtualPrinterServer, ReportsUnknownBytesOfAJob) {
  TempDir dir;
  Jobs jobs;
  VirtualPrinter printer = start(options_for(dir), jobs);
  {
    Client c;
    testing::connect_loopback(c, printer.port);
    // "hi" is two bytes, so the unknown sequence starts at offset 2, and the feed after it still
    // decodes.
    ASSERT_EQ(testing::send_all(c, {'h', 'i', 0x1B, 0x7A, 0x1B, 0x64, 0x01}), 0);
  }
  ASSERT_TRUE(jobs.wait_for(1));
  EXPECT_EQ(jobs.done[0].unknown, 1u);
  EXPECT_NE(job_line(jobs.done[0]).find("1 unknown"), std::string::npos);
  EXPECT_NE(testing::read_file(jobs.done[0].txt_path).find("unknown @2 unknown ESC command: 1B 7A"),
            std::string::npos);
}

TEST(VirtualPrinterServer, StoppingFinishesJobsStillBeingSent) {
  TempDir dir;
  Jobs jobs;
  VirtualPrinter printer = start(options_for(dir), jobs);
  Client c;
  testing::connect_loopback(c, printer.port);
  ASSERT_EQ(testing::send_all(c, escpos::text_line_buffered("half a bill")), 0);
  // Without this pause the stop could come before the server has read any bytes, and no job would
  // be reported.
  std::this_thread::sleep_for(200ms);  // let the bytes arrive before the stop
  stop_virtual_printer(printer);
  ASSERT_EQ(jobs.count(), 1u);
  // 11 text bytes plus the 3-byte feed that text_line_buffered adds.
  EXPECT_EQ(jobs.done[0].bytes, 14u);
  stop_virtual_printer(printer);  // a second stop is harmless
}

TEST(VirtualPrinterServer, RefuseModeRefusesConnections) {
  TempDir dir;
  Jobs jobs;
  VirtualPrinter printer = start(options_for(dir, FaultMode::refuse), jobs);
  ASSERT_NE(printer.port, 0);
  Client c;
  testing::connect_loopback(c, printer.port);
  // A refused connect leaves fd at -1 and keeps the errno.
  EXPECT_EQ(c.fd, -1);
  EXPECT_EQ(c.error, ECONNREFUSED) << std::strerror(c.error);
  stop_virtual_printer(printer);
  EXPECT_EQ(jobs.count(), 0u);
}

TEST(VirtualPrinterServer, CloseAfterResetsEachConnectionAfterItsBytes) {
  // A limit of 0 resets before any byte is kept; 100 keeps exactly the first 100 bytes.
  for (std::size_t limit : {std::size_t{0}, std::size_t{100}}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    Jobs jobs;
    VirtualPrinter printer = start(options_for(dir, FaultMode::close_after, limit), jobs);
    Client c;
    testing::connect_loopback(c, printer.port);
    ASSERT_GE(c.fd, 0);
    // The image bill is far more than the limit: a writer that keeps writing must fail.
    const Bytes job = sample_image_bill();
    int error = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Sending goes on until it fails or 20 s pass; a reset may only surface on a later send, so
    // sends are repeated with short pauses.
    while (error == 0 && std::chrono::steady_clock::now() < deadline) {
      error = testing::send_all(c, job);
      if (error == 0) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(error == ECONNRESET || error == EPIPE) << std::strerror(error);
    ASSERT_TRUE(jobs.wait_for(1));
    // The job holds exactly `limit` bytes, and the .bin file is that prefix of what was sent.
    EXPECT_EQ(jobs.done[0].bytes, limit);
    EXPECT_EQ(testing::read_file(jobs.done[0].bin_path),
              std::string(job.begin(), job.begin() + limit));
    stop_virtual_printer(printer);
  }
}

TEST(VirtualPrinterServer, StallModeAcceptsAndNeverReads) {
  TempDir dir;
  Jobs jobs;
  VirtualPrinter printer = start(options_for(dir, FaultMode::stall), jobs);
  Client c;
  testing::connect_loopback(c, printer.port);
  ASSERT_GE(c.fd, 0);
  ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
  // Write until the connection takes no more: a writer without a time-out would block here.
  const Bytes chunk(4096, 0x41);
  std::size_t accepted = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool blocked = false;
  while (!blocked && std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = ::send(c.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n > 0) {
      accepted += static_cast<std::size_t>(n);
      continue;
    }
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
    pollfd p{c.fd, POLLOUT, 0};
    // The socket counts as stalled when it stays unwritable for half a second after EAGAIN.
    blocked = ::poll(&p, 1, 500) == 0;  // still not writable after half a second
  }
  EXPECT_TRUE(blocked);
  // The buffered bytes must stay below 8 MiB, showing the server really stopped reading.
  EXPECT_LT(accepted, 8u * 1024 * 1024);
  EXPECT_EQ(jobs.count(), 0u);
  stop_virtual_printer(printer);
  // Even the stop does not turn the unread connection into a job.
  EXPECT_EQ(jobs.count(), 0u);
}

TEST(VirtualPrinterServer, ARestartedPrinterGoesOnAfterTheJobsInItsFolder) {
  TempDir dir;
  // Each call starts a fresh server on the same folder, prints one text, and returns the job's
  // name, or an empty string if none arrived.
  auto print_once = [&](const std::string& text) {
    Jobs jobs;
    VirtualPrinter printer = start(options_for(dir), jobs);
    {
      Client c;
      testing::connect_loopback(c, printer.port);
      EXPECT_EQ(testing::send_all(c, escpos::text_line_buffered(text)), 0);
    }
    EXPECT_TRUE(jobs.wait_for(1));
    stop_virtual_printer(printer);
    return jobs.done.empty() ? std::string() : jobs.done[0].name;
  };
  EXPECT_EQ(print_once("first receipt"), "1");
  EXPECT_EQ(print_once("second receipt"), "2");
  EXPECT_EQ(print_once("third receipt"), "3");
  // The receipts of the earlier runs are still there.
  EXPECT_NE(testing::read_file(dir.path / "1.txt").find("first receipt"), std::string::npos);
  EXPECT_NE(testing::read_file(dir.path / "2.txt").find("second receipt"), std::string::npos);
  EXPECT_NE(testing::read_file(dir.path / "3.txt").find("third receipt"), std::string::npos);
}

TEST(VirtualPrinterServer, NextJobNumberFollowsTheHighestJobFile) {
  struct Case {
    std::vector<std::string> files;
    int next;
  };
  // Only names made of digits and one of the three job extensions count, in numeric order, so
  // 10.png beats 9.txt and gives 11; names like 12a.bin or 30.log are ignored.
  const std::vector<Case> cases = {
      {{}, 1},
      {{"1.bin", "1.txt", "1.png"}, 2},
      {{"2.bin", "10.png", "9.txt"}, 11},  // numeric order, any one of the three files
      {{"7.bin"}, 8},                      // a job whose transcript was never written
      {{"notes.txt", "12a.bin", "30.log", "x.png"}, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Each listed file is created with one byte of content; only its name matters here.
    for (const std::string& name : c.files) std::ofstream(dir.path / name) << "x";
    EXPECT_EQ(next_job_number(dir.path.string()), c.next) << ::testing::PrintToString(c.files);
  }
  // A folder that does not exist gives 1, as an empty one does.
  EXPECT_EQ(next_job_number("/nonexistent/virtual-printer-out"), 1);
}

TEST(VirtualPrinterServer, OutputFolderThatCannotBeMadeIsAnError) {
  Jobs jobs;
  ServerOptions options;
  // A folder cannot be created under /proc, so starting must fail with that error text.
  options.out_dir = "/proc/virtual-printer-out";
  auto started = start_virtual_printer(options, jobs.callback());
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find("cannot create output folder"), std::string::npos);
}

}  // namespace
}  // namespace morvenline::vprinter
