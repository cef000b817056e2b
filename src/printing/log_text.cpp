#include "log_text.hpp"

namespace morvenline {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// The shown form of the character that starts at `i`, and how many bytes of `value` it takes.
struct Shown {
  std::string text;
  std::size_t bytes = 1;
};

Shown shown_at(std::string_view value, std::size_t i) {
  const auto byte = static_cast<unsigned char>(value[i]);
  switch (byte) {
    case '\n':
      return {"\\n"};
    case '\r':
      return {"\\r"};
    case '\t':
      return {"\\t"};
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7F)
    return {std::string{'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 15]}};
  // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; terminals take some of them as commands.
  if (byte == 0xC2 && i + 1 < value.size()) {
    const auto next = static_cast<unsigned char>(value[i + 1]);
    if (next >= 0x80 && next <= 0x9F)
      return {std::string{'\\', 'u', '{', hex_digits[next >> 4], hex_digits[next & 15], '}'}, 2};
  }
  // One character: its lead byte and the continuation bytes after it.
  std::size_t n = 1;
  if (byte >= 0xC0)
    while (i + n < value.size() && n < 4 &&
           (static_cast<unsigned char>(value[i + n]) & 0xC0) == 0x80)
      ++n;
  return {std::string(value.substr(i, n)), n};
}

}  // namespace

std::string log_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() < log_value_limit ? value.size() : log_value_limit);
  std::size_t i = 0;
  while (i < value.size()) {
    Shown next = shown_at(value, i);
    if (out.size() + next.text.size() > log_value_limit) {
      out += "... (" + std::to_string(value.size()) + " bytes)";
      return out;
    }
    out += next.text;
    i += next.bytes;
  }
  return out;
}

}  // namespace morvenline
