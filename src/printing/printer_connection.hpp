#pragma once
// One raw TCP connection from one command to one receipt printer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "../base/outcome.hpp"
#include "printer_error.hpp"

namespace morvenline {

struct PrinterSocket;  // the Asio socket and its context; defined in printer_connection.cpp

struct PrinterConnection {
  std::unique_ptr<PrinterSocket> socket;
  // Bounds every write when set (report and image); none for the bill.
  std::optional<std::chrono::milliseconds> write_timeout;

  // Defined where PrinterSocket is complete; the destructor closes the connection.
  PrinterConnection();
  PrinterConnection(PrinterConnection&&) noexcept;
  PrinterConnection& operator=(PrinterConnection&&) noexcept;
  ~PrinterConnection();
};

// Bill: host name or IP address; every resolved address is tried in turn, the last failure counts;
// no time-out of our own.
Outcome<PrinterConnection, PrinterError> connect_printer_by_name(const std::string& host,
                                                                 std::uint16_t port);

// Report and image: a plain IP address only (else Io "invalid IP address syntax", and no socket is
// opened; see ip_address.hpp); `timeout` bounds the connect and every later write.
Outcome<PrinterConnection, PrinterError> connect_printer_by_ip(const std::string& ip,
                                                               std::uint16_t port,
                                                               std::chrono::milliseconds timeout);

// Writes all bytes (bounded by write_timeout when set).
Outcome<Done, PrinterError> write_to_printer(PrinterConnection& connection,
                                             std::span<const std::uint8_t> bytes);

// Closes the connection; safe to call more than once. The destructor closes too.
void close_printer(PrinterConnection& connection);

}  // namespace morvenline
