#pragma once
// The "global-shortcut" plugin's bookkeeping, the same on every platform: the keys the pages
// registered, the register/unregister/unregister_all/is_registered commands, and the rule that
// while one of the program's dialogs is open the keys are let go (a key a page saw pressed gets
// its "Released" at once) and taken again when the last one closes. How a key is grabbed and how
// its presses and releases are seen is the platform's (KeyGrabber).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/outcome.hpp"
#include "core/plugin.hpp"
#include "shortcut_requests.hpp"

namespace morvenline::framework::shortcut {

// A key as the platform grabs it: an X11 key code and modifier mask, or a Win32 virtual key and
// hot key modifiers.
struct PlatformKey {
  std::uint32_t code = 0;
  std::uint32_t modifiers = 0;
};

struct Registration {
  WantedShortcut key;
  PlatformKey platform;
  int id = 0;         // unique among the plugin's registrations (a Win32 hot key's id)
  bool held = false;  // the system has the key grabbed for us right now
  App* app = nullptr;
  std::string webview_label;
  std::string document;  // the registering document (PluginCall::document)
  std::uint64_t channel = 0;
  bool pressed = false;  // a page saw its press and not yet its release
};

// The platform's part. Every function but the last two is required.
struct KeyGrabber {
  // The key of a shortcut, or the refusal ("no key on this keyboard for shortcut ...").
  std::function<Outcome<PlatformKey>(const WantedShortcut&)> key_of;
  // Gets ready to grab keys (idempotent).
  std::function<Outcome<Done>()> open;
  // Takes the key system-wide, or says why it cannot ("shortcut ... is already taken by another
  // application"); a failed grab leaves nothing grabbed.
  std::function<Outcome<Done>(const Registration&)> grab;
  std::function<void(const Registration&)> let_go;
  // Handles the key events the system has queued (while held back they are dropped).
  std::function<void()> drain;
  // The keys go to a dialog: stop watching for the release of pressed keys.
  std::function<void()> hold_back;
  // The plugin ends: close what open made.
  std::function<void()> close;
};

struct Registry {
  KeyGrabber grabber;
  std::vector<Registration> registrations;
  // A dialog of the program is open: no key is grabbed and nothing is delivered.
  bool held_back = false;
  int next_id = 1;
};

// Sends "Pressed" or "Released" to the page that registered the key.
void send_event(const Registration& reg, bool pressed);

// The plugin on a registry whose grabber the platform filled in. `registry` may share its owner
// with the platform's state (an aliasing shared_ptr): the plugin keeps it alive.
Plugin make_shortcut_plugin(std::shared_ptr<Registry> registry);

}  // namespace morvenline::framework::shortcut
