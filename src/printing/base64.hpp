#pragma once
// Strict Base64 (RFC 4648 standard alphabet, canonical "=" padding, no other characters).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../base/outcome.hpp"

namespace morvenline {

struct Base64Error {
  enum class Kind { invalid_byte, invalid_length, invalid_last_symbol, invalid_padding };
  Kind kind;
  std::size_t offset = 0;  // invalid_byte, invalid_last_symbol: offset; invalid_length: length
  std::uint8_t byte = 0;   // invalid_byte, invalid_last_symbol
};

// "InvalidByte(3, 32)", "InvalidLength(5)", "InvalidLastSymbol(2, 74)", "InvalidPadding".
std::string render_base64_error(const Base64Error& error);

// Decodes `text`. A trailing lone byte that is no Base64 symbol (such as a line break) is reported
// first; otherwise the first offending byte from the start.
Outcome<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text);

// The Base64 part of a picture argument: the text after its last comma, or all of it.
std::string_view base64_payload(std::string_view text);

}  // namespace morvenline
