/*
 * Implements a WebSocket client over a blocking TCP socket on loopback. connect opens the socket
 * and sends the HTTP upgrade with a random key. It then reads until the end of the answer's head,
 * leaving any later bytes in buffer_ for receive. send_frame builds a masked client frame and
 * sends it under send_lock_, so sends from several threads do not interleave. receive reads frames
 * through read_exact, which drains buffer_ before calling recv, and it answers pings and close
 * frames. shut_down takes the same lock and shuts the socket both ways, so a blocked recv returns
 * and receive gives nothing.
 */
#include "websocket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <random>

namespace morvenline::chromium_engine {

namespace {

// Starts Winsock 2.2 on the first call through a function-local static; the result is kept, so a
// failed start is never retried.
bool winsock_started() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Base64 with '=' padding, used for the 16-byte handshake key. Example: 16 bytes run as five full
// groups of 3 and a last group of one byte, which gives two letters and "==", 24 characters in
// all.
std::string base64(const unsigned char* bytes, std::size_t size) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < size ? bytes[i + 2] : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? alphabet[n & 63] : '=';
  }
  return out;
}

// Loops because send may take fewer bytes than asked; each call is capped at 1 MiB so the count
// fits the int that send takes. A zero or negative result ends with false, leaving the rest
// unsent.
bool send_all(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    const int chunk = size > (1 << 20) ? (1 << 20) : static_cast<int>(size);
    const int sent = ::send(s, data, chunk, 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads WSAGetLastError at once, so it must be called straight after the failing Winsock call,
// before another one changes the error.
std::string socket_error_text(const char* step) {
  return std::string(step) + " failed (Winsock error " + std::to_string(WSAGetLastError()) + ")";
}

}  // namespace

// socket_ holds INVALID_SOCKET until connect creates a socket; shut_down does not close it, the
// handle is released here.
WebSocket::~WebSocket() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

Outcome<Done> WebSocket::connect(int port, const std::string& path) {
  if (!winsock_started()) return failure<Done, std::string>("Winsock could not be started");
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return failure<Done, std::string>(socket_error_text("socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  // Connects only to the loopback address, whatever the port.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const std::string step = "connecting to 127.0.0.1:" + std::to_string(port);
    return failure<Done, std::string>(socket_error_text(step.c_str()));
  }
  // TCP_NODELAY turns off Nagle batching so each small message goes out at once; a failing
  // setsockopt is ignored.
  const BOOL no_delay = TRUE;
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof no_delay);
  // The 16 random bytes become the Sec-WebSocket-Key; the answer's Sec-WebSocket-Accept is not
  // checked, only its status line.
  unsigned char key[16];
  std::random_device random;
  for (auto& byte : key) byte = static_cast<unsigned char>(random());
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: " +
                              base64(key, sizeof key) + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!send_all(socket_, request.data(), request.size()))
    return failure<Done, std::string>(socket_error_text("sending the WebSocket upgrade"));
  // The answer's head; what follows it is the first frames.
  for (;;) {
    // buffer_ is searched before each recv, so a head that came with an earlier read is found
    // without reading again.
    if (const auto end = buffer_.find("\r\n\r\n"); end != std::string::npos) {
      const std::string head = buffer_.substr(0, end);
      // Erases the head and its blank line (4 bytes), keeping any frame bytes that arrived in the
      // same read for receive.
      buffer_.erase(0, end + 4);
      // Only a status line starting with exactly "HTTP/1.1 101" is accepted; any other fails,
      // quoting the head's first line.
      if (head.compare(0, 12, "HTTP/1.1 101") != 0) {
        return failure<Done, std::string>("the DevTools endpoint refused the WebSocket: " +
                                          head.substr(0, head.find('\r')));
      }
      return success<Done>(Done{});
    }
    char chunk[4096];
    const int got = ::recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0)
      return failure<Done, std::string>("the DevTools endpoint closed during the upgrade");
    buffer_.append(chunk, static_cast<std::size_t>(got));
    // Caps the head at 64 KiB so a peer that never sends the blank line cannot grow buffer_
    // without end.
    if (buffer_.size() > 65536)
      return failure<Done, std::string>("the DevTools endpoint's answer has no end of head");
  }
}

// Builds a client frame: FIN with the opcode, then the mask bit with the length in 7 bits, or 126
// and a 16-bit length, or 127 and a 64-bit length, all big-endian. Example: a 300-byte payload
// gives 0x81, 0xFE, 0x01 0x2C, then four mask bytes.
bool WebSocket::send_frame(unsigned char opcode, const std::string& payload) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  const std::size_t size = payload.size();
  if (size < 126) {
    frame += static_cast<char>(0x80 | size);
  } else if (size < 65536) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>((size >> 8) & 0xff);
    frame += static_cast<char>(size & 0xff);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xff);
  }
  // Each thread seeds its own generator once from random_device, so masking needs no lock; payload
  // byte i is XORed with mask[i mod 4].
  static thread_local std::mt19937 random{std::random_device{}()};
  unsigned char mask[4];
  for (auto& byte : mask) byte = static_cast<unsigned char>(random());
  frame.append(reinterpret_cast<const char*>(mask), 4);
  const std::size_t head = frame.size();
  frame.resize(head + size);
  for (std::size_t i = 0; i < size; ++i)
    frame[head + i] = static_cast<char>(payload[i] ^ static_cast<char>(mask[i & 3]));
  // The lock covers only the send, so frames from two threads never interleave on the wire; with
  // no socket nothing is sent and false comes back.
  std::lock_guard<std::mutex> hold(send_lock_);
  return socket_ != INVALID_SOCKET && send_all(socket_, frame.data(), frame.size());
}

bool WebSocket::send_text(const std::string& text) {
  return send_frame(0x1, text);
}

// Serves bytes from buffer_ first and calls recv only while it holds fewer than size; extra bytes
// stay for the next call. On close or error it gives false and leaves buffer_ as it is.
bool WebSocket::read_exact(char* out, std::size_t size) {
  while (buffer_.size() < size) {
    char chunk[65536];
    const int got = ::recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
  buffer_.copy(out, size);
  buffer_.erase(0, size);
  return true;
}

// Reads frames until one ends a message: ping and pong frames between fragments are handled
// without breaking the message, and each other opcode's payload is appended until a frame with FIN
// set.
std::optional<std::string> WebSocket::receive() {
  std::string message;
  for (;;) {
    unsigned char head[2];
    if (!read_exact(reinterpret_cast<char*>(head), 2)) return std::nullopt;
    const bool final = (head[0] & 0x80) != 0;
    const unsigned char opcode = head[0] & 0x0f;
    // 126 means a 16-bit length follows and 127 a 64-bit one, folded big-endian. Example: 126 then
    // 0x01 0x00 gives 256.
    std::uint64_t size = head[1] & 0x7f;
    if (size >= 126) {
      unsigned char extended[8];
      const std::size_t count = size == 126 ? 2 : 8;
      if (!read_exact(reinterpret_cast<char*>(extended), count)) return std::nullopt;
      size = 0;
      for (std::size_t i = 0; i < count; ++i) size = (size << 8) | extended[i];
    }
    unsigned char mask[4] = {};
    const bool masked = (head[1] & 0x80) != 0;
    // The mask key is read only when the frame's mask bit is set.
    if (masked && !read_exact(reinterpret_cast<char*>(mask), 4)) return std::nullopt;
    std::string payload(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !read_exact(payload.data(), payload.size())) return std::nullopt;
    if (masked) {
      for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ static_cast<char>(mask[i & 3]));
    }
    switch (opcode) {
      case 0x8:  // close: answered, and the connection is over
        // Echoes the close with at most its first two payload bytes, the status code, and then
        // reports the end.
        send_frame(0x8, payload.substr(0, 2));
        return std::nullopt;
      case 0x9:
        // A ping is answered with a pong carrying the same payload, and reading goes on.
        send_frame(0xA, payload);
        continue;
      case 0xA:
        continue;
      default:
        message += payload;
        if (final) return message;
    }
  }
}

// Taking send_lock_ keeps the shutdown from cutting into a frame being sent; SD_BOTH makes a
// blocked recv return, so receive gives nullopt. The socket stays open until the destructor.
void WebSocket::shut_down() {
  std::lock_guard<std::mutex> hold(send_lock_);
  if (socket_ != INVALID_SOCKET) ::shutdown(socket_, SD_BOTH);
}

}  // namespace morvenline::chromium_engine
