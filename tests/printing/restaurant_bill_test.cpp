/*
 * Checks how restaurant bills are laid out and printed, from single line texts up to the full byte
 * stream sent to a loopback printer. The first tests call the line formatters directly: item rows,
 * shortened names, amounts, discount and total lines, and creation times. The later tests build a
 * bill as JSON, point it at a `LoopbackListener`, and run `print_restaurant_bill` with stdout
 * captured. They then compare what the listener received against a `Transcript`, either whole or
 * as byte runs searched with `contains`. `run_bill` must overwrite the printer address before each
 * call, because `golden_bill` only fills in the printed fields.
 */
#include "restaurant_bill.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "amount_text.hpp"
#include "bill_layout.hpp"
#include "commands.hpp"
#include "support/loopback_listener.hpp"
#include "support/sample_records.hpp"
#include "support/text_match.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
using testkit::LoopbackListener;
using Bytes = std::vector<std::uint8_t>;

// ---- text of the lines ----------------------------------------------------------------------

TEST(BillItemRow, ColumnsCountCharactersAndLongNamesAreCut) {
  // 13 Tamil letters (3 bytes each) and one ASCII letter: 40 bytes.
  std::string tamil;
  // Each U+0BA4 is three bytes in UTF-8, so 13 of them plus "x" make 40 bytes but only 14
  // characters. Byte length and character count therefore give different answers for this name.
  for (int i = 0; i < 13; ++i) tamil += "\u0BA4";
  tamil += "x";
  ASSERT_EQ(tamil.size(), 40u);
  // Six letters are 18 bytes. A seventh would reach 21, past the 20-byte cut, so six is what
  // survives.
  std::string six_tamil;
  for (int i = 0; i < 6; ++i) six_tamil += "\u0BA4";

  // Each row is the name padded to 20 characters, a space, the quantity right-aligned in 3, " x ",
  // the unit price left-aligned in 8, " Rs", and the total right-aligned in 7. Names over 20 bytes
  // are cut and get "...". Padding counts characters, not bytes: six Tamil letters plus "..." are
  // 9 characters, so 11 spaces follow.
  struct Case {
    std::string name;
    std::uint32_t quantity;
    double unit, total;
    std::string row;
  } cases[] = {
      {"Paneer Tikka", 2, 120, 240,
       "Paneer Tikka        "
       " "
       "  2"
       " x "
       "120.00  "
       " Rs"
       " 240.00"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZa", 1, 5, 5,
       "ABCDEFGHIJKLMNOPQRST..."
       " "
       "  1"
       " x "
       "5.00    "
       " Rs"
       "   5.00"},
      {"Exactly twenty bytes", 3, 1.5, 4.5,
       "Exactly twenty bytes"
       " "
       "  3"
       " x "
       "1.50    "
       " Rs"
       "   4.50"},
      {tamil, 1, 80, 80,
       six_tamil + "..." + std::string(11, ' ') + " " + "  1" + " x " + "80.00   " + " Rs" +
           "  80.00"},
      // Values wider than their fields are kept whole and push the line on.
      {"Thali", 1234, 12345678.5, 15234567.25,
       "Thali               "
       " "
       "1234"
       " x "
       "12345678.50"
       " Rs"
       "15234567.25"},
      {"Tea", 1, std::nan(""), -std::numeric_limits<double>::infinity(),
       "Tea                 "
       " "
       "  1"
       " x "
       "NaN     "
       " Rs"
       "   -inf"},
  };
  // The text is compared exactly, with the name attached to any failure message.
  for (const auto& c : cases) {
    std::string row = format_item_row(c.name, c.quantity, c.unit, c.total);
    EXPECT_EQ(row, c.row) << c.name;
  }
  // 20 + 1 + 3 + 3 + 8 + 3 + 7 = 45 characters. A cut name of 23 characters overflows its field by
  // 3, giving 48. The Tamil row is 45 characters even though it holds more bytes.
  EXPECT_EQ(code_point_count(format_item_row("Paneer Tikka", 2, 120, 240)), 45u);
  EXPECT_EQ(code_point_count(format_item_row("ABCDEFGHIJKLMNOPQRSTUVWXYZa", 1, 5, 5)), 48u);
  EXPECT_EQ(code_point_count(format_item_row(tamil, 1, 80, 80)), 45u);
}

// The cut stops at the last whole character within 20 bytes. Eleven two-byte letters (22 bytes)
// keep 10, which is exactly 20 bytes. With "a" before the four-byte emoji, 1 + 4×4 = 17 bytes fit
// and a fifth emoji would need 21, so the cut falls back to 17.
TEST(BillItemRow, NameCutNeverSplitsACharacter) {
  // Two-byte letters: 20 bytes hold 10 of them exactly; 21 bytes of them and ASCII cut back.
  std::string two_byte;
  for (int i = 0; i < 11; ++i) two_byte += "\u00E9";
  EXPECT_EQ(shorten_item_name(two_byte), two_byte.substr(0, 20) + "...");
  std::string four_byte;
  for (int i = 0; i < 6; ++i) four_byte += "\U0001F35B";                     // 24 bytes
  EXPECT_EQ(shorten_item_name(four_byte), four_byte.substr(0, 20) + "...");  // 5 emoji
  EXPECT_EQ(shorten_item_name("a" + four_byte), "a" + four_byte.substr(0, 16) + "...");
}

// The local-script name is used only when the flag is true and `product_name_unicode` both holds a
// value and is non-empty. Both an empty string and a reset optional fall back to `product_name`.
TEST(BillItemName, LocalScriptNameOnlyForUniAndWhenNotEmpty) {
  OrderItem item;
  item.product_name = "Dosa";
  item.product_name_unicode = "தோசை";
  EXPECT_EQ(bill_item_name(item, true), "தோசை");
  EXPECT_EQ(bill_item_name(item, false), "Dosa");
  item.product_name_unicode = "";
  EXPECT_EQ(bill_item_name(item, true), "Dosa");
  item.product_name_unicode.reset();
  EXPECT_EQ(bill_item_name(item, true), "Dosa");
}

// Amounts always get two decimals, formatted from the double's exact binary value. Non-finite
// values come out as "NaN", "inf" and "-inf" rather than digits.
TEST(BillAmounts, TwoDecimalsOfTheDoubleValue) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {5, "5.00"},
      {1234.5, "1234.50"},
      {-5, "-5.00"},
      {0.125, "0.12"},
      {0.375, "0.38"},  // exact halves go to the even digit
      {2.675, "2.67"},  // the double just below 2.675
      {1e6, "1000000.00"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  // Each case prints the input value on failure, which helps when the decimal text hides the
  // double's exact value.
  for (const auto& c : cases) EXPECT_EQ(format_amount(c.value), c.text) << c.value;
}

// The label is padded to a fixed width ("Discount" plus 33 spaces is 41), then " Rs" and the
// amount follow unpadded. So "Rs5.00" makes 48 characters and "Rs10.00" makes 49. The grand total
// uses 36 characters before " Rs". An amount that `parse_amount` cannot read prints as 0.00.
TEST(BillTotals, DiscountAndGrandTotalLines) {
  EXPECT_EQ(format_discount_line(5), "Discount" + std::string(33, ' ') + " Rs5.00");
  EXPECT_EQ(format_discount_line(5).size(), 48u);
  EXPECT_EQ(format_discount_line(10).size(), 49u);
  EXPECT_EQ(format_grand_total_line(1234.5), "GRAND TOTAL" + std::string(25, ' ') + " Rs1234.50");
  EXPECT_EQ(format_grand_total_line(1234.5).size(), 46u);
  EXPECT_EQ(format_grand_total_line(parse_amount("twelve")),
            "GRAND TOTAL" + std::string(25, ' ') + " Rs0.00");
}

// Only a real date and time in "year-month-day hour:minute:second" form with nothing around it is
// rewritten, with the hour and day fields zero-padded. Anything else, including an impossible date
// such as 29 February 2025, an hour of 24, a minute of 60, a 'T' separator or surrounding spaces,
// is returned as given.
TEST(BillCreatedAt, TwentyFourHourTimesBecomeTwelveHourTimes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2025-01-15 14:05:09", "2025-01-15 02:05:09 PM"},
      {"2025-01-15 00:30:00", "2025-01-15 12:30:00 AM"},
      {"2025-01-15 12:00:00", "2025-01-15 12:00:00 PM"},
      {"2025-01-15 11:59:59", "2025-01-15 11:59:59 AM"},
      {"2024-02-29 23:00:00", "2024-02-29 11:00:00 PM"},  // a leap day
      {"2025-1-5 3:04:05", "2025-01-05 03:04:05 AM"},     // fields of one digit are read too
      // Not such a moment: unchanged.
      {"2025-01-15 02:05:09 PM", "2025-01-15 02:05:09 PM"},
      {"2025-01-15T00:30:00", "2025-01-15T00:30:00"},
      {"2025-02-29 10:00:00", "2025-02-29 10:00:00"},
      {"2025-13-01 10:00:00", "2025-13-01 10:00:00"},
      {"2025-01-15 24:00:00", "2025-01-15 24:00:00"},
      {"2025-01-15 10:60:00", "2025-01-15 10:60:00"},
      {"2025-01-15 10:00:00 ", "2025-01-15 10:00:00 "},
      {" 2025-01-15 10:00:00", " 2025-01-15 10:00:00"},
      {"2025-01-15", "2025-01-15"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_created_at(c.in), c.out) << c.in;
}

// ---- the command against a loopback printer ----------------------------------------------------

// The bytes a bill should put on the wire, written out operation by operation.
struct Transcript {
  Bytes bytes;
  Transcript& raw(std::initializer_list<std::uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  // Every text operation sends the one-line feed `{0x1B, 0x64, 0x01}` and then the text, with no
  // terminator. That is why an empty text still shows up as a feed.
  Transcript& text(std::string_view t) {  // immediate mode: the feed comes first
    raw({0x1B, 0x64, 0x01});
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
  // The five `GS ( k` groups must appear in this order, with the payload placed only in the
  // fourth.
  Transcript& qr(std::string_view payload) {
    raw({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x31});
    raw({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0xFF});
    raw({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});
    // The length covers the payload plus the three bytes 0x31 0x50 0x30, split into a low byte and
    // a high byte. For example, 2331 bytes give 2334 = 0x091E, which is sent as 0x1E 0x09.
    std::size_t k = payload.size() + 3;
    raw({0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8),
         0x31, 0x50, 0x30});
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return raw({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
  }
};

// The border and the column header are written out here so the transcripts can repeat them
// exactly.
const std::string border(44, '-');
const std::string header = "Item              Qty & Price           Total";

// Holds the command's reply, the captured stdout, the bytes of the listener's first connection,
// and how many connections were opened.
struct BillRun {
  CommandReply reply;
  std::string out;
  Bytes bytes;
  std::size_t connections = 0;
};

// The printer address in the bill is replaced with the listener's, so every bill in these tests
// goes to the loopback. The function waits for the connection to close before reading the bytes,
// so it returns the complete stream.
BillRun run_bill(json bill, testkit::ListenerBehaviour behaviour = {}) {
  LoopbackListener printer(behaviour);
  bill["target_printer_ip"] = "127.0.0.1";
  bill["target_printer_port"] = printer.port();
  testing::internal::CaptureStdout();
  CommandReply reply = print_restaurant_bill(CommandArgs{json{{"billData", bill}}});
  std::string out = testing::internal::GetCapturedStdout();
  bool closed = printer.wait_for_closed(1);
  EXPECT_TRUE(closed) << "the bill's connection stays open";
  return {std::move(reply), std::move(out), printer.bytes_of(0), printer.connection_count()};
}

// A successful reply dumps to "null", and a failure gets an "error: " prefix. This lets one string
// comparison check both the outcome and the message.
std::string reply_text(const CommandReply& reply) {
  return reply.ok() ? reply.value().dump() : "error: " + reply.error();
}

// Both sides are compared as unsigned bytes so that UTF-8 text and bytes of 0x80 and above match
// even where `char` is signed.
bool contains(const Bytes& haystack, std::string_view needle) {
  auto same = [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); };
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), same) !=
         haystack.end();
}

// Every field the layout prints is overridden so that the transcript in
// `SendsEveryOperationInOrder` is fixed. The address's empty middle entry still prints as a blank
// line. The second item's null notes give it no note line.
json golden_bill() {
  json bill = testkit::sample_bill("127.0.0.1", 9100, 0);
  bill["shop_name"] = "Morvenline Cafe";
  bill["address"] = {"12 Harbour Road", "", "Chennai"};
  bill["order_number"] = "17";
  bill["created_at"] = "2025-01-15 14:05:09";
  bill["table_name"] = "T4";
  bill["customer_name"] = "Asha";
  bill["waiter_name"] = "Ravi";
  bill["discount_amount"] = "10.00";
  bill["total_amount"] = "470.00";
  bill["upi_id"] = "cafe@upi";
  bill["payment_method"] = "upi";
  bill["qr_data"] = "upi://pay?pa=cafe@upi&am=470.00";
  json paneer = testkit::sample_order_item(1);
  paneer["product_name"] = "Paneer Tikka";
  paneer["quantity"] = 2;
  paneer["unit_price"] = "120";
  paneer["total_price"] = "240";
  paneer["notes"] = "no onion";
  json naan = testkit::sample_order_item(2);
  naan["product_name"] = "Butter Naan";
  naan["quantity"] = 4;
  naan["unit_price"] = "60.00";
  naan["total_price"] = "240.00";
  naan["notes"] = nullptr;
  bill["order_items"] = {paneer, naan};
  return bill;
}

// The whole stream is compared as hex text, so a mismatch shows which byte differs. Note that the
// table line gets an extra feed before it, and that the customer and handler parts are two
// separate text operations.
TEST(PrintRestaurantBill, SendsEveryOperationInOrder) {
  BillRun run = run_bill(golden_bill());
  EXPECT_EQ(reply_text(run.reply), "null");
  EXPECT_EQ(run.connections, 1u);
  EXPECT_THAT(run.out,
              testkit::IsNumberBetween("Printing bill (Order ID: 17) to printer 127.0.0.1:", "\n"));

  // Unit prices given as "120" and "60.00" both print with two decimals. The created-at time is
  // printed in its 12-hour form.
  Transcript t;
  t.raw({0x1B, 0x40})                 // initialise
      .raw({0x1D, 0x57, 0x44, 0x02})  // width 580
      .raw({0x1B, 0x33, 30})          // line spacing
      .raw({0x1B, 0x3F, 0x0A, 0x00})  // reset
      .raw({0x1B, 0x4D, 0x00})        // font 0
      .raw({0x1B, 0x61, 0x01})        // centre
      .raw({0x1B, 0x45, 0x01})        // bold
      .raw({0x1D, 0x21, 0x11})        // 2 x 2
      .text("Morvenline Cafe")
      .raw({0x1D, 0x21, 0x00})
      .raw({0x1B, 0x45, 0x00})
      .text("")
      .text("12 Harbour Road")
      .text("")
      .text("Chennai")
      .text(border)
      .raw({0x1B, 0x61, 0x00})
      .text("Order #: 17 | 2025-01-15 02:05:09 PM")
      .raw({0x1B, 0x64, 0x01})
      .text("Table: T4")
      .raw({0x1B, 0x64, 0x01})
      .text("Customer: Asha")
      .text(" | Handled By: Ravi")
      .text("")
      .raw({0x1B, 0x61, 0x01})
      .text(border)
      .raw({0x1B, 0x45, 0x01})
      .text(header)
      .raw({0x1B, 0x45, 0x00})
      .text(border)
      .text("Paneer Tikka           2 x 120.00   Rs 240.00")
      .text("  Note: no onion")
      .text("Butter Naan            4 x 60.00    Rs 240.00")
      .text(border)
      .text("Discount" + std::string(33, ' ') + " Rs10.00")
      .raw({0x1B, 0x45, 0x01})
      .text("GRAND TOTAL" + std::string(25, ' ') + " Rs470.00")
      .raw({0x1B, 0x45, 0x00})
      .text(border)
      .raw({0x1B, 0x61, 0x01})
      .raw({0x1B, 0x64, 0x01})
      .qr("upi://pay?pa=cafe@upi&am=470.00")
      .text("Scan to pay via UPI")
      .text("Thank you for dining with us!")
      .raw({0x1B, 0x64, 0x06})
      .raw({0x1D, 0x56, 0x00});
  EXPECT_EQ(testkit::hex(run.bytes), testkit::hex(t.bytes));
}

// With no address, the blank line after the shop name is followed directly by the border. With no
// items, the header's second border is followed directly by the closing border.
TEST(PrintRestaurantBill, EmptyAddressAndNoItems) {
  json bill = golden_bill();
  bill["address"] = json::array();
  bill["order_items"] = json::array();
  bill["upi_id"] = nullptr;
  bill["discount_amount"] = "0";
  BillRun run = run_bill(bill);
  EXPECT_EQ(reply_text(run.reply), "null");
  Transcript shop_block;  // no address line between the blank line and the border
  shop_block.text("Morvenline Cafe")
      .raw({0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00})
      .text("")
      .text(border);
  EXPECT_TRUE(contains(run.bytes, std::string(shop_block.bytes.begin(), shop_block.bytes.end())));
  Transcript items;  // the header between two borders, then the closing border
  items.text(border)
      .raw({0x1B, 0x45, 0x01})
      .text(header)
      .raw({0x1B, 0x45, 0x00})
      .text(border)
      .text(border);
  EXPECT_TRUE(contains(run.bytes, std::string(items.bytes.begin(), items.bytes.end())));
}

// Each case changes fields of the golden bill and lists the byte runs that must and must not
// appear. The handler part is left out only for a waiter of exactly "N/A", and "n/a " with a space
// is printed. A discount line needs a parsed value above zero. The QR code and its caption are
// left out for a null UPI id or a payment method of exactly "PENDING", but not for an empty id.
TEST(PrintRestaurantBill, OptionalLinesFollowTheirFields) {
  const std::string handler = " | Handled By: ";
  const std::string discount = "Discount";
  const std::string caption = "Scan to pay via UPI";
  const std::string qr_start = "\x1D\x28\x6B\x04";
  struct Case {
    const char* what;
    json changes;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"waiter N/A",
       {{"waiter_name", "N/A"}},
       {"Customer: Asha\x1B\x64\x01\x1B\x61\x01"},
       {handler}},
      {"waiter n/a and a space", {{"waiter_name", "n/a "}}, {handler + "n/a "}, {}},
      {"discount 5",
       {{"discount_amount", "5"}},
       {"Discount" + std::string(33, ' ') + " Rs5.00"},
       {}},
      {"discount 0", {{"discount_amount", "0.00"}}, {}, {discount}},
      {"discount -5", {{"discount_amount", "-5"}}, {}, {discount}},
      {"discount a word", {{"discount_amount", "ten"}}, {}, {discount}},
      {"discount nan", {{"discount_amount", "nan"}}, {}, {discount}},
      {"total a word",
       {{"total_amount", "lots"}},
       {"GRAND TOTAL" + std::string(25, ' ') + " Rs0.00"},
       {}},
      {"no upi id", {{"upi_id", nullptr}}, {}, {qr_start, caption}},
      {"empty upi id", {{"upi_id", ""}, {"payment_method", "Cash"}}, {qr_start, caption}, {}},
      {"payment pending", {{"payment_method", "PENDING"}}, {}, {qr_start, caption}},
      {"payment pending and a space", {{"payment_method", "pending "}}, {qr_start, caption}, {}},
      {"uni names", {{"default_print_lang", "UNI"}}, {"தோசை"}, {"Paneer Tikka"}},
  };
  for (const auto& c : cases) {
    json bill = golden_bill();
    // Every item gets a Tamil name so that the "uni names" case can show the switch from
    // `product_name`.
    for (auto& item : bill["order_items"]) item["product_name_unicode"] = "தோசை";
    bill.update(c.changes);
    BillRun run = run_bill(bill);
    EXPECT_EQ(reply_text(run.reply), "null") << c.what;
    for (const auto& text : c.present)
      EXPECT_TRUE(contains(run.bytes, text)) << c.what << ": " << text;
    for (const auto& text : c.absent)
      EXPECT_FALSE(contains(run.bytes, text)) << c.what << ": " << text;
    // Whatever the case changed, the bill must still end with the thank-you line, the six-line
    // feed and the cut.
    EXPECT_TRUE(contains(run.bytes, "Thank you for dining with us!\x1B\x64\x06\x1D\x56")) << c.what;
  }
}

// A payload the QR code cannot hold produces a warning on stdout showing its first 200 bytes and
// its length. No `GS ( k` bytes are sent at all, the caption is dropped, and the bill still ends
// in its usual tail.
TEST(PrintRestaurantBill, PayloadNoQrCodeCanHoldIsWarnedAboutAndLeftOut) {
  json bill = golden_bill();
  bill["qr_data"] = std::string(2332, 'u');  // one byte more than version 40 at level M holds
  BillRun run = run_bill(bill);
  EXPECT_EQ(reply_text(run.reply), "null");
  // The line shows the payload's beginning and its length.
  EXPECT_THAT(run.out, testing::EndsWith("Warning: Failed to generate QR code with data: " +
                                         std::string(200, 'u') + "... (2332 bytes)\n"));
  EXPECT_FALSE(contains(run.bytes, "\x1D\x28\x6B"));
  EXPECT_FALSE(contains(run.bytes, "Scan to pay via UPI"));
  Transcript ending;
  ending.raw({0x1B, 0x61, 0x01, 0x1B, 0x64, 0x01})
      .text("Thank you for dining with us!")
      .raw({0x1B, 0x64, 0x06, 0x1D, 0x56, 0x00});
  std::string tail(ending.bytes.begin(), ending.bytes.end());
  ASSERT_GE(run.bytes.size(), tail.size());
  EXPECT_EQ(std::string(run.bytes.end() - static_cast<long>(tail.size()), run.bytes.end()), tail);

  // The largest payload that fits prints in full.
  bill["qr_data"] = std::string(2331, 'u');
  run = run_bill(bill);
  EXPECT_EQ(run.out.find("Warning"), std::string::npos);
  EXPECT_TRUE(contains(run.bytes, "\x1D\x28\x6B\x1E\x09\x31\x50\x30" + std::string(2331, 'u')));
}

// The "Printing bill" line is written before connecting, so it appears even when the connection
// fails. The error gives the address and then the connect failure in the form `Io("...")`.
TEST(PrintRestaurantBill, UnreachablePrinterGivesTheConnectError) {
  testkit::ClosedPort closed;
  json bill = golden_bill();
  bill["target_printer_port"] = closed.port();
  testing::internal::CaptureStdout();
  CommandReply reply = print_restaurant_bill(CommandArgs{json{{"billData", bill}}});
  std::string out = testing::internal::GetCapturedStdout();
  std::string address = "127.0.0.1:" + std::to_string(closed.port());
  EXPECT_EQ(out, "Printing bill (Order ID: 17) to printer " + address + "\n");
  ASSERT_FALSE(reply.ok());
  EXPECT_THAT(reply.error(), testing::StartsWith("Failed to connect to network printer at " +
                                                 address + ": Io(\""));
  EXPECT_THAT(reply.error(), testing::HasSubstr("refused"));
}

// 5000 items make the bill long enough that a write reaches the closed connection. The failing
// step cannot be predicted, so it is checked against the list of step names instead.
TEST(PrintRestaurantBill, PrinterClosingMidBillNamesTheFailedStep) {
  // The printer hangs up after its first bytes while a long bill is still being written; whichever
  // operation meets the closed connection names the step, and nothing after it is sent.
  json bill = golden_bill();
  json items = json::array();
  for (int i = 0; i < 5000; ++i) items.push_back(bill["order_items"][i % 2]);
  bill["order_items"] = items;
  testkit::ListenerBehaviour hang_up;
  hang_up.close_after_bytes = 1;
  BillRun run = run_bill(bill, hang_up);
  ASSERT_FALSE(run.reply.ok());
  const std::vector<std::string> steps = {"initialize printer",
                                          "set width in printer",
                                          "set line spacing",
                                          "reset printer",
                                          "set font",
                                          "set alignment",
                                          "set bold",
                                          "set text size",
                                          "print shop name",
                                          "reset text size",
                                          "unset bold",
                                          "print newline",
                                          "print address line",
                                          "print border",
                                          "print order number and date",
                                          "feed",
                                          "print table info",
                                          "print customer info",
                                          "print handler info",
                                          "print newline after customer/waiter",
                                          "print item header",
                                          "print item details",
                                          "print item notes",
                                          "print discount",
                                          "print grand total",
                                          "print QR code",
                                          "print QR text",
                                          "print thank you message",
                                          "cut paper"};
  // "Failed to <step>: Io(\"<message>\")" with a step of the bill and a message of any text.
  const std::string error = run.reply.error();
  // "Failed to " is 10 characters, so the step runs from index 10 up to `: Io("`.
  const std::size_t io = error.find(": Io(\"");
  ASSERT_TRUE(error.starts_with("Failed to ") && io != std::string::npos) << error;
  EXPECT_THAT(error.substr(10, io - 10), testing::AnyOfArray(steps)) << error;
  // `: Io("` is 6 characters and `")` is 2, so a size over `io + 8` means the message is not
  // empty.
  EXPECT_TRUE(error.ends_with("\")") && error.size() > io + 8) << error;
  // The listener received at least the first operation, which starts with the initialise bytes
  // 0x1B 0x40.
  ASSERT_GE(run.bytes.size(), 2u);
  EXPECT_EQ(run.bytes[0], 0x1B);
  EXPECT_EQ(run.bytes[1], 0x40);
}

// A missing required field is rejected while the arguments are read, before anything is printed or
// any connection is made.
TEST(PrintRestaurantBill, MalformedCallDoesNothing) {
  LoopbackListener printer;
  json bill = golden_bill();
  bill["target_printer_port"] = printer.port();
  bill.erase("shop_name");
  testing::internal::CaptureStdout();
  CommandReply reply = print_restaurant_bill(CommandArgs{json{{"billData", bill}}});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(reply_text(reply),
            "error: invalid args `billData` for command `print_restaurant_bill`: missing field "
            "`shop_name`");
  EXPECT_EQ(printer.connection_count(), 0u);
}

// The error's kind wraps the quoted message, and "Failed to" plus the step name goes in front.
TEST(BillStepError, NamesTheStepAndRendersTheError) {
  EXPECT_EQ(bill_step_error("cut paper", PrinterError{"Io", "Broken pipe (os error 32)"}),
            "Failed to cut paper: Io(\"Broken pipe (os error 32)\")");
}

}  // namespace
}  // namespace morvenline
