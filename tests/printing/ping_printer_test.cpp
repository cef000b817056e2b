// ping_printer: reply, output lines and the one connection attempt, against 127.0.0.1.
#include "printing/ping_printer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "printing/socket_address.hpp"
#include "support/loopback_listener.hpp"
#include "support/os_error_text.hpp"

namespace morvenline {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::ClosedPort;
using testkit::FullBacklogListener;
using testkit::LoopbackListener;

// Pairs the command's reply with the exact text it wrote, so each test can check the answer and
// the printed lines together.
struct Ping {
  CommandReply reply;
  std::string output;
};

Ping ping(json args) {
  std::ostringstream out;
  auto reply = ping_printer_to(CommandArgs{std::move(args), false}, out);
  return {std::move(reply), out.str()};
}

// A reachable printer gives the reply true and two lines, both showing the address as ip:port.
TEST(PingPrinter, ListeningPrinterAnswersTrueAndReceivesNothing) {
  LoopbackListener printer;
  auto result = ping({{"ip", "127.0.0.1"}, {"port", printer.port()}});
  ASSERT_TRUE(result.reply.ok()) << result.reply.error();
  EXPECT_EQ(result.reply.value(), json(true));
  const std::string address = "127.0.0.1:" + std::to_string(printer.port());
  EXPECT_EQ(result.output, "Pinging printer at " + address +
                               "\nSuccessfully connected to printer at " + address + "\n");
  ASSERT_TRUE(printer.wait_for_closed(1));  // closed right after it opened
  // Exactly one connection, and not a single byte sent over it: the check only opens and closes a
  // socket, so a real printer has nothing to print.
  EXPECT_EQ(printer.connection_count(), 1u);
  EXPECT_TRUE(printer.bytes_of(0).empty());
}

TEST(PingPrinter, OverIpv6WhenTheAddressIsBracketed) {
  // An IPv4-mapped IPv6 address: the check goes over an IPv6 socket to 127.0.0.1.
  LoopbackListener printer;
  // Brackets are what select IPv6; the same mapped text without brackets is among the refused
  // forms in the syntax test below.
  auto result = ping({{"ip", "[::ffff:127.0.0.1]"}, {"port", printer.port()}});
  ASSERT_TRUE(result.reply.ok()) << result.reply.error();
  EXPECT_EQ(result.reply.value(), json(true)) << result.output;
  EXPECT_TRUE(printer.wait_for_closed(1));
}

// A failed connection is still a successful reply whose value is false; only the second line
// changes, and it carries the system's own text for the failure.
TEST(PingPrinter, RefusalAndPortZeroAnswerFalseWithTheSystemsText) {
  ClosedPort closed;
  // Port 0 is never listened on, so it takes the same path as a closed port; SCOPED_TRACE names
  // the port when an expectation fails.
  for (std::uint16_t port : {closed.port(), std::uint16_t{0}}) {
    SCOPED_TRACE(port);
    auto result = ping({{"ip", "127.0.0.1"}, {"port", port}});
    ASSERT_TRUE(result.reply.ok());
    EXPECT_EQ(result.reply.value(), json(false));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // Built from os_error_text rather than written out, because the refusal text differs between
    // Linux and Windows.
    EXPECT_EQ(result.output, "Pinging printer at " + address +
                                 "\nFailed to connect to printer at " + address + ": " +
                                 testkit::os_error_text(asio::error::connection_refused) + "\n");
  }
}

// The connection to this listener never completes, so the check gives up on its own timer and
// reports "connection timed out" rather than a system text.
TEST(PingPrinter, SilentPrinterAnswersFalseAfterTwoSeconds) {
  FullBacklogListener silent;
  auto start = std::chrono::steady_clock::now();
  auto result = ping({{"ip", "127.0.0.1"}, {"port", silent.port()}});
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.reply.ok());
  EXPECT_EQ(result.reply.value(), json(false));
  const std::string address = "127.0.0.1:" + std::to_string(silent.port());
  EXPECT_EQ(result.output, "Pinging printer at " + address + "\nFailed to connect to printer at " +
                               address + ": connection timed out\n");
  // About two seconds with 100 ms of slack for timer rounding; the 8 s upper bound only catches a
  // hang on a busy machine.
  EXPECT_GE(elapsed, 1900ms);
  EXPECT_LT(elapsed, 8s);
}

// Host names, leading zeros, whitespace, a missing port bracket, an unbracketed IPv6, named or
// empty zones and a trailing newline are all refused as errors. The first line is still written,
// with ":9100" appended to the text as it was given, so it is written before the address is read.
TEST(PingPrinter, TextsThatAreNoNumericSocketAddress) {
  for (const char* ip : {"localhost",   "printer.local", "192.168.0.050",  "::1",    "fe80::1",
                         " 127.0.0.1",  "127.0.0.1 ",    "127.0.0.1:9100", "",       "1.2.3",
                         "1.2.3.4.5",   "256.0.0.1",     "0127.0.0.1",     "[::1",   "[::1]:",
                         "[localhost]", "[1.2.3.4]",     "[::1%eth0]",     "[::1%]", "[::1] ",
                         "127.0.0.1\n", "+1.2.3.4"}) {
    SCOPED_TRACE(std::string("'") + ip + "'");
    auto result = ping({{"ip", ip}, {"port", 9100}});
    ASSERT_FALSE(result.reply.ok());
    EXPECT_EQ(result.reply.error(), "invalid socket address syntax");
    // The line shows a line feed of the text escaped, so that it stays one line.
    const std::string shown = std::string(ip) == "127.0.0.1\n" ? "127.0.0.1\\n" : ip;
    EXPECT_EQ(result.output, "Pinging printer at " + shown + ":9100\n");
  }
}

// parse_socket_address on its own: bytes holds the address in network order (4 used for IPv4, 16
// for IPv6), with the port, the v6 flag and a numeric zone kept apart.
TEST(PingPrinter, NumericSocketAddressForms) {
  auto v4 = parse_socket_address("192.168.0.200:9100");
  ASSERT_TRUE(v4);
  EXPECT_FALSE(v4->v6);
  EXPECT_EQ(v4->port, 9100);
  EXPECT_EQ(v4->bytes[0], 192);
  EXPECT_EQ(v4->bytes[3], 200);
  EXPECT_TRUE(parse_socket_address("0.0.0.0:0"));
  EXPECT_TRUE(parse_socket_address("255.255.255.255:65535"));
  // 65536 does not fit the 16-bit port, so the whole text is refused rather than cut down.
  EXPECT_FALSE(parse_socket_address("1.2.3.4:65536"));

  // The numeric zone after % becomes scope_id (2 here); a named zone such as "%eth0" is refused in
  // the syntax test.
  auto zoned = parse_socket_address("[fe80::1%2]:9100");
  ASSERT_TRUE(zoned);
  EXPECT_TRUE(zoned->v6);
  EXPECT_EQ(zoned->scope_id, 2u);
  EXPECT_EQ(zoned->bytes[0], 0xfe);
  EXPECT_EQ(zoned->bytes[15], 1);
  EXPECT_TRUE(parse_socket_address("[::]:1"));
  // An IPv4 tail inside brackets is accepted, and so is the full eight-group form with leading
  // zeros in each group.
  EXPECT_TRUE(parse_socket_address("[2001:db8::192.168.0.1]:9100"));
  EXPECT_TRUE(parse_socket_address("[2001:0db8:0000:0000:0000:0000:0000:0001]:9100"));
  // Three colons in a row are refused; only a single "::" may compress groups.
  EXPECT_FALSE(parse_socket_address("[2001:db8:::1]:9100"));

  // The IPv6 text is read by the same rules on every platform, whatever the system's own reader
  // would take.
  auto tail = parse_socket_address("[::ffff:10.0.0.1]:9100");
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->v6);
  EXPECT_EQ(tail->bytes[10], 0xff);
  EXPECT_EQ(tail->bytes[12], 10);
  EXPECT_EQ(tail->bytes[15], 1);
  EXPECT_TRUE(parse_socket_address("[1:2:3:4:5:6:7::]:1"));
  // Refused: a leading zero in the IPv4 tail, a group of five hex digits, nine groups, an IPv4
  // part before "::", a space, a non-hex digit, empty brackets, an empty port and a port without
  // its colon.
  for (const char* refused :
       {"[::ffff:192.168.0.050]:9100", "[12345::1]:9100", "[1:2:3:4:5:6:7:8:9]:9100",
        "[1.2.3.4::1]:9100", "[::1 ]:9100", "[::g]:9100", "[]:9100", "[::1]:", "[::1]9100"}) {
    EXPECT_FALSE(parse_socket_address(refused)) << refused;
  }
}

// Each faulty argument gives an error naming the key and the reason, and writes nothing at all, so
// arguments are checked before the first line. Key names are case-sensitive: "Ip" counts as a
// missing ip.
TEST(PingPrinter, MalformedCallsWriteNothing) {
  const struct {
    json args;
    const char* reply;
  } cases[] = {
      {json::object(),
       "invalid args `ip` for command `ping_printer`: command ping_printer missing required key "
       "ip"},
      {{{"Ip", "127.0.0.1"}, {"port", 9100}},
       "invalid args `ip` for command `ping_printer`: command ping_printer missing required key "
       "ip"},
      {{{"ip", "127.0.0.1"}},
       "invalid args `port` for command `ping_printer`: command ping_printer missing required key "
       "port"},
      {{{"ip", "127.0.0.1"}, {"port", "9100"}},
       "invalid args `port` for command `ping_printer`: invalid type: string \"9100\", expected "
       "u16"},
      {{{"ip", "127.0.0.1"}, {"port", 70000}},
       "invalid args `port` for command `ping_printer`: invalid value: integer `70000`, expected "
       "u16"},
      {{{"ip", "127.0.0.1"}, {"port", -1}},
       "invalid args `port` for command `ping_printer`: invalid value: integer `-1`, expected u16"},
      {{{"ip", nullptr}, {"port", 9100}},
       "invalid args `ip` for command `ping_printer`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto result = ping(c.args);
    ASSERT_FALSE(result.reply.ok());
    EXPECT_EQ(result.reply.error(), c.reply);
    EXPECT_EQ(result.output, "");
  }
  // A bytes payload fails on the first required key, ip, with its own message.
  auto raw = ping_printer(CommandArgs{json::object(), true});
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(raw.error(),
            "invalid args `ip` for command `ping_printer`: command ping_printer expected a value "
            "for key ip but the IPC call used a bytes payload");
}

TEST(PingPrinter, TheCommandWritesItsLinesToStandardOutput) {
  LoopbackListener printer;
  // gtest's internal capture redirects the process's standard output until GetCapturedStdout
  // returns it as one string.
  testing::internal::CaptureStdout();
  auto reply = ping_printer(CommandArgs{{{"ip", "127.0.0.1"}, {"port", printer.port()}}, false});
  std::string output = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply.value(), json(true));
  const std::string address = "127.0.0.1:" + std::to_string(printer.port());
  EXPECT_EQ(output, "Pinging printer at " + address + "\nSuccessfully connected to printer at " +
                        address + "\n");
}

TEST(PingPrinter, ConcurrentChecksWriteWholeLines) {
  // Eight checks at once, answered and refused, all writing to the one standard output: every line
  // comes out whole, none broken by another check's text. Several rounds, for the threads to meet.
  LoopbackListener printer;
  ClosedPort closed;
  const std::string up = "127.0.0.1:" + std::to_string(printer.port());
  const std::string down = "127.0.0.1:" + std::to_string(closed.port());
  const std::set<std::string> expected = {
      "Pinging printer at " + up,
      "Successfully connected to printer at " + up,
      "Pinging printer at " + down,
      "Failed to connect to printer at " + down + ": " +
          testkit::os_error_text(asio::error::connection_refused),
  };
  // 25 rounds of 8 threads, each writing 2 lines: 400 lines in total.
  constexpr int rounds = 25, checks = 8;
  testing::internal::CaptureStdout();
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < checks; ++i)
      threads.emplace_back([&, i] {
        // Odd threads go to the closed port and even ones to the listener, so each round runs four
        // checks of each kind.
        const std::uint16_t port = i % 2 ? closed.port() : printer.port();
        ping_printer(CommandArgs{{{"ip", "127.0.0.1"}, {"port", port}}, false});
      });
    for (auto& thread : threads) thread.join();
  }
  std::istringstream output(testing::internal::GetCapturedStdout());
  int lines = 0;
  for (std::string line; std::getline(output, line); ++lines)
    ASSERT_EQ(expected.count(line), 1u) << "broken line: " << line;
  // The count catches lines that are lost or run together, which the set lookup alone would not
  // see.
  EXPECT_EQ(lines, rounds * checks * 2);
}

}  // namespace
}  // namespace morvenline
