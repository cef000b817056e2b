// Reading the `ip` of the report and the image bill: plain IPv4 and IPv6 texts only, read the same
// way on every platform; anything else is refused before a socket exists.
#include "ip_address.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "commands.hpp"
#include "support/environment.hpp"
#include "support/sample_records.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
using Bytes16 = std::array<std::uint8_t, 16>;
namespace fs = std::filesystem;

// Parsing returns 16 bytes and a v6 flag. IPv4 fills the first four bytes and leaves the rest
// zero, as the short initializers show. IPv6 groups may carry leading zeros and hex digits of
// either case, and a trailing dotted IPv4 part fills the last four bytes.
TEST(IpAddress, PlainIpv4AndIpv6TextsRead) {
  struct Case {
    const char* text;
    bool v6;
    Bytes16 bytes;
  } cases[] = {
      {"127.0.0.1", false, {127, 0, 0, 1}},
      {"0.0.0.0", false, {}},
      {"255.255.255.255", false, {255, 255, 255, 255}},
      {"192.168.0.50", false, {192, 168, 0, 50}},
      {"::", true, {}},
      {"::1", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"fe80::1", true, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"2001:DB8::8a2e:370:7334",
       true,
       {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x34}},
      {"::ffff:127.0.0.1", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}},
      {"1:2:3:4:5:6:7:8", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {"1:2:3:4:5:6:7::", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
      {"1:2:3:4:5:6:1.2.3.4", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
      {"0001:0db8::", true, {0, 1, 0x0D, 0xB8}},
  };
  for (const auto& c : cases) {
    // Names the text being parsed when an expectation fails.
    SCOPED_TRACE(c.text);
    auto address = parse_ip_address(c.text);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->v6, c.v6);
    EXPECT_EQ(address->bytes, c.bytes);
  }
}

// Texts some platform parsers take for an address (often another one than meant) or look up.
const char* const not_addresses[] = {"localhost",
                                     "",
                                     "127.0.0.1:9100",
                                     "127.0.0.1 ",
                                     " 127.0.0.1",
                                     "[::1]",
                                     "192.168.0.050",
                                     "1.2.3",
                                     "0x7f.1",
                                     "0x7f000001",
                                     "2130706433",
                                     "127.1",
                                     "017.0.0.1",
                                     "256.1.1.1",
                                     "1.2.3.4.",
                                     "1..2.3",
                                     "1.2.3.-4",
                                     "+1.2.3.4",
                                     "127.0.0.1\n",
                                     "fe80::1%1",
                                     "fe80::1%eth0",
                                     "[::1]:9100",
                                     ":::",
                                     "1::2::3",
                                     ":1::",
                                     "::1:",
                                     "1:2:3:4:5:6:7",
                                     "1:2:3:4:5:6:7:8:9",
                                     "1:2:3:4:5:6:7:8::",
                                     "12345::",
                                     "g::1",
                                     "::1.2.3",
                                     "::1.2.3.4:5",
                                     "1.2.3.4::",
                                     "::ffff:127.0.0.01",
                                     ":: 1",
                                     "::1 ",
                                     "1:2:3:4:5:6:7:1.2.3.4"};

// Every text in not_addresses must be refused. They include leading zeros in IPv4, fewer than four
// parts, hex, octal or whole-number forms, ports, brackets, zone ids, surrounding spaces or
// newlines, and malformed IPv6.
TEST(IpAddress, EverythingElseIsRefused) {
  for (const char* text : not_addresses)
    EXPECT_FALSE(parse_ip_address(text).has_value()) << '"' << text << '"';
}

// The texts of the replies. Each `ip` is first checked to be refused by the reading, so no case
// can ever reach a socket, let alone an address off this machine.
const char* const reply_cases[] = {
    "localhost", "", "127.0.0.1:9100", "127.0.0.1 ", "[::1]", "192.168.0.050", "1.2.3", "0x7f.1"};

TEST(IpAddress, ReportRepliesRenderTheRefusalTwice) {
  for (const char* ip : reply_cases) {
    SCOPED_TRACE(std::string("'") + ip + "'");
    // Confirming the refusal first keeps every case from reaching the network.
    ASSERT_FALSE(parse_ip_address(ip).has_value());
    testing::internal::CaptureStdout();
    CommandReply reply = print_daily_report(CommandArgs{
        json{{"reportData", testkit::sample_daily_report()}, {"ip", ip}, {"port", 9100}}});
    // The report command writes no log line of its own, even when it fails.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(reply.ok());
    // The same refusal text appears wrapped in two Io layers.
    EXPECT_EQ(reply.error(),
              "Daily report print failed: Io(\"Io(\\\"invalid IP address syntax\\\")\")");
  }
}

TEST(IpAddress, ImageRepliesRenderTheRefusalTwiceAndLeaveNoFile) {
  // The command saves its picture in the system's temporary directory: give it one of its own.
  const fs::path tmp =
      fs::temp_directory_path() / ("ip_address_test_" + std::to_string(::getpid()));
  // The image command saves under the temporary directory, so it is pointed at one this test owns,
  // and the previous value is kept.
  fs::create_directories(tmp);
  const char* previous = std::getenv(testkit::temp_directory_variable);
  const std::optional<std::string> kept =
      previous ? std::optional<std::string>(previous) : std::nullopt;
  testkit::set_environment(testkit::temp_directory_variable, tmp.string());
  // A 1 x 1 PNG.
  const std::string picture =
      "data:image/"
      "png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJg"
      "gg==";
  for (const char* ip : reply_cases) {
    SCOPED_TRACE(std::string("'") + ip + "'");
    ASSERT_FALSE(parse_ip_address(ip).has_value());
    testing::internal::CaptureStdout();
    CommandReply reply = print_image_bill(
        CommandArgs{json{{"base64Image", picture}, {"ip", ip}, {"port", 9100}, {"width", 576}}});
    // Ends the capture; these log lines are not checked here.
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "Print failed: Io(\"Io(\\\"invalid IP address syntax\\\")\")");
    // fs::is_empty throws for a missing path, so this also requires that the command created the
    // folder. Empty means the saved picture was deleted after the refusal.
    EXPECT_TRUE(fs::is_empty(tmp / "Morvenline"));
  }
  // Restores or unsets the variable before deleting the directory.
  if (kept)
    testkit::set_environment(testkit::temp_directory_variable, *kept);
  else
    testkit::unset_environment(testkit::temp_directory_variable);
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace morvenline
