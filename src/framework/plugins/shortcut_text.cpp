/*
 * Turns shortcut text such as "CmdOrCtrl+Shift+KeyA" into a modifier mask plus an X11 keysym, and
 * packs that pair into one 64-bit id. parse_shortcut splits the text on '+'. Every part but the
 * last must be a modifier name from kModifiers, and the last goes to parse_key. parse_key tries
 * the named keys, then single letters or digits, then F1 to F24. Matching ignores case and the
 * whitespace around each part, and every failure message quotes the whole input.
 */
#include "shortcut_text.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace morvenline::framework::shortcut {

namespace {

// Going through unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Input that is all whitespace, or empty, yields an empty string.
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

// Several spellings share one bit, and the bits are ORed, so a repeated modifier such as
// "ctrl+control" is accepted and changes nothing.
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
    {"escape", XK_Escape},
    {"esc", XK_Escape},
    {"enter", XK_Return},
    {"return", XK_Return},
    {"space", XK_space},
    {"tab", XK_Tab},
    {"backspace", XK_BackSpace},
    {"delete", XK_Delete},
    {"del", XK_Delete},
    {"insert", XK_Insert},
    {"home", XK_Home},
    {"end", XK_End},
    {"pageup", XK_Page_Up},
    {"pagedown", XK_Page_Down},
    {"up", XK_Up},
    {"down", XK_Down},
    {"left", XK_Left},
    {"right", XK_Right},
    {"arrowup", XK_Up},
    {"arrowdown", XK_Down},
    {"arrowleft", XK_Left},
    {"arrowright", XK_Right},
    {"printscreen", XK_Print},
    {"pause", XK_Pause},
    {"capslock", XK_Caps_Lock},
    {"numlock", XK_Num_Lock},
    {"scrolllock", XK_Scroll_Lock},
    {"plus", XK_plus},
    {"minus", XK_minus},
    {"equal", XK_equal},
    {"comma", XK_comma},
    {"period", XK_period},
    {"slash", XK_slash},
    {"backslash", XK_backslash},
    {"semicolon", XK_semicolon},
    {"quote", XK_apostrophe},
    {"backquote", XK_grave},
    {"bracketleft", XK_bracketleft},
    {"bracketright", XK_bracketright},
};

Outcome<std::uint32_t> parse_key(std::string_view part) {
  const std::string name = lower(part);
  for (const auto& key : kKeys) {
    if (name == key.name) return success(key.value);
  }
  // "KeyA" and "Digit1" as in DOM key codes.
  std::string rest = name;
  // The size checks strip the prefix only from exactly "key" plus one character or "digit" plus
  // one character; "keyab" keeps its prefix and fails below.
  if (rest.size() == 4 && rest.rfind("key", 0) == 0) rest = rest.substr(3);
  if (rest.size() == 6 && rest.rfind("digit", 0) == 0) rest = rest.substr(5);
  if (rest.size() == 1) {
    char c = rest[0];
    if (c >= 'a' && c <= 'z') return success<std::uint32_t>(XK_a + (c - 'a'));
    if (c >= '0' && c <= '9') return success<std::uint32_t>(XK_0 + (c - '0'));
  }
  // The shape test admits "f" followed by one or two digits not starting with 0, so std::stoi gets
  // at most two digits; "f12" gives XK_F1 + 11, "f25" passes the shape test but fails the range
  // check, and "f05" is refused.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      name[1] != '0') {
    int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return success<std::uint32_t>(XK_F1 + (number - 1));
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
  // Empty pieces are kept, so "ctrl++" splits into "ctrl", "", "" and fails on the empty modifier;
  // the plus key must be written "plus".
  while (true) {
    std::size_t plus = text.find('+', start);
    parts.push_back(
        trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Shortcut shortcut;
  // Only the last part is a key; every earlier part must name a modifier.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    const Name* found = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                     [&](const Name& m) { return name == m.name; });
    if (found == std::end(kModifiers)) return refused("unknown modifier \"" + parts[i] + "\"");
    shortcut.modifiers |= found->value;
  }
  // parts always has at least one entry, so an empty or trailing-'+' text lands here.
  if (parts.back().empty()) return refused("no key");
  auto key = parse_key(parts.back());
  if (!key.ok()) return refused(key.error());
  shortcut.keysym = key.value();
  return success(shortcut);
}

std::uint64_t shortcut_id(const Shortcut& shortcut) {
  // The modifiers fill the high 32 bits and the keysym the low 32, so distinct pairs give distinct
  // ids.
  return (static_cast<std::uint64_t>(shortcut.modifiers) << 32) | shortcut.keysym;
}

}  // namespace morvenline::framework::shortcut
