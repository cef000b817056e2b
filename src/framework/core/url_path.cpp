/*
 * Decodes percent escapes in a request path and repairs arbitrary bytes into well-formed UTF-8.
 * percent_decode turns each "%XX" into a raw byte, so its result may be ill-formed UTF-8.
 * to_valid_utf8 walks the bytes with scan_sequence, copies each complete sequence as it is, and
 * puts one U+FFFD in place of each ill-formed prefix.
 */
#include "url_path.hpp"

#include <cstdint>

#include "base/hex_digit.hpp"

namespace morvenline::framework {
namespace {

// How many bytes of the sequence at `at` are well formed so far, and whether it is complete.
struct SequenceScan {
  std::size_t length;
  bool complete;
};

// Requires at < s.size(). The returned length is always at least 1, so the caller always moves
// forward.
SequenceScan scan_sequence(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {1, true};
  std::size_t need;
  // The lead bytes E0, ED, F0 and F4 narrow the second byte's range. This rules out overlong
  // forms, UTF-16 surrogates and code points above U+10FFFF, as UTF-8 requires.
  std::uint8_t low = 0x80, high = 0xbf;  // range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    need = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    need = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    need = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    // Continuation bytes (80..BF), C0, C1 and F5..FF never start a sequence, so each one alone
    // becomes one replacement.
    return {1, false};
  }
  std::size_t length = 1;
  // The scan stops at the end of the text, so a truncated sequence comes back incomplete. For
  // example, a trailing "\xe2\x82" gives length 2 and a single U+FFFD.
  while (length < need && at + length < s.size()) {
    const std::uint8_t next = byte(at + length);
    const bool fits = length == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xbf);
    if (!fits) break;
    ++length;
  }
  return {length, length == need};
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 2 < size means both hex digits exist. A trailing "%4" or a "%zz" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const SequenceScan scan = scan_sequence(bytes, i);
    if (scan.complete)
      out.append(bytes.substr(i, scan.length));
    else
      out += "\xef\xbf\xbd";
    // Only the well-formed prefix is consumed. For "\xe0\x80", E0 stops at 80 (below A0), giving
    // length 1. The 80 is then scanned as its own lead byte, so the result is two U+FFFD.
    i += scan.length;
  }
  return out;
}

}  // namespace morvenline::framework
