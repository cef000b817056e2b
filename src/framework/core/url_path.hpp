#pragma once
// Decoding the path of a local-origin request.
#include <string>
#include <string_view>

namespace morvenline::framework {

// Replaces every "%XX" (two hex digits) by its byte; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

// The bytes as UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace morvenline::framework
