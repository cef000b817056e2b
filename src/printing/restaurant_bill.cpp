#include "restaurant_bill.hpp"

#include <iostream>
#include <optional>

#include "amount_text.hpp"
#include "bill_layout.hpp"
#include "command_args.hpp"
#include "commands.hpp"
#include "log_text.hpp"
#include "printer_connection.hpp"
#include "qr_check.hpp"

namespace morvenline {

std::string bill_step_error(std::string_view step, const PrinterError& error) {
  std::string text = "Failed to ";
  text += step;
  text += ": ";
  text += render_printer_error(error);
  return text;
}

Outcome<Done> print_blank_lines(EscPosWriter& writer, int n) {
  for (int i = 0; i < n; ++i) {
    auto status = escpos_text_line(writer, "");
    if (!status.ok())
      return failure<Done, std::string>(bill_step_error("print newline", status.error()));
  }
  return success(Done{});
}

namespace {

struct BillFigures {
  double discount = 0;
  double total = 0;
  bool uni = false;
  std::string date;
};

// The first failure as the reply text, or nothing.
using StepFailure = std::optional<std::string>;

StepFailure check(const WriterStatus& status, std::string_view step) {
  if (status.ok()) return std::nullopt;
  return bill_step_error(step, status.error());
}

StepFailure write_bill(EscPosWriter& w, const BillData& bill, const BillFigures& figures) {
  const std::string border(bill_border);
  if (auto e = check(escpos_initialise(w), "initialize printer")) return e;
  if (auto e = check(escpos_print_width(w, 580), "set width in printer")) return e;
  if (auto e = check(escpos_line_spacing(w, 30), "set line spacing")) return e;
  if (auto e = check(escpos_reset(w), "reset printer")) return e;
  if (auto e = check(escpos_font(w, 0), "set font")) return e;
  if (auto e = check(escpos_justify(w, Justify::centre), "set alignment")) return e;
  if (auto e = check(escpos_emphasis(w, true), "set bold")) return e;
  if (auto e = check(escpos_size(w, 2, 2), "set text size")) return e;
  if (auto e = check(escpos_text_line(w, bill.shop_name), "print shop name")) return e;
  if (auto e = check(escpos_normal_size(w), "reset text size")) return e;
  if (auto e = check(escpos_emphasis(w, false), "unset bold")) return e;
  if (auto blank = print_blank_lines(w, 1); !blank.ok()) return blank.error();
  for (const auto& line : bill.address)
    if (auto e = check(escpos_text_line(w, line), "print address line")) return e;
  if (auto e = check(escpos_text_line(w, border), "print border")) return e;
  if (auto e = check(escpos_justify(w, Justify::left), "set alignment")) return e;
  if (auto e = check(escpos_text_line(w, format_order_line(bill.order_number, figures.date)),
                     "print order number and date"))
    return e;
  if (auto e = check(escpos_feed(w, 1), "feed")) return e;
  if (auto e = check(escpos_text_line(w, "Table: " + bill.table_name), "print table info"))
    return e;
  if (auto e = check(escpos_feed(w, 1), "feed")) return e;
  if (auto e = check(escpos_text(w, "Customer: " + bill.customer_name), "print customer info"))
    return e;
  if (!equals_lowercased(bill.waiter_name, "n/a"))
    if (auto e = check(escpos_text(w, " | Handled By: " + bill.waiter_name), "print handler info"))
      return e;
  if (auto e = check(escpos_text_line(w, ""), "print newline after customer/waiter")) return e;
  if (auto e = check(escpos_justify(w, Justify::centre), "set alignment")) return e;
  if (auto e = check(escpos_text_line(w, border), "print border")) return e;
  if (auto e = check(escpos_emphasis(w, true), "set bold")) return e;
  if (auto e = check(escpos_text_line(w, bill_item_header), "print item header")) return e;
  if (auto e = check(escpos_emphasis(w, false), "unset bold")) return e;
  if (auto e = check(escpos_text_line(w, border), "print border")) return e;
  for (const auto& item : bill.order_items) {
    double unit = parse_amount(item.unit_price);
    double line_total = parse_amount(item.total_price);
    std::string row =
        format_item_row(bill_item_name(item, figures.uni), item.quantity, unit, line_total);
    if (auto e = check(escpos_text_line(w, row), "print item details")) return e;
    if (item.notes && !item.notes->empty())
      if (auto e = check(escpos_text_line(w, "  Note: " + *item.notes), "print item notes"))
        return e;
  }
  if (auto e = check(escpos_text_line(w, border), "print border")) return e;
  if (figures.discount > 0)
    if (auto e =
            check(escpos_text_line(w, format_discount_line(figures.discount)), "print discount"))
      return e;
  if (auto e = check(escpos_emphasis(w, true), "set bold")) return e;
  if (auto e =
          check(escpos_text_line(w, format_grand_total_line(figures.total)), "print grand total"))
    return e;
  if (auto e = check(escpos_emphasis(w, false), "unset bold")) return e;
  if (auto e = check(escpos_text_line(w, border), "print border")) return e;
  if (auto e = check(escpos_justify(w, Justify::centre), "set alignment")) return e;
  if (auto e = check(escpos_feed(w, 1), "feed")) return e;
  bool qr_gate = bill.upi_id.has_value() && !equals_lowercased(bill.payment_method, "pending");
  if (qr_gate) {
    if (qr_payload_fits(bill.qr_data)) {
      if (auto e = check(escpos_qr_code(w, bill.qr_data), "print QR code")) return e;
      if (auto e = check(escpos_text_line(w, "Scan to pay via UPI"), "print QR text")) return e;
    } else {
      std::cout << ("Warning: Failed to generate QR code with data: " + log_value(bill.qr_data) +
                    "\n")
                << std::flush;
    }
  }
  if (auto e =
          check(escpos_text_line(w, "Thank you for dining with us!"), "print thank you message"))
    return e;
  if (auto e = check(escpos_feed(w, 6), "feed")) return e;
  if (auto e = check(escpos_cut(w), "cut paper")) return e;
  return std::nullopt;
}

}  // namespace

Outcome<nlohmann::json> print_bill(const BillData& bill) {
  const std::string address =
      bill.target_printer_ip + ":" + std::to_string(bill.target_printer_port);
  // The progress line shows the outside texts in their one-line, bounded form.
  std::cout << ("Printing bill (Order ID: " + log_value(bill.order_number) + ") to printer " +
                log_value(bill.target_printer_ip) + ":" + std::to_string(bill.target_printer_port) +
                "\n")
            << std::flush;

  BillFigures figures;
  figures.discount = parse_amount(bill.discount_amount);
  figures.total = parse_amount(bill.total_amount);
  figures.uni = equals_lowercased(bill.default_print_lang, "uni");
  figures.date = format_created_at(bill.created_at);

  auto connection = connect_printer_by_name(bill.target_printer_ip, bill.target_printer_port);
  if (!connection.ok())
    return failure<nlohmann::json, std::string>("Failed to connect to network printer at " +
                                                address + ": " +
                                                render_printer_error(connection.error()));

  EscPosWriter writer;
  writer.connection = &connection.value();
  writer.mode = WriterMode::immediate;
  StepFailure failed = write_bill(writer, bill, figures);
  close_printer(connection.value());
  if (failed) return failure<nlohmann::json, std::string>(std::move(*failed));
  return success<nlohmann::json, std::string>(nullptr);
}

CommandReply print_restaurant_bill(const CommandArgs& args) {
  auto bill = read_command_argument<BillData>("print_restaurant_bill", args, "billData");
  if (!bill.ok()) return failure<nlohmann::json, std::string>(std::move(bill.error()));
  return print_bill(bill.value());
}

}  // namespace morvenline
