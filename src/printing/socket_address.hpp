#pragma once
// Numeric socket addresses ("192.168.0.20:9100", "[fe80::1%2]:9100") and connecting to one.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "../base/outcome.hpp"
#include "printer_connection.hpp"
#include "printer_error.hpp"

namespace morvenline {

struct SocketAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4
  std::uint32_t scope_id = 0;            // IPv6 zone index
  std::uint16_t port = 0;
};

// Reads "<dotted IPv4>:<port>" or "[<IPv6>[%<zone index>]]:<port>"; no name is looked up.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

// One connection attempt that gives up after `timeout`: Io "connection timed out", or Io with the
// system's description of the socket error.
Outcome<PrinterConnection, PrinterError> connect_printer_at(const SocketAddress& address,
                                                            std::chrono::milliseconds timeout);

// Tries each address in turn, with no time-out of our own; the first that connects is used, else
// the last failure counts (Io "could not resolve to any addresses" for an empty list).
Outcome<PrinterConnection, PrinterError> connect_printer_to_first(
    const std::vector<SocketAddress>& addresses);

}  // namespace morvenline
