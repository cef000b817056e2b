// The virtual-printer program as scripts start it: flags, the first stdout line, job lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "loopback_client.hpp"
#include "sample_jobs.hpp"

// The spawned program gets this process's environment, through the POSIX global.
extern char** environ;

namespace morvenline::vprinter {
namespace {

using testing::Client;
using testing::TempDir;

// The program with its stdout on a pipe; killed and reaped when the object goes.
struct Program {
  // Child process id; -1 when spawning failed or after the child has been reaped.
  pid_t pid = -1;
  // Read end of the child's stdout pipe; -1 when the pipe could not be made.
  int out = -1;
  // Stdout bytes already read but not yet returned as a full line.
  std::string pending;

  // The executable path comes from VIRTUAL_PRINTER_EXE and becomes argv[0]; argv points into
  // `args`, which outlives the posix_spawn call.
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), VIRTUAL_PRINTER_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // If the pipe cannot be made, pid and out both stay -1 and tests see pid <= 0.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The child's stderr goes to /dev/null, so only stdout lines reach the tests.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = fds[0];
  }
  // A child that is still running is killed with SIGKILL and reaped, so no test leaves a process
  // behind.
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }

  // The next stdout line, or nothing within `limit`.
  std::optional<std::string> line(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // A line already buffered is returned before reading again, so one read that holds several
      // lines serves several calls.
      const auto nl = pending.find('\n');
      if (nl != std::string::npos) {
        std::string l = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // The remaining time is computed again on each pass, so partial reads cannot push the total
      // wait past `limit`.
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[512];
      const ssize_t n = ::read(out, buf, sizeof buf);
      // End of file or a read error also gives nothing; any partial line stays in `pending`.
      if (n <= 0) return std::nullopt;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Sends `sig` and waits for the exit status.
  int stop(int sig) {
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Clearing pid keeps the destructor from killing and waiting again for a child already reaped.
    pid = -1;
    return status;
  }
};

// Takes the port from the first stdout line; the prefix check fails the test, and std::stoul
// throws if no digits follow.
std::uint16_t port_of(const std::string& listening) {
  const std::string prefix = "listening on 127.0.0.1:";
  EXPECT_EQ(listening.rfind(prefix, 0), 0u) << listening;
  return static_cast<std::uint16_t>(std::stoul(listening.substr(prefix.size())));
}

TEST(VirtualPrinterProgram, PrintsItsPortThenOneLinePerJobAndStopsOnSigterm) {
  TempDir dir;
  Program program({"--port", "0", "--out", dir.path.string()});
  ASSERT_GT(program.pid, 0);
  auto first = program.line();
  ASSERT_TRUE(first.has_value());
  const std::uint16_t port = port_of(*first);
  ASSERT_NE(port, 0);

  // Each client closes at the end of its loop pass, which ends that job.
  for (const Bytes& job : {sample_bill(), sample_report()}) {
    Client c;
    testing::connect_loopback(c, port);
    ASSERT_GE(c.fd, 0);
    ASSERT_EQ(testing::send_all(c, job), 0);
  }
  std::vector<std::string> jobs;
  for (int i = 0; i < 2; ++i) {
    auto l = program.line();
    ASSERT_TRUE(l.has_value());
    jobs.push_back(*l);
  }
  // The two job lines can arrive in either order, so they are sorted; "job 1" sorts before "job
  // 2".
  std::sort(jobs.begin(), jobs.end());
  const std::string d = dir.path.string();
  EXPECT_EQ(jobs[0], "job 1: " + std::to_string(sample_bill().size()) + " bytes, 0 unknown: " + d +
                         "/1.bin " + d + "/1.txt " + d + "/1.png");
  EXPECT_EQ(jobs[1].rfind("job 2: " + std::to_string(sample_report().size()) + " bytes", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "2.png"));

  // SIGTERM must end the program with exit status 0.
  const int status = program.stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(VirtualPrinterProgram, FaultFlagsReachTheServer) {
  TempDir dir;
  Program program({"--port", "0", "--out", dir.path.string(), "--refuse"});
  auto first = program.line();
  ASSERT_TRUE(first.has_value());
  Client c;
  testing::connect_loopback(c, port_of(*first));
  EXPECT_EQ(c.error, ECONNREFUSED);
  // The program must also exit with status 0 on SIGINT.
  EXPECT_EQ(WEXITSTATUS(program.stop(SIGINT)), 0);
}

TEST(VirtualPrinterProgram, RendersASavedJobWithoutListening) {
  TempDir dir;
  const Bytes job = sample_report();
  {
    std::ofstream bin(dir.path / "report.bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
  }
  Program program({"--render", (dir.path / "report.bin").string(), "--out", dir.path.string()});
  auto l = program.line();
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->rfind("job report: " + std::to_string(job.size()) + " bytes, 0 unknown", 0), 0u);
  int status = 0;
  ::waitpid(program.pid, &status, 0);
  program.pid = -1;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(testing::read_file(dir.path / "report.txt").find("DAILY SALES REPORT"),
            std::string::npos);
}

TEST(VirtualPrinterProgram, RejectsBadFlags) {
  TempDir dir;
  const std::string d = dir.path.string();
  // Each set lacks a required flag, has a port that is not a number or is out of range, combines
  // two fault flags, leaves --close-after without its count, or has an unknown flag; each must
  // exit with status 2.
  const std::vector<std::vector<std::string>> bad = {
      {"--out", d},
      {"--port", "0"},
      {"--port", "65536", "--out", d},
      {"--port", "x", "--out", d},
      {"--port", "0", "--out", d, "--refuse", "--stall"},
      {"--port", "0", "--out", d, "--close-after"},
      {"--port", "0", "--out", d, "--bogus"},
  };
  for (const auto& args : bad) {
    Program program(args);
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << args.back();
  }
}

}  // namespace
}  // namespace morvenline::vprinter
