// The texts that show found values in error replies: quoted text (escaped so that it reads back
// as the same bytes, with no control character left) and the shortest float text (reads back as
// the same double). Input: any bytes as the text; its first 8 bytes also as a double.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "json_rendering.hpp"

namespace {

using morvenline::fuzz::check;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes a quoted text stands for; aborts on an escape the quoting never writes.
std::string unquote(std::string_view quoted) {
  check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
        "a quoted text is between double quotes");
  std::string out;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const char c = quoted[i];
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte != 0x7f, "no control character is left unescaped");
    check(c != '"', "a double quote inside is escaped");
    if (c != '\\') {
      out += c;
      continue;
    }
    check(i + 2 < quoted.size(), "an escape is complete");
    const char e = quoted[++i];
    switch (e) {
      case '"':
      case '\\':
        out += e;
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case '0':
        out += '\0';
        break;
      case 'u': {
        check(i + 1 < quoted.size() && quoted[i + 1] == '{', "\\u is followed by {");
        i += 2;
        int value = 0;
        int digits = 0;
        while (i < quoted.size() && quoted[i] != '}') {
          const int d = hex_value(quoted[i]);
          check(d >= 0 && ++digits <= 2, "\\u{..} holds one or two hex digits");
          value = value * 16 + d;
          ++i;
        }
        check(digits > 0 && i + 1 < quoted.size(), "\\u{..} is closed");
        out += static_cast<char>(value);
        break;
      }
      default:
        morvenline::fuzz::broken("unknown escape in a quoted text");
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(unquote(morvenline::quote_text(text)) == text, "a quoted text reads back as its bytes");

  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    const std::string shown = morvenline::render_float(value);
    if (std::isnan(value)) {
      check(shown == "NaN", "not-a-number shows as NaN");
    } else if (std::isinf(value)) {
      check(shown == (value < 0 ? "-inf" : "inf"), "infinities show as inf and -inf");
    } else {
      check(shown.find_first_of(".e") != std::string::npos, "a float shows a point or exponent");
      char* end = nullptr;
      const double back = std::strtod(shown.c_str(), &end);
      check(*end == '\0' && std::memcmp(&back, &value, sizeof back) == 0,
            "a float's text reads back as the same double");
    }
  }
  return 0;
}
