// parse_amount over any text: a decimal literal reads as the nearest double (the C library's
// correctly rounded strtod is the reference), inf/infinity/nan as themselves, anything else as 0.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "command_args.hpp"
#include "fuzz_support.hpp"

namespace {

using morvenline::fuzz::check;

// Compares bit patterns rather than values, so -0.0 differs from 0.0 and a NaN equals an identical
// NaN; with == a parse giving -0.0 where 0 is due would pass unnoticed.
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Case-insensitive match of the whole text, lowering only `text`, so `word` must be given in lower
// case: "InFiNiTy" matches "infinity", "inf " does not.
bool is_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// [sign] digits [. digits] (one digit at least) [(e|E) [sign] digits]
bool is_decimal_literal(std::string_view t) {
  std::size_t i = 0;
  // Each call advances the shared index `i` past a run of ASCII digits and returns how many it
  // passed.
  auto digits = [&] {
    std::size_t n = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++n;
    return n;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // The digits before and after the point count together, so ".5" and "5." pass while ".", "+."
  // and "-" fail.
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // An exponent marker needs digits after its optional sign: "1e" and "1e+" are no literals, and
    // so must read as 0.
    if (digits() == 0) return false;
  }
  // Anything left over rejects the text, such as "1.5x", "1,5" or a leading or trailing space.
  return i == t.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double value = morvenline::parse_amount(text);

  std::string_view body = text;
  // Only a leading '-' makes the expected infinity negative: "-inf" is negative infinity, "+inf"
  // and "inf" positive.
  const bool negative = !body.empty() && body.front() == '-';
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  if (is_word(body, "inf") || is_word(body, "infinity")) {
    check(std::isinf(value) && std::signbit(value) == negative, "inf reads as infinity");
  } else if (is_word(body, "nan")) {
    check(std::isnan(value), "nan reads as not-a-number");
  } else if (is_decimal_literal(text) && text.find('\0') == std::string::npos) {
    const double expected = std::strtod(text.c_str(), nullptr);
    if (!same_bits(value, expected)) {
      // %a prints both doubles in hex, so the report shows which bit differs.
      std::fprintf(stderr, "parse_amount(\"%s\") = %a, nearest double %a\n", text.c_str(), value,
                   expected);
      morvenline::fuzz::broken("a decimal literal reads as the nearest double");
    }
  } else {
    // This covers the empty text and near-literals such as " 1", "0x10" or "1e5x"; each must give
    // +0.0 exactly.
    check(same_bits(value, 0.0), "a text that is no decimal literal reads as 0");
  }
  return 0;
}
