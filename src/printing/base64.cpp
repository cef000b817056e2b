/*
 * Decodes Base64 strictly. Every full quad before the last is decoded as four plain symbols. The
 * last quad is then checked on its own for the position of its padding, for its length and for
 * unused bits that must be zero. Each error carries its kind and, where it applies, the offset and
 * byte that render_base64_error prints.
 */
#include "base64.hpp"

#include <array>

namespace morvenline {

namespace {

constexpr std::uint8_t invalid = 0xFF;
constexpr char pad = '=';

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  // Every byte starts out invalid, so only the 64 alphabet symbols decode. '=' stays invalid here
  // and is treated only in the last quad.
  for (auto& entry : table) entry = invalid;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto decode_table = make_decode_table();

// Builds the failure outcome. The offset and byte default to zero for kinds that do not use them.
Outcome<std::vector<std::uint8_t>, Base64Error> fail(Base64Error::Kind kind, std::size_t offset = 0,
                                                     std::uint8_t byte = 0) {
  return failure<std::vector<std::uint8_t>, Base64Error>(Base64Error{kind, offset, byte});
}

}  // namespace

std::string render_base64_error(const Base64Error& error) {
  switch (error.kind) {
    case Base64Error::Kind::invalid_byte:
      return "InvalidByte(" + std::to_string(error.offset) + ", " + std::to_string(error.byte) +
             ")";
    case Base64Error::Kind::invalid_length:
      return "InvalidLength(" + std::to_string(error.offset) + ")";
    case Base64Error::Kind::invalid_last_symbol:
      return "InvalidLastSymbol(" + std::to_string(error.offset) + ", " +
             std::to_string(error.byte) + ")";
    case Base64Error::Kind::invalid_padding:
      return "InvalidPadding";
  }
  // Reached only for a Kind value outside the four enumerators.
  return "InvalidPadding";
}

// The text after the last comma is taken, so a prefix such as "data:image/png;base64," is dropped.
// Text with no comma is returned whole.
std::string_view base64_payload(std::string_view text) {
  std::size_t comma = text.rfind(',');
  return comma == std::string_view::npos ? text : text.substr(comma + 1);
}

Outcome<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text) {
  using Kind = Base64Error::Kind;
  const auto* input = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  const std::size_t remainder = length % 4;

  // A stray last byte (a line break after the text, say) is the likelier fault than the length.
  if (remainder == 1) {
    // With one stray byte at the end, a non-symbol there is reported at its offset before any
    // fault earlier in the text. For example, "QUJD\n" gives InvalidByte(4, 10).
    std::uint8_t last = input[length - 1];
    if (last != pad && decode_table[last] == invalid)
      return fail(Kind::invalid_byte, length - 1, last);
  }

  // Every quad but the last is plain symbols; the last one (complete or not) may carry padding.
  std::size_t body = length - remainder;
  // A length that is a multiple of four keeps its last complete quad for the tail check. An empty
  // text has no body and no tail.
  if (remainder == 0) body = body >= 4 ? body - 4 : 0;

  std::vector<std::uint8_t> out;
  // This reserve is the most the decoded output can need: three bytes per full quad plus up to
  // three for a partial quad.
  out.reserve(length / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t value = decode_table[input[i + k]];
      if (value == invalid) return fail(Kind::invalid_byte, i + k, input[i + k]);
      // Four 6-bit values fill the low 24 bits of `quad`, which are written out as three bytes,
      // high byte first.
      quad = quad << 6 | value;
    }
    out.push_back(static_cast<std::uint8_t>(quad >> 16));
    out.push_back(static_cast<std::uint8_t>(quad >> 8));
    out.push_back(static_cast<std::uint8_t>(quad));
  }

  // The last quad.
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  std::uint8_t last_symbol = 0;
  std::uint32_t morsels[4] = {0, 0, 0, 0};
  for (std::size_t i = body; i < length; ++i) {
    std::uint8_t b = input[i];
    if (b == pad) {
      // Padding may only follow at least two symbols of its quad.
      if (i - body < 2) return fail(Kind::invalid_byte, i, b);
      // Only the first '=' is remembered, because a symbol found later is reported at that offset.
      if (padding == 0) first_padding = i;
      ++padding;
      continue;
    }
    // A symbol after padding: the padding was misplaced.
    if (padding > 0) return fail(Kind::invalid_byte, first_padding, pad);
    std::uint8_t value = decode_table[b];
    if (value == invalid) return fail(Kind::invalid_byte, i, b);
    last_symbol = b;
    morsels[symbols++] = value;
  }
  // One symbol alone in the last quad cannot hold a byte. For example, "AAAAA" gives
  // InvalidLength(5).
  if (length > 0 && symbols < 2) return fail(Kind::invalid_length, body + symbols);
  // Padding must complete the quad. "QQ" with no "=" gives InvalidPadding, while "QQ==" is
  // accepted.
  if ((symbols + padding) % 4 != 0) return fail(Kind::invalid_padding);

  // Two symbols hold one byte, three hold two and four hold three.
  std::size_t tail_bytes = symbols * 6 / 8;
  std::uint32_t bits = morsels[0] << 26 | morsels[1] << 20 | morsels[2] << 14 | morsels[3] << 8;
  // The mask covers the bits that lie past the last whole byte, and those bits must be zero. For
  // example, "QR==" gives bits 0x41100000. The mask is 0x00FFFFFF, so the set 0x00100000 gives
  // InvalidLastSymbol(1, 82).
  std::uint32_t unused = tail_bytes == 0 ? ~0u : ~0u >> (tail_bytes * 8);
  if (symbols > 0 && (bits & unused) != 0)
    return fail(Kind::invalid_last_symbol, body + symbols - 1, last_symbol);
  // The tail bytes are taken from the top of `bits` downward.
  for (std::size_t k = 0; k < tail_bytes; ++k)
    out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * k)));
  return success<std::vector<std::uint8_t>, Base64Error>(std::move(out));
}

}  // namespace morvenline
