// Opening printer connections on 127.0.0.1: by name, by IP address with a time-out, bounded writes.
#include "printing/printer_connection.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "printing/ip_address.hpp"
#include "printing/socket_address.hpp"
#include "support/loopback_listener.hpp"
#include "support/os_error_text.hpp"

namespace morvenline {
namespace {

using namespace std::chrono_literals;
using testkit::ClosedPort;
using testkit::FullBacklogListener;
using testkit::LoopbackListener;
using Clock = std::chrono::steady_clock;

// "Connection refused (os error 111)" on Linux; Winsock's text and number on Windows.
const std::string refused = testkit::os_error_text(asio::error::connection_refused);

// Copies the text byte for byte, escape bytes included, so it can be compared with what the
// listener received.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

SocketAddress loopback(std::uint16_t port) {
  // The dereference relies on the text always reading as an address, which holds for every 16-bit
  // port.
  return *parse_socket_address("127.0.0.1:" + std::to_string(port));
}

// By name accepts a numeric address and a host name alike and sets no write time-out. A second
// close must leave the connection and the received bytes untouched.
TEST(PrinterConnection, ByNameConnectsToAnIpAddressOrAHostName) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    LoopbackListener printer;
    auto connection = connect_printer_by_name(host, printer.port());
    ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
    EXPECT_FALSE(connection.value().write_timeout.has_value());
    ASSERT_TRUE(write_to_printer(connection.value(), bytes_of("\x1b@hello")).ok());
    close_printer(connection.value());
    close_printer(connection.value());  // closing twice is harmless
    EXPECT_EQ(printer.bytes_of(0), bytes_of("\x1b@hello"));
  }
}

// Every failure by name has the kind "Io"; a refusal carries the system's text, and an empty host
// fails too, whatever its message.
TEST(PrinterConnection, ByNameFailuresAreIoErrors) {
  ClosedPort closed;
  auto refusal = connect_printer_by_name("127.0.0.1", closed.port());
  ASSERT_FALSE(refusal.ok());
  EXPECT_EQ(refusal.error().kind, "Io");
  EXPECT_EQ(refusal.error().message, refused);

  auto empty = connect_printer_by_name("", 9100);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().kind, "Io");
}

// The addresses are tried in order until one connects. When all of them fail, the error is the
// last failure, and an empty list gives its own message.
TEST(PrinterConnection, EveryAddressIsTriedInTurnAndTheLastFailureCounts) {
  ClosedPort first, second;
  LoopbackListener printer;
  auto connection = connect_printer_to_first(
      {loopback(first.port()), loopback(second.port()), loopback(printer.port())});
  ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
  close_printer(connection.value());
  EXPECT_TRUE(printer.wait_for_closed(1));

  auto none = connect_printer_to_first({loopback(first.port()), loopback(second.port())});
  ASSERT_FALSE(none.ok());
  // render_printer_error writes the kind followed by the message in quotes and parentheses.
  EXPECT_EQ(render_printer_error(none.error()), "Io(\"" + refused + "\")");

  auto nothing = connect_printer_to_first({});
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(render_printer_error(nothing.error()), "Io(\"could not resolve to any addresses\")");
}

// By IP refuses host names, bracketed forms, zones and port suffixes with one fixed message, and
// parse_ip_address refuses each of them too.
TEST(PrinterConnection, ByIpAcceptsOnlyAnIpAddress) {
  for (const char* ip : {"localhost", "printer.local", "192.168.0.050", "1.2.3", "256.1.1.1", "",
                         " 127.0.0.1", "127.0.0.1 ", "127.0.0.1:9100", "[::1]", "fe80::1%1"}) {
    SCOPED_TRACE(std::string("'") + ip + "'");
    // Refused by the reading first, so a faulty reading can never connect anywhere from here.
    ASSERT_FALSE(parse_ip_address(ip).has_value());
    auto connection = connect_printer_by_ip(ip, 9100, 3s);
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(render_printer_error(connection.error()), "Io(\"invalid IP address syntax\")");
  }
}

TEST(PrinterConnection, ByIpConnectsRefusesAndTimesOut) {
  LoopbackListener printer;
  auto connection = connect_printer_by_ip("127.0.0.1", printer.port(), 3s);
  ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
  // The connect time-out also becomes the write time-out: 3 s is kept as 3000 ms.
  EXPECT_EQ(connection.value().write_timeout, std::chrono::milliseconds(3000));
  ASSERT_TRUE(write_to_printer(connection.value(), bytes_of("report")).ok());
  close_printer(connection.value());
  EXPECT_EQ(printer.bytes_of(0), bytes_of("report"));

  ClosedPort closed;
  auto refusal = connect_printer_by_ip("127.0.0.1", closed.port(), 3s);
  ASSERT_FALSE(refusal.ok());
  EXPECT_EQ(render_printer_error(refusal.error()), "Io(\"" + refused + "\")");

  FullBacklogListener silent;
  auto start = Clock::now();
  auto timeout = connect_printer_by_ip("127.0.0.1", silent.port(), 500ms);
  auto elapsed = Clock::now() - start;
  ASSERT_FALSE(timeout.ok());
  EXPECT_EQ(render_printer_error(timeout.error()), "Io(\"connection timed out\")");
  // The time-out comes into force at about 500 ms, with 50 ms of slack for timer rounding.
  EXPECT_GE(elapsed, 450ms);
  EXPECT_LT(elapsed, 8s);
}

// A thread kept from running past the deadline (a loaded machine) still counts a connection and a
// write that the system completed in time: a time-out of nothing stands for such a late reading.
TEST(PrinterConnection, WhatCompletedInTimeIsNoTimeOutHoweverLateItIsRead) {
  LoopbackListener printer;
  auto connection = connect_printer_by_ip("127.0.0.1", printer.port(), 0ms);
  ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
  ASSERT_TRUE(write_to_printer(connection.value(), bytes_of("\x1b@late")).ok());
  close_printer(connection.value());
  EXPECT_EQ(printer.bytes_of(0), bytes_of("\x1b@late"));
}

TEST(PrinterConnection, TheTimeOutBoundsEachWrite) {
  // A printer that accepts and never reads: once the socket buffers are full a write stalls.
  testkit::ListenerBehaviour stalled;
  stalled.never_read = true;
  stalled.receive_buffer = 4096;
  LoopbackListener printer(stalled);
  auto connection = connect_printer_by_ip("127.0.0.1", printer.port(), 500ms);
  ASSERT_TRUE(connection.ok());
  // 48 << 20 is 50,331,648 bytes, far more than the 4096-byte receive buffer and the send buffer
  // can hold, so the write must stall until the 500 ms time-out.
  std::vector<std::uint8_t> raster(48u << 20, 0xAA);
  auto start = Clock::now();
  auto status = write_to_printer(connection.value(), raster);
  auto elapsed = Clock::now() - start;
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, "Io");
  // "Connection timed out (os error 110)" on Linux; on Windows Winsock's own text, not the C
  // library's "Unknown error (os error 138)".
  EXPECT_EQ(status.error().message, testkit::os_error_text(asio::error::timed_out));
  EXPECT_LT(elapsed, 8s);
  // The connection is spent after a timed-out write.
  auto again = write_to_printer(connection.value(), bytes_of("x"));
  EXPECT_FALSE(again.ok());
}

// After close, a write fails with the system's not-connected text (the test rules out a fallback
// "Unknown error" text), and the listener sees the connection closed with no bytes.
TEST(PrinterConnection, WritingOnAClosedConnectionFails) {
  LoopbackListener printer;
  auto connection = connect_printer_by_name("127.0.0.1", printer.port());
  ASSERT_TRUE(connection.ok());
  close_printer(connection.value());
  auto status = write_to_printer(connection.value(), bytes_of("late"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, "Io");
  EXPECT_EQ(status.error().message, testkit::os_error_text(asio::error::not_connected));
  EXPECT_EQ(status.error().message.find("Unknown error"), std::string::npos);
  EXPECT_TRUE(printer.wait_for_closed(1));
  EXPECT_TRUE(printer.bytes_of(0).empty());
}

TEST(PrinterConnection, DestructionClosesTheConnection) {
  LoopbackListener printer;
  {
    auto connection = connect_printer_by_name("127.0.0.1", printer.port());
    ASSERT_TRUE(connection.ok());
    // The moved-to connection writes, and the end of the block destroys it and the moved-from one
    // alike; the listener then sees a single close and only "ab".
    PrinterConnection moved = std::move(connection.value());
    ASSERT_TRUE(write_to_printer(moved, bytes_of("ab")).ok());
  }
  EXPECT_TRUE(printer.wait_for_closed(1));
  EXPECT_EQ(printer.bytes_of(0), bytes_of("ab"));
}

}  // namespace
}  // namespace morvenline
