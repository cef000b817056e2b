#include "printer_connection.hpp"

#include <algorithm>
#include <asio.hpp>
#include <string>
#include <system_error>

#include "ip_address.hpp"
#include "socket_address.hpp"

namespace morvenline {

struct PrinterSocket {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
};

PrinterConnection::PrinterConnection() = default;
PrinterConnection::PrinterConnection(PrinterConnection&&) noexcept = default;
PrinterConnection& PrinterConnection::operator=(PrinterConnection&& other) noexcept {
  if (this != &other) {
    close_printer(*this);
    socket = std::move(other.socket);
    write_timeout = other.write_timeout;
  }
  return *this;
}
PrinterConnection::~PrinterConnection() {
  close_printer(*this);
}

namespace {

using Connected = Outcome<PrinterConnection, PrinterError>;

// The system's description of a socket error, with its number for operating-system errors.
std::string describe(const std::error_code& ec) {
  if (ec.category() == asio::system_category() || ec.category() == std::system_category() ||
      ec.category() == std::generic_category())
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
  return ec.message();
}

PrinterError io_error(std::string message) {
  return PrinterError{"Io", std::move(message)};
}

Connected connected(std::unique_ptr<PrinterSocket> socket,
                    std::optional<std::chrono::milliseconds> write_timeout) {
  PrinterConnection connection;
  connection.socket = std::move(socket);
  connection.write_timeout = write_timeout;
  return success<PrinterConnection, PrinterError>(std::move(connection));
}

Connected connect_endpoint(const asio::ip::tcp::endpoint& endpoint,
                           std::chrono::milliseconds timeout,
                           std::optional<std::chrono::milliseconds> write_timeout) {
  auto s = std::make_unique<PrinterSocket>();
  std::error_code ec;
  s->socket.open(endpoint.protocol(), ec);
  if (ec) return failure<PrinterConnection>(io_error(describe(ec)));
  bool done = false;
  s->socket.async_connect(endpoint, [&](const std::error_code& result) {
    ec = result;
    done = true;
  });
  s->io.run_for(timeout);
  // A connection the system made in time counts even when this thread, kept from running, reads
  // its completion after the deadline.
  if (!done) {
    s->io.restart();
    s->io.poll();
  }
  if (!done) {
    std::error_code ignored;
    s->socket.close(ignored);  // completes the pending connect as aborted
    s->io.restart();
    s->io.run();
    return failure<PrinterConnection>(io_error("connection timed out"));
  }
  if (ec) return failure<PrinterConnection>(io_error(describe(ec)));
  s->io.restart();
  return connected(std::move(s), write_timeout);
}

asio::ip::tcp::endpoint to_endpoint(const SocketAddress& address) {
  if (address.v6) {
    asio::ip::address_v6::bytes_type bytes;
    std::copy(address.bytes.begin(), address.bytes.end(), bytes.begin());
    return {asio::ip::address_v6(bytes, address.scope_id), address.port};
  }
  asio::ip::address_v4::bytes_type bytes;
  std::copy(address.bytes.begin(), address.bytes.begin() + 4, bytes.begin());
  return {asio::ip::address_v4(bytes), address.port};
}

SocketAddress from_endpoint(const asio::ip::tcp::endpoint& endpoint) {
  SocketAddress address;
  address.port = endpoint.port();
  auto ip = endpoint.address();
  if (ip.is_v6()) {
    address.v6 = true;
    auto bytes = ip.to_v6().to_bytes();
    std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
    address.scope_id = ip.to_v6().scope_id();
  } else {
    auto bytes = ip.to_v4().to_bytes();
    std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
  }
  return address;
}

}  // namespace

Connected connect_printer_to_first(const std::vector<SocketAddress>& addresses) {
  if (addresses.empty())
    return failure<PrinterConnection>(io_error("could not resolve to any addresses"));
  auto s = std::make_unique<PrinterSocket>();
  std::error_code last;
  for (const auto& address : addresses) {
    auto endpoint = to_endpoint(address);
    std::error_code ignored;
    s->socket.close(ignored);
    s->socket.open(endpoint.protocol(), last);
    if (last) continue;
    s->socket.connect(endpoint, last);
    if (!last) {
      // Immediate mode: every operation goes out the moment it is written, not held back for an
      // acknowledgement of the one before (the bytes stay the same).
      std::error_code ignored_option;
      s->socket.set_option(asio::ip::tcp::no_delay(true), ignored_option);
      return connected(std::move(s), std::nullopt);
    }
  }
  return failure<PrinterConnection>(io_error(describe(last)));
}

Connected connect_printer_by_name(const std::string& host, std::uint16_t port) {
  if (host.empty())  // the resolver would take an empty host for this machine
    return failure<PrinterConnection>(io_error(describe(asio::error::host_not_found)));
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  std::error_code ec;
  auto results =
      resolver.resolve(host, std::to_string(port), asio::ip::tcp::resolver::numeric_service, ec);
  if (ec) return failure<PrinterConnection>(io_error(describe(ec)));
  std::vector<SocketAddress> addresses;
  for (const auto& entry : results) addresses.push_back(from_endpoint(entry.endpoint()));
  return connect_printer_to_first(addresses);
}

Connected connect_printer_by_ip(const std::string& ip, std::uint16_t port,
                                std::chrono::milliseconds timeout) {
  // Our own reading, not the platform's: some platforms take "1.2.3" or "192.168.0.050" for
  // another address than the one meant. A text that does not read never reaches a socket.
  auto address = parse_ip_address(ip);
  if (!address) return failure<PrinterConnection>(io_error("invalid IP address syntax"));
  SocketAddress endpoint;
  endpoint.v6 = address->v6;
  endpoint.bytes = address->bytes;
  endpoint.port = port;
  return connect_endpoint(to_endpoint(endpoint), timeout, timeout);
}

Connected connect_printer_at(const SocketAddress& address, std::chrono::milliseconds timeout) {
  return connect_endpoint(to_endpoint(address), timeout, timeout);
}

Outcome<Done, PrinterError> write_to_printer(PrinterConnection& connection,
                                             std::span<const std::uint8_t> bytes) {
  if (!connection.socket || !connection.socket->socket.is_open())
    // Asio's own value: the socket error of the platform, which it describes (a generic errc
    // value has no text of its own on Windows).
    return failure<Done>(io_error(describe(asio::error::not_connected)));
  auto& s = *connection.socket;
  std::error_code ec;
  if (!connection.write_timeout) {
    asio::write(s.socket, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) return failure<Done>(io_error(describe(ec)));
    return success<Done, PrinterError>(Done{});
  }
  bool done = false;
  asio::async_write(s.socket, asio::buffer(bytes.data(), bytes.size()),
                    [&](const std::error_code& result, std::size_t) {
                      ec = result;
                      done = true;
                    });
  s.io.restart();
  s.io.run_for(*connection.write_timeout);
  if (!done) {  // as for the connection: a write done in time counts, however late it is read
    s.io.restart();
    s.io.poll();
  }
  if (!done) {
    // The printer took nothing for the whole time-out: the connection is of no further use.
    // Cancel first, so that the pending send completes as aborted before the socket goes (on
    // Windows a close alone can leave the overlapped send, and with it run(), waiting).
    std::error_code ignored;
    s.socket.cancel(ignored);
    s.socket.close(ignored);
    s.io.restart();
    s.io.run();
    return failure<Done>(io_error(describe(asio::error::timed_out)));
  }
  if (ec) return failure<Done>(io_error(describe(ec)));
  return success<Done, PrinterError>(Done{});
}

void close_printer(PrinterConnection& connection) {
  if (!connection.socket) return;
  std::error_code ignored;
  connection.socket->socket.close(ignored);
  connection.socket.reset();
}

// ---- numeric socket addresses ----------------------------------------------------------------

namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t max) {
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  SocketAddress address;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inside = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    port_text = rest.substr(1);
    auto percent = inside.find('%');
    if (percent != std::string_view::npos) {
      auto zone = decimal(inside.substr(percent + 1), 0xFFFFFFFFu);
      if (!zone) return std::nullopt;
      address.scope_id = static_cast<std::uint32_t>(*zone);
      inside = inside.substr(0, percent);
    }
    // The standard text form ("::" compression, dotted IPv4 tail) and nothing else, read alike on
    // every platform.
    auto v6 = parse_ipv6_address(inside);
    if (!v6) return std::nullopt;
    address.bytes = *v6;
    address.v6 = true;
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto v4 = parse_ipv4_address(text.substr(0, colon));
    if (!v4) return std::nullopt;
    std::copy(v4->begin(), v4->end(), address.bytes.begin());
    port_text = text.substr(colon + 1);
  }
  auto port = decimal(port_text, 65535);
  if (!port) return std::nullopt;
  address.port = static_cast<std::uint16_t>(*port);
  return address;
}

}  // namespace morvenline
