#pragma once
// A small WebSocket client (RFC 6455) over a blocking Winsock socket on loopback: what the engine
// needs to speak the DevTools protocol with Chromium. Text frames only out; text, binary, ping and
// close in. One thread may send while another receives.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "../../../src/base/outcome.hpp"

namespace morvenline::chromium_engine {

class WebSocket {
 public:
  WebSocket() = default;
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;
  ~WebSocket();

  // Connects to 127.0.0.1:port and upgrades the HTTP request for `path` to a WebSocket.
  Outcome<Done> connect(int port, const std::string& path);
  // One text message; false once the connection is gone.
  bool send_text(const std::string& text);
  // The next whole text (or binary) message; nothing once the peer closed or the socket failed.
  std::optional<std::string> receive();
  // Shuts the socket down both ways (a receive under way returns nothing).
  void shut_down();

 private:
  bool send_frame(unsigned char opcode, const std::string& payload);
  bool read_exact(char* out, std::size_t size);
  // A Winsock SOCKET (kept as its integer: this header needs no Winsock header).
  std::uintptr_t socket_ = ~std::uintptr_t(0);
  std::mutex send_lock_;
  std::string buffer_;  // bytes received and not yet taken
};

}  // namespace morvenline::chromium_engine
