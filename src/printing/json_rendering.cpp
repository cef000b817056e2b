/*
 * Renders JSON values as the short typed texts that decoding errors show, with floats and strings
 * in their escaped forms.
 */
#include "json_rendering.hpp"

#include <charconv>
#include <cmath>

namespace morvenline {

std::string render_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  // to_chars leaves integral doubles bare, for example 3.0 as "3", so ".0" is added to keep them
  // reading as floats.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string quote_text(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // The byte is read as unsigned, so bytes of 0x80 and above pass the control test and are
    // copied unchanged.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out += digits[byte >> 4];
          out += digits[byte & 15];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string render_found_value(const nlohmann::json& value) {
  using value_t = nlohmann::json::value_t;
  // Arrays and objects are named by their kind only, never shown with their contents.
  switch (value.type()) {
    case value_t::null:
      return "null";
    case value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Signed and unsigned integers are each read with their own type, so large values keep every
    // digit.
    case value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case value_t::number_float:
      return "floating point `" + render_float(value.get<double>()) + "`";
    case value_t::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case value_t::array:
      return "sequence";
    case value_t::object:
      return "map";
    case value_t::binary:
      return "byte array";
    case value_t::discarded:
      break;
  }
  // Reached only for a discarded value.
  return "unit value";
}

}  // namespace morvenline
