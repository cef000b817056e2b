// Control bytes inside the texts of a bill or a report never reach the printer as commands: each
// job goes to the virtual printer on 127.0.0.1, whose decoder must find only the layout's own
// commands, the same as for the same job with clean texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "amount_text.hpp"
#include "bill_layout.hpp"
#include "commands.hpp"
#include "escpos_decoder.hpp"
#include "server.hpp"
#include "support/sample_records.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
using vprinter::Command;
using vprinter::CommandKind;
namespace fs = std::filesystem;

// Every C0 control byte and DEL: ESC p (drawer), GS V (cut), ESC @ (reset), DLE DC4, CR, LF...
std::string every_control_byte() {
  std::string bytes;
  for (int b = 0x00; b < 0x20; ++b) bytes += static_cast<char>(b);
  bytes += '\x7F';
  return bytes;
}

struct Job {
  CommandReply reply = success(json(nullptr));
  std::vector<std::uint8_t> bytes;
  std::vector<Command> commands;
};

// Runs `print` (given the printer's port) against a virtual printer and gives the one job it
// received, decoded.
Job print_on_virtual_printer(const std::function<CommandReply(std::uint16_t)>& print) {
  std::string folder_template = (fs::temp_directory_path() / "control_bytes_XXXXXX").string();
  const fs::path folder = ::mkdtemp(folder_template.data());
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<vprinter::JobReport> reports;
  vprinter::ServerOptions options;
  options.out_dir = folder.string();
  auto started = vprinter::start_virtual_printer(options, [&](const vprinter::JobReport& report) {
    std::lock_guard lock(mutex);
    reports.push_back(report);
    arrived.notify_all();
  });
  Job job;
  if (!started.ok()) {
    ADD_FAILURE() << started.error();
    return job;
  }
  vprinter::VirtualPrinter& printer = started.value();
  job.reply = print(printer.port);
  {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !reports.empty(); });
  }
  vprinter::stop_virtual_printer(printer);
  if (reports.size() != 1) {
    ADD_FAILURE() << "the printer received " << reports.size() << " jobs";
  } else {
    EXPECT_EQ(reports[0].error, "");
    std::ifstream bin(reports[0].bin_path, std::ios::binary);
    job.bytes.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    job.commands = vprinter::decode_escpos(job.bytes);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return job;
}

Job print_bill(json bill) {
  return print_on_virtual_printer([&](std::uint16_t port) {
    bill["target_printer_ip"] = "127.0.0.1";
    bill["target_printer_port"] = port;
    return print_restaurant_bill(CommandArgs{json{{"billData", bill}}, false});
  });
}

Job print_report(const json& report) {
  return print_on_virtual_printer([&](std::uint16_t port) {
    return print_daily_report(
        CommandArgs{json{{"reportData", report}, {"ip", "127.0.0.1"}, {"port", port}}, false});
  });
}

// The commands other than text: kind and parameters, in order. (A text of control bytes alone
// becomes spaces where the clean text is empty and sends no text at all.)
std::vector<std::string> command_shapes(const std::vector<Command>& commands) {
  std::vector<std::string> shapes;
  for (const auto& c : commands) {
    if (c.kind == CommandKind::text) continue;
    std::string shape = std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.a) + " " +
                        std::to_string(c.b);
    if (c.kind == CommandKind::unknown) shape += " unknown " + c.note;
    shapes.push_back(shape);
  }
  return shapes;
}

std::vector<std::string> texts_of(const std::vector<Command>& commands) {
  std::vector<std::string> texts;
  for (const auto& c : commands)
    if (c.kind == CommandKind::text) texts.push_back(c.data);
  return texts;
}

std::string qr_payload_of(const std::vector<Command>& commands) {
  for (const auto& c : commands)
    if (c.kind == CommandKind::qr_store) return c.data;
  return "(no QR code)";
}

bool is_control_byte(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}

// Applies `change` to every text in `value`, except under the keys in `keep`.
void change_texts(json& value, const std::vector<std::string>& keep,
                  const std::function<void(std::string&)>& change) {
  if (value.is_string()) {
    change(value.get_ref<std::string&>());
  } else if (value.is_array()) {
    for (auto& element : value) change_texts(element, keep, change);
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items())
      if (std::find(keep.begin(), keep.end(), key) == keep.end())
        change_texts(member, keep, change);
  }
}

// Every control byte put into the middle of the text, on a character boundary.
void add_control_bytes(std::string& text) {
  std::size_t middle = text.size() / 2;
  while (middle > 0 && (static_cast<unsigned char>(text[middle]) & 0xC0) == 0x80) --middle;
  text.insert(middle, every_control_byte());
}

void remove_control_bytes(std::string& text) {
  std::erase_if(text, is_control_byte);
}

void spaces_for_control_bytes(std::string& text) {
  for (char& c : text)
    if (is_control_byte(c)) c = ' ';
}

// The three forms of one record: with control bytes in its texts, with them removed (the clean
// texts) and with each written as a space in the data itself.
struct Forms {
  json dirty, clean, spaced;
};

Forms forms_of(const json& record, const std::vector<std::string>& keep) {
  Forms f{record, {}, {}};
  change_texts(f.dirty, keep, add_control_bytes);
  f.clean = f.dirty;
  change_texts(f.clean, keep, remove_control_bytes);
  f.spaced = f.dirty;
  change_texts(f.spaced, keep, spaces_for_control_bytes);
  return f;
}

// Fields that are not printed as text: the printer address, the amounts (read as numbers) and the
// QR payload (length-prefixed data, checked on its own).
const std::vector<std::string> bill_fields_kept = {
    "target_printer_ip", "discount_amount", "total_amount", "unit_price", "total_price", "qr_data"};

json clean_bill(bool uni) {
  json bill = testkit::sample_bill("127.0.0.1", 9100, 2);
  bill["shop_name"] = "Café Morvenline தோசை";
  bill["address"] = {"12 Harbour Road", "", "Chennai"};
  bill["order_number"] = "17";
  bill["created_at"] = "2025-01-15 14:05:09";
  bill["table_name"] = "T4";
  bill["customer_name"] = "Asha";
  bill["waiter_name"] = "Ravi";
  bill["discount_amount"] = "10.00";
  bill["upi_id"] = "cafe@upi";
  bill["payment_method"] = "upi";
  bill["qr_data"] = "upi://pay?pa=cafe@upi&am=470.00";
  bill["default_print_lang"] = uni ? "uni" : "en";
  bill["order_items"][0]["notes"] = "no onion";
  bill["order_items"][1]["product_name_unicode"] = "தோசை";
  return bill;
}

TEST(PrinterControlBytes, BillTextsReachThePrinterWithoutThem) {
  for (bool uni : {false, true}) {
    SCOPED_TRACE(uni ? "print language uni" : "print language en");
    // The print language selects the names; in the uni case it must stay "uni".
    std::vector<std::string> kept = bill_fields_kept;
    if (uni) kept.push_back("default_print_lang");
    json bill = clean_bill(uni);
    const std::string qr_data =
        "upi://pay?pa=cafe@upi&am=470.00&tn=" + every_control_byte() + "தோசை";
    bill["qr_data"] = qr_data;
    const Forms forms = forms_of(bill, kept);
    const json& spaced = forms.spaced;

    Job clean_job = print_bill(forms.clean);
    Job dirty_job = print_bill(forms.dirty);
    Job spaced_job = print_bill(forms.spaced);
    ASSERT_TRUE(dirty_job.reply.ok()) << dirty_job.reply.error();
    ASSERT_FALSE(dirty_job.commands.empty());

    // Only the layout's own commands: the same list as for the clean bill.
    EXPECT_EQ(command_shapes(dirty_job.commands), command_shapes(clean_job.commands));
    // Each control byte went out as a space: byte for byte the bill whose data held spaces.
    EXPECT_EQ(dirty_job.bytes, spaced_job.bytes);
    for (const auto& text : texts_of(dirty_job.commands))
      EXPECT_EQ(std::count_if(text.begin(), text.end(), is_control_byte), 0) << text;
    // UTF-8 passes whole, Tamil included, and the columns stay where they were; the QR payload
    // keeps every byte.
    const std::vector<std::string> texts = texts_of(dirty_job.commands);
    EXPECT_EQ(texts.at(0), spaced["shop_name"].get<std::string>());
    std::vector<std::string> expected;
    for (const auto& line : spaced["address"]) expected.push_back(line.get<std::string>());
    for (const auto& item : spaced["order_items"]) {
      OrderItem record;
      record.product_name = item["product_name"].get<std::string>();
      record.product_name_unicode = item["product_name_unicode"].get<std::string>();
      expected.push_back(format_item_row(bill_item_name(record, uni),
                                         item["quantity"].get<std::uint32_t>(),
                                         parse_amount(item["unit_price"].get<std::string>()),
                                         parse_amount(item["total_price"].get<std::string>())));
    }
    expected.push_back("  Note: " + spaced["order_items"][0]["notes"].get<std::string>());
    for (const auto& text : expected)
      EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    EXPECT_EQ(qr_payload_of(dirty_job.commands), qr_data);
  }
}

TEST(PrinterControlBytes, ReportTextsReachThePrinterWithoutThem) {
  json report = testkit::sample_daily_report();
  report["shop_name"] = "Morvenline Cafe";
  report["report_date"] = "2025-01-15";
  report["cashier_name"] = "Meena மீனா";
  const std::vector<std::string> amounts = {"total_sales", "total_cash", "total_upi", "total_pg",
                                            "total_pending"};
  const Forms forms = forms_of(report, amounts);

  Job clean_job = print_report(forms.clean);
  Job dirty_job = print_report(forms.dirty);
  Job spaced_job = print_report(forms.spaced);
  ASSERT_TRUE(dirty_job.reply.ok()) << dirty_job.reply.error();
  EXPECT_EQ(command_shapes(dirty_job.commands), command_shapes(clean_job.commands));
  EXPECT_EQ(dirty_job.bytes, spaced_job.bytes);
  const std::vector<std::string> texts = texts_of(dirty_job.commands);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[1], "Date     : 2025-" + std::string(33, ' ') + "01-15");
  EXPECT_EQ(texts[2], "Cashier  : Meena ம" + std::string(33, ' ') + "ீனா");
}

}  // namespace
}  // namespace morvenline
