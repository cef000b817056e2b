/*
 * Exercises the daily sales report command in two parts: format_report_line's fixed-width payment
 * lines, and print_daily_report end to end against a loopback listener that records what a printer
 * would receive. Transcript rebuilds the exact buffered byte stream the command should send.
 * run_report wraps a call with stdout and stderr captured, so tests can also require silence. The
 * remaining tests cover amount text that does not parse, connection failures rendered inside one
 * another, a printer that never accepts, and argument errors that must stop the command before any
 * connection.
 */
#include "daily_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "commands.hpp"
#include "support/loopback_listener.hpp"
#include "support/os_error_text.hpp"
#include "support/sample_records.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Every expected line follows one rule. The right part is "Rs" plus the amount right-aligned in
// nine characters, and the left part is the label padded to max(28, 48 − right width). For
// example, 12.5 gives an 11-character right part and a 37-character left part, while a
// 19-character amount leaves only 27, so the left stays 28 and the line becomes 49.
TEST(ReportLine, FortyEightColumnsWithTheAmountAtTheRight) {
  struct Case {
    const char* label;
    double amount;
    std::string line;
  } cases[] = {
      {"Cash Received", 12.5, "Cash Received" + std::string(24, ' ') + "Rs    12.50"},
      {"Card / PG Sales", 1000000, "Card / PG Sales" + std::string(21, ' ') + "Rs1000000.00"},
      {"Pending Amount", -5, "Pending Amount" + std::string(23, ' ') + "Rs    -5.00"},
      {"UPI / QR Sales", std::numeric_limits<double>::infinity(),
       "UPI / QR Sales" + std::string(23, ' ') + "Rs      inf"},
      {"UPI / QR Sales", std::nan(""), "UPI / QR Sales" + std::string(23, ' ') + "Rs      NaN"},
      {"Cash Received", 0, "Cash Received" + std::string(24, ' ') + "Rs     0.00"},
      // 18 characters of amount: the right part is 20, the line just 48.
      {"Cash Received", 123456789012345.0,
       "Cash Received" + std::string(15, ' ') + "Rs123456789012345.00"},
      // 19 characters: no gap left, the line grows.
      {"Cash Received", 1234567890123456.0,
       "Cash Received" + std::string(15, ' ') + "Rs1234567890123456.00"},
      // A label longer than its field stays whole.
      {"A label of more than twenty-eight", 1,
       "A label of more than twenty-eight" + std::string(4, ' ') + "Rs     1.00"},
  };
  for (const auto& c : cases) {
    std::string line = format_report_line(c.label, c.amount);
    EXPECT_EQ(line, c.line) << c.label << " " << c.amount;
  }
  EXPECT_EQ(format_report_line("Cash Received", 12.5).size(), 48u);
  EXPECT_EQ(format_report_line("Cash Received", 12.5).find("Rs"), 37u);  // columns 38-39
  // 1000000.00 is ten characters, one more than the nine-wide field, so "Rs" moves one column
  // left.
  EXPECT_EQ(format_report_line("Card / PG Sales", 1000000).find("Rs"), 36u);
  EXPECT_EQ(format_report_line("Cash Received", 123456789012345.0).size(), 48u);
  EXPECT_EQ(format_report_line("Cash Received", 1234567890123456.0).size(), 49u);
}

// Buffered mode: every text line is followed by its feed.
struct Transcript {
  Bytes bytes;
  // Both appenders return the transcript, so an expected stream reads as one chain in the order
  // its bytes go out.
  Transcript& raw(std::initializer_list<std::uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Transcript& line(std::string_view t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    return raw({0x1B, 0x64, 0x01});
  }
};

struct ReportRun {
  CommandReply reply;
  std::string out, err;
  Bytes bytes;
};

// Both streams are captured just before the call and read right after it, so out and err hold only
// what print_daily_report wrote. The port goes into the JSON args as a number.
ReportRun run_report(const json& report, const std::string& ip, std::uint16_t port) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CommandReply reply =
      print_daily_report(CommandArgs{json{{"reportData", report}, {"ip", ip}, {"port", port}}});
  ReportRun run{std::move(reply),
                testing::internal::GetCapturedStdout(),
                testing::internal::GetCapturedStderr(),
                {}};
  return run;
}

TEST(PrintDailyReport, WritesTheWholeReportAtTheCut) {
  testkit::LoopbackListener printer;
  json report = testkit::sample_daily_report();
  // The shop name is set to text that appears nowhere in the expected bytes, so the comparison
  // shows it is not printed.
  report["shop_name"] = "Never On Paper";
  report["report_date"] = "2025-01-15";
  report["cashier_name"] = "Meena";
  // The amount strings show parsing and rounding. "12.567" prints as Rs12.57 in the net total, "
  // 40" with its leading space prints as 0.00, and "-5" keeps its sign.
  report["total_sales"] = "12.567";
  report["total_cash"] = "12.5";
  report["total_upi"] = " 40";
  report["total_pg"] = "1000000";
  report["total_pending"] = "-5";
  ReportRun run = run_report(report, "127.0.0.1", printer.port());
  EXPECT_TRUE(run.reply.ok()) << run.reply.error();
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // Waiting for the close means every byte the command sent has arrived before bytes_of is read.
  ASSERT_TRUE(printer.wait_for_closed(1));
  const std::string rule(48, '-');
  // The stream ends with a six-line feed and then the same four cut bytes escpos_print_and_cut
  // sends last in the writer tests.
  Transcript t;
  t.raw({0x1B, 0x40})
      .raw({0x1B, 0x3F, 0x0A, 0x00})
      .raw({0x1B, 0x61, 0x01})
      .raw({0x1B, 0x45, 0x01})
      .raw({0x1D, 0x21, 0x11})
      .line("DAILY SALES REPORT")
      .raw({0x1D, 0x21, 0x00})
      .raw({0x1B, 0x45, 0x00})
      .raw({0x1B, 0x61, 0x00})
      .line("Date     : 2025-01-15")
      .line("Cashier  : Meena")
      .line(rule)
      .raw({0x1B, 0x45, 0x01})
      .line("PAYMENT SUMMARY")
      .raw({0x1B, 0x45, 0x00})
      .line("Cash Received                        Rs    12.50")
      .line("UPI / QR Sales                       Rs     0.00")
      .line("Card / PG Sales                     Rs1000000.00")
      .line("Pending Amount                       Rs    -5.00")
      .line(rule)
      .raw({0x1B, 0x45, 0x01})
      .raw({0x1D, 0x21, 0x10})
      .raw({0x1B, 0x61, 0x02})
      .line("NET TOTAL  Rs12.57")
      .raw({0x1D, 0x21, 0x00})
      .raw({0x1B, 0x45, 0x00})
      .raw({0x1B, 0x61, 0x00})
      .line(rule)
      .raw({0x1B, 0x61, 0x01})
      .line("")
      .line("*** End of Report ***")
      .raw({0x1B, 0x64, 0x06})
      .raw({0x1D, 0x56, 0x41, 0x00});
  EXPECT_EQ(testkit::hex(printer.bytes_of(0)), testkit::hex(t.bytes));
}

TEST(PrintDailyReport, EmptyDateAndWordsForAmounts) {
  testkit::LoopbackListener printer;
  json report = testkit::sample_daily_report();
  // The empty date still prints its label and feed. "plenty" falls back to 0.00, while "INF" and
  // "NaN" become values the line formatter writes as inf and NaN.
  report["report_date"] = "";
  report["total_upi"] = "plenty";
  report["total_cash"] = "INF";
  report["total_pg"] = "NaN";
  ReportRun run = run_report(report, "127.0.0.1", printer.port());
  ASSERT_TRUE(run.reply.ok()) << run.reply.error();
  Bytes bytes = printer.bytes_of(0);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_THAT(text, testing::HasSubstr("\x1B\x61\x00"
                                       "Date     : \x1B\x64\x01"));
  EXPECT_THAT(text,
              testing::HasSubstr("UPI / QR Sales                       Rs     0.00\x1B\x64\x01"));
  EXPECT_THAT(text,
              testing::HasSubstr("Cash Received                        Rs      inf\x1B\x64\x01"));
  EXPECT_THAT(text,
              testing::HasSubstr("Card / PG Sales                      Rs      NaN\x1B\x64\x01"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Morvenline Cafe")));
}

// A host name is refused with an IP syntax error. Each failure is a rendered printer error wrapped
// in a second Io error and rendered again, hence the doubled quoting after the "Daily report print
// failed: " prefix.
TEST(PrintDailyReport, ConnectFailuresAreRenderedTwice) {
  // Connecting to this port is refused, so the expected reply embeds the system's own text for
  // connection_refused.
  testkit::ClosedPort closed;
  struct Case {
    std::string ip;
    std::uint16_t port;
    std::string reply_pattern;
  } cases[] = {
      {"printer.local", 9100,
       "Daily report print failed: Io(\"Io(\\\"invalid IP address syntax\\\")\")"},
      {"127.0.0.1", closed.port(),
       "Daily report print failed: Io(\"Io(\\\"" +
           testkit::os_error_text(asio::error::connection_refused) + "\\\")\")"},
  };
  for (const auto& c : cases) {
    ReportRun run = run_report(testkit::sample_daily_report(), c.ip, c.port);
    ASSERT_FALSE(run.reply.ok()) << c.ip;
    EXPECT_EQ(run.reply.error(), c.reply_pattern) << c.ip;
    EXPECT_EQ(run.out + run.err, "");
  }
}

TEST(PrintDailyReport, StalledPrinterEndsTheCallWithinTheTimeOut) {
  testkit::FullBacklogListener stalled;
  auto start = std::chrono::steady_clock::now();
  ReportRun run = run_report(testkit::sample_daily_report(), "127.0.0.1", stalled.port());
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(run.reply.ok());
  EXPECT_THAT(run.reply.error(), testing::StartsWith("Daily report print failed: Io(\"Io(\\\""));
  // The bounds require the call to wait at least 2.5 seconds on the stalled connect yet return
  // within 8, so a time-out ends it rather than an instant failure or an unbounded hang.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2500));
  EXPECT_LT(elapsed, std::chrono::seconds(8));
}

TEST(PrintDailyReport, MalformedCallsDoNothing) {
  testkit::LoopbackListener printer;
  json broken = testkit::sample_daily_report();
  // A number where the report expects a string fails argument parsing. This call also lacks ip,
  // yet the error names reportData.
  broken["total_cash"] = 12.5;
  CommandReply reply =
      print_daily_report(CommandArgs{json{{"reportData", broken}, {"port", printer.port()}}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "invalid args `reportData` for command `print_daily_report`: invalid type: floating "
            "point `12.5`, expected a string");
  reply = print_daily_report(
      CommandArgs{json{{"reportData", testkit::sample_daily_report()}, {"ip", "127.0.0.1"}}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "invalid args `port` for command `print_daily_report`: command print_daily_report "
            "missing required key port");
  // Neither rejected call reached the listener, so argument errors are raised before any
  // connection is opened.
  EXPECT_EQ(printer.connection_count(), 0u);
}

}  // namespace
}  // namespace morvenline
