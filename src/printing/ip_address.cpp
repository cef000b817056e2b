/*
 * Reads IPv4 and IPv6 address texts into their bytes by our own rules. parse_ip_address picks IPv6
 * whenever the text holds a colon. parse_ipv6_address splits the text at its first "::" and reads
 * each side with parse_groups, which reads each group with parse_group and hands a dotted tail to
 * parse_ipv4_address. The groups missing between the two sides are filled with zeros.
 */
#include "ip_address.hpp"

#include <vector>

#include "../base/hex_digit.hpp"

namespace morvenline {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// One to four hexadecimal digits.
std::optional<std::uint16_t> parse_group(std::string_view text) {
  // With at most four hexadecimal digits, the value never passes 0xFFFF.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const int digit = hex_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

// The groups of one side of "::" (or of the whole address without it), the last of which may be
// a dotted IPv4 address when `tail_allowed`; gives them as 16-bit values.
std::optional<std::vector<std::uint16_t>> parse_groups(std::string_view text, bool tail_allowed) {
  std::vector<std::uint16_t> groups;
  // An empty side of "::" holds no groups. A whole address without "::" that gives no groups is
  // refused later, for not having eight.
  if (text.empty()) return groups;
  for (;;) {
    const std::size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    if (colon == std::string_view::npos && tail_allowed &&
        part.find('.') != std::string_view::npos) {
      auto v4 = parse_ipv4_address(part);
      if (!v4) return std::nullopt;
      groups.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      groups.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      return groups;
    }
    auto group = parse_group(part);
    if (!group) return std::nullopt;
    groups.push_back(*group);
    if (colon == std::string_view::npos) return groups;
    text.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> parse_ipv4_address(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  for (std::size_t part = 0; part < 4; ++part) {
    // The last part runs to the end of the text, so trailing text fails the digit check: the ".5"
    // of "1.2.3.4.5" is one example.
    const std::size_t end = part < 3 ? text.find('.') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
      return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Three digits can reach 999, so this range check is still needed.
    if (value > 255) return std::nullopt;
    out[part] = static_cast<std::uint8_t>(value);
    text.remove_prefix(part < 3 ? end + 1 : end);
  }
  return out;
}

std::optional<std::array<std::uint8_t, 16>> parse_ipv6_address(std::string_view text) {
  // The longest standard form, eight groups of four with a dotted tail, has 45 characters.
  if (text.size() > 45) return std::nullopt;
  std::vector<std::uint16_t> groups;
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    auto all = parse_groups(text, true);
    if (!all || all->size() != 8) return std::nullopt;
    groups = std::move(*all);
  } else {
    const std::string_view before_text = text.substr(0, gap);
    const std::string_view after_text = text.substr(gap + 2);
    // A second "::", or a colon running into this one (":::"), reads as an empty group.
    auto before = parse_groups(before_text, false);
    auto after = parse_groups(after_text, true);
    // At most seven groups may be written, so "::" always stands for at least one zero group.
    if (!before || !after || before->size() + after->size() > 7) return std::nullopt;
    groups = std::move(*before);
    // Zeros fill the middle: "fe80::1" gives [0xfe80], which is padded with zeros to seven groups
    // before the 1 is appended.
    groups.resize(8 - after->size(), 0);
    groups.insert(groups.end(), after->begin(), after->end());
  }
  std::array<std::uint8_t, 16> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return out;
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  IpAddress address;
  if (text.find(':') == std::string_view::npos) {
    auto v4 = parse_ipv4_address(text);
    if (!v4) return std::nullopt;
    // Bytes 4 to 15 stay zero for an IPv4 address.
    std::copy(v4->begin(), v4->end(), address.bytes.begin());
    return address;
  }
  auto v6 = parse_ipv6_address(text);
  if (!v6) return std::nullopt;
  address.v6 = true;
  address.bytes = *v6;
  return address;
}

}  // namespace morvenline
