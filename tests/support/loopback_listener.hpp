#pragma once
// Loopback test kit: real TCP sockets on 127.0.0.1 only.
//   LoopbackListener    listens on an ephemeral port, accepts every connection and records all of
//                       its bytes until the peer closes (optionally: close after N bytes, or accept
//                       and never read).
//   FullBacklogListener a listener whose accept queue is full, so new connection attempts hang
//                       (their SYNs are dropped): the way to provoke a connect time-out.
//   ClosedPort          a port bound but not listening: every connection attempt is refused.
// Header-only, POSIX sockets, no dependency on the code under test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace morvenline::testkit {

inline void fail_system(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A TCP socket bound to 127.0.0.1 on an ephemeral port. Returns the descriptor; `port` is set.
inline int bind_loopback(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail_system("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    fail_system("bind");
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    fail_system("getsockname");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// What the listener does with each accepted connection.
struct ListenerBehaviour {
  std::optional<std::size_t> close_after_bytes;  // close our side once this many bytes arrived
  bool never_read = false;                       // accept, then never read (peer's writes stall)
  int receive_buffer = 0;                        // SO_RCVBUF for accepted sockets when > 0
};

// One accepted connection as seen by the listener.
struct RecordedConnection {
  std::vector<std::uint8_t> bytes;
  bool closed = false;  // the peer closed (or we closed after close_after_bytes)
};

class LoopbackListener {
 public:
  explicit LoopbackListener(ListenerBehaviour behaviour = {}) : behaviour_(behaviour) {
    listen_fd_ = bind_loopback(port_);
    // Set before listening so that accepted sockets start with it (and advertise a small window).
    if (behaviour_.receive_buffer > 0)
      ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &behaviour_.receive_buffer,
                   sizeof behaviour_.receive_buffer);
    if (::listen(listen_fd_, 64) != 0) fail_system("listen");
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) fail_system("pipe2");
    worker_ = std::thread([this] { run(); });
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() {
    char byte = 0;
    [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    worker_.join();
    for (auto& c : open_) ::close(c.fd);
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  std::uint16_t port() const { return port_; }

  std::size_t connection_count() const {
    std::lock_guard lock(mutex_);
    return recorded_.size();
  }

  // A copy of every connection accepted so far, in order of acceptance.
  std::vector<RecordedConnection> connections() const {
    std::lock_guard lock(mutex_);
    return recorded_;
  }

  // Waits until at least `count` connections were accepted and all of them are closed.
  // Returns false on time-out.
  bool wait_for_closed(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return recorded_.size() >= count &&
             std::all_of(recorded_.begin(), recorded_.end(),
                         [](const RecordedConnection& c) { return c.closed; });
    });
  }

  // Waits until at least `count` connections were accepted. Returns false on time-out.
  bool wait_for_accepted(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return recorded_.size() >= count; });
  }

  // The bytes of connection `index` once it is closed (empty on time-out).
  std::vector<std::uint8_t> bytes_of(
      std::size_t index, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout,
                      [&] { return recorded_.size() > index && recorded_[index].closed; });
    return recorded_.size() > index ? recorded_[index].bytes : std::vector<std::uint8_t>{};
  }

 private:
  struct Open {
    int fd;
    std::size_t index;
  };

  void run() {
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      std::vector<pollfd> fds;
      fds.push_back({wake_[0], POLLIN, 0});
      fds.push_back({listen_fd_, POLLIN, 0});
      if (!behaviour_.never_read)
        for (auto& c : open_) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) accept_one();
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const Open& c) { return c.fd == fds[i].fd; });
        if (it == open_.end()) continue;
        ssize_t n = ::recv(it->fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        std::lock_guard lock(mutex_);
        auto& record = recorded_[it->index];
        bool finished = n <= 0;
        if (n > 0) {
          record.bytes.insert(record.bytes.end(), buffer.begin(), buffer.begin() + n);
          if (behaviour_.close_after_bytes && record.bytes.size() >= *behaviour_.close_after_bytes)
            finished = true;
        }
        if (finished) {
          record.closed = true;
          ::close(it->fd);
          open_.erase(it);
          changed_.notify_all();
        }
      }
    }
  }

  void accept_one() {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (behaviour_.receive_buffer > 0)
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &behaviour_.receive_buffer,
                   sizeof behaviour_.receive_buffer);
    std::lock_guard lock(mutex_);
    recorded_.push_back({});
    if (behaviour_.close_after_bytes && *behaviour_.close_after_bytes == 0) {
      recorded_.back().closed = true;
      ::close(fd);
    } else {
      open_.push_back({fd, recorded_.size() - 1});
    }
    changed_.notify_all();
  }

  ListenerBehaviour behaviour_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::vector<Open> open_;  // worker thread only (and the destructor after join)
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedConnection> recorded_;
  std::thread worker_;
};

// A listener on 127.0.0.1 whose accept queue is full: it never accepts, and filler connections
// occupy the queue, so the kernel drops the SYNs of every further connection attempt.
class FullBacklogListener {
 public:
  FullBacklogListener() {
    listen_fd_ = bind_loopback(port_);
    if (::listen(listen_fd_, 0) != 0) fail_system("listen");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Fill the queue until a connection attempt no longer completes.
    for (int attempt = 0; attempt < 64; ++attempt) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) fail_system("socket");
      fillers_.push_back(fd);
      int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      if (rc == 0) continue;
      if (errno != EINPROGRESS) fail_system("connect");
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 300) == 0) return;  // this SYN was dropped: the queue is full
    }
    throw std::runtime_error("accept queue never filled");
  }
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;
  ~FullBacklogListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listen_fd_);
  }

  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
};

// A port on 127.0.0.1 that is bound but not listening: connections to it are refused. Holding the
// binding keeps any other process from taking the port while the test runs.
class ClosedPort {
 public:
  ClosedPort() { fd_ = bind_loopback(port_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ~ClosedPort() { ::close(fd_); }

  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Hex rendering of bytes ("1b 40 0a"), for readable failure messages.
inline std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace morvenline::testkit
