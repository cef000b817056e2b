/*
 * Turns decoded paper events into a transcript with one text line per event. transcript calls
 * transcript_line on each event in order and ends each line with a newline. transcript_line picks
 * a format by event kind, using justification_name, runs_text and hex2 to build the parts, and
 * quote_text for any text or payload. quote_text walks the bytes and uses utf8_length to decide
 * which bytes stay as they are and which are escaped as \xNN. count_unknown tallies the events of
 * the unknown kind.
 */
#include "transcript.hpp"

#include <cstdint>
#include <cstdio>

namespace morvenline::vprinter {
namespace {

const char* justification_name(Justification j) {
  switch (j) {
    case Justification::left:
      return "left";
    case Justification::centre:
      return "centre";
    case Justification::right:
      return "right";
  }
  return "?";
}

std::string hex2(int v) {
  char buf[8];
  // Masking to one byte keeps the output at two hex digits for any int, so -1 prints as "FF".
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // kMin, indexed by sequence length, rejects overlong forms: C0 80 decodes to 0, which is below
  // 0x80, so the function returns 0 and each byte is escaped.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string runs_text(const std::vector<TextRun>& runs) {
  std::string out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TextRun& r = runs[i];
    // Runs after the first are joined with " +", giving for example ` regular 1x1 "a" + bold 2x2
    // "b"`.
    if (i > 0) out += " +";
    out += r.bold ? " bold " : " regular ";
    out += std::to_string(r.width) + "x" + std::to_string(r.height);
    if (r.font == 1) out += " fontB";
    out += ' ';
    out += quote_text(r.text);
  }
  return out;
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Control bytes and DEL are tested before utf8_length, because utf8_length would accept them
    // as valid one-byte sequences.
    const std::size_t n = (b < 0x20 || b == 0x7F) ? 0 : utf8_length(text, i);
    if (n == 0) {
      out += "\\x" + hex2(b);
      // Only one byte is escaped per step, so a broken sequence is shown byte by byte and a valid
      // character right after it is still kept.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  out += '"';
  return out;
}

std::string transcript_line(const PaperEvent& e) {
  const std::string just = justification_name(e.justify);
  switch (e.kind) {
    case EventKind::setting:
      return e.label;
    case EventKind::line:
      return "text " + just + runs_text(e.runs);
    case EventKind::unprinted:
      return "unprinted " + just + runs_text(e.runs);
    case EventKind::feed:
      return "feed " + std::to_string(e.lines);
    case EventKind::qr: {
      static constexpr const char* kLevels[] = {"L", "M", "Q", "H"};
      // qr_level holds an ASCII digit, so 0x31 maps to index 1, which is "M". Any value outside
      // 0x30 to 0x33 prints "?".
      const int level = e.qr_level - 0x30;
      return "qr " + just + " model=" + hex2(e.qr_model_n1) + "," + hex2(e.qr_model_n2) +
             " module=" + std::to_string(e.qr_module_size) +
             " level=" + (level >= 0 && level < 4 ? kLevels[level] : "?") + " " +
             quote_text(e.payload);
    }
    case EventKind::raster:
      // Each raster byte holds eight dots, so a width of 68 bytes prints as 544.
      return "raster " + just + " " + std::to_string(e.width_bytes * 8) + "x" +
             std::to_string(e.rows) + " dots";
    case EventKind::cut:
      // A negative cut_feed means there is no feed value, and the line is just "cut".
      return e.cut_feed < 0 ? "cut" : "cut feed=" + std::to_string(e.cut_feed);
    case EventKind::unknown:
      return "unknown @" + std::to_string(e.offset) + " " + e.label + ": " + hex_bytes(e.bytes, 24);
  }
  return "?";
}

std::string transcript(const std::vector<PaperEvent>& events) {
  std::string out;
  for (const PaperEvent& e : events) {
    out += transcript_line(e);
    out += '\n';
  }
  return out;
}

std::size_t count_unknown(const std::vector<PaperEvent>& events) {
  std::size_t n = 0;
  for (const PaperEvent& e : events) n += e.kind == EventKind::unknown;
  return n;
}

}  // namespace morvenline::vprinter
