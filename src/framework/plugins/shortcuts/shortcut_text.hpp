#pragma once
// Shortcut texts as pages write them ("F6", "CommandOrControl+Shift+A", "Escape"): optional
// modifiers joined with "+", then one key. Parsed to a keysym (key_symbols.hpp) and a modifier set.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace morvenline::framework::shortcut {

enum Modifier : std::uint32_t {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

struct Shortcut {
  std::uint32_t modifiers = 0;  // Modifier bits
  std::uint32_t keysym = 0;     // keysym of the key (key_symbols.hpp; letters in lower case)
  bool operator==(const Shortcut&) const = default;
};

// Parses a shortcut text; names are case-insensitive. The error names the part not understood.
Outcome<Shortcut> parse_shortcut(std::string_view text);

// A number that stands for the shortcut in events (the same for every spelling of it).
std::uint64_t shortcut_id(const Shortcut& shortcut);

}  // namespace morvenline::framework::shortcut
