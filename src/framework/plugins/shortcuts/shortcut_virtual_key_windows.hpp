#pragma once
// A parsed shortcut as Windows hot keys name it: a virtual-key code and MOD_ flags.
#include <cstdint>
#include <optional>

#include "shortcut_text.hpp"

namespace morvenline::framework::shortcut {

struct HotKey {
  unsigned int modifiers = 0;  // MOD_SHIFT, MOD_CONTROL, MOD_ALT, MOD_WIN
  unsigned int virtual_key = 0;
};

// Nothing for a key Windows has no virtual-key code for.
std::optional<HotKey> hot_key_of(const Shortcut& shortcut);

}  // namespace morvenline::framework::shortcut
