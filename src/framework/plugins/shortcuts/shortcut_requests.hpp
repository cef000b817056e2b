#pragma once
// The "global-shortcut" plugin's commands as every platform reads them: the arguments of register,
// unregister and is_registered with their refusal texts, and the event a key sends to the page.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/outcome.hpp"
#include "shortcut_text.hpp"

namespace morvenline::framework::shortcut {

struct WantedShortcut {
  Shortcut shortcut;
  std::string text;  // as the page wrote it; events carry it back
};

struct RegisterRequest {
  std::vector<WantedShortcut> shortcuts;
  std::uint64_t channel = 0;  // the page callback that gets the key's events
};

// register {shortcuts, handler}: refuses bad arguments, unknown texts, and a shortcut given twice
// or already registered (`registered` tells which are).
Outcome<RegisterRequest> read_register(const nlohmann::json& args,
                                       const std::function<bool(const Shortcut&)>& registered);

// unregister {shortcuts}.
Outcome<std::vector<Shortcut>> read_unregister(const nlohmann::json& args);

// is_registered {shortcut}.
Outcome<Shortcut> read_is_registered(const nlohmann::json& args);

// {"shortcut": text, "id": ..., "state": "Pressed" | "Released"}
nlohmann::json shortcut_event(const WantedShortcut& key, bool pressed);

}  // namespace morvenline::framework::shortcut
