// Strict Base64 over any text: what decodes is canonical (it encodes back to the same text),
// every byte string's encoding decodes back to it, and an error names a byte that is there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base64.hpp"
#include "fuzz_support.hpp"

namespace {

using morvenline::Base64Error;
using morvenline::fuzz::check;

std::string encode(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += alphabet[(v >> (6 * k)) & 63];
  }
  if (size - i == 1) {
    const std::uint32_t v = bytes[i] << 16;
    out += {alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], '=', '='};
  } else if (size - i == 2) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
    out += {alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], '='};
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto decoded = morvenline::decode_base64(text);
  if (decoded.ok()) {
    check(encode(decoded.value().data(), decoded.value().size()) == text,
          "only the canonical encoding of some bytes decodes");
  } else {
    const Base64Error& e = decoded.error();
    if (e.kind == Base64Error::Kind::invalid_byte ||
        e.kind == Base64Error::Kind::invalid_last_symbol)
      check(e.offset < size && data[e.offset] == e.byte, "an error names a byte of the text");
    if (e.kind == Base64Error::Kind::invalid_length)
      check(e.offset <= size, "a length error names a length within the text");
    check(!morvenline::render_base64_error(e).empty(), "an error renders");
  }

  auto back = morvenline::decode_base64(encode(data, size));
  check(back.ok() && back.value() == std::vector<std::uint8_t>(data, data + size),
        "an encoding decodes back to its bytes");

  const std::string_view payload = morvenline::base64_payload(text);
  check(payload.find(',') == std::string_view::npos &&
            text.substr(text.size() - payload.size()) == payload,
        "the payload is the text after its last comma");
  return 0;
}
