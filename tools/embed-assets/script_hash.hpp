#pragma once
// Content-security-policy hashes of scripts: "'sha256-<Base64 of the SHA-256 digest>'".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvenline::embed {

std::array<std::uint8_t, 32> sha256(std::string_view data);

std::string base64(const std::uint8_t* data, std::size_t size);

std::string script_hash(std::string_view script);

}  // namespace morvenline::embed
