#pragma once
// The ESC/POS command layer on a PrinterConnection.
//   immediate: every operation is written at once; every text is preceded by its line feed.
//   buffered:  operations are kept in memory and written at print_and_cut; every text line is
//              followed by its line feed.
// Texts go out in their printable form (printable_text.hpp): a control byte inside a text from
// data is sent as a space, so only the writer's own operations ever send commands.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "../base/outcome.hpp"
#include "printer_connection.hpp"
#include "printer_error.hpp"

namespace morvenline {

enum class WriterMode { immediate, buffered };
enum class Justify : std::uint8_t { left = 0, centre = 1, right = 2 };

struct EscPosWriter {
  PrinterConnection* connection = nullptr;
  WriterMode mode = WriterMode::immediate;
  std::vector<std::vector<std::uint8_t>> pending;  // buffered mode: one entry per command
};

using WriterStatus = Outcome<Done, PrinterError>;

WriterStatus escpos_initialise(EscPosWriter& w);                    // 1B 40
WriterStatus escpos_reset(EscPosWriter& w);                         // 1B 3F 0A 00
WriterStatus escpos_print_width(EscPosWriter& w, std::uint16_t n);  // 1D 57 nL nH (immediate)
WriterStatus escpos_line_spacing(EscPosWriter& w, std::uint8_t n);  // 1B 33 n (immediate)
WriterStatus escpos_font(EscPosWriter& w, std::uint8_t n);          // 1B 4D n (immediate)
WriterStatus escpos_justify(EscPosWriter& w, Justify j);            // 1B 61 n
WriterStatus escpos_emphasis(EscPosWriter& w, bool on);             // 1B 45 01/00
WriterStatus escpos_size(EscPosWriter& w, std::uint8_t width, std::uint8_t height);  // 1D 21 n
WriterStatus escpos_normal_size(EscPosWriter& w);                                    // 1D 21 00
WriterStatus escpos_text(EscPosWriter& w, std::string_view text);  // immediate: 1B 64 01 + text
WriterStatus escpos_text_line(EscPosWriter& w, std::string_view text);
WriterStatus escpos_feed(EscPosWriter& w, std::uint8_t lines);           // 1B 64 n
WriterStatus escpos_qr_code(EscPosWriter& w, std::string_view payload);  // five GS ( k commands
WriterStatus escpos_cancel(EscPosWriter& w);                             // 18 (buffered)
// GS v 0 at normal size: 1D 76 30 00 xL xH yL yH then the rows (buffered).
WriterStatus escpos_raster(EscPosWriter& w, std::uint16_t width_bytes, std::uint16_t height,
                           std::span<const std::uint8_t> rows);
WriterStatus escpos_cut(EscPosWriter& w);  // immediate: 1D 56 00
// Buffered: appends the cut (1D 56 41 00), writes every pending command in order, flushes.
WriterStatus escpos_print_and_cut(EscPosWriter& w);

}  // namespace morvenline
