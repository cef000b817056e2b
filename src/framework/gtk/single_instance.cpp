// One copy per user session on Linux (single_instance.hpp). The running copy listens on an
// abstract Unix socket named after the application, the user, the user's runtime folder and the
// display; a later start connects, asks it to present its window, waits for its answer and ends.
// Abstract names vanish with the process that holds them, so a copy that crashed leaves nothing
// behind, and they belong to the network namespace, so copies in separate namespaces (the tests')
// never meet. A thread of its own answers, so a copy whose main loop is busy still answers at once;
// the window comes to the front when the main loop gets to it. It serves its callers side by side,
// each for a short while at most.
#include "core/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main_thread.hpp"

namespace morvenline::framework {

namespace {

constexpr int answer_wait_ms = 5000;
constexpr char request[] = "present\n";
constexpr char reply[] = "ok\n";

std::mutex g_mutex;
std::function<void()> g_present;
int g_waiting = 0;  // later copies that asked before the window existed

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The X display without its screen number, the same for ":0", ":0.0" and "unix:0"; a Wayland
// display when there is no X display.
std::optional<std::string> display_name() {
  std::string display = env_or_empty("DISPLAY");
  if (display.empty()) {
    const std::string wayland = env_or_empty("WAYLAND_DISPLAY");
    if (wayland.empty()) return std::nullopt;
    return "wayland:" + wayland;
  }
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  if (const auto dot = number.find('.'); dot != std::string::npos) number.resize(dot);
  if (host == "unix" || host == "localhost") host.clear();
  return host + ":" + number;
}

std::string fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// The socket's address: a leading NUL makes it abstract. The runtime folder goes in as a hash,
// which keeps the name short.
std::optional<sockaddr_un> session_address(const std::string& identifier, socklen_t& length) {
  auto display = display_name();
  if (!display) return std::nullopt;
  const std::string name = identifier + "/" + std::to_string(getuid()) + "/" + *display + "/" +
                           fnv1a(env_or_empty("XDG_RUNTIME_DIR"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to a line feed, for at most `wait_ms` in all.
std::string read_line(int fd, int wait_ms) {
  std::string line;
  while (line.size() < 64 && (line.empty() || line.back() != '\n')) {
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    const ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.push_back(c);
  }
  return line;
}

// Abstract names carry no file permissions: any user of the machine can bind or reach one. Only a
// peer of this user counts, on either side of the call.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

void present_when_ready() {
  std::lock_guard lock(g_mutex);
  if (!g_present) {
    ++g_waiting;
    return;
  }
  queue_on_main(g_present);
}

// A caller still to say what it wants. Callers are served side by side, each for at most
// `caller_wait`, so that programs that connect and say nothing (however many) cannot keep a later
// start from being answered within its wait.
struct Caller {
  int fd = -1;
  std::string line;
  std::chrono::steady_clock::time_point deadline;
};

constexpr auto caller_wait = std::chrono::milliseconds(1000);
constexpr std::size_t callers_at_once = 64;  // beyond that the longest waiting is let go first

// Reads what `caller` has sent; true once it has said all it will (a line, too much, or the end).
bool read_from(Caller& caller) {
  char buffer[64];
  for (;;) {
    const ssize_t n = recv(caller.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) return true;
    caller.line.append(buffer, static_cast<std::size_t>(n));
    if (caller.line.find('\n') != std::string::npos || caller.line.size() >= 64) return true;
  }
}

// Answers a caller that asked with its line, and lets it go.
void finish(const Caller& caller) {
  const auto end = caller.line.find('\n');
  const bool asked = end != std::string::npos && caller.line.substr(0, end + 1) == request;
  if (asked) write_all(caller.fd, reply, sizeof reply - 1);
  close(caller.fd);
  if (asked) present_when_ready();
}

void answer_forever(int listener) {
  std::vector<Caller> callers;  // oldest first
  std::vector<pollfd> polled;
  for (;;) {
    polled.assign(1, pollfd{listener, POLLIN, 0});
    auto first_deadline = std::chrono::steady_clock::time_point::max();
    for (const Caller& caller : callers) {
      polled.push_back(pollfd{caller.fd, POLLIN, 0});
      first_deadline = std::min(first_deadline, caller.deadline);
    }
    int wait_ms = -1;
    if (!callers.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          first_deadline - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<std::int64_t>(0, left.count() + 1));
    }
    if (poll(polled.data(), polled.size(), wait_ms) < 0 && errno != EINTR) {
      std::fprintf(stderr, "single copy: cannot wait for later starts: %s\n", std::strerror(errno));
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Backwards, so that letting one go leaves the places of those before it as they were.
    for (std::size_t i = callers.size(); i-- > 0;) {
      Caller& caller = callers[i];
      const bool said = polled[i + 1].revents != 0 && read_from(caller);
      if (said || now >= caller.deadline) {
        finish(caller);
        callers.erase(callers.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if ((polled[0].revents & POLLIN) == 0) continue;
    for (;;) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of room: the longest waiting caller makes way, or the call waits a moment.
          if (callers.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            break;
          }
          close(callers.front().fd);
          callers.erase(callers.begin());
          continue;
        }
        std::fprintf(stderr, "single copy: cannot take a later start's call: %s\n",
                     std::strerror(errno));
        return;
      }
      if (!peer_is_this_user(fd)) {
        close(fd);
        continue;
      }
      // A later start asks as soon as it is connected: most often its line is here already.
      Caller caller{fd, {}, std::chrono::steady_clock::now() + caller_wait};
      if (read_from(caller)) {
        finish(caller);
        continue;
      }
      if (callers.size() == callers_at_once) {
        close(callers.front().fd);
        callers.erase(callers.begin());
      }
      callers.push_back(std::move(caller));
    }
  }
}

enum class Call { kAnswered, kNobody, kNoAnswer, kStranger };

Call call_running_copy(const sockaddr_un& address, socklen_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Call::kNobody;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return Call::kNobody;
  }
  if (!peer_is_this_user(fd)) {
    close(fd);
    return Call::kStranger;
  }
  const bool answered =
      write_all(fd, request, sizeof request - 1) && read_line(fd, answer_wait_ms) == reply;
  close(fd);
  return answered ? Call::kAnswered : Call::kNoAnswer;
}

// -1 when the name is taken (another copy got there first), -2 on any other failure.
int listen_on(const sockaddr_un& address, socklen_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -2;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return error == EADDRINUSE ? -1 : -2;
  }
  return fd;
}

}  // namespace

bool hand_over_to_running_copy(const std::string& identifier) {
  socklen_t length = 0;
  const auto address = session_address(identifier, length);
  if (!address) return false;  // no display: start-up reports that
  // Two copies started at once: one binds the name, the other finds it on its next call.
  for (int attempt = 0; attempt < 5; ++attempt) {
    switch (call_running_copy(*address, length)) {
      case Call::kAnswered:
        return true;
      case Call::kNoAnswer:
        std::fprintf(stderr,
                     "another copy of the program runs in this session but does not answer; "
                     "starting a second one\n");
        return false;
      case Call::kStranger:
        std::fprintf(stderr,
                     "single copy: the session's name is held by another user's program; "
                     "starting without it\n");
        return false;
      case Call::kNobody:
        break;
    }
    const int listener = listen_on(*address, length);
    if (listener >= 0) {
      std::thread(answer_forever, listener).detach();
      return false;
    }
    if (listener == -2) {
      std::fprintf(stderr, "single copy: cannot listen for later starts: %s\n",
                   std::strerror(errno));
      return false;
    }
  }
  return false;
}

void answer_later_copies(std::function<void()> present) {
  std::lock_guard lock(g_mutex);
  g_present = std::move(present);
  for (; g_waiting > 0; --g_waiting) queue_on_main(g_present);
}

}  // namespace morvenline::framework
