// Decoding of command arguments and of the BillData, OrderItem and DailyReportData records.
#include <gtest/gtest.h>

#include <functional>

#include "printing/command_args.hpp"
#include "support/sample_records.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
using testkit::as_array;
using testkit::bill_data_keys;
using testkit::daily_report_keys;
using testkit::order_item_keys;
using testkit::sample_bill;
using testkit::sample_daily_report;
using testkit::sample_order_item;

// The second member false marks ordinary JSON arguments; true, as in the raw case below, marks a
// bytes payload.
CommandArgs args_of(json value) {
  return CommandArgs{std::move(value), false};
}

// Turns a read into one string, either the error text or "<decoded>", so every case compares a
// single value.
template <typename T>
std::string error_of(std::string_view command, const json& args, std::string_view key) {
  auto result = read_command_argument<T>(command, args_of(args), key);
  return result.ok() ? std::string("<decoded>") : result.error();
}

// ---- arguments ---------------------------------------------------------------------------------

TEST(CommandArgument, ReadsTextAndPorts) {
  // The args hold more members than any one read needs; each read looks up only its own key.
  auto args = args_of({{"ip", "192.168.0.200"}, {"port", 9100}, {"width", 576}});
  auto ip = read_command_argument<std::string>("ping_printer", args, "ip");
  auto port = read_command_argument<std::uint16_t>("ping_printer", args, "port");
  auto width = read_command_argument<std::uint32_t>("print_image_bill", args, "width");
  ASSERT_TRUE(ip.ok() && port.ok() && width.ok());
  EXPECT_EQ(ip.value(), "192.168.0.200");
  EXPECT_EQ(port.value(), 9100);
  EXPECT_EQ(width.value(), 576u);
}

// Lookup is case sensitive, and arguments that are not an object count as missing the key. In all
// three cases the error has the same wording.
TEST(CommandArgument, AbsentKeyRawBytesAndNonObjectArguments) {
  EXPECT_EQ(error_of<std::string>("ping_printer", {{"port", 9100}}, "ip"),
            "invalid args `ip` for command `ping_printer`: command ping_printer missing required "
            "key ip");
  // Another letter case is another key.
  EXPECT_EQ(error_of<std::string>("ping_printer", {{"Ip", "127.0.0.1"}}, "ip"),
            "invalid args `ip` for command `ping_printer`: command ping_printer missing required "
            "key ip");
  // Arguments that are no object hold no key at all.
  EXPECT_EQ(error_of<std::string>("ping_printer", json::array({"127.0.0.1", 9100}), "ip"),
            "invalid args `ip` for command `ping_printer`: command ping_printer missing required "
            "key ip");
  // With the bytes flag set, even a key that is present gives the bytes-payload error.
  auto raw = read_command_argument<std::string>(
      "print_image_bill", CommandArgs{json({{"base64Image", "x"}}), true}, "base64Image");
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(raw.error(),
            "invalid args `base64Image` for command `print_image_bill`: command print_image_bill "
            "expected a value for key base64Image but the IPC call used a bytes payload");
}

// "resolution" holds a bad value, but it is never read, so neither read fails.
TEST(CommandArgument, MembersNotAskedForAreIgnored) {
  auto args = args_of({{"base64Image", "iVBOR"},
                       {"ip", "127.0.0.1"},
                       {"port", 9100},
                       {"width", 576},
                       {"resolution", {{"dpi", "not a number"}}}});
  EXPECT_TRUE(read_command_argument<std::string>("print_image_bill", args, "base64Image").ok());
  EXPECT_TRUE(read_command_argument<std::uint32_t>("print_image_bill", args, "width").ok());
}

// One expected outcome for an argument value written as JSON text.
struct ValueCase {
  const char* json_text;  // the argument's value as JSON text
  const char* reason;     // nullptr when it decodes
};

// Parses each JSON text and compares what `decode` returns with the expected reason, or with
// "<decoded>" when the reason is null. SCOPED_TRACE names the failing case.
void expect_cases(const char* label, const std::vector<ValueCase>& cases,
                  const std::function<std::string(const json&)>& decode) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(label) + " " + c.json_text);
    EXPECT_EQ(decode(json::parse(c.json_text)), c.reason ? c.reason : "<decoded>");
  }
}

// A u16 takes only integers from 0 to 65535. Any JSON float fails as a type error, even 9100.0,
// and 1e2 is reported as `100.0`. 18446744073709551616 does not fit in 64 bits, so nlohmann::json
// parses it as a float, and it is reported as one. -1 is a value error, not a type error.
TEST(CommandArgument, SixteenBitPortCases) {
  expect_cases("port",
               {
                   {"0", nullptr},
                   {"65535", nullptr},
                   {"65536", "invalid value: integer `65536`, expected u16"},
                   {"70000", "invalid value: integer `70000`, expected u16"},
                   {"-1", "invalid value: integer `-1`, expected u16"},
                   {"9100.0", "invalid type: floating point `9100.0`, expected u16"},
                   {"1e2", "invalid type: floating point `100.0`, expected u16"},
                   {"1.5", "invalid type: floating point `1.5`, expected u16"},
                   {"18446744073709551616",
                    "invalid type: floating point `18446744073709551616.0`, expected u16"},
                   {"\"9100\"", "invalid type: string \"9100\", expected u16"},
                   {"null", "invalid type: null, expected u16"},
                   {"true", "invalid type: boolean `true`, expected u16"},
                   {"[9100]", "invalid type: sequence, expected u16"},
                   {"{}", "invalid type: map, expected u16"},
               },
               [](const json& v) {
                 // Strips the common prefix so the cases list only the reason. A text without the
                 // prefix, such as "<decoded>", is returned whole.
                 std::string prefix = "invalid args `port` for command `ping_printer`: ";
                 auto text = error_of<std::uint16_t>("ping_printer", {{"port", v}}, "port");
                 return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
               });
}

TEST(CommandArgument, ThirtyTwoBitAndTextCases) {
  // The `tag` value is used only through decltype, to pick the type to decode; the result is a
  // decoder for that type and key.
  auto reason_of = [](auto tag, const char* key) {
    return [key](const json& v) {
      std::string prefix =
          std::string("invalid args `") + key + "` for command `print_image_bill`: ";
      auto text = error_of<decltype(tag)>("print_image_bill", {{key, v}}, key);
      return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    };
  };
  // 4294967295 is the largest u32 and passes, 4294967296 fails, and the smallest int64 is reported
  // by its integer value.
  expect_cases(
      "width",
      {
          {"4294967295", nullptr},
          {"4294967296", "invalid value: integer `4294967296`, expected u32"},
          {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u32"},
          {"576.0", "invalid type: floating point `576.0`, expected u32"},
          {"\"576\"", "invalid type: string \"576\", expected u32"},
      },
      reason_of(std::uint32_t{}, "width"));
  // Any string decodes, including an empty one and non-ASCII text. Every other type is named by
  // its kind.
  expect_cases("ip",
               {
                   {"\"\"", nullptr},
                   {"\"தமிழ்\"", nullptr},
                   {"null", "invalid type: null, expected a string"},
                   {"9100", "invalid type: integer `9100`, expected a string"},
                   {"false", "invalid type: boolean `false`, expected a string"},
                   {"[\"a\"]", "invalid type: sequence, expected a string"},
                   {"{\"a\":1}", "invalid type: map, expected a string"},
               },
               reason_of(std::string{}, "ip"));
}

TEST(CommandArgument, FoundStringIsQuotedWithEscapes) {
  json value = std::string("a\"b\\c\td\re\nf\x01");
  EXPECT_EQ(error_of<std::uint16_t>("ping_printer", {{"port", value}}, "port"),
            "invalid args `port` for command `ping_printer`: invalid type: string "
            "\"a\\\"b\\\\c\\td\\re\\nf\\u{1}\", expected u16");
}

// ---- records -----------------------------------------------------------------------------------

TEST(BillDataDecoding, ObjectFormGivesEveryField) {
  // The checks below read the first two arguments back as the target printer's address and port,
  // and find two order items.
  auto bill = parse_bill_data(sample_bill("10.0.0.7", 9100, 2));
  ASSERT_TRUE(bill.ok()) << bill.error();
  const BillData& b = bill.value();
  EXPECT_EQ(b.shop_name, "Morvenline Cafe");
  EXPECT_EQ(b.address, (std::vector<std::string>{"12 Harbour Road", "Chennai 600001"}));
  EXPECT_EQ(b.upi_id, "cafe@upi");
  EXPECT_EQ(b.target_printer_ip, "10.0.0.7");
  EXPECT_EQ(b.target_printer_port, 9100);
  // Optional members left out decode as nullopt, and amounts stay as the text that was sent.
  EXPECT_EQ(b.client_id, std::nullopt);
  EXPECT_EQ(b.total_amount, "326.00");
  EXPECT_FALSE(b.is_reprint);
  EXPECT_EQ(b.main_printer_port, 9100);
  EXPECT_EQ(b.parcel_printer_ip, std::nullopt);
  EXPECT_EQ(b.parcel_printer_port, std::nullopt);
  EXPECT_EQ(b.kitchen_printer_port, 9101);
  EXPECT_EQ(b.id, "66f1c0a7");
  ASSERT_EQ(b.order_items.size(), 2u);
  const OrderItem& item = b.order_items[1];
  EXPECT_EQ(item.product_id, "P2");
  EXPECT_EQ(item.product_name, "Masala Dosa 2");
  EXPECT_EQ(item.product_name_unicode, "மசாலா தோசை");
  EXPECT_EQ(item.quantity, 2u);
  EXPECT_EQ(item.unit_price, "80.00");
  EXPECT_EQ(item.total_price, "160.00");
  EXPECT_EQ(item.notes, "less spicy");
}

TEST(BillDataDecoding, ArrayFormAndMixedItemFormsDecodeAlike) {
  json object = sample_bill("127.0.0.1", 9100, 2);
  // as_array writes the values in the order of the key list, and element 29 holds the items. One
  // item is then turned into an array while the other stays an object, so one list may mix both
  // forms.
  json array = as_array(object, bill_data_keys());
  array[29][1] = as_array(object["order_items"][1], order_item_keys());
  auto from_object = parse_bill_data(object);
  auto from_array = parse_bill_data(array);
  ASSERT_TRUE(from_object.ok() && from_array.ok()) << from_array.error();
  const BillData& a = from_object.value();
  const BillData& b = from_array.value();
  EXPECT_EQ(a.shop_name, b.shop_name);
  EXPECT_EQ(a.address, b.address);
  EXPECT_EQ(a.order_number, b.order_number);
  EXPECT_EQ(a.kitchen_printer_port, b.kitchen_printer_port);
  EXPECT_EQ(a.parcel_printer_ip, b.parcel_printer_ip);
  EXPECT_EQ(a.id, b.id);
  ASSERT_EQ(b.order_items.size(), 2u);
  EXPECT_EQ(b.order_items[1].product_name, a.order_items[1].product_name);
  EXPECT_EQ(b.order_items[1].notes, a.order_items[1].notes);
}

TEST(BillDataDecoding, OptionalFieldsTakeNullOrAbsenceAndListsMayBeEmpty) {
  // Optional members may be missing, lists may be empty, a required text may be empty, and unknown
  // members are ignored.
  json bill = sample_bill();
  for (const char* key : {"upi_id", "seating_table_id", "client_id", "waiter_id", "main_printer_ip",
                          "main_printer_port", "parcel_printer_ip", "parcel_printer_port",
                          "kitchen_printer_ip", "kitchen_printer_port", "id"})
    bill.erase(key);
  bill["address"] = json::array();
  bill["order_items"] = json::array();
  bill["customer_name"] = "";
  bill["an unknown member"] = {{"anything", json::array({1, nullptr})}};
  auto decoded = parse_bill_data(bill);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().upi_id, std::nullopt);
  EXPECT_EQ(decoded.value().main_printer_port, std::nullopt);
  EXPECT_TRUE(decoded.value().address.empty());
  EXPECT_TRUE(decoded.value().order_items.empty());

  json item = sample_order_item();
  // An optional item field may be null or missing.
  item["product_id"] = nullptr;
  item.erase("notes");
  item.erase("product_name_unicode");
  auto decoded_item = parse_order_item(item);
  ASSERT_TRUE(decoded_item.ok()) << decoded_item.error();
  EXPECT_EQ(decoded_item.value().product_id, std::nullopt);
  EXPECT_EQ(decoded_item.value().notes, std::nullopt);
}

// A named change to a well-formed bill and the reason its decoding must give.
struct RecordCase {
  const char* name;
  std::function<void(json&)> change;  // applied to a well-formed bill
  const char* reason;
};

TEST(BillDataDecoding, RefusedBillsGiveTheReasonOfTheFirstFault) {
  auto item0 = [](json& b) -> json& { return b["order_items"][0]; };
  const std::vector<RecordCase> cases = {
      {"missing required", [](json& b) { b.erase("shop_name"); }, "missing field `shop_name`"},
      {"first missing in declaration order",
       [](json& b) {
         // With two required fields gone, the one declared first in the record is named.
         b.erase("cashier_name");
         b.erase("order_number");
       },
       "missing field `order_number`"},
      {"null required text", [](json& b) { b["customer_name"] = nullptr; },
       "invalid type: null, expected a string"},
      {"address not a list", [](json& b) { b["address"] = "12 Harbour Road"; },
       "invalid type: string \"12 Harbour Road\", expected a sequence"},
      {"address element number",
       [](json& b) {
         b["address"] = {"a", 5};
       },
       "invalid type: integer `5`, expected a string"},
      {"members before missing fields",
       [](json& b) {
         // A wrong member is reported even though shop_name is also missing.
         b["address"] = {7};
         b.erase("shop_name");
       },
       "invalid type: integer `7`, expected a string"},
      {"smaller key first",
       [](json& b) {
         // Both members are wrong. As the case name says, the smaller key is reported first:
         // "address" sorts before "total_amount".
         b["total_amount"] = 326;
         b["address"] = {7};
       },
       "invalid type: integer `7`, expected a string"},
      {"amount as number", [](json& b) { b["total_amount"] = 326.5; },
       "invalid type: floating point `326.5`, expected a string"},
      {"optional text of wrong type", [](json& b) { b["upi_id"] = 5; },
       "invalid type: integer `5`, expected a string"},
      {"optional port out of range", [](json& b) { b["kitchen_printer_port"] = 70000; },
       "invalid value: integer `70000`, expected u16"},
      {"port as string", [](json& b) { b["target_printer_port"] = "9100"; },
       "invalid type: string \"9100\", expected u16"},
      {"port as 9100.0", [](json& b) { b["target_printer_port"] = 9100.0; },
       "invalid type: floating point `9100.0`, expected u16"},
      {"is_reprint as 1", [](json& b) { b["is_reprint"] = 1; },
       "invalid type: integer `1`, expected a boolean"},
      {"is_reprint as text", [](json& b) { b["is_reprint"] = "true"; },
       "invalid type: string \"true\", expected a boolean"},
      {"items not a list", [](json& b) { b["order_items"] = json::object(); },
       "invalid type: map, expected a sequence"},
      {"item neither object nor array", [](json& b) { b["order_items"][1] = "x"; },
       "invalid type: string \"x\", expected struct OrderItem"},
      {"quantity with fraction", [&](json& b) { item0(b)["quantity"] = 1.5; },
       "invalid type: floating point `1.5`, expected u32"},
      {"quantity negative", [&](json& b) { item0(b)["quantity"] = -3; },
       "invalid value: integer `-3`, expected u32"},
      {"quantity too large", [&](json& b) { item0(b)["quantity"] = 4294967296ull; },
       "invalid value: integer `4294967296`, expected u32"},
      {"item missing field", [&](json& b) { item0(b).erase("product_name"); },
       "missing field `product_name`"},
      {"item array too short",
       [&](json& b) {
         // An item in array form needs exactly 9 elements; one fewer is a length error.
         json a = as_array(item0(b), order_item_keys());
         a.erase(a.size() - 1);
         item0(b) = a;
       },
       "invalid length 8, expected struct OrderItem with 9 elements"},
      {"item array too long",
       [&](json& b) {
         // One element too many gives the "fewer elements" error.
         json a = as_array(item0(b), order_item_keys());
         a.push_back(nullptr);
         item0(b) = a;
       },
       "invalid length 10, expected fewer elements in array"},
      {"second item fails after first decodes", [](json& b) { b["order_items"][1]["notes"] = 1; },
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new sample bill, so changes never pile up.
    json bill = sample_bill();
    c.change(bill);
    // The bill is read as a command argument, so the error carries the `billData` and command
    // prefix.
    auto decoded = read_command_argument<BillData>("print_restaurant_bill",
                                                   args_of({{"billData", bill}}), "billData");
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(
        decoded.error(),
        std::string("invalid args `billData` for command `print_restaurant_bill`: ") + c.reason);
  }
}

TEST(BillDataDecoding, ArrayFormLengthsAndEarlyFaults) {
  // In array form a bill needs exactly 37 elements. Anything other than an array or an object is
  // refused with "expected struct BillData".
  const json full = as_array(sample_bill(), bill_data_keys());
  auto reason = [](const json& value) {
    auto decoded = parse_bill_data(value);
    return decoded.ok() ? std::string("<decoded>") : decoded.error();
  };
  json short_by_one = full;
  short_by_one.erase(36);  // `id` is optional, yet its element is required
  EXPECT_EQ(reason(short_by_one), "invalid length 36, expected struct BillData with 37 elements");
  json too_long = full;
  too_long.push_back("extra");
  EXPECT_EQ(reason(too_long), "invalid length 38, expected fewer elements in array");
  // Elements are read in order, so a wrong second element is reported before the array turns out
  // too short.
  json short_and_wrong = json::array({"Shop", {"a", 5}});
  EXPECT_EQ(reason(short_and_wrong), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(reason(json::array()), "invalid length 0, expected struct BillData with 37 elements");
  json long_and_wrong = too_long;
  // Element 5 fails as a u16 before the extra 38th element is reached.
  long_and_wrong[5] = -1;
  EXPECT_EQ(reason(long_and_wrong), "invalid value: integer `-1`, expected u16");
  // A scalar at the top gives a type error naming its kind; the nested conditional picks the
  // wording for each of the four texts.
  for (const char* text : {"\"bill\"", "null", "12", "true"}) {
    SCOPED_TRACE(text);
    json value = json::parse(text);
    EXPECT_EQ(reason(value), "invalid type: " +
                                 std::string(value.is_null()      ? "null"
                                             : value.is_string()  ? "string \"bill\""
                                             : value.is_boolean() ? "boolean `true`"
                                                                  : "integer `12`") +
                                 ", expected struct BillData");
  }
}

TEST(BillDataDecoding, RepeatedKeyInTheTextKeepsItsLastValue) {
  std::string text = sample_bill().dump();
  // The inserted members go right after the opening brace, ahead of the real ones. nlohmann::json
  // keeps the last value of a repeated key, so both bad values are overwritten and decoding
  // succeeds.
  text.insert(1, "\"shop_name\":5,\"target_printer_port\":\"x\",");
  auto decoded = parse_bill_data(json::parse(text));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().shop_name, "Morvenline Cafe");
}

TEST(DailyReportDecoding, FormsAndFaults) {
  auto read = [](const json& report) {
    auto decoded = read_command_argument<DailyReportData>(
        "print_daily_report", args_of({{"reportData", report}, {"ip", 1}}), "reportData");
    return decoded;
  };
  auto from_object = read(sample_daily_report());
  auto from_array = read(as_array(sample_daily_report(), daily_report_keys()));
  ASSERT_TRUE(from_object.ok() && from_array.ok());
  EXPECT_EQ(from_object.value().report_date, "2024-03-05");
  EXPECT_EQ(from_array.value().total_pending, "500.00");
  EXPECT_EQ(from_array.value().cashier_name, from_object.value().cashier_name);

  const std::string prefix = "invalid args `reportData` for command `print_daily_report`: ";
  json missing = sample_daily_report();
  missing.erase("report_date");
  EXPECT_EQ(read(missing).error(), prefix + "missing field `report_date`");
  json numbers = sample_daily_report();
  // All five totals become numbers, yet only one reason comes back, since decoding stops at the
  // first error.
  for (const char* key : {"total_sales", "total_cash", "total_upi", "total_pg", "total_pending"})
    numbers[key] = 100;
  EXPECT_EQ(read(numbers).error(), prefix + "invalid type: integer `100`, expected a string");
  // In array form a daily report needs 8 elements.
  json seven = as_array(sample_daily_report(), daily_report_keys());
  seven.erase(7);
  EXPECT_EQ(read(seven).error(),
            prefix + "invalid length 7, expected struct DailyReportData with 8 elements");
  // A bare text passed as reportData is refused as a whole.
  EXPECT_EQ(read("report").error(),
            prefix + "invalid type: string \"report\", expected struct DailyReportData");
}

}  // namespace
}  // namespace morvenline
