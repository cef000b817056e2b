// ping_printer: does a printer accept a TCP connection within 2 seconds? Nothing is sent.
#include "ping_printer.hpp"

#include <chrono>
#include <iostream>
#include <string>

#include "log_text.hpp"
#include "socket_address.hpp"

namespace morvenline {

namespace {
constexpr auto ping_timeout = std::chrono::seconds(2);
constexpr std::string_view command = "ping_printer";

// Each line goes out in one piece, so that the lines of checks running at the same time never
// interleave.
void write_line(std::ostream& out, const std::string& line) {
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}
}  // namespace

CommandReply ping_printer_to(const CommandArgs& args, std::ostream& out) {
  auto ip = read_command_argument<std::string>(command, args, "ip");
  if (!ip.ok()) return failure<nlohmann::json>(std::move(ip.error()));
  auto port = read_command_argument<std::uint16_t>(command, args, "port");
  if (!port.ok()) return failure<nlohmann::json>(std::move(port.error()));

  const std::string address = ip.value() + ":" + std::to_string(port.value());
  // The lines show the address in its one-line, bounded form; the check reads the text as sent.
  const std::string shown = log_value(ip.value()) + ":" + std::to_string(port.value());
  write_line(out, "Pinging printer at " + shown + "\n");

  auto socket_address = parse_socket_address(address);
  if (!socket_address) return failure<nlohmann::json>(std::string("invalid socket address syntax"));

  auto connection = connect_printer_at(*socket_address, ping_timeout);
  if (!connection.ok()) {
    write_line(out, "Failed to connect to printer at " + shown + ": " +
                        log_value(connection.error().message) + "\n");
    return success(nlohmann::json(false));
  }
  close_printer(connection.value());
  write_line(out, "Successfully connected to printer at " + shown + "\n");
  return success(nlohmann::json(true));
}

CommandReply ping_printer(const CommandArgs& args) {
  return ping_printer_to(args, std::cout);
}

}  // namespace morvenline
