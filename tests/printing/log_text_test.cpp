// Outside texts inside the commands' log lines: one line each, of bounded length, whatever a page
// sends as order id, printer address or payment text.
#include "log_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "printing/png_fixtures.hpp"
#include "support/environment.hpp"
#include "support/loopback_listener.hpp"
#include "support/sample_records.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(LogValue, ControlCharactersAreEscapedAndTheRestIsKept) {
  std::string every_c0;
  for (int b = 0; b < 0x20; ++b) every_c0 += static_cast<char>(b);
  const struct {
    std::string value, shown;
  } cases[] = {
      {"", ""},
      {"127.0.0.1", "127.0.0.1"},
      {"Order 17 \"A\" \\ x", "Order 17 \"A\" \\ x"},
      {"17\nPrinting bill (Order ID: 18)", "17\\nPrinting bill (Order ID: 18)"},
      {"a\r\tb", "a\\r\\tb"},
      {every_c0 + "\x7F",
       "\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\t\\n\\x0B\\x0C\\r\\x0E\\x0F"
       "\\x10\\x11\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19\\x1A\\x1B\\x1C\\x1D\\x1E\\x1F\\x7F"},
      {std::string("\x1B[2J\x1Bp\x00\x19", 8), "\\x1B[2J\\x1Bp\\x00\\x19"},
      // C1 controls (U+0085 next line, U+009B the one-byte CSI); U+00A0 and U+00E9 stay.
      {"a\u0085b\u009Bc\u00A0\u00E9", "a\\u{85}b\\u{9B}c\u00A0\u00E9"},
      {"தோசை \U0001F35B", "தோசை \U0001F35B"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_value(c.value), c.shown) << c.shown;
}

TEST(LogValue, LongValuesAreCutAndNameTheirLength) {
  EXPECT_EQ(log_value(std::string(log_value_limit, 'a')), std::string(log_value_limit, 'a'));
  EXPECT_EQ(log_value(std::string(log_value_limit + 1, 'a')),
            std::string(log_value_limit, 'a') + "... (201 bytes)");
  const std::string ten_mb(10 * 1024 * 1024, '9');
  EXPECT_EQ(log_value(ten_mb), std::string(log_value_limit, '9') + "... (10485760 bytes)");
  // The cut never splits a character or an escape: 66 Tamil letters are 198 bytes, the 67th does
  // not fit; 199 letters and a line feed leave no room for its two-byte escape.
  std::string tamil;
  for (int i = 0; i < 100; ++i) tamil += "\u0BA4";
  EXPECT_EQ(log_value(tamil), tamil.substr(0, 198) + "... (300 bytes)");
  EXPECT_EQ(log_value(std::string(199, 'a') + "\n"), std::string(199, 'a') + "... (200 bytes)");
  EXPECT_EQ(log_value(std::string(198, 'a') + "\n"), std::string(198, 'a') + "\\n");
}

// ---- every log line of the four commands ---------------------------------------------------

struct Output {
  std::string out, err;
};

template <typename Call>
Output captured(Call call) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  call();
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// The lines of `text`, each checked to be a line of its own of bounded length.
std::vector<std::string> bounded_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_LE(line.size(), 400u) << line.substr(0, 120);
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int{byte} << " in a line";
    }
    lines.push_back(line);
  }
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  return lines;
}

const std::string ten_mb_ip(10 * 1024 * 1024, '1');
const std::string shown_ip = std::string(log_value_limit, '1') + "... (10485760 bytes)";

TEST(CommandLogLines, PingShowsAHugeOrBrokenAddressOnOneLine) {
  Output o = captured([] {
    auto reply = ping_printer(CommandArgs{{{"ip", ten_mb_ip}, {"port", 9100}}, false});
    EXPECT_EQ(reply.ok() ? "" : reply.error(), "invalid socket address syntax");
    reply = ping_printer(CommandArgs{{{"ip", "127.0.0.1\nSuccessfully connected"}, {"port", 1}}});
    EXPECT_FALSE(reply.ok());
  });
  EXPECT_THAT(bounded_lines(o.out),
              testing::ElementsAre("Pinging printer at " + shown_ip + ":9100",
                                   "Pinging printer at 127.0.0.1\\nSuccessfully connected:1"));
  EXPECT_EQ(o.err, "");
}

TEST(CommandLogLines, BillShowsAHugeOrderIdWithLineBreaksOnOneLine) {
  testkit::LoopbackListener printer;
  std::string order_id;
  while (order_id.size() < 10 * 1024 * 1024) order_id += "17\nPrinting bill (Order ID: 18)\r\n";
  json bill = testkit::sample_bill("127.0.0.1", printer.port(), 1);
  bill["order_number"] = order_id;
  bill["upi_id"] = "cafe@upi";
  bill["payment_method"] = "upi";
  std::string qr;  // too long for any QR code: the warning line shows it
  while (qr.size() < 3000) qr += "upi://pay?\n\x1B";
  bill["qr_data"] = qr;
  CommandReply reply = success(json(nullptr));
  Output o = captured([&] {
    reply = print_restaurant_bill(CommandArgs{json{{"billData", bill}}, false});
  });
  EXPECT_TRUE(reply.ok()) << reply.error().substr(0, 200);
  std::vector<std::string> lines = bounded_lines(o.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0],
              testing::StartsWith("Printing bill (Order ID: 17\\nPrinting bill (Order ID: "
                                  "18)\\r\\n17\\nPrinting bill"));
  EXPECT_THAT(lines[0],
              testing::EndsWith("... (" + std::to_string(order_id.size()) +
                                " bytes)) to printer 127.0.0.1:" + std::to_string(printer.port())));
  EXPECT_THAT(lines[1], testing::StartsWith("Warning: Failed to generate QR code with data: "
                                            "upi://pay?\\n\\x1Bupi://pay?\\n\\x1B"));
  EXPECT_THAT(lines[1], testing::EndsWith("... (" + std::to_string(qr.size()) + " bytes)"));
  EXPECT_EQ(o.err, "");
}

TEST(CommandLogLines, ImageBillShowsAHugeAddressOnOneLineAndTheReportWritesNone) {
  // The command saves its picture under the system temporary directory: here one of the test's.
  const fs::path tmp = fs::temp_directory_path() / ("log_text_test_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  testkit::set_environment(testkit::temp_directory_variable, tmp.string());
  const std::string png =
      testkit::base64_encode(testkit::png_bytes(testkit::Picture::filled(8, 8, 0, 0, 0)));
  CommandReply reply = success(json(nullptr));
  Output o = captured([&] {
    reply = print_image_bill(CommandArgs{
        json{{"base64Image", png}, {"ip", ten_mb_ip}, {"port", 9100}, {"width", 576}}, false});
  });
  testkit::unset_environment(testkit::temp_directory_variable);
  fs::remove_all(tmp);
  ASSERT_FALSE(reply.ok());
  EXPECT_THAT(reply.error(), testing::StartsWith("Print failed: Io("));
  std::vector<std::string> lines = bounded_lines(o.out);
  ASSERT_EQ(lines.size(), 3u) << o.out.substr(0, 400);
  EXPECT_EQ(lines[0], "Attempting graphic print to " + shown_ip + ":9100, Width: 576");
  EXPECT_THAT(lines[1], testing::StartsWith("Successfully saved image to: "));
  EXPECT_EQ(lines[2], "Successfully deleted temporary image file.");
  EXPECT_EQ(o.err, "");

  // The report has no log line of its own, whatever its texts and address.
  json report = testkit::sample_daily_report();
  report["cashier_name"] = "Meena\nSuccessfully connected";
  o = captured([&] {
    reply = print_daily_report(
        CommandArgs{json{{"reportData", report}, {"ip", ten_mb_ip}, {"port", 9100}}, false});
  });
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

}  // namespace
}  // namespace morvenline
