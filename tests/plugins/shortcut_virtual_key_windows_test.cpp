// Shortcut texts as Windows hot keys: the virtual-key code and MOD_ flags of each.
#include "framework/plugins/shortcuts/shortcut_virtual_key_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

using namespace morvenline::framework::shortcut;

namespace {

// A parse failure or a key without a hot key is recorded as a test failure. HotKey{} is still
// returned so the calling loop goes on to the next case.
HotKey hot_key(const char* text) {
  auto parsed = parse_shortcut(text);
  EXPECT_TRUE(parsed.ok()) << text;
  auto key = parsed.ok() ? hot_key_of(parsed.value()) : std::nullopt;
  EXPECT_TRUE(key) << text;
  return key.value_or(HotKey{});
}

}  // namespace

// Letters and digits map to their uppercase ASCII codes, which is how Windows numbers those
// virtual keys. Super becomes MOD_WIN, PageDown becomes VK_NEXT, and Backquote becomes VK_OEM_3.
TEST(ShortcutVirtualKey, TextsBecomeTheirHotKeys) {
  struct Case {
    const char* text;
    unsigned int modifiers;
    unsigned int virtual_key;
  } cases[] = {
      {"F1", 0, VK_F1},
      {"F11", 0, VK_F11},
      {"F24", 0, VK_F24},
      {"Escape", 0, VK_ESCAPE},
      {"Enter", 0, VK_RETURN},
      {"CommandOrControl+Shift+A", MOD_CONTROL | MOD_SHIFT, 'A'},
      {"Alt+Super+KeyZ", MOD_ALT | MOD_WIN, 'Z'},
      {"shift + Digit7", MOD_SHIFT, '7'},
      {"Control+0", MOD_CONTROL, '0'},
      {"Shift+Plus", MOD_SHIFT, VK_OEM_PLUS},
      {"Alt+ArrowUp", MOD_ALT, VK_UP},
      {"PageDown", 0, VK_NEXT},
      {"Backquote", 0, VK_OEM_3},
      {"PrintScreen", 0, VK_SNAPSHOT},
  };
  for (const auto& c : cases) {
    const HotKey key = hot_key(c.text);
    EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
    EXPECT_EQ(key.virtual_key, c.virtual_key) << c.text;
  }
}

// Every key name the parser accepts, aliases included and written in lowercase, must map to a
// nonzero virtual key. The first and last letter, digit and function key stand for the rest of
// their ranges.
TEST(ShortcutVirtualKey, EveryKeyATextCanNameHasOne) {
  for (const char* name :
       {"escape",    "esc",         "enter",        "return",     "space",       "tab",
        "backspace", "delete",      "del",          "insert",     "home",        "end",
        "pageup",    "pagedown",    "up",           "down",       "left",        "right",
        "arrowup",   "arrowdown",   "arrowleft",    "arrowright", "printscreen", "pause",
        "capslock",  "numlock",     "scrolllock",   "plus",       "minus",       "equal",
        "comma",     "period",      "slash",        "backslash",  "semicolon",   "quote",
        "backquote", "bracketleft", "bracketright", "a",          "z",           "0",
        "9",         "f1",          "f24"}) {
    EXPECT_NE(hot_key(name).virtual_key, 0u) << name;
  }
}
