// One copy per user session on Linux (single_instance.hpp). The running copy listens on an
// abstract Unix socket named after the application, the user, the user's runtime folder and the
// display; a later start connects, asks it to present its window, waits for its answer and ends.
// Abstract names vanish with the process that holds them, so a copy that crashed leaves nothing
// behind, and they belong to the network namespace, so copies in separate namespaces (the tests')
// never meet. A thread of its own answers, so a copy whose main loop is busy still answers at once;
// the window comes to the front when the main loop gets to it.
#include "../single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

void answer_forever(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "single copy: cannot take a later start's call: %s\n",
                   std::strerror(errno));
      return;
    }
    const bool asked = peer_is_this_user(fd) && read_line(fd, 1000) == request;
    if (asked) write_all(fd, reply, sizeof reply - 1);
    close(fd);
    if (asked) present_when_ready();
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
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -2;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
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
