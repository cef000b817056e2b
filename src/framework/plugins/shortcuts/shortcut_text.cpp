/*
 * Parses shortcut texts such as "CmdOrCtrl+Shift+A" into a modifier bit set and a keysym. The text
 * is split at every "+" and each part trimmed; every part but the last must be a modifier name
 * from one table, and the last must be a key, found in a name table or read as a letter, digit or
 * F1 to F24. All lookups are case-insensitive through lower. shortcut_id then packs the parsed
 * result into one number, so events name a shortcut the same way whatever spelling the page used.
 */
#include "shortcut_text.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "key_symbols.hpp"

namespace morvenline::framework::shortcut {

namespace {

// Casting to unsigned char before tolower keeps bytes above 127, which are negative as char on
// many platforms, out of undefined behaviour.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

struct Name {
  const char* name;
  std::uint32_t value;
};

// Several spellings share one bit: the CommandOrControl family and Ctrl give kControl, while
// Command and Cmd alone give kSuper.
constexpr Name kModifiers[] = {
    {"commandorcontrol", kControl},
    {"commandorctrl", kControl},
    {"cmdorctrl", kControl},
    {"cmdorcontrol", kControl},
    {"control", kControl},
    {"ctrl", kControl},
    {"shift", kShift},
    {"alt", kAlt},
    {"option", kAlt},
    {"altgr", kAlt},
    {"super", kSuper},
    {"meta", kSuper},
    {"command", kSuper},
    {"cmd", kSuper},
};

constexpr Name kKeys[] = {
    {"escape", keysym::kEscape},
    {"esc", keysym::kEscape},
    {"enter", keysym::kReturn},
    {"return", keysym::kReturn},
    {"space", keysym::kSpace},
    {"tab", keysym::kTab},
    {"backspace", keysym::kBackSpace},
    {"delete", keysym::kDelete},
    {"del", keysym::kDelete},
    {"insert", keysym::kInsert},
    {"home", keysym::kHome},
    {"end", keysym::kEnd},
    {"pageup", keysym::kPageUp},
    {"pagedown", keysym::kPageDown},
    {"up", keysym::kUp},
    {"down", keysym::kDown},
    {"left", keysym::kLeft},
    {"right", keysym::kRight},
    {"arrowup", keysym::kUp},
    {"arrowdown", keysym::kDown},
    {"arrowleft", keysym::kLeft},
    {"arrowright", keysym::kRight},
    {"printscreen", keysym::kPrint},
    {"pause", keysym::kPause},
    {"capslock", keysym::kCapsLock},
    {"numlock", keysym::kNumLock},
    {"scrolllock", keysym::kScrollLock},
    {"plus", keysym::kPlus},
    {"minus", keysym::kMinus},
    {"equal", keysym::kEqual},
    {"comma", keysym::kComma},
    {"period", keysym::kPeriod},
    {"slash", keysym::kSlash},
    {"backslash", keysym::kBackslash},
    {"semicolon", keysym::kSemicolon},
    {"quote", keysym::kApostrophe},
    {"backquote", keysym::kGrave},
    {"bracketleft", keysym::kBracketLeft},
    {"bracketright", keysym::kBracketRight},
};

Outcome<std::uint32_t> parse_key(std::string_view part) {
  const std::string name = lower(part);
  for (const auto& key : kKeys) {
    if (name == key.name) return success(key.value);
  }
  // "KeyA" and "Digit1" as in DOM key codes.
  std::string rest = name;
  // Strips the DOM-style prefix only when exactly one character follows it: "KeyA" becomes "a" and
  // "Digit1" becomes "1", while "Keyboard" stays whole and is refused below.
  if (rest.size() == 4 && rest.rfind("key", 0) == 0) rest = rest.substr(3);
  if (rest.size() == 6 && rest.rfind("digit", 0) == 0) rest = rest.substr(5);
  // A bare letter or digit is taken too; because this runs before the F-key test, "F" alone is the
  // letter f.
  if (rest.size() == 1) {
    char c = rest[0];
    if (c >= 'a' && c <= 'z') return success<std::uint32_t>(keysym::kLetterA + (c - 'a'));
    if (c >= '0' && c <= '9') return success<std::uint32_t>(keysym::kDigit0 + (c - '0'));
  }
  // Needs one or two digits with no leading zero, so "F7" and "F24" pass while "F0" and "F07" are
  // refused here and "F25" fails the range check; stoi only ever sees digits.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      name[1] != '0') {
    int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return success<std::uint32_t>(keysym::kF1 + (number - 1));
  }
  return failure<std::uint32_t>(std::string("unknown key \"") + std::string(part) + "\"");
}

}  // namespace

Outcome<Shortcut> parse_shortcut(std::string_view text) {
  auto refused = [&](const std::string& why) {
    return failure<Shortcut>("invalid shortcut \"" + std::string(text) + "\": " + why);
  };
  std::vector<std::string> parts;
  std::size_t start = 0;
  // A part is pushed even when empty, so "Ctrl+" gives ["Ctrl", ""] and an empty text gives [""].
  while (true) {
    std::size_t plus = text.find('+', start);
    parts.push_back(
        trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Shortcut shortcut;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    const Name* found = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                     [&](const Name& m) { return name == m.name; });
    if (found == std::end(kModifiers)) return refused("unknown modifier \"" + parts[i] + "\"");
    shortcut.modifiers |= found->value;
  }
  // Catches an empty text and a trailing "+"; "Ctrl++" is refused earlier, its empty middle part
  // being an unknown modifier.
  if (parts.back().empty()) return refused("no key");
  auto key = parse_key(parts.back());
  if (!key.ok()) return refused(key.error());
  shortcut.keysym = key.value();
  return success(shortcut);
}

// Modifiers fill the upper 32 bits and the keysym the lower 32, so Shift (bit 0) with keysym K
// gives (1 << 32) | K, and two shortcuts share an id only when both fields match.
std::uint64_t shortcut_id(const Shortcut& shortcut) {
  return (static_cast<std::uint64_t>(shortcut.modifiers) << 32) | shortcut.keysym;
}

}  // namespace morvenline::framework::shortcut
