/*
 * Reads a money amount as a double. It takes an optional sign, then "inf", "infinity" or "nan" in
 * any case, or decimal digits with an optional fraction and exponent. The whole text is checked
 * against that grammar first, and any other text, such as one with spaces around it, gives 0.0.
 * Only checked text reaches std::from_chars. A result beyond the double range is settled by an
 * estimate of its decimal magnitude instead of being rejected.
 */
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "command_args.hpp"

namespace morvenline {
namespace {

// `word` must be lower case, since only `text` is folded.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double parse_amount(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  // The sign is taken off here because std::from_chars accepts no leading '+', and the sign is put
  // back at the end. A negative NaN comes out as a NaN with its sign bit set.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (equals_ignoring_case(body, "nan"))
    return negative ? -std::numeric_limits<double>::quiet_NaN()
                    : std::numeric_limits<double>::quiet_NaN();

  // digits [ "." digits ] with at least one digit, then an optional exponent.
  std::size_t i = 0;
  // `digit_count` covers the integer and fraction digits together, so "5." and ".5" are accepted
  // and a lone "." gives 0.0.
  std::size_t digit_count = 0;
  bool seen_nonzero = false;
  long order = 0;  // value is about 10^(order - 1), ignoring the exponent
  while (i < body.size() && is_digit(body[i])) {
    if (body[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++order;
    ++i;
    ++digit_count;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    long position = 0;
    while (i < body.size() && is_digit(body[i])) {
      ++position;
      if (!seen_nonzero && body[i] != '0') {
        seen_nonzero = true;
        // The first nonzero digit in the fraction fixes the order. For "0.004", the '4' is at
        // position 3, giving order 1 - 3 = -2, so the value is about 10^-3.
        order = 1 - position;
      }
      ++i;
      ++digit_count;
    }
  }
  if (digit_count == 0) return 0.0;
  long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exponent_negative = body[i] == '-';
      ++i;
    }
    std::size_t exponent_digits = 0;
    while (i < body.size() && is_digit(body[i])) {
      // Accumulation stops growing once the exponent reaches 100000, so a long run of exponent
      // digits cannot overflow `long`. It still decides overflow against underflow correctly.
      if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');
      ++i;
      ++exponent_digits;
    }
    // An 'e' with no digits after it, as in "5e" or "5e+", makes the text invalid.
    if (exponent_digits == 0) return 0.0;
    if (exponent_negative) exponent = -exponent;
  }
  // Trailing characters of any kind, including a line break, make the whole text invalid.
  if (i != body.size()) return 0.0;

  double value = 0.0;
  auto result = std::from_chars(body.data(), body.data() + body.size(), value);
  // For example, "1e400" has order 1 and exponent 400, so 401 > 0 and the result is infinity.
  // "1e-400" gives 1 - 400 < 0, so the result is zero.
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the double range: overflow gives infinity, underflow zero.
    value = seen_nonzero && order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc{}) {
    return 0.0;
  }
  return negative ? -value : value;
}

}  // namespace morvenline
