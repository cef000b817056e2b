/*
 * Splits a byte stream into ESC/POS commands in one forward pass. decode_escpos looks at the byte
 * under a shared Reader cursor and hands it to the matching step: a run of text bytes, an ESC or
 * GS decoder, a one-byte CAN, or a run of other control bytes. Each decoder starts at the
 * command's first byte and checks with need that the fixed part has arrived before it advances the
 * cursor past the command. Anything refused goes through unknown, which consumes the given length
 * (or whatever remains) and records why. Every branch moves the cursor by at least one byte while
 * bytes remain, so the loop ends, and each command keeps its offset and length in the input.
 */
#include "escpos_decoder.hpp"

#include <cstdio>

namespace morvenline::vprinter {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;
constexpr std::uint8_t kCan = 0x18;

// Printable means 0x20 and above except DEL, so bytes 0x80..0xFF count as text and UTF-8 sequences
// stay whole inside one run.
bool is_text_byte(std::uint8_t b) {
  return b >= 0x20 && b != 0x7F;
}

// A cursor over the input. at(i) reads relative to pos, while slice takes absolute offsets, so
// callers pass start + k to slice. at does no bounds check, which is why each decoder calls need
// before reading parameters.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;

  std::size_t left() const { return bytes.size() - pos; }
  std::uint8_t at(std::size_t i) const { return bytes[pos + i]; }
  std::string slice(std::size_t from, std::size_t count) const {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + from, count);
  }
};

// Builds a command with empty data and note; a and b default to 0 for commands that carry no
// parameter.
Command make(CommandKind kind, std::size_t offset, std::size_t length, std::uint32_t a = 0,
             std::uint32_t b = 0) {
  Command c;
  c.kind = kind;
  c.offset = offset;
  c.length = length;
  c.a = a;
  c.b = b;
  return c;
}

// Takes `length` bytes from the reader as one unknown command. When fewer bytes are left, takes
// what is there and says the command was cut short.
Command unknown(Reader& r, std::size_t length, std::string note) {
  Command c;
  c.kind = CommandKind::unknown;
  c.offset = r.pos;
  // Example: ESC d with only ESC d left asks for 3 bytes with 2 remaining, so the note gains "3
  // bytes expected, 2 received" and both bytes are taken.
  if (length > r.left()) {
    note += " (truncated: " + std::to_string(length) + " bytes expected, " +
            std::to_string(r.left()) + " received)";
    length = r.left();
  }
  c.length = length;
  c.data = r.slice(r.pos, length);
  c.note = std::move(note);
  r.pos += length;
  return c;
}

// A fixed-length command whose bytes must all have arrived.
bool need(const Reader& r, std::size_t length) {
  return r.left() >= length;
}

// Called with pos on the ESC byte, so at(1) is the command byte. Each known command consumes a
// fixed 2, 3 or 4 bytes. A parameter outside the known range is reported as unknown over the same
// length, so decoding resumes right after it.
Command decode_esc(Reader& r) {
  const std::size_t start = r.pos;
  if (!need(r, 2)) return unknown(r, 2, "ESC without a command byte");
  const std::uint8_t op = r.at(1);
  switch (op) {
    case 0x40:
      r.pos += 2;
      return make(CommandKind::initialise, start, 2);
    case 0x3F:  // the writer's reset is exactly 1B 3F 0A 00
      if (!need(r, 4)) return unknown(r, 4, "ESC ? not followed by 0A 00");
      if (r.at(2) != 0x0A || r.at(3) != 0x00) {
        // When the third byte is 0A, only the fourth is wrong and all four bytes become one
        // unknown. Otherwise three bytes are taken and the fourth is decoded afresh.
        return unknown(r, r.at(2) == 0x0A ? 4 : 3, "ESC ? not followed by 0A 00");
      }
      r.pos += 4;
      return make(CommandKind::reset, start, 4);
    case 0x33:
      if (!need(r, 3)) return unknown(r, 3, "ESC 3 without its parameter");
      r.pos += 3;
      // The parameter is read through bytes[start + 2] because pos has already moved past the
      // command.
      return make(CommandKind::line_spacing, start, 3, r.bytes[start + 2]);
    case 0x4D: {
      if (!need(r, 3)) return unknown(r, 3, "ESC M without its parameter");
      const std::uint8_t n = r.at(2);
      if (n > 1) return unknown(r, 3, "ESC M with font " + std::to_string(n) + " (0 or 1 known)");
      r.pos += 3;
      return make(CommandKind::font, start, 3, n);
    }
    case 0x61: {
      if (!need(r, 3)) return unknown(r, 3, "ESC a without its parameter");
      const std::uint8_t n = r.at(2);
      if (n > 2) return unknown(r, 3, "ESC a with justification " + std::to_string(n));
      r.pos += 3;
      return make(CommandKind::justify, start, 3, n);
    }
    case 0x45: {
      if (!need(r, 3)) return unknown(r, 3, "ESC E without its parameter");
      const std::uint8_t n = r.at(2);
      if (n > 1) return unknown(r, 3, "ESC E with value " + std::to_string(n) + " (0 or 1 known)");
      r.pos += 3;
      return make(CommandKind::emphasis, start, 3, n);
    }
    case 0x64:
      if (!need(r, 3)) return unknown(r, 3, "ESC d without its parameter");
      r.pos += 3;
      return make(CommandKind::feed, start, 3, r.bytes[start + 2]);
    // Only ESC and the command byte are taken; any parameter bytes after them are decoded as text
    // or further commands.
    default:
      return unknown(r, 2, "unknown ESC command");
  }
}

// GS ( k pL pH cn fn ...: the declared length always tells how many bytes the command takes, so
// an unexpected function is reported whole and decoding goes on after it.
Command decode_gs_k(Reader& r) {
  const std::size_t start = r.pos;
  if (!need(r, 5)) return unknown(r, 5, "GS ( k without its length");
  // The header is GS ( k pL pH, five bytes, and the body length is pL + pH * 256. Example: 03 00
  // gives declared 3 and total 8.
  const std::size_t declared = r.at(3) | (std::size_t{r.at(4)} << 8);
  const std::size_t total = 5 + declared;
  // With fewer than total bytes left, unknown takes the rest of the stream and notes the
  // truncation.
  if (!need(r, total)) return unknown(r, total, "GS ( k");
  // p(i) indexes the body after the header: p(0) is cn, p(1) is fn, and p(2) onward are the
  // function's parameters.
  const auto p = [&](std::size_t i) { return r.bytes[start + 5 + i]; };
  // Checking declared < 2 first guarantees p(0) and p(1) exist in the body.
  if (declared < 2 || p(0) != 0x31) return unknown(r, total, "GS ( k for a symbol other than QR");
  const std::uint8_t fn = p(1);
  Command c;
  switch (fn) {
    case 0x41:
      if (declared != 4) return unknown(r, total, "QR model with a length other than 4");
      c = make(CommandKind::qr_model, start, total, p(2), p(3));
      break;
    case 0x43:
      if (declared != 3) return unknown(r, total, "QR module size with a length other than 3");
      c = make(CommandKind::qr_module_size, start, total, p(2));
      break;
    case 0x45:
      if (declared != 3 || p(2) < 0x30 || p(2) > 0x33) {
        return unknown(r, total, "QR error level other than 30..33");
      }
      c = make(CommandKind::qr_error_level, start, total, p(2));
      break;
    case 0x50:
      if (declared < 3 || p(2) != 0x30) return unknown(r, total, "QR store without 30");
      c = make(CommandKind::qr_store, start, total);
      // The payload starts after cn, fn and m (start + 5 + 3) and is the declared length less
      // those three bytes. Example: declared 8 gives 5 payload bytes.
      c.data = r.slice(start + 8, declared - 3);
      break;
    case 0x51:
      if (declared != 3 || p(2) != 0x30)
        return unknown(r, total, "QR print other than 03 00 .. 30");
      c = make(CommandKind::qr_print, start, total);
      break;
    default:
      return unknown(r, total, "unknown QR function");
  }
  // pos moves only once the function is accepted; every refusal above goes through unknown, which
  // moves it itself.
  r.pos += total;
  return c;
}

// GS v 0 m xL xH yL yH then xL..xH * yL..yH bytes: the declared size is consumed exactly.
Command decode_raster(Reader& r) {
  const std::size_t start = r.pos;
  if (!need(r, 8)) return unknown(r, 8, "GS v 0 without its header");
  const std::uint32_t mode = r.at(3);
  const std::uint32_t width_bytes = r.at(4) | (std::uint32_t{r.at(5)} << 8);
  const std::uint32_t rows = r.at(6) | (std::uint32_t{r.at(7)} << 8);
  // Example: width_bytes 48 and rows 100 give 8 + 4800 bytes.
  const std::size_t total = 8 + std::size_t{width_bytes} * rows;
  if (!need(r, total)) return unknown(r, total, "raster image");
  // The mode is checked only after the full length is known, so a refused image is skipped whole
  // instead of its dots being read as commands.
  if (mode != 0) {
    return unknown(r, total, "raster image at scale mode " + std::to_string(mode) + " (0 known)");
  }
  Command c = make(CommandKind::raster, start, total, width_bytes, rows);
  c.data = r.slice(start + 8, total - 8);
  r.pos += total;
  return c;
}

Command decode_gs(Reader& r) {
  const std::size_t start = r.pos;
  if (!need(r, 2)) return unknown(r, 2, "GS without a command byte");
  switch (r.at(1)) {
    case 0x57:
      if (!need(r, 4)) return unknown(r, 4, "GS W without its parameters");
      r.pos += 4;
      return make(CommandKind::print_width, start, 4,
                  r.bytes[start + 2] | (std::uint32_t{r.bytes[start + 3]} << 8));
    case 0x21: {
      if (!need(r, 3)) return unknown(r, 3, "GS ! without its parameter");
      const std::uint8_t n = r.at(2);
      // The high nibble is the width factor minus one and the low nibble the height factor minus
      // one. Example: 0x11 gives a = 2, b = 2. Either nibble above 7 is refused.
      if ((n >> 4) > 7 || (n & 0x0F) > 7) return unknown(r, 3, "GS ! with factors beyond 8");
      r.pos += 3;
      return make(CommandKind::size, start, 3, (n >> 4) + 1u, (n & 0x0Fu) + 1u);
    }
    case 0x28:
      if (!need(r, 3)) return unknown(r, 3, "GS ( without its function byte");
      // Only GS ( k is handed on, with pos still on the GS byte; any other GS ( is reported as
      // three bytes.
      if (r.at(2) != 0x6B) return unknown(r, 3, "unknown GS ( command");
      return decode_gs_k(r);
    case 0x76:
      if (!need(r, 3)) return unknown(r, 3, "GS v without its function byte");
      if (r.at(2) != 0x30) return unknown(r, 3, "unknown GS v command");
      return decode_raster(r);
    case 0x56: {
      if (!need(r, 3)) return unknown(r, 3, "GS V without its mode");
      const std::uint8_t m = r.at(2);
      if (m == 0x00) {
        r.pos += 3;
        return make(CommandKind::cut, start, 3);
      }
      if (m == 0x41) {
        if (!need(r, 4)) return unknown(r, 4, "GS V 41 without its feed");
        r.pos += 4;
        return make(CommandKind::cut_after_feed, start, 4, r.bytes[start + 3]);
      }
      // Mode 0x42 carries a feed byte like 0x41, so four bytes are taken as unknown; other modes
      // take three.
      return unknown(r, (m == 0x42) ? 4 : 3, "GS V with mode " + std::to_string(m));
    }
    default:
      return unknown(r, 2, "unknown GS command");
  }
}

}  // namespace

std::vector<Command> decode_escpos(std::span<const std::uint8_t> bytes) {
  std::vector<Command> out;
  Reader r{bytes};
  while (r.left() > 0) {
    const std::uint8_t b = r.at(0);
    // Text is tested first; no text byte is ESC, GS or CAN, so the order of these tests does not
    // matter.
    if (is_text_byte(b)) {
      const std::size_t start = r.pos;
      while (r.left() > 0 && is_text_byte(r.at(0))) ++r.pos;
      Command c = make(CommandKind::text, start, r.pos - start);
      c.data = r.slice(start, r.pos - start);
      out.push_back(std::move(c));
    } else if (b == kEsc) {
      out.push_back(decode_esc(r));
    } else if (b == kGs) {
      out.push_back(decode_gs(r));
    } else if (b == kCan) {
      // CAN has no parameter and takes exactly one byte.
      out.push_back(make(CommandKind::cancel, r.pos, 1));
      ++r.pos;
    } else {
      // A run of control bytes that start no command the printer knows.
      std::size_t n = 0;
      // The run stops at the first byte another branch handles. n is at least 1, because the byte
      // at pos already failed every other test.
      while (n < r.left() && !is_text_byte(r.at(n)) && r.at(n) != kEsc && r.at(n) != kGs &&
             r.at(n) != kCan) {
        ++n;
      }
      out.push_back(unknown(r, n, "control bytes that start no known command"));
    }
  }
  return out;
}

// Each byte becomes two upper-case hex digits, separated by spaces; buf holds two digits and the
// terminator. Beyond limit bytes, " ..." follows, so limit 0 on non-empty input gives " ..."
// alone.
std::string hex_bytes(std::string_view bytes, std::size_t limit) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(buf, sizeof buf, "%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  if (bytes.size() > limit) out += " ...";
  return out;
}

}  // namespace morvenline::vprinter
