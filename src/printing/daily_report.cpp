/*
 * Handles the print_daily_report command. It reads the report record, the printer ip and the port
 * from the call's arguments, then turns the five amount texts into numbers. It connects to the
 * printer and builds the whole report in a buffered EscPosWriter. Nothing is written until
 * escpos_print_and_cut, so a failing build step ends the job before any byte reaches the printer.
 * Once the connection is open it is closed on every path, and each error comes back as one text
 * starting "Daily report print failed: ".
 */
#include "daily_report.hpp"

#include <chrono>

#include "amount_text.hpp"
#include "command_args.hpp"
#include "commands.hpp"
#include "escpos_writer.hpp"
#include "printer_connection.hpp"

namespace morvenline {

namespace {

// Width of the report in characters; it is also the length of the dashed rule and the column each
// amount line ends in.
constexpr std::size_t report_columns = 48;
// Passed to connect_printer_by_ip; the connection's time-out also bounds each write made at the
// cut.
constexpr std::chrono::milliseconds report_timeout{3000};

std::string padded_right(std::string_view text, std::size_t width) {
  std::string out(text);
  // Text already at or past the width is returned whole, never cut.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string padded_left(std::string_view text, std::size_t width) {
  std::string out;
  // As in padded_right, a text wider than the field is kept whole and gets no padding.
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

Outcome<nlohmann::json> report_failed(const PrinterError& error) {
  return failure<nlohmann::json, std::string>("Daily report print failed: " +
                                              render_printer_error(error));
}

}  // namespace

// Worked case: "Cash Received" (13 characters) becomes 28, an amount text of 7 characters becomes
// "Rs" plus 9, which is 11, so used is 39 and a 9-space gap makes 48.
std::string format_report_line(std::string_view label, double amount) {
  std::string left = padded_right(label, 28);
  std::string right = "Rs" + padded_left(format_amount(amount), 9);
  std::size_t used = left.size() + right.size();
  // When label and amount together pass 48 columns no gap is added, so the line runs longer than
  // the report width instead of losing text.
  std::string gap = used < report_columns ? std::string(report_columns - used, ' ') : "";
  return left + gap + right;
}

Outcome<nlohmann::json> print_report(const DailyReportData& report, const std::string& ip,
                                     std::uint16_t port) {
  // A malformed total parses as 0, so a bad value prints as zero rather than failing the command.
  const double sales = parse_amount(report.total_sales);
  const double cash = parse_amount(report.total_cash);
  const double upi = parse_amount(report.total_upi);
  const double pg = parse_amount(report.total_pg);
  const double pending = parse_amount(report.total_pending);

  auto connection = connect_printer_by_ip(ip, port, report_timeout);
  if (!connection.ok()) {
    // A failed connection travels as an "Io" error whose message is its own rendering.
    return report_failed(PrinterError{"Io", render_printer_error(connection.error())});
  }

  EscPosWriter w;
  w.connection = &connection.value();
  w.mode = WriterMode::buffered;
  // A braced initializer evaluates its elements left to right, so the steps append in reading
  // order. Every step runs even after one fails. escpos_size(w, 2, 2) appends 1D 21 11.
  const std::string rule(report_columns, '-');
  // Every operation below only appends to the pending output; the cut writes it all.
  WriterStatus steps[] = {
      escpos_initialise(w),
      escpos_reset(w),
      escpos_justify(w, Justify::centre),
      escpos_emphasis(w, true),
      escpos_size(w, 2, 2),
      escpos_text_line(w, "DAILY SALES REPORT"),
      escpos_size(w, 1, 1),
      escpos_emphasis(w, false),
      escpos_justify(w, Justify::left),
      escpos_text_line(w, "Date     : " + report.report_date),
      escpos_text_line(w, "Cashier  : " + report.cashier_name),
      escpos_text_line(w, rule),
      escpos_emphasis(w, true),
      escpos_text_line(w, "PAYMENT SUMMARY"),
      escpos_emphasis(w, false),
      escpos_text_line(w, format_report_line("Cash Received", cash)),
      escpos_text_line(w, format_report_line("UPI / QR Sales", upi)),
      escpos_text_line(w, format_report_line("Card / PG Sales", pg)),
      escpos_text_line(w, format_report_line("Pending Amount", pending)),
      escpos_text_line(w, rule),
      escpos_emphasis(w, true),
      escpos_size(w, 2, 1),
      escpos_justify(w, Justify::right),
      escpos_text_line(w, "NET TOTAL  Rs" + format_amount(sales)),
      escpos_normal_size(w),
      escpos_emphasis(w, false),
      escpos_justify(w, Justify::left),
      escpos_text_line(w, rule),
      escpos_justify(w, Justify::centre),
      escpos_text_line(w, ""),
      escpos_text_line(w, "*** End of Report ***"),
      escpos_feed(w, 6),
  };
  // Only the first failed step is reported; since the writer is buffered, no step has written
  // anything yet.
  for (const auto& step : steps) {
    if (!step.ok()) {
      // Closing here drops the whole buffered report unsent.
      close_printer(connection.value());
      return report_failed(step.error());
    }
  }
  // Sends the pending commands plus the cut; the connection is closed whether or not that
  // succeeds.
  auto sent = escpos_print_and_cut(w);
  close_printer(connection.value());
  if (!sent.ok()) return report_failed(sent.error());
  return success<nlohmann::json, std::string>(nullptr);
}

// Arguments are read in the order reportData, ip, port; the first missing or malformed one gives
// the reply, whose text already names the key and the command.
CommandReply print_daily_report(const CommandArgs& args) {
  constexpr std::string_view command = "print_daily_report";
  auto report = read_command_argument<DailyReportData>(command, args, "reportData");
  if (!report.ok()) return failure<nlohmann::json, std::string>(std::move(report.error()));
  auto ip = read_command_argument<std::string>(command, args, "ip");
  if (!ip.ok()) return failure<nlohmann::json, std::string>(std::move(ip.error()));
  auto port = read_command_argument<std::uint16_t>(command, args, "port");
  if (!port.ok()) return failure<nlohmann::json, std::string>(std::move(port.error()));
  return print_report(report.value(), ip.value(), port.value());
}

}  // namespace morvenline
