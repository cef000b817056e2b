#pragma once
// Bytes received by the virtual printer -> the ESC/POS commands they hold, in order.
// Only the commands our receipt writer sends are understood; anything else is kept as an
// `unknown` command with its offset and bytes, so nothing is ever skipped silently.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvenline::vprinter {

enum class CommandKind {
  text,            // printable bytes (UTF-8 passes through); `data` holds them
  initialise,      // ESC @
  reset,           // ESC ? 0A 00
  print_width,     // GS W nL nH; `a` = dots
  line_spacing,    // ESC 3 n; `a` = dots
  font,            // ESC M n; `a` = 0 (A) or 1 (B)
  justify,         // ESC a n; `a` = 0 left, 1 centre, 2 right
  emphasis,        // ESC E n; `a` = 0 or 1
  size,            // GS ! n; `a` = width factor, `b` = height factor (1..8)
  feed,            // ESC d n; `a` = lines
  qr_model,        // GS ( k 04 00 31 41 n1 n2; `a` = n1, `b` = n2
  qr_module_size,  // GS ( k 03 00 31 43 n; `a` = n
  qr_error_level,  // GS ( k 03 00 31 45 n; `a` = n (30 L, 31 M, 32 Q, 33 H)
  qr_store,        // GS ( k pL pH 31 50 30 d...; `data` = payload
  qr_print,        // GS ( k 03 00 31 51 30
  cancel,          // CAN
  raster,          // GS v 0 00 xL xH yL yH d...; `a` = bytes per row, `b` = rows, `data` = rows
  cut,             // GS V 00
  cut_after_feed,  // GS V 41 n; `a` = n
  unknown,         // `data` = the bytes, `note` = why they were not understood
};

struct Command {
  CommandKind kind = CommandKind::unknown;
  std::size_t offset = 0;  // index of the command's first byte in the stream
  std::size_t length = 0;  // bytes it took, parameters and data included
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::string data;
  std::string note;
};

std::vector<Command> decode_escpos(std::span<const std::uint8_t> bytes);

// "1B 40 ..." for diagnostics; at most `limit` bytes, then "...".
std::string hex_bytes(std::string_view bytes, std::size_t limit = 16);

}  // namespace morvenline::vprinter
