/*
 * Handles print_image_bill. It decodes a base64 image, saves it as a new file in the image folder,
 * turns that file into a raster at the requested width and prints it centred in one buffered job,
 * then deletes the file. The folder and a candidate file path are checked before decoding. The
 * file is removed whether printing succeeded or not, and a failed removal only logs a warning.
 * Each failure is returned as one text naming the stage that failed.
 */
#include "image_bill.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "base64.hpp"
#include "command_args.hpp"
#include "commands.hpp"
#include "escpos_writer.hpp"
#include "file_path.hpp"
#include "log_text.hpp"
#include "printer_connection.hpp"
#include "raster.hpp"
#include "temp_image_file.hpp"

namespace morvenline {

namespace {

// Passed when connecting; per the writer, the connection's time-out also bounds each write of the
// job.
constexpr std::chrono::milliseconds image_timeout{10000};

using Reply = Outcome<nlohmann::json>;

Reply fail(std::string text) {
  return failure<nlohmann::json, std::string>(std::move(text));
}

// Walks the text one sequence at a time. It rejects stray continuation bytes, lead bytes F8 to FF,
// cut-off sequences, overlong forms, surrogates and values above 0x10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      // A sequence cut off by the end of the text is invalid.
      if (i + k >= text.size()) return false;
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Smallest value each length may encode. C0 80 decodes to 0, below 0x80, so that overlong form
    // fails; ED A0 80 decodes to 0xD800, a surrogate, and fails too.
    static const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// Connect, then the whole job in memory, sent at the cut. Gives the printer-layer error, if any.
std::optional<PrinterError> print_picture_file(const std::string& path, const std::string& ip,
                                               std::uint16_t port, std::uint32_t width) {
  auto connection = connect_printer_by_ip(ip, port, image_timeout);
  if (!connection.ok())
    // A failed connection travels as an "Io" error whose message is its own rendering.
    return PrinterError{"Io", render_printer_error(connection.error())};

  EscPosWriter w;
  w.connection = &connection.value();
  w.mode = WriterMode::buffered;
  // The job runs in a lambda so every early return still reaches close_printer below.
  auto run = [&]() -> std::optional<PrinterError> {
    if (auto s = escpos_initialise(w); !s.ok()) return s.error();
    if (auto s = escpos_justify(w, Justify::centre); !s.ok()) return s.error();
    // Checked after two commands are buffered but before anything is sent, so a width such as 570
    // writes nothing to the printer.
    if (width % 8 != 0) return PrinterError{"Input", "bit image max width must be a multiple of 8"};
    if (auto s = escpos_cancel(w); !s.ok()) return s.error();
    auto raster = load_raster(path, width);
    if (!raster.ok()) return raster.error();
    const Raster& r = raster.value();
    if (auto s = escpos_raster(w, static_cast<std::uint16_t>(r.width_bytes),
                               static_cast<std::uint16_t>(r.height), r.rows);
        !s.ok())
      return s.error();
    if (auto s = escpos_feed(w, 5); !s.ok()) return s.error();
    if (auto s = escpos_print_and_cut(w); !s.ok()) return s.error();
    return std::nullopt;
  };
  auto error = run();
  close_printer(connection.value());
  return error;
}

}  // namespace

Reply print_image(std::string_view base64_image, const std::string& ip, std::uint16_t port,
                  std::uint32_t width) {
  // Log lines show outside texts in their one-line, bounded form.
  std::cout << ("Attempting graphic print to " + log_value(ip) + ":" + std::to_string(port) +
                ", Width: " + std::to_string(width) + "\n")
            << std::flush;

  auto folder = ensure_image_folder();
  if (!folder.ok()) return fail("Failed to create Morvenline directory: " + folder.error());

  // The same seconds value names the path checked here and the file saved below.
  const std::int64_t seconds = current_unix_seconds();
  // A path that is not valid UTF-8 stops the command before the image is decoded.
  if (!is_valid_utf8(path_text(folder.value() / image_file_name(seconds, 0))))
    return fail("Invalid path string.");

  auto bytes = decode_base64(base64_payload(base64_image));
  if (!bytes.ok())
    return fail("Failed to decode base64 image: " + render_base64_error(bytes.error()));

  auto saved = save_new_image_file(folder.value(), seconds, bytes.value());
  if (!saved.ok()) return fail("Failed to save image: " + saved.error());
  const std::string path = path_text(saved.value());
  std::cout << ("Successfully saved image to: " + log_value(path) + "\n") << std::flush;

  // The result is held until the saved file is deleted, so the file goes on success and failure
  // alike.
  auto printed = print_picture_file(path, ip, port, width);

  std::error_code removal;
  std::filesystem::remove(saved.value(), removal);
  // A failed removal is only logged; it never changes the reply.
  if (removal)
    std::cerr << ("Warning: Failed to delete temporary image file: " +
                  log_value(removal.message()) + "\n")
              << std::flush;
  else
    std::cout << "Successfully deleted temporary image file.\n" << std::flush;

  if (printed) return fail("Print failed: " + render_printer_error(*printed));
  return success<nlohmann::json, std::string>(nullptr);
}

// Arguments are read in the order base64Image, ip, port, width; the first error text becomes the
// reply as it is.
CommandReply print_image_bill(const CommandArgs& args) {
  constexpr std::string_view command = "print_image_bill";
  auto image = read_command_argument<std::string>(command, args, "base64Image");
  if (!image.ok()) return fail(std::move(image.error()));
  auto ip = read_command_argument<std::string>(command, args, "ip");
  if (!ip.ok()) return fail(std::move(ip.error()));
  auto port = read_command_argument<std::uint16_t>(command, args, "port");
  if (!port.ok()) return fail(std::move(port.error()));
  auto width = read_command_argument<std::uint32_t>(command, args, "width");
  if (!width.ok()) return fail(std::move(width.error()));
  return print_image(image.value(), ip.value(), port.value(), width.value());
}

}  // namespace morvenline
