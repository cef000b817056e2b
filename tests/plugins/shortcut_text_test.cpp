// Shortcut texts to keysym and modifiers.
#include "framework/plugins/shortcuts/shortcut_text.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace morvenline::framework::shortcut;

// Names match regardless of case and of spaces around '+'. KeyZ and Digit7 name the same keys as Z
// and 7, and a letter gives its lowercase keysym. CommandOrControl means Control, and a repeated
// modifier counts once.
TEST(ShortcutText, ParsesKeysAndModifiers) {
  struct Case {
    const char* text;
    std::uint32_t modifiers;
    std::uint32_t keysym;
  } cases[] = {
      {"F1", 0, XK_F1},
      {"F6", 0, XK_F6},
      {"F11", 0, XK_F11},
      {"F24", 0, XK_F24},
      {"Escape", 0, XK_Escape},
      {"esc", 0, XK_Escape},
      {"CommandOrControl+Shift+A", kControl | kShift, XK_a},
      {"Ctrl+a", kControl, XK_a},
      {"Alt+Super+KeyZ", kAlt | kSuper, XK_z},
      {"shift + Digit7", kShift, XK_7},
      {"Control+0", kControl, XK_0},
      {"Shift+Plus", kShift, XK_plus},
      {"Alt+ArrowUp", kAlt, XK_Up},
      {"Control+Control+Enter", kControl, XK_Return},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value().modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed.value().keysym, c.keysym) << c.text;
  }
}

// Function keys run from F1 to F24 without leading zeros. Every part before the last must be a
// modifier, so "A+B" fails on "A". Each error quotes the whole text, then the reason.
TEST(ShortcutText, RefusesWhatIsNoShortcut) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "no key"},
      {"Shift+", "no key"},
      {"F0", "unknown key \"F0\""},
      {"F25", "unknown key \"F25\""},
      {"F06", "unknown key \"F06\""},
      {"Hyper+A", "unknown modifier \"Hyper\""},
      {"A+B", "unknown modifier \"A\""},
      {"Shift+Foo", "unknown key \"Foo\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), std::string("invalid shortcut \"") + c.text + "\": " + c.why);
  }
}

// The id depends on the key and the set of modifiers, not on spelling, order or aliases. Staying
// below 2^53 lets a double, the page's number type, hold it exactly.
TEST(ShortcutText, EverySpellingHasTheSameId) {
  auto a = parse_shortcut("CommandOrControl+Shift+A");
  auto b = parse_shortcut("shift+ctrl+KeyA");
  auto c = parse_shortcut("Shift+A");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(shortcut_id(a.value()), shortcut_id(b.value()));
  EXPECT_NE(shortcut_id(a.value()), shortcut_id(c.value()));
  EXPECT_LT(shortcut_id(a.value()), 1ull << 53) << "exact as a page number";
}
