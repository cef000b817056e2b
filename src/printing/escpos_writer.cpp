/*
 * Turns each printer operation into its ESC/POS bytes and routes them through emit. emit either
 * writes them to the connection at once or, in buffered mode, appends them as one entry of
 * pending. escpos_print_and_cut then appends the cut, writes those entries in order and leaves
 * pending empty. Text operations pass their text through printable_text, so only bytes built here
 * act as commands. An operation with an invalid size or length fails with an "Input" error before
 * anything is emitted.
 */
#include "escpos_writer.hpp"

#include <initializer_list>

#include "printable_text.hpp"

namespace morvenline {
namespace {

using Bytes = std::vector<std::uint8_t>;

WriterStatus ok() {
  return success<Done, PrinterError>(Done{});
}

WriterStatus input_error(std::string message) {
  return failure<Done>(PrinterError{"Input", std::move(message)});
}

// Immediate mode writes the command at once; buffered mode keeps it for print_and_cut.
WriterStatus emit(EscPosWriter& w, Bytes bytes) {
  // Buffered mode needs no connection here; a missing one is only found when the buffer is sent.
  if (w.mode == WriterMode::buffered) {
    w.pending.push_back(std::move(bytes));
    return ok();
  }
  // Immediate mode with no connection fails with an "Io" error instead of dereferencing null.
  if (!w.connection) return failure<Done>(PrinterError{"Io", "no printer connection"});
  return write_to_printer(*w.connection, bytes);
}

WriterStatus emit(EscPosWriter& w, std::initializer_list<std::uint8_t> bytes) {
  return emit(w, Bytes(bytes));
}

Bytes joined(std::initializer_list<std::uint8_t> prefix, std::string_view text,
             std::initializer_list<std::uint8_t> suffix = {}) {
  Bytes bytes;
  // One allocation covers prefix, text and suffix.
  bytes.reserve(prefix.size() + text.size() + suffix.size());
  bytes.insert(bytes.end(), prefix);
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.insert(bytes.end(), suffix);
  return bytes;
}

// A text operation: the writer's own command bytes around the text's printable form. The text
// comes from data, so no byte of it may act as a command; the QR payload is length-prefixed data
// and goes through `joined` as it is.
Bytes text_command(std::initializer_list<std::uint8_t> prefix, std::string_view text,
                   std::initializer_list<std::uint8_t> suffix = {}) {
  return joined(prefix, printable_text(text), suffix);
}

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D;

}  // namespace

WriterStatus escpos_initialise(EscPosWriter& w) {
  return emit(w, {ESC, 0x40});
}

WriterStatus escpos_reset(EscPosWriter& w) {
  return emit(w, {ESC, 0x3F, 0x0A, 0x00});
}

WriterStatus escpos_print_width(EscPosWriter& w, std::uint16_t n) {
  // The 16-bit width goes low byte first: n = 576 sends 1D 57 40 02.
  return emit(w,
              {GS, 0x57, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)});
}

WriterStatus escpos_line_spacing(EscPosWriter& w, std::uint8_t n) {
  return emit(w, {ESC, 0x33, n});
}

WriterStatus escpos_font(EscPosWriter& w, std::uint8_t n) {
  return emit(w, {ESC, 0x4D, n});
}

WriterStatus escpos_justify(EscPosWriter& w, Justify j) {
  return emit(w, {ESC, 0x61, static_cast<std::uint8_t>(j)});
}

WriterStatus escpos_emphasis(EscPosWriter& w, bool on) {
  return emit(w, {ESC, 0x45, static_cast<std::uint8_t>(on ? 1 : 0)});
}

WriterStatus escpos_size(EscPosWriter& w, std::uint8_t width, std::uint8_t height) {
  if (width < 1 || width > 8 || height < 1 || height > 8)
    return input_error("character size must be from 1 to 8");
  // Width goes in the high nibble and height in the low, each less one: 2×1 gives 0x10, 2×2 gives
  // 0x11, 8×8 gives 0x77.
  return emit(w, {GS, 0x21, static_cast<std::uint8_t>((width - 1) * 16 + (height - 1))});
}

WriterStatus escpos_normal_size(EscPosWriter& w) {
  return emit(w, {GS, 0x21, 0x00});
}

WriterStatus escpos_text(EscPosWriter& w, std::string_view text) {
  // Buffered text carries no feed, so it continues the current line; immediate text is preceded by
  // a one-line feed.
  if (w.mode == WriterMode::buffered) return emit(w, text_command({}, text));
  return emit(w, text_command({ESC, 0x64, 0x01}, text));
}

WriterStatus escpos_text_line(EscPosWriter& w, std::string_view text) {
  // In buffered mode the feed follows the text, so each line ends with its own feed; immediate
  // mode feeds before the text, as escpos_text does.
  if (w.mode == WriterMode::buffered) return emit(w, text_command({}, text, {ESC, 0x64, 0x01}));
  return emit(w, text_command({ESC, 0x64, 0x01}, text));
}

WriterStatus escpos_feed(EscPosWriter& w, std::uint8_t lines) {
  return emit(w, {ESC, 0x64, lines});
}

WriterStatus escpos_qr_code(EscPosWriter& w, std::string_view payload) {
  // The pL/pH count covers the three bytes after it (31 50 30) plus the payload. A 20-byte payload
  // gives 23, sent as 17 00. Payloads over 65532 bytes don't fit and are refused.
  std::size_t stored = payload.size() + 3;
  if (stored > 0xFFFF) return input_error("QR code data too long");
  const std::uint8_t pL = static_cast<std::uint8_t>(stored & 0xFF);
  const std::uint8_t pH = static_cast<std::uint8_t>(stored >> 8);
  const Bytes commands[] = {
      {GS, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x31},         // model
      {GS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0xFF},               // module size
      {GS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31},               // error correction level M
      joined({GS, 0x28, 0x6B, pL, pH, 0x31, 0x50, 0x30}, payload),  // store the data
      {GS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30},               // print the symbol
  };
  for (const auto& command : commands) {
    // Stops at the first failed emit; in immediate mode the commands before it are already
    // written.
    auto status = emit(w, command);
    if (!status.ok()) return status;
  }
  return ok();
}

WriterStatus escpos_cancel(EscPosWriter& w) {
  return emit(w, {0x18});
}

WriterStatus escpos_raster(EscPosWriter& w, std::uint16_t width_bytes, std::uint16_t height,
                           std::span<const std::uint8_t> rows) {
  // The product is taken in std::size_t, so width_bytes × height cannot overflow; 48 bytes by 100
  // rows needs exactly 4800 bytes.
  if (rows.size() != std::size_t{width_bytes} * height)
    return input_error("raster data does not match its width and height");
  Bytes bytes{GS,
              0x76,
              0x30,
              0x00,
              static_cast<std::uint8_t>(width_bytes & 0xFF),
              static_cast<std::uint8_t>(width_bytes >> 8),
              static_cast<std::uint8_t>(height & 0xFF),
              static_cast<std::uint8_t>(height >> 8)};
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  return emit(w, std::move(bytes));
}

WriterStatus escpos_cut(EscPosWriter& w) {
  if (w.mode == WriterMode::buffered) return emit(w, {GS, 0x56, 0x41, 0x00});
  return emit(w, {GS, 0x56, 0x00});
}

WriterStatus escpos_print_and_cut(EscPosWriter& w) {
  // Immediate mode holds nothing back, so only the cut is sent.
  if (w.mode == WriterMode::immediate) return escpos_cut(w);
  w.pending.push_back({GS, 0x56, 0x41, 0x00});
  // Moving the entries out and clearing leaves the writer empty before any write, so nothing is
  // sent twice by a later call; without a connection the entries are discarded.
  auto pending = std::move(w.pending);
  w.pending.clear();
  if (!w.connection) return failure<Done>(PrinterError{"Io", "no printer connection"});
  // One write per command, in order; the connection's time-out bounds each of them.
  for (const auto& command : pending) {
    auto status = write_to_printer(*w.connection, command);
    // A failed write returns at once; commands already written stay written and the rest are
    // dropped.
    if (!status.ok()) return status;
  }
  return ok();
}

}  // namespace morvenline
