#pragma once
// Plain IP address texts ("192.168.0.20", "fe80::1", "::ffff:10.0.0.1"), read by our own rules so
// that every platform reads them alike.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvenline {

struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4
};

// Four decimal numbers 0..255 separated by points, none of more than one digit beginning with 0.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4_address(std::string_view text);

// Eight groups of one to four hexadecimal digits separated by colons, one "::" standing for one or
// more groups of zeros, the last two groups optionally written as a dotted IPv4 address.
std::optional<std::array<std::uint8_t, 16>> parse_ipv6_address(std::string_view text);

// A dotted IPv4 address or an IPv6 address in its standard text form, and nothing else: no host
// name, no short or octal or hexadecimal IPv4 forms, no brackets, zone, port or blanks.
std::optional<IpAddress> parse_ip_address(std::string_view text);

}  // namespace morvenline
