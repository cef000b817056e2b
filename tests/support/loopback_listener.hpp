#pragma once
// Loopback test kit: real TCP sockets on 127.0.0.1 only.
//   LoopbackListener    listens on an ephemeral port, accepts every connection and records all of
//                       its bytes until the peer closes (optionally: close after N bytes, or accept
//                       and never read).
//   FullBacklogListener a listener whose accept queue is full, so new connection attempts hang
//                       (their SYNs are dropped): the way to provoke a connect time-out.
//   ClosedPort          a port bound but not listening: every connection attempt is refused.
// Header-only, POSIX sockets or Winsock, no dependency on the code under test.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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
#include <system_error>
#include <thread>
#include <vector>

namespace morvenline::testkit {

// The few socket calls that differ between POSIX and Winsock.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket no_socket = INVALID_SOCKET;
constexpr int error_would_block = WSAEWOULDBLOCK;
constexpr int error_interrupted = WSAEINTR;
constexpr int error_in_progress = WSAEWOULDBLOCK;  // a non-blocking connect under way
inline int socket_error() {
  return ::WSAGetLastError();
}
inline void close_socket(Socket s) {
  ::closesocket(s);
}
inline int poll_sockets(std::vector<pollfd>& fds, int timeout_ms) {
  return ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
}
inline void set_non_blocking(Socket s) {
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
}
inline Socket new_socket(int type) {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
  return ::WSASocketW(AF_INET, type, 0, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}
#else
using Socket = int;
constexpr Socket no_socket = -1;
constexpr int error_would_block = EAGAIN;
constexpr int error_interrupted = EINTR;
constexpr int error_in_progress = EINPROGRESS;
inline int socket_error() {
  return errno;
}
inline void close_socket(Socket s) {
  ::close(s);
}
inline int poll_sockets(std::vector<pollfd>& fds, int timeout_ms) {
  return ::poll(fds.data(), fds.size(), timeout_ms);
}
inline void set_non_blocking(Socket s) {
  ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
}
inline Socket new_socket(int type) {
  return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
}
#endif

inline void fail_system(const char* what) {
  throw std::runtime_error(std::string(what) + ": " +
                           std::system_category().message(socket_error()));
}

// 127.0.0.1 and `port`.
inline sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket of `type` bound to 127.0.0.1 on an ephemeral port. Returns it; `port` is set.
inline Socket bind_loopback(std::uint16_t& port, int type = SOCK_STREAM) {
  Socket fd = new_socket(type);
  if (fd == no_socket) fail_system("socket");
  sockaddr_in address = loopback_address(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close_socket(fd);
    fail_system("bind");
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close_socket(fd);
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
      ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&behaviour_.receive_buffer),
                   sizeof behaviour_.receive_buffer);
    if (::listen(listen_fd_, 64) != 0) fail_system("listen");
    // The worker's wake-up: a datagram to a loopback UDP socket of its own (a socket, so that one
    // poll covers it on POSIX and on Winsock alike).
    wake_ = bind_loopback(wake_port_, SOCK_DGRAM);
    worker_ = std::thread([this] { run(); });
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() {
    char byte = 0;
    const sockaddr_in wake_address = loopback_address(wake_port_);
    ::sendto(wake_, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&wake_address),
             sizeof wake_address);
    worker_.join();
    for (auto& c : open_) close_socket(c.fd);
    close_socket(listen_fd_);
    close_socket(wake_);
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
    Socket fd;
    std::size_t index;
  };

  void run() {
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      std::vector<pollfd> fds;
      fds.push_back({wake_, POLLIN, 0});
      fds.push_back({listen_fd_, POLLIN, 0});
      if (!behaviour_.never_read)
        for (auto& c : open_) fds.push_back({c.fd, POLLIN, 0});
      if (poll_sockets(fds, -1) < 0) {
        if (socket_error() == error_interrupted) continue;
        return;
      }
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) accept_one();
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const Open& c) { return c.fd == fds[i].fd; });
        if (it == open_.end()) continue;
        auto n = ::recv(it->fd, reinterpret_cast<char*>(buffer.data()),
                        static_cast<int>(buffer.size()), 0);
        if (n < 0 && (socket_error() == error_interrupted || socket_error() == error_would_block))
          continue;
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
          close_socket(it->fd);
          open_.erase(it);
          changed_.notify_all();
        }
      }
    }
  }

  void accept_one() {
#ifdef _WIN32
    Socket fd = ::accept(listen_fd_, nullptr, nullptr);
#else
    Socket fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (fd == no_socket) return;
    if (behaviour_.receive_buffer > 0)
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&behaviour_.receive_buffer),
                   sizeof behaviour_.receive_buffer);
    std::lock_guard lock(mutex_);
    recorded_.push_back({});
    if (behaviour_.close_after_bytes && *behaviour_.close_after_bytes == 0) {
      recorded_.back().closed = true;
      close_socket(fd);
    } else {
      open_.push_back({fd, recorded_.size() - 1});
    }
    changed_.notify_all();
  }

  ListenerBehaviour behaviour_;
  Socket listen_fd_ = no_socket;
  Socket wake_ = no_socket;
  std::uint16_t wake_port_ = 0;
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
    const sockaddr_in address = loopback_address(port_);
    // Fill the queue until a connection attempt no longer completes.
    for (int attempt = 0; attempt < 64; ++attempt) {
      Socket fd = new_socket(SOCK_STREAM);
      if (fd == no_socket) fail_system("socket");
      set_non_blocking(fd);
      fillers_.push_back(fd);
      int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      if (rc == 0) continue;
      if (socket_error() != error_in_progress) fail_system("connect");
      std::vector<pollfd> p{{fd, POLLOUT, 0}};
      if (poll_sockets(p, 300) == 0) return;  // this SYN was dropped: the queue is full
    }
    throw std::runtime_error("accept queue never filled");
  }
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;
  ~FullBacklogListener() {
    for (Socket fd : fillers_) close_socket(fd);
    close_socket(listen_fd_);
  }

  std::uint16_t port() const { return port_; }

 private:
  Socket listen_fd_ = no_socket;
  std::uint16_t port_ = 0;
  std::vector<Socket> fillers_;
};

// A port on 127.0.0.1 that is bound but not listening: connections to it are refused. Holding the
// binding keeps any other process from taking the port while the test runs.
class ClosedPort {
 public:
  ClosedPort() { fd_ = bind_loopback(port_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ~ClosedPort() { close_socket(fd_); }

  std::uint16_t port() const { return port_; }

 private:
  Socket fd_ = no_socket;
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
