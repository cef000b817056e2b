#pragma once
// How decoding errors show the JSON value they found, e.g. "integer `70000`" or "string \"abc\"".
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvenline {

// The found part of a decoding error for `value`.
std::string render_found_value(const nlohmann::json& value);

// Shortest decimal text that reads back as the same double, always with a point or an exponent.
std::string render_float(double value);

// `text` between double quotes; backslash, double quote and control characters escaped.
std::string quote_text(std::string_view text);

}  // namespace morvenline
